// SPDX-License-Identifier: GPL-3.0-or-later
// The macOS flavour: its catalog and words, Time Machine's local snapshots
// (tmutil), the simulator runtimes (xcrun simctl), Full Disk Access, the
// Finder and administrator rights through the script runner.
#include "catalog/catalog.h"
#include "tools/flavour_services.h"
#include "tools/sim_tools.h"
#include "tools/snapshot_tools.h"

namespace kelvara {

namespace {

// Time Machine knows a snapshot by its date alone: id and date are that text.
FsSnapshot timeMachineSnapshot(std::string date) {
    FsSnapshot s;
    s.tool = "tmutil";
    s.id = date;
    s.date = std::move(date);
    return s;
}

class MacosServices final : public FlavourServices {
  public:
    const char* name() const override { return Platform::flavourName(Flavour::macos); }

    std::vector<CleanCategory> categories() const override { return Catalog::macosTable(); }
    const FlavourProfile& profile() const override { return Catalog::macosProfile(); }

    ToolConfig toolConfig() const override {
        ToolConfig tools;
        tools.adminViaOsascript = true;
        return tools;
    }

    SnapshotsFound listSnapshots(const ToolConfig& tools, bool) const override {
        SnapshotsFound list;
        list.tool = "tmutil";
        for (auto& date : SnapshotTools::list(tools))
            list.snapshots.push_back(timeMachineSnapshot(std::move(date)));
        return list;
    }

    ShellResult deleteSnapshots(const std::vector<FsSnapshot>& snapshots,
                                const ToolConfig& tools) const override {
        std::vector<std::string> dates;
        for (const auto& s : snapshots) dates.push_back(s.id);
        return SnapshotTools::deleteSnapshots(dates, tools);
    }

    std::optional<FsSnapshot> unlistedSnapshot(const std::string& key) const override {
        return timeMachineSnapshot(key);
    }

    RuntimesFound listRuntimes(const ToolConfig& tools) const override {
        RuntimesFound list;
        list.runtimes = SimTools::listRuntimes(tools);
        return list;
    }

    ShellResult deleteRuntime(const std::string& runtimeId,
                              const ToolConfig& tools) const override {
        return SimTools::deleteRuntime(runtimeId, tools);
    }

    ShellResult removeUnavailable(const ToolConfig& tools) const override {
        return SimTools::deleteUnavailable(tools);
    }

    std::vector<QuickCleanLine> quickCleanLines() const override { return {}; }

    std::vector<NativeCommand> nativeCommands(const std::string&,
                                              const ToolConfig&) const override {
        return {};
    }

    AccessProbeResult checkAccess(const std::string& home) const override {
        return AccessProbe::check(home);
    }

    void openAccessSettings() const override {
        // A Linux machine running this flavour has no such pane to open.
#ifdef __APPLE__
        Platform::openUrl("/usr/bin/open", AccessProbe::kSettingsUrl);
#endif
    }

    Platform::RevealOutcome reveal(const std::vector<std::string>& paths) const override {
#ifdef __APPLE__
        // The Finder selects the items: `open -R` is the workspace's reveal.
        Platform::RevealTools tools;
        tools.opener = "/usr/bin/open";
        return Platform::revealWithOpener(paths, tools);
#else
        // Built for Linux there is no Finder (and /usr/bin/open may be
        // another program entirely): the desktop's file manager shows them.
        return Platform::reveal(paths);
#endif
    }

    std::vector<std::string> protectedPaths(const DeleteOutcome& outcome) const override {
        return outcome.protectedPaths();
    }
    std::vector<std::string> permissionDenied(const DeleteOutcome& outcome) const override {
        return outcome.permissionDenied();
    }
};

}  // namespace

FlavourServices::Shared makeMacosServices() {
    return std::make_shared<const MacosServices>();
}

}  // namespace kelvara
