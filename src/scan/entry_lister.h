// SPDX-License-Identifier: GPL-3.0-or-later
// Turns one folder into the rows of the folder browser: one Entry per child,
// folder sizes from the SizeStore, file sizes from their own status.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/records.h"
#include "scan/size_store.h"

namespace kelvara::EntryLister {

// The children of a folder in the order the file system lists them (hidden
// ones included), or nothing when it cannot be listed.
std::optional<std::vector<Entry>> list(const std::string& dir, const SizeStore& store);

// The row for one path (lstat, never following a final link). A path that
// cannot be examined gives a row of size 0, no date and all flags false.
Entry entry(const std::string& path, const SizeStore& store);

// Whether a folder with this file-name extension is a package (case-insensitive).
bool isPackageExtension(std::string_view extension);

}  // namespace kelvara::EntryLister
