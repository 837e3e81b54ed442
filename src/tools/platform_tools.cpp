#include "tools/platform_tools.h"

#include "tools/sim_tools.h"
#include "tools/snapshot_tools.h"

namespace kelvara::PlatformTools {

namespace {
// What a deletion gives where the flavour has no such tool.
ShellResult notAvailable() {
    return {-1, "", "This tool is not available on this system."};
}
}  // namespace

std::vector<std::string> listSnapshots(Flavour flavour, const ToolConfig& tools) {
    if (flavour == Flavour::macos) return SnapshotTools::list(tools);
    return {};
}

ShellResult deleteSnapshots(Flavour flavour, const std::vector<std::string>& snapshots,
                            const ToolConfig& tools) {
    if (flavour == Flavour::macos) return SnapshotTools::deleteSnapshots(snapshots, tools);
    return notAvailable();
}

std::vector<SimRuntime> listRuntimes(Flavour flavour, const ToolConfig& tools) {
    if (flavour == Flavour::macos) return SimTools::listRuntimes(tools);
    return {};
}

ShellResult deleteRuntime(Flavour flavour, const std::string& runtimeId, const ToolConfig& tools) {
    if (flavour == Flavour::macos) return SimTools::deleteRuntime(runtimeId, tools);
    return notAvailable();
}

ShellResult removeUnavailable(Flavour flavour, const ToolConfig& tools) {
    if (flavour == Flavour::macos) return SimTools::deleteUnavailable(tools);
    return notAvailable();
}

}  // namespace kelvara::PlatformTools
