// DiskInfo::current, measured with statvfs.
#include <sys/statvfs.h>

#include "catalog/records.h"

namespace kelvara {

std::optional<DiskInfo> DiskInfo::current(const std::string& volume) {
    struct statvfs vfs {};
    if (statvfs(volume.c_str(), &vfs) != 0) return std::nullopt;
    auto unit = static_cast<std::int64_t>(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
    DiskInfo info;
    info.total = static_cast<std::int64_t>(vfs.f_blocks) * unit;
    info.available = static_cast<std::int64_t>(vfs.f_bavail) * unit;
    // Linux has no separate figure for important usage: what is available is what counts.
    info.availableForImportant = info.available;
    return info;
}

}  // namespace kelvara
