// Measures one folder tree in a single pass: allocated sizes (st_blocks x 512),
// files, folders and unreadable places, hard links counted once per walk, and
// every finished folder's subtree total recorded in the SizeStore.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "scan/size_store.h"

namespace kelvara {

struct ScanStats {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::int64_t dirs = 0;
    std::int64_t unreadable = 0;

    bool operator==(const ScanStats&) const = default;
};

struct ScanOptions {
    // Threads that walk this tree, taken from the process-wide walk pool;
    // 0 means the pool's default (sized for the machine), 1 walks on the
    // calling thread alone. Fewer are used when the process has few
    // descriptors left (see WalkPool::workersForDescriptors).
    int workers = 0;
};

namespace Scanner {

// Blocks its caller. `progress` (bytes counted so far) and `shouldCancel` are
// called on the calling thread, at most once per 4000 entries; either may be
// empty. A root that is a symbolic link is followed; links below it are not;
// other file systems are not entered.
ScanStats scan(const std::string& root, SizeStore& store,
               const std::function<void(std::int64_t)>& progress = {},
               const std::function<bool()>& shouldCancel = {}, const ScanOptions& options = {});

}  // namespace Scanner
}  // namespace kelvara
