#include "tools/platform_tools.h"

#include <sys/stat.h>

#include "catalog/catalog.h"
#include "tools/flatpak_tools.h"
#include "tools/sim_tools.h"
#include "tools/snapshot_tools.h"

namespace kelvara::PlatformTools {

namespace {
// What a deletion gives where the flavour has no such tool.
ShellResult notAvailable() {
    return {-1, "", "This tool is not available on this system."};
}
}  // namespace

SnapshotList listSnapshotDetails(Flavour flavour, const ToolConfig& tools, bool asAdministrator) {
    SnapshotList list;
    if (flavour == Flavour::macos) {
        list.tool = "tmutil";
        for (auto& date : SnapshotTools::list(tools)) {
            FsSnapshot s;
            s.tool = "tmutil";
            s.id = date;
            s.date = std::move(date);
            list.snapshots.push_back(std::move(s));
        }
        return list;
    }
    FsSnapshotListing found = FsSnapshots::list(asAdministrator, tools);
    list.snapshots = std::move(found.snapshots);
    list.tool = std::move(found.tool);
    list.needsAdministrator = found.needsAdministrator;
    list.problems = std::move(found.problems);
    return list;
}

ShellResult deleteSnapshotDetails(Flavour flavour, const std::vector<FsSnapshot>& snapshots,
                                  const ToolConfig& tools) {
    if (flavour == Flavour::macos) {
        std::vector<std::string> dates;
        for (const auto& s : snapshots) dates.push_back(s.id);
        return SnapshotTools::deleteSnapshots(dates, tools);
    }
    return FsSnapshots::deleteSnapshots(snapshots, tools);
}

RuntimeList listRuntimeDetails(Flavour flavour, const ToolConfig& tools) {
    RuntimeList list;
    if (flavour == Flavour::macos) {
        list.runtimes = SimTools::listRuntimes(tools);
        return list;
    }
    FlatpakTools::Listing found = FlatpakTools::list(tools);
    for (const auto& r : found.runtimes) list.runtimes.push_back(FlatpakTools::toRuntime(r));
    list.problems = std::move(found.problems);
    return list;
}

ShellResult deleteRuntime(Flavour flavour, const std::string& runtimeId, const ToolConfig& tools) {
    if (flavour == Flavour::macos) return SimTools::deleteRuntime(runtimeId, tools);
    return FlatpakTools::uninstall(runtimeId, tools);
}

ShellResult removeUnavailable(Flavour flavour, const ToolConfig& tools) {
    if (flavour == Flavour::macos) return SimTools::deleteUnavailable(tools);
    if (!FlatpakTools::installed(tools)) return notAvailable();
    // The system installation only when there is one: its part asks for
    // the administrator password.
    struct stat st {};
    const bool system = ::stat((tools.flatpakSystemDir + "/runtime").c_str(), &st) == 0;
    return FlatpakTools::uninstallUnused(system, tools);
}

std::vector<NativeCommand> nativeCommands(Flavour flavour, const std::string& categoryId,
                                          const ToolConfig& tools) {
    if (flavour == Flavour::macos) return {};
    return NativeCommands::available(categoryId, tools);
}

std::vector<QuickCleanLine> quickCleanLines(Flavour flavour) {
    if (flavour == Flavour::macos) return {};
    return QuickCleanLines::forLinux(Catalog::linuxBases());
}

}  // namespace kelvara::PlatformTools
