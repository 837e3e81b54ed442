// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux flavour: its catalog and words, Snapper's or Timeshift's
// snapshots, the Flatpak runtimes, the native cleaning commands, the
// desktop's file manager and administrator rights through pkexec.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "catalog/catalog.h"
#include "tools/flatpak_tools.h"
#include "tools/flavour_services.h"

namespace kelvara {

namespace {

bool isStickyRefusal(const FailedItem& f) {
    return Cleaner::underlyingErrno(f.error) == EPERM &&
           f.error.refusal == DeleteError::Refusal::stickyFolder;
}

class LinuxServices final : public FlavourServices {
  public:
    const char* name() const override { return Platform::flavourName(Flavour::gnuLinux); }

    std::vector<CleanCategory> categories() const override { return Catalog::linuxTable(); }
    const FlavourProfile& profile() const override { return Catalog::linuxProfile(); }

    ToolConfig toolConfig() const override {
        ToolConfig tools;
        tools.adminViaOsascript = false;
        return tools;
    }

    SnapshotsFound listSnapshots(const ToolConfig& tools, bool asAdministrator) const override {
        FsSnapshotListing found = FsSnapshots::list(asAdministrator, tools);
        SnapshotsFound list;
        list.snapshots = std::move(found.snapshots);
        list.tool = std::move(found.tool);
        list.needsAdministrator = found.needsAdministrator;
        list.problems = std::move(found.problems);
        return list;
    }

    ShellResult deleteSnapshots(const std::vector<FsSnapshot>& snapshots,
                                const ToolConfig& tools) const override {
        return FsSnapshots::deleteSnapshots(snapshots, tools);
    }

    // Snapper and Timeshift name snapshots by number or folder: only a
    // listed one can be deleted.
    std::optional<FsSnapshot> unlistedSnapshot(const std::string&) const override {
        return std::nullopt;
    }

    RuntimesFound listRuntimes(const ToolConfig& tools) const override {
        RuntimesFound list;
        FlatpakTools::Listing found = FlatpakTools::list(tools);
        for (const auto& r : found.runtimes) list.runtimes.push_back(FlatpakTools::toRuntime(r));
        list.problems = std::move(found.problems);
        return list;
    }

    ShellResult deleteRuntime(const std::string& runtimeId,
                              const ToolConfig& tools) const override {
        return FlatpakTools::uninstall(runtimeId, tools);
    }

    ShellResult removeUnavailable(const ToolConfig& tools) const override {
        if (!FlatpakTools::installed(tools))
            return {-1, "", "This tool is not available on this system."};
        // The system installation only when there is one: its part asks for
        // the administrator password.
        struct stat st {};
        const bool system = ::stat((tools.flatpakSystemDir + "/runtime").c_str(), &st) == 0;
        return FlatpakTools::uninstallUnused(system, tools);
    }

    std::optional<CommandFrees::Estimate> commandFrees(const std::string& categoryId,
                                                       const SizeStore& store,
                                                       const ToolConfig& tools) const override {
        if (categoryId == "flatpak") return CommandFrees::flatpakUnused(store, tools);
        if (categoryId == "snap") return CommandFrees::snapOldRevisions(tools);
        return std::nullopt;
    }

    std::vector<QuickCleanLine> quickCleanLines() const override {
        return QuickCleanLines::forLinux(Catalog::linuxBases());
    }

    std::vector<NativeCommand> nativeCommands(const std::string& categoryId,
                                              const ToolConfig& tools) const override {
        return NativeCommands::available(categoryId, tools);
    }

    // No such permission here: the profile's places are measured instead.
    AccessProbeResult checkAccess(const std::string&) const override {
        return AccessProbeResult::cannotTell;
    }
    void openAccessSettings() const override {}

    Platform::RevealOutcome reveal(const std::vector<std::string>& paths) const override {
        return Platform::reveal(paths);
    }

    // An EPERM from a sticky folder is a lack of permission (the
    // administrator retry can remove it), not protection.
    std::vector<std::string> protectedPaths(const DeleteOutcome& outcome) const override {
        std::vector<std::string> out;
        for (const auto& f : outcome.failed)
            if (Cleaner::underlyingErrno(f.error) == EPERM && !isStickyRefusal(f))
                out.push_back(f.path);
        return out;
    }

    std::vector<std::string> permissionDenied(const DeleteOutcome& outcome) const override {
        const std::vector<std::string> denied = outcome.permissionDenied();
        // In the order of the failures.
        std::vector<std::string> out;
        for (const auto& f : outcome.failed)
            if (isStickyRefusal(f) ||
                std::find(denied.begin(), denied.end(), f.path) != denied.end())
                out.push_back(f.path);
        return out;
    }
};

}  // namespace

FlavourServices::Shared makeLinuxServices() {
    return std::make_shared<const LinuxServices>();
}

}  // namespace kelvara
