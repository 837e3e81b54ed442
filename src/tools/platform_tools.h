// The snapshot and runtime tools of each flavour, behind one interface the
// model calls: macOS's Time Machine and simulator runtimes, Linux's own
// tools. A flavour without a tool answers with empty lists (its screens show
// their empty states) and with a failed command for a deletion.
#pragma once

#include <string>
#include <vector>

#include "catalog/records.h"
#include "platform/flavour.h"
#include "tools/tool_config.h"

namespace kelvara::PlatformTools {

std::vector<std::string> listSnapshots(Flavour flavour, const ToolConfig& tools);
ShellResult deleteSnapshots(Flavour flavour, const std::vector<std::string>& snapshots,
                            const ToolConfig& tools);

std::vector<SimRuntime> listRuntimes(Flavour flavour, const ToolConfig& tools);
ShellResult deleteRuntime(Flavour flavour, const std::string& runtimeId, const ToolConfig& tools);
// The runtimes tool's clean-up (simulators without a runtime on macOS).
ShellResult removeUnavailable(Flavour flavour, const ToolConfig& tools);

}  // namespace kelvara::PlatformTools
