// SPDX-License-Identifier: GPL-3.0-or-later
// Apparent sizes (the files' lengths, st_size) of a folder tree, for the
// browser's choice of size: a walk with the walker's own stream of entries
// that stores every folder's apparent total, as the SizeStore of allocated
// sizes is filled by a scan.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "scan/size_store.h"

namespace kelvara::ApparentSizes {

// Walks `root` on the calling thread and stores the apparent total of it
// and of every folder below it in `store`. Files with several links count
// once, where met first. Nothing when the walk was cancelled or the root
// could not be examined; a root that is no folder gives its own length.
std::optional<std::int64_t> measure(const std::string& root, SizeStore& store,
                                    const std::function<bool()>& shouldCancel = {});

}  // namespace kelvara::ApparentSizes
