// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/path_text.h"
#include "scan/dir_names.h"

namespace kelvara::LocalFiles {

std::optional<std::string> read(const std::string& path, std::size_t maxBytes) {
    // O_NONBLOCK: a FIFO planted where a config file should be must not hang
    // the scan.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > maxBytes) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return out;
}

std::vector<std::string> names(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    auto n = DirNames::read(fd);
    ::close(fd);
    if (!n) return {};
    std::sort(n->begin(), n->end());
    return std::move(*n);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string resolved(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return {};
    std::string out(r);
    std::free(r);
    return out;
}

double newestChange(const std::string& path, int depth) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    double newest = static_cast<double>(st.st_mtim.tv_sec);
    if (S_ISDIR(st.st_mode) && depth > 0)
        for (const auto& n : names(path))
            newest = std::max(newest, newestChange(PathText::join(path, n), depth - 1));
    return newest;
}

}  // namespace kelvara::LocalFiles
