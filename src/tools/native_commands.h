// SPDX-License-Identifier: GPL-3.0-or-later
// The cleaning commands of the tools that own a category's folders on Linux
// (journald, apt, Docker, Podman, npm, pnpm, pip, conda, Go, snapd). Their
// folders may only be changed by their owner; each tool has a command that
// frees the space and keeps the tool's own records right.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "tools/admin_protocol.h"
#include "tools/shell.h"
#include "tools/tool_config.h"

namespace kelvara {

struct NativeCommand {
    enum class Rights {
        user,           // runs as the user
        administrator,  // through the administrator prompt
        dockerGroup,    // as the user when in the "docker" group, else administrator
    };
    enum class Kind {
        fixed,             // program and arguments as given
        snapOldRevisions,  // one `snap remove NAME --revision=R` per disabled revision
    };

    std::string id;                     // "docker_prune_all"
    std::string categoryId;             // "docker"
    std::vector<std::string> programs;  // names tried in order ("pip", "pip3")
    std::vector<std::string> args;
    Rights rights = Rights::user;
    Kind kind = Kind::fixed;
    std::string label;    // the menu item
    std::string removes;  // what it frees, for the confirmation
    std::string keeps;    // what it leaves alone, for the confirmation
    // The categories whose sizes the command changes, measured again after
    // it ran; empty: its own category alone.
    std::vector<std::string> refreshes = {};
};

// A command ready to run: its program found, its rights decided, and the
// exact command line the confirmation shows.
struct PreparedCommand {
    NativeCommand command;
    std::string program;  // absolute path
    bool asAdministrator = false;
    std::vector<std::string> args;  // as run by the user
    // What runs, one after the other, each with its own exit status (snap:
    // one removal per disabled revision, filled from its listing).
    std::vector<Shell::CommandLine> lines;
    // The same as the administrator helper's table commands, when it runs them.
    std::vector<AdminProtocol::CommandItem> adminCommands;
    std::string commandLine;  // what the confirmation shows: the lines, one a line
    // Set when there is nothing to do (no disabled snap revisions).
    std::optional<std::string> nothingToDo;
    std::vector<std::string> problems;  // for the activity log
};

namespace NativeCommands {

// Every command of the table, in table order.
const std::vector<NativeCommand>& all();
// The commands of one category, in table order.
std::vector<NativeCommand> forCategory(const std::string& categoryId);
// The commands of one category whose program is installed.
std::vector<NativeCommand> available(const std::string& categoryId, const ToolConfig& tools = {});
const NativeCommand* byId(const std::string& id);
// The categories measured again after a command ran (its declared ones).
std::vector<std::string> refreshedCategories(const NativeCommand& command);

// Whether a program run as administrator may come from this machine's
// Docker group rule: true when this user can talk to Docker without it.
bool inDockerGroup();

// Finds the program and builds the command line; for the snap command it
// lists the revisions first (a blocking call). Nothing when the program
// is not installed.
std::optional<PreparedCommand> prepare(const NativeCommand& command, const ToolConfig& tools = {});

// Runs a prepared command's lines one by one (through the administrator
// helper when it needs root, all under one prompt), each with the time
// limit of a pruning; `stop` ends the one running and skips the rest. One
// result per line.
std::vector<ShellResult> runEach(const PreparedCommand& prepared, const ToolConfig& tools = {},
                                 const Shell::StopFlag& stop = {});

// runEach's results as one: the first that did not succeed decides the
// outcome; with several lines, the output tells each line's own status.
ShellResult run(const PreparedCommand& prepared, const ToolConfig& tools = {},
                const Shell::StopFlag& stop = {});

}  // namespace NativeCommands
}  // namespace kelvara
