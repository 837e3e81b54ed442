// SPDX-License-Identifier: GPL-3.0-or-later
// The mount table of this process, read from /proc/self/mountinfo: where
// each volume is mounted and what kind of file system it is. Read once per
// operation that needs it (a deletion, the list of trashes), never per file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvara::Platform {

struct Mount {
    std::string path;    // the mount point, octal escapes decoded (raw bytes)
    std::string fsType;  // "ext4", "tmpfs", "autofs", ...
    bool operator==(const Mount&) const = default;
};

using MountTable = std::vector<Mount>;

// The mounts described by the text of a mountinfo file, in its order. Lines
// that do not have the mountinfo shape are skipped.
MountTable parseMountInfo(std::string_view text);

// This process's mount table; empty when /proc is not mounted.
MountTable readMountTable();

// The mount points that lie strictly below `folder` (a canonical absolute
// path), in table order.
std::vector<std::string> mountsBelow(const std::string& folder, const MountTable& mounts);

}  // namespace kelvara::Platform
