// The snapshot and runtime tools of each flavour, behind one interface the
// model calls: macOS's Time Machine and simulator runtimes, Linux's own
// tools. A flavour without a tool answers with empty lists (its screens show
// their empty states) and with a failed command for a deletion.
#pragma once

#include <string>
#include <vector>

#include "catalog/records.h"
#include "platform/flavour.h"
#include "tools/fs_snapshots.h"
#include "tools/native_commands.h"
#include "tools/quick_clean_lines.h"
#include "tools/tool_config.h"

namespace kelvara::PlatformTools {

// The snapshots with what the screen shows of them. macOS's Time Machine
// snapshots are known by their date alone (id and date are that text).
struct SnapshotList {
    std::vector<FsSnapshot> snapshots;
    std::string tool;                 // the tool that answered; empty: none installed
    bool needsAdministrator = false;  // listing again with administrator rights would show them
    std::vector<std::string> problems;
};
SnapshotList listSnapshotDetails(Flavour flavour, const ToolConfig& tools,
                                 bool asAdministrator = false);
ShellResult deleteSnapshotDetails(Flavour flavour, const std::vector<FsSnapshot>& snapshots,
                                  const ToolConfig& tools);

struct RuntimeList {
    std::vector<SimRuntime> runtimes;
    std::vector<std::string> problems;
};
RuntimeList listRuntimeDetails(Flavour flavour, const ToolConfig& tools);

// The native cleaning commands a category offers on this flavour, where
// their programs are installed (none on macOS).
std::vector<NativeCommand> nativeCommands(Flavour flavour, const std::string& categoryId,
                                          const ToolConfig& tools);

// The quick clean's lines for this machine's folders: Linux's table; none on
// macOS, whose quick clean empties whole categories.
std::vector<QuickCleanLine> quickCleanLines(Flavour flavour);

ShellResult deleteRuntime(Flavour flavour, const std::string& runtimeId, const ToolConfig& tools);
// The runtimes tool's clean-up (simulators without a runtime on macOS).
ShellResult removeUnavailable(Flavour flavour, const ToolConfig& tools);

}  // namespace kelvara::PlatformTools
