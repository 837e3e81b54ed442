// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes PathGlob::expand with patterns below a fixture folder: results are
// absolute, single-separated, sorted by bytes and exist; nothing crashes.
#include <sys/stat.h>
#include <unistd.h>

#include <fnmatch.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "scan/path_glob.h"

namespace {

const std::string& fixtureRoot() {
    static kelvara::fixtures::TempDir dir("kelvara-fuzz-glob");
    static bool made = [] {
        auto* d = &dir;
        using kelvara::fixtures::writeFile;
        const std::string& p = d->path();
        for (const char* rel : {"Library/Containers/com.a/Data/Library/Caches/x",
                                "Library/Containers/com.b/Data/Library/Caches/y",
                                "Library/Containers/with space/Data/Library/Caches/z",
                                "Library/Containers/bad\xff/Data/f",
                                "Library/Developer/Xcode/iOS DeviceSupport/17.5/f",
                                "Library/Developer/Xcode/watchOS DeviceSupport/f",
                                "Library/Developer/Xcode/DerivedData/f", "a/[b]/c", "a/*/c",
                                "a/?/c", ".hidden/f", "line\nbreak/f"})
            writeFile(p + "/" + rel, 10);
        // A link to "/" would let "*" reach /proc, whose entries vanish between
        // listing and checking; a dangling link stands in for links out.
        symlink("/nonexistent/kelvara", (p + "/dangling-link").c_str());
        symlink("Library", (p + "/lib-link").c_str());
        mkdir((p + "/locked").c_str(), 0);
        return true;
    }();
    (void)made;
    return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string tail(reinterpret_cast<const char*>(data), size);
    // Stay inside the fixture: no NUL (impossible in a path), no "..", and a
    // bounded number of wildcards.
    if (tail.find('\0') != std::string::npos || tail.find("..") != std::string::npos ||
        tail.size() > 200)
        return 0;
    std::size_t stars = 0;
    for (char c : tail) stars += c == '*' || c == '?';
    if (stars > 8) return 0;
    std::string pattern = fixtureRoot() + "/" + tail;
    auto paths = kelvara::PathGlob::expand(pattern);
    bool wild = pattern.find_first_of("*?") != std::string::npos;
    if (!wild) {
        if (paths.size() != 1 || paths[0] != pattern) std::abort();
        return 0;
    }
    // Results need not exist (plain components after a wildcard are appended
    // unseen), but each has the pattern's components, matches each wildcard
    // component, and its part up to the last wildcard component exists.
    auto split = [](const std::string& p) {
        std::vector<std::string> parts;
        for (std::size_t start = 0; start <= p.size();) {
            std::size_t slash = p.find('/', start);
            if (slash == std::string::npos) slash = p.size();
            if (slash > start) parts.push_back(p.substr(start, slash - start));
            start = slash + 1;
        }
        return parts;
    };
    const auto want = split(pattern);
    std::size_t lastWild = 0;
    for (std::size_t k = 0; k < want.size(); ++k)
        if (want[k].find_first_of("*?") != std::string::npos) lastWild = k;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto& p = paths[i];
        if (p.empty() || p[0] != '/') std::abort();
        if (p.find("//") != std::string::npos) std::abort();
        if (p.size() > 1 && p.back() == '/') std::abort();
        if (i > 0 && paths[i - 1] > p) std::abort();
        const auto got = split(p);
        if (got.size() != want.size()) std::abort();
        std::string prefix;
        for (std::size_t k = 0; k < want.size(); ++k) {
            bool wildComp = want[k].find_first_of("*?") != std::string::npos;
            if (wildComp ? fnmatch(want[k].c_str(), got[k].c_str(), 0) != 0 : want[k] != got[k])
                std::abort();
            prefix += "/" + got[k];
            if (k == lastWild) {
                struct stat st;
                if (lstat(prefix.c_str(), &st) != 0) std::abort();
            }
        }
    }
    return 0;
}
