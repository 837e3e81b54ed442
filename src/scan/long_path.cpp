// SPDX-License-Identifier: GPL-3.0-or-later
// Long paths are opened piece by piece: each piece is shorter than PATH_MAX
// and ends at a separator, so resolution is the kernel's own.
#include "scan/long_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace kelvara::LongPath {

namespace {
constexpr std::size_t kPiece = 2048;

// Opens the folder holding everything up to `upTo` (exclusive) of path and
// returns its descriptor with *rest set to where the remaining part begins;
// AT_FDCWD when the remaining part is short enough on its own.
int openPrefix(const std::string& path, std::size_t upTo, std::size_t* rest) {
    *rest = 0;
    int dir = AT_FDCWD;
    while (upTo - *rest >= kPiece) {
        std::size_t cut = path.rfind('/', *rest + kPiece - 1);
        if (cut == std::string::npos || cut < *rest) {
            // One single name longer than a piece: no file system allows it.
            if (dir != AT_FDCWD) ::close(dir);
            errno = ENAMETOOLONG;
            return -2;
        }
        if (cut == *rest && *rest > 0) {
            // An empty component ("a//b") at the cut: nothing to resolve.
            *rest = cut + 1;
            continue;
        }
        std::string piece = path.substr(*rest, cut - *rest + 1);
        int next = ::openat(dir, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        int saved = errno;
        if (dir != AT_FDCWD) ::close(dir);
        if (next < 0) {
            errno = saved;
            return -2;
        }
        dir = next;
        *rest = cut + 1;
    }
    return dir;
}
}  // namespace

int open(const std::string& path, int flags) {
    if (path.size() < kPiece) return ::open(path.c_str(), flags | O_CLOEXEC);
    std::size_t rest = 0;
    int dir = openPrefix(path, path.size(), &rest);
    if (dir == -2) return -1;
    int fd = ::openat(dir, path.c_str() + rest, flags | O_CLOEXEC);
    int saved = errno;
    if (dir != AT_FDCWD) ::close(dir);
    errno = saved;
    return fd;
}

int stat(const std::string& path, struct stat* st, bool follow) {
    int flag = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    if (path.size() < kPiece) return ::fstatat(AT_FDCWD, path.c_str(), st, flag);
    std::size_t rest = 0;
    int dir = openPrefix(path, path.size(), &rest);
    if (dir == -2) return -1;
    int rc = ::fstatat(dir, path.c_str() + rest, st, flag);
    int saved = errno;
    if (dir != AT_FDCWD) ::close(dir);
    errno = saved;
    return rc;
}

std::optional<std::int64_t> length(const std::string& path) {
    struct stat st {};
    if (stat(path, &st, false) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

}  // namespace kelvara::LongPath
