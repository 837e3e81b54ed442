// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sim_tools.h"

#include "tools/shell.h"
#include "tools/tool_output.h"

namespace kelvara::SimTools {

std::vector<SimRuntime> listRuntimes(const ToolConfig& tools) {
    ShellResult r = Shell::run(tools.xcrun, {"simctl", "runtime", "list", "-j"});
    if (r.status != 0) return {};
    return ToolOutput::simulatorRuntimes(r.out);
}

ShellResult deleteRuntime(const std::string& runtimeId, const ToolConfig& tools) {
    return Shell::run(tools.xcrun, {"simctl", "runtime", "delete", runtimeId});
}

ShellResult deleteUnavailable(const ToolConfig& tools) {
    return Shell::run(tools.xcrun, {"simctl", "delete", "unavailable"});
}

}  // namespace kelvara::SimTools
