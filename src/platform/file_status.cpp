// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_status.h"

#include <sys/stat.h>

#include "platform/path_text.h"

namespace kelvara::FileStatus {

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool existsHere(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isRealFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t ownSize(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

unsigned linkCount(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    return static_cast<unsigned>(st.st_nlink);
}

bool isMountPoint(const std::string& path) {
    struct stat self {
    }, parent{};
    const std::string up(PathText::parentFolder(path));
    if (up.empty() || up == path) return false;
    return ::lstat(path.c_str(), &self) == 0 && S_ISDIR(self.st_mode) &&
           ::lstat(up.c_str(), &parent) == 0 && self.st_dev != parent.st_dev;
}

}  // namespace kelvara::FileStatus
