// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and examining paths of any length: the kernel refuses paths of
// PATH_MAX bytes or more, so long ones are resolved in pieces from a folder.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kelvara::LongPath {

// open(2) of a path of any length (the pieces before the last are resolved
// as the kernel would, following links). Returns -1 with errno set on failure.
int open(const std::string& path, int flags);

// stat(2) (follow = true) or lstat(2) of a path of any length; 0 on success.
int stat(const std::string& path, struct stat* st, bool follow);

// The length of what the path names itself (lstat's st_size), any length of
// path; nothing when it cannot be examined.
std::optional<std::int64_t> length(const std::string& path);

}  // namespace kelvara::LongPath
