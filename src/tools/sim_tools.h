// SPDX-License-Identifier: GPL-3.0-or-later
// Simulator runtimes listed through the developer tools' simulator command,
// and the two commands that remove a runtime or every unavailable device.
#pragma once

#include <string>
#include <vector>

#include "catalog/records.h"
#include "tools/tool_config.h"

namespace kelvara::SimTools {

// Installed runtimes, largest first (stable); empty on any failure.
std::vector<SimRuntime> listRuntimes(const ToolConfig& tools = {});

// xcrun simctl runtime delete ID
ShellResult deleteRuntime(const std::string& runtimeId, const ToolConfig& tools = {});

// xcrun simctl delete unavailable
ShellResult deleteUnavailable(const ToolConfig& tools = {});

}  // namespace kelvara::SimTools
