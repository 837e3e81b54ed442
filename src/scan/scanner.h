// SPDX-License-Identifier: GPL-3.0-or-later
// Measures one folder tree in a single pass: allocated sizes (st_blocks x 512),
// files, folders and unreadable places, hard links counted once per walk, and
// every finished folder's subtree total recorded in the SizeStore.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "scan/size_store.h"

namespace kelvara {

struct ScanStats {
    std::int64_t bytes = 0;
    std::int64_t files = 0;
    std::int64_t dirs = 0;
    std::int64_t unreadable = 0;

    bool operator==(const ScanStats&) const = default;
};

// One entry as a walk saw it, for a WalkObserver: its own sizes, not a
// subtree's.
struct WalkEntry {
    std::string_view name;
    std::int64_t allocated = 0;
    std::int64_t apparent = 0;  // st_size, from the same statx
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::uint32_t nlink = 0;
    unsigned mode = 0;
};

// Follows a walk entry by entry in depth-first order, for writers that
// stream a whole tree (the export) without the walk keeping it. Calls come
// on the walking thread, properly nested: enterFolder, the folder's
// entries, listed, its subfolders (each entered and left in turn), then
// leaveFolder.
class WalkObserver {
  public:
    enum class Kind { Other, OtherFileSystem, Unreadable };
    virtual ~WalkObserver() = default;
    // A folder about to be listed (the root first).
    virtual void enterFolder(const WalkEntry& folder) = 0;
    // An entry of the folder being listed that is not entered itself. A
    // folder on another file system comes as OtherFileSystem; one whose
    // status could not be read as Unreadable (only its name is set).
    virtual void entry(const WalkEntry& entry, Kind kind) = 0;
    // The folder's listing is over; `failed` when it could not be opened or
    // listed to its end.
    virtual void listed(bool failed) = 0;
    virtual void leaveFolder() = 0;
};

struct ScanOptions {
    // Threads that walk this tree, taken from the process-wide walk pool;
    // 0 means the pool's default (sized for the machine), 1 walks on the
    // calling thread alone. Fewer are used when the process has few
    // descriptors left (see WalkPool::workersForDescriptors).
    int workers = 0;
    // Sees every entry in depth-first order; the walk then uses one worker
    // (the order is the caller's thread's own).
    WalkObserver* observer = nullptr;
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
