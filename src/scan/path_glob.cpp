// SPDX-License-Identifier: GPL-3.0-or-later
// Pattern expansion lists the disk only at components holding a wildcard.
#include "scan/path_glob.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>

#include "platform/path_text.h"
#include "scan/dir_names.h"
#include "scan/long_path.h"

namespace kelvara::PathGlob {

namespace {
bool hasWildcard(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}
}  // namespace

std::vector<std::string> expand(const std::string& pattern) {
    if (!hasWildcard(pattern)) return {pattern};
    std::vector<std::string> candidates{"/"};
    for (const std::string_view piece : PathText::components(pattern)) {
        const std::string comp(piece);  // fnmatch wants it terminated
        std::vector<std::string> next;
        if (!hasWildcard(comp)) {
            for (const std::string& c : candidates) next.push_back(PathText::join(c, comp));
        } else {
            for (const std::string& c : candidates) {
                int fd = LongPath::open(c, O_RDONLY | O_DIRECTORY | O_NOCTTY);
                if (fd < 0) continue;
                auto names = DirNames::read(fd);
                ::close(fd);
                if (!names) continue;
                for (const std::string& name : *names)
                    if (::fnmatch(comp.c_str(), name.c_str(), 0) == 0)
                        next.push_back(PathText::join(c, name));
            }
        }
        candidates.swap(next);
        if (candidates.empty()) break;
    }
    // std::string compares as unsigned bytes: code point order for UTF-8.
    std::sort(candidates.begin(), candidates.end());
    return candidates;
}

}  // namespace kelvara::PathGlob
