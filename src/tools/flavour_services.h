// SPDX-License-Identifier: GPL-3.0-or-later
// What the program does differently per platform, behind one object made
// once at start-up: the category table and the profile (texts, special
// categories), the snapshot and runtime tools, the native cleaning commands,
// the access probe, revealing in the file manager, how a deletion's failures
// are classified and how administrator rights are asked for. The model, the
// screens and the command line hold one and never ask which platform it is;
// a new platform is one more implementation beside the two in
// macos_services.cpp and linux_services.cpp.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/flavour_profile.h"
#include "catalog/records.h"
#include "platform/desktop.h"
#include "platform/flavour.h"
#include "tools/access_probe.h"
#include "tools/cleaner.h"
#include "tools/command_frees.h"
#include "tools/fs_snapshots.h"
#include "tools/native_commands.h"
#include "tools/quick_clean_lines.h"
#include "tools/tool_config.h"

namespace kelvara {

// The snapshots with what the screen shows of them.
struct SnapshotsFound {
    std::vector<FsSnapshot> snapshots;
    std::string tool;                 // the tool that answered; empty: none installed
    bool needsAdministrator = false;  // listing again with administrator rights would show them
    std::vector<std::string> problems;
};

struct RuntimesFound {
    std::vector<SimRuntime> runtimes;
    std::vector<std::string> problems;
};

class FlavourServices {
  public:
    virtual ~FlavourServices() = default;

    // The name KELVARA_PLATFORM gives it, for messages.
    virtual const char* name() const = 0;

    // The category table for this machine's base folders, made afresh on
    // every call (it reads the environment).
    virtual std::vector<CleanCategory> categories() const = 0;
    virtual const FlavourProfile& profile() const = 0;

    // The production tool configuration: fixed paths and the way
    // administrator rights are asked for.
    virtual ToolConfig toolConfig() const = 0;

    // Snapshots: listing (as the user, or through the administrator prompt
    // where the tool refuses the user) and deleting. A key the screen names
    // that was never listed is taken as a snapshot of its own name where the
    // tool knows snapshots by name alone; nothing otherwise.
    virtual SnapshotsFound listSnapshots(const ToolConfig& tools, bool asAdministrator) const = 0;
    virtual ShellResult deleteSnapshots(const std::vector<FsSnapshot>& snapshots,
                                        const ToolConfig& tools) const = 0;
    virtual std::optional<FsSnapshot> unlistedSnapshot(const std::string& key) const = 0;

    // Runtimes: listing, deleting one, and the tool's clean-up of what
    // nothing uses. Blocking; run off the GUI thread.
    virtual RuntimesFound listRuntimes(const ToolConfig& tools) const = 0;
    virtual ShellResult deleteRuntime(const std::string& runtimeId,
                                      const ToolConfig& tools) const = 0;
    virtual ShellResult removeUnavailable(const ToolConfig& tools) const = 0;

    // What the own clean-up command of an engine's row would free, as
    // Kelvara counts it (the row's walk left its sizes and hard links in
    // `store`); nothing for other rows or where it cannot be told.
    // Blocking; run off the GUI thread, after the row's walk.
    virtual std::optional<CommandFrees::Estimate> commandFrees(const std::string& categoryId,
                                                               const SizeStore& store,
                                                               const ToolConfig& tools) const {
        (void)categoryId;
        (void)store;
        (void)tools;
        return std::nullopt;
    }

    // The quick clean's lines for this machine's folders: places and commands
    // with how each is freed; none where the quick clean empties whole
    // categories instead.
    virtual std::vector<QuickCleanLine> quickCleanLines() const = 0;

    // The native cleaning commands a category offers whose programs are
    // installed (none where the platform has none).
    virtual std::vector<NativeCommand> nativeCommands(const std::string& categoryId,
                                                      const ToolConfig& tools) const = 0;

    // Whether the program may read the places the system protects, where
    // the platform has such a permission; cannotTell elsewhere (the profile's
    // accessProbePlaces are measured instead). Opening its settings pane
    // never reports failure.
    virtual AccessProbeResult checkAccess(const std::string& home) const = 0;
    virtual void openAccessSettings() const = 0;

    // Shows the items in the platform's file manager. Blocking.
    virtual Platform::RevealOutcome reveal(const std::vector<std::string>& paths) const = 0;

    // A deletion's failures as the notice tells them: items the system
    // protects, and items refused for lack of permission (which the
    // administrator retry may remove).
    virtual std::vector<std::string> protectedPaths(const DeleteOutcome& outcome) const = 0;
    virtual std::vector<std::string> permissionDenied(const DeleteOutcome& outcome) const = 0;

    using Shared = std::shared_ptr<const FlavourServices>;

    // The services of a flavour, and of this process's (KELVARA_PLATFORM,
    // else the platform the program was built for). Each is made once.
    static Shared of(Flavour flavour);
    static Shared forThisProcess();
};

// The two implementations (macos_services.cpp, linux_services.cpp).
FlavourServices::Shared makeMacosServices();
FlavourServices::Shared makeLinuxServices();

}  // namespace kelvara
