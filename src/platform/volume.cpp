// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/volume.h"

#include <sys/statvfs.h>

namespace kelvara::Platform {

std::optional<VolumeCapacity> volumeCapacity(const std::string& path) {
    struct statvfs vfs {};
    if (statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
    const auto unit = static_cast<std::int64_t>(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
    const std::int64_t reserved = vfs.f_bfree > vfs.f_bavail
                                      ? static_cast<std::int64_t>(vfs.f_bfree - vfs.f_bavail) * unit
                                      : 0;
    return VolumeCapacity{static_cast<std::int64_t>(vfs.f_blocks) * unit,
                          static_cast<std::int64_t>(vfs.f_bavail) * unit, reserved};
}

}  // namespace kelvara::Platform
