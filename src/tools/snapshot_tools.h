// SPDX-License-Identifier: GPL-3.0-or-later
// Local Time Machine snapshots, listed and deleted through the system's
// backup tool. A snapshot is known by its date text only.
#pragma once

#include <string>
#include <vector>

#include "catalog/records.h"
#include "tools/tool_config.h"

namespace kelvara::SnapshotTools {

// The snapshot dates the tool lists for "/"; empty on any failure.
std::vector<std::string> list(const ToolConfig& tools = {});

// One administrator command that deletes them all; an empty list runs
// nothing and gives status 0.
ShellResult deleteSnapshots(const std::vector<std::string>& dates, const ToolConfig& tools = {});

// The command line deleteSnapshots hands to Shell::admin.
std::string deleteCommandLine(const std::vector<std::string>& dates, const ToolConfig& tools = {});

}  // namespace kelvara::SnapshotTools
