// SPDX-License-Identifier: GPL-3.0-or-later
// Flatpak runtimes of the user and system installations: listed through
// `flatpak list`, measured by Kelvara's own walker over their deployed
// folders, marked with the installed applications that use them, and
// removed through `flatpak uninstall` (the system installation through the
// administrator prompt).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "tools/tool_config.h"
#include "tools/tool_output.h"

namespace kelvara {

namespace FlatpakTools {

struct Listing {
    std::vector<FlatpakRuntime> runtimes;  // largest first
    std::vector<std::string> problems;     // for the activity log
};

bool installed(const ToolConfig& tools = {});

// Every installed runtime with its measured size, largest first (stable).
Listing list(const ToolConfig& tools = {});
// The same in flatpak's order, with folders and usage but not measured.
Listing listUnmeasured(const ToolConfig& tools = {});

// The runtime as a row of the runtime screen: `id` is "installation:ref"
// (what uninstall takes back), `name` the runtime's id, `version` its
// branch, `build` its arch and installation, `platform` "flatpak", `state`
// who uses it.
SimRuntime toRuntime(const FlatpakRuntime& runtime);

// flatpak uninstall of one runtime named by toRuntime's id: as the user for
// the user installation, through the administrator prompt otherwise.
ShellResult uninstall(const std::string& runtimeId, const ToolConfig& tools = {});
// The command line uninstall runs, as shown in its confirmation; empty for
// an id that names no runtime.
std::string uninstallCommandLine(const std::string& runtimeId, const ToolConfig& tools = {});

// flatpak uninstall --unused for the user installation and, when asked,
// the system one (through the administrator prompt).
ShellResult uninstallUnused(bool includeSystem, const ToolConfig& tools = {});
std::string uninstallUnusedCommandLine(bool includeSystem, const ToolConfig& tools = {});

// --- Usage (plain functions of the listings, fuzzed) ---

// Fills usedBy: an application uses its runtime, and every extension of it
// or of the application (an id that continues theirs after a ".").
void markUsage(std::vector<FlatpakRuntime>& runtimes,
               const std::vector<std::pair<std::string, std::string>>& apps);

// Per runtime (usage marked), whether `flatpak uninstall --unused` takes
// it: no installed application uses it, or it is an extension of an
// installed runtime of the same arch and branch that is taken and no
// application names it (the GL and Locale extensions of an old
// org.freedesktop.Platform go with it even while a newer branch is used).
std::vector<bool> removedByUnused(const std::vector<FlatpakRuntime>& runtimes);

// The repository of a runtime's installation (its deployed files are hard
// links to the repository's objects); empty when the installation is unknown.
std::string repoOf(const FlatpakRuntime& runtime, const ToolConfig& tools = {});

}  // namespace FlatpakTools
}  // namespace kelvara
