// SPDX-License-Identifier: GPL-3.0-or-later
// The capacity of a mounted volume, as statvfs tells it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvara::Platform {

struct VolumeCapacity {
    std::int64_t total = 0;      // bytes
    std::int64_t available = 0;  // bytes an unprivileged user may still write
    std::int64_t reserved = 0;   // free bytes kept for the administrator (ext4's reserved blocks)
};

// The capacity of the volume holding `path`; nothing when it cannot be read.
std::optional<VolumeCapacity> volumeCapacity(const std::string& path);

}  // namespace kelvara::Platform
