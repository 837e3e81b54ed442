// SPDX-License-Identifier: GPL-3.0-or-later
// What an engine's own clean-up command would free, counted by Kelvara
// where the tool has no dry run that prints sizes: `flatpak uninstall
// --unused` (the runtimes no installed application uses, with their
// extensions) and the removal of snap's disabled revisions. Files shared by
// hard links count only when every link goes with the command. Blocking;
// run off the GUI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/size_store.h"
#include "tools/tool_config.h"

namespace kelvara::CommandFrees {

struct Estimate {
    // Nothing when the tool could not list (problems say why).
    std::optional<std::int64_t> bytes;
    std::vector<std::string> problems;  // for the activity log
};

// The deployed folders of the runtimes `flatpak uninstall --unused` takes,
// from the sizes and hard links a walk of the installations left in
// `store`: a deployed file is a hard link to an object of the
// installation's repository, which the command prunes with it, so a file
// counts when its every link lies in the taken folders or the repository
// (one still deployed by a kept runtime or an app does not). Nothing when
// flatpak is not installed.
std::optional<Estimate> flatpakUnused(const SizeStore& store, const ToolConfig& tools = {});

// The .snap files of the revisions `snap list --all` marks disabled: snapd
// keeps a second link of each in its download cache and removes it with the
// revision, so a file counts when its links lie in those files and the
// cache. Nothing when snap is not installed.
std::optional<Estimate> snapOldRevisions(const ToolConfig& tools = {});

}  // namespace kelvara::CommandFrees
