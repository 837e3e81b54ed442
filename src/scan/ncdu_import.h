// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a scan exported in ncdu's JSON format (major version 1, by ncdu,
// gdu or Kelvara), plain or compressed with gzip or zstd, into a ScanTree.
// Names come back as the bytes the file holds: ncdu writes names that are
// not UTF-8 as raw bytes, and \u escapes are turned into UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "scan/scan_tree.h"

namespace kelvara::NcduImport {

struct Result {
    bool ok = false;
    std::string error;  // what was wrong and where (byte offset of the JSON text)
    bool cancelled = false;
    std::int64_t entries = 0;
};

// Parses JSON text already in memory (the fuzz target's way in).
Result parse(std::string_view text, ScanTree& tree);

// Reads a file (decompressing gzip and zstd, told apart by their magic
// numbers). `progress` gets the bytes read so far and `shouldCancel` is
// asked every few megabytes; both may be empty.
Result readFile(const std::string& path, ScanTree& tree,
                const std::function<void(std::int64_t)>& progress = {},
                const std::function<bool()>& shouldCancel = {});

}  // namespace kelvara::NcduImport
