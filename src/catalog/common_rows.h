// SPDX-License-Identifier: GPL-3.0-or-later
// The rows both flavours' tables hold in the same words: only their folders
// differ, so a change to their texts is made once for both.
#pragma once

#include <string>
#include <vector>

#include "catalog/records.h"

namespace kelvara::Catalog::CommonRows {

CleanCategory nodeCaches(std::vector<std::string> folders);  // "node_caches"
CleanCategory android(std::vector<std::string> folders);     // "android"
CleanCategory trash(std::vector<std::string> folders);       // "trash"
CleanCategory exploreHome(const std::string& home);          // "explore_home"

}  // namespace kelvara::Catalog::CommonRows
