// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/snapshot_tools.h"

#include "tools/shell.h"
#include "tools/tool_output.h"

namespace kelvara::SnapshotTools {

std::vector<std::string> list(const ToolConfig& tools) {
    // The exit status is not looked at: only snapshot lines count.
    return ToolOutput::timeMachineSnapshots(
        Shell::run(tools.tmutil, {"listlocalsnapshots", "/"}).out);
}

std::string deleteCommandLine(const std::vector<std::string>& dates, const ToolConfig& tools) {
    std::string line;
    for (const auto& d : dates) {
        if (!line.empty()) line += "; ";
        line += Shell::programWord(tools.tmutil) + " deletelocalsnapshots " + Shell::quoteWord(d);
    }
    return line;
}

ShellResult deleteSnapshots(const std::vector<std::string>& dates, const ToolConfig& tools) {
    if (dates.empty()) return ShellResult{0, "", ""};
    return Shell::admin(deleteCommandLine(dates, tools), tools);
}

}  // namespace kelvara::SnapshotTools
