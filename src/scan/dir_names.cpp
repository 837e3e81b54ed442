// SPDX-License-Identifier: GPL-3.0-or-later
// getdents64 straight into a buffer: no per-name allocation beyond the name.
#include "scan/dir_names.h"

#include <dirent.h>

#include <cerrno>

namespace kelvara::DirNames {

std::optional<std::vector<std::string>> read(int fd, int* error) {
    if (error) *error = 0;
    std::vector<std::string> names;
    std::vector<char> buffer(32 * 1024);
    while (true) {
        ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n == 0) return names;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errno;
            return std::nullopt;
        }
        for (ssize_t off = 0; off < n;) {
            auto* ent = reinterpret_cast<dirent64*>(buffer.data() + off);
            off += ent->d_reclen;
            const char* name = ent->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            names.emplace_back(name);
        }
    }
}

}  // namespace kelvara::DirNames
