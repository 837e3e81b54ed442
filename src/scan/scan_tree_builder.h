// SPDX-License-Identifier: GPL-3.0-or-later
// A live folder walked into a ScanTree (the walker's depth-first stream of
// entries, as the export writes it), so that it compares with a scan opened
// from a file exactly as two files compare.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "scan/scan_tree.h"

namespace kelvara::ScanTreeBuilder {

// Walks `root` (which must be a folder) on the calling thread. Hard links
// count once, where the walk meets them first, as in the walker's totals.
// Returns false when the root is no folder or the walk was cancelled.
bool walk(const std::string& root, ScanTree& tree, std::int64_t timestamp,
          const std::function<bool()>& shouldCancel = {});

}  // namespace kelvara::ScanTreeBuilder
