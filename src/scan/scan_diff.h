// SPDX-License-Identifier: GPL-3.0-or-later
// Two scans of one tree side by side: entries matched by name folder by
// folder from the roots down (the roots match whatever their names, so a
// scan of another machine's copy compares too). What grew is the newer
// scan's size less the older's; an entry in only one of them is new or gone.
#pragma once

#include <cstdint>
#include <vector>

#include "scan/scan_tree.h"

namespace kelvara {

class ScanDiff {
  public:
    using Index = ScanTree::Index;

    // Both trees must outlive the comparison.
    ScanDiff(const ScanTree& older, const ScanTree& newer);

    const ScanTree& older() const { return older_; }
    const ScanTree& newer() const { return newer_; }

    // The counterpart of a newer entry in the older scan, or kNone (new).
    Index olderOf(Index newerEntry) const { return olderOf_[newerEntry]; }
    // The counterpart of an older entry in the newer scan, or kNone (gone).
    Index newerOf(Index olderEntry) const { return newerOf_[olderEntry]; }

    // One row of a folder's comparison: an entry of either scan.
    struct Row {
        Index newer = ScanTree::kNone;  // kNone: gone since
        Index older = ScanTree::kNone;  // kNone: new since
        std::int64_t growth = 0;        // chosen size, newer less older
        std::int64_t size = 0;          // chosen size now (0 when gone)
        bool isNew() const { return older == ScanTree::kNone; }
        bool isGone() const { return newer == ScanTree::kNone; }
    };
    // The children of a folder as both scans have them (given by either
    // side's index, kNone for the other), largest growth first, then the
    // largest shrinking last; ties by name.
    std::vector<Row> rows(Index newerFolder, Index olderFolder, bool apparent = false) const;
    Row row(Index newerEntry, Index olderEntry, bool apparent = false) const;

  private:
    const ScanTree& older_;
    const ScanTree& newer_;
    std::vector<Index> olderOf_;
    std::vector<Index> newerOf_;
};

}  // namespace kelvara
