// SPDX-License-Identifier: GPL-3.0-or-later
// What one stat of a path tells, for the callers above the platform layer
// that ask from their background tasks: whether it exists, whether it is a
// folder, what it occupies itself.
#pragma once

#include <cstdint>
#include <string>

namespace kelvara::FileStatus {

bool exists(const std::string& path);           // follows links
bool existsHere(const std::string& path);       // the path itself, a link included
bool isRealFolder(const std::string& path);     // a folder, not a link to one
bool isFolder(const std::string& path);         // a folder, or a link to one
std::int64_t ownSize(const std::string& path);  // its own st_blocks * 512, 0 on failure
// The links of a file that is not a folder (not followed); 0 for a folder
// and on failure.
unsigned linkCount(const std::string& path);
// A folder on another device than its parent folder (not followed).
bool isMountPoint(const std::string& path);

}  // namespace kelvara::FileStatus
