// SPDX-License-Identifier: GPL-3.0-or-later
// `kelvara-cli du --export`: implemented with the other scan-file commands.
#pragma once

#include <string>
#include <vector>

namespace kelvara::cli {

// Runs `du` when its arguments ask for an export; the usual `du` otherwise
// returns -1 and is left to its caller.
int runDuExport(const std::vector<std::string>& args);

}  // namespace kelvara::cli
