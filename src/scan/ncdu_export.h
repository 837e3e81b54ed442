// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a folder tree in the JSON export format of ncdu (major version 1,
// minor 2, as ncdu 1.18 writes it), which ncdu and gdu open with -f: one
// object per entry with its own sizes, folders as arrays whose first element
// is the folder's own object. Written while the walker walks, entry by
// entry, so the tree is never held in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "scan/scanner.h"

namespace kelvara::NcduExport {

struct Result {
    ScanStats stats;
    bool written = false;  // false: the root is not a folder, or writing failed
    int error = 0;         // errno of a failed write
    bool cancelled = false;
};

// Appends `bytes` as a JSON string the way ncdu does: quotes, backslashes
// and control characters escaped, every other byte (also those that are not
// UTF-8) as it is, so a name comes back byte for byte.
void appendString(std::string& out, std::string_view bytes);

// Walks `root` and writes its export to the descriptor `fd` (which it does
// not close). `progname`/`progver` go to the header; `timestamp` is the
// scan's time in seconds since the epoch.
Result write(const std::string& root, int fd, std::string_view progname, std::string_view progver,
             std::int64_t timestamp, const std::function<void(std::int64_t)>& progress = {},
             const std::function<bool()>& shouldCancel = {});

}  // namespace kelvara::NcduExport
