// SPDX-License-Identifier: GPL-3.0-or-later
// Kelvara's side of root's part: sends a request to the administrator
// helper through pkexec (or, when Kelvara already runs as root, carries it
// out in this process with the same code) and reads the helper's answers.
// Never a shell: the helper is a program of Kelvara's own, the request is
// data, and the helper runs only the commands of its table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "tools/admin_protocol.h"
#include "tools/shell.h"
#include "tools/tool_config.h"

namespace kelvara::AdminRunner {

// The helper run through pkexec: the configured one; else the one installed
// beside the running program (<prefix>/libexec/kelvara), the one of the
// configured installation, or the one built beside the program (a build
// tree, where polkit then shows its generic prompt). Empty when none exists.
std::string helperPath(const ToolConfig& tools);

// The environment variable through which a helper started without
// administrator rights (tests, a build tree) learns where a test's stand-in
// programs are. The helper ignores it under pkexec, which clears the
// environment anyway.
inline constexpr const char* kProgramsVariable = "KELVARA_ADMIN_HELPER_TOOLS";
// The tool configuration's program table in that variable's form, and back.
std::string encodePrograms(const ToolConfig& tools);
void decodePrograms(const std::string& text, ToolConfig& tools);

struct Result {
    // How the run as a whole ended: done when the helper answered to its
    // end (each answer then says what became of its line); cancelled when
    // the password prompt was dismissed or the work stopped; notAuthorised
    // when pkexec could not grant rights; unavailable when the helper or
    // pkexec is missing; failed otherwise (refused, cut short, crashed).
    RunOutcome outcome = RunOutcome::failed;
    AdminProtocol::Reply reply;
    ShellResult run;  // pkexec's (the helper's) exit status and errors
};

Result send(const AdminProtocol::Request& request, const ToolConfig& tools,
            const Shell::StopFlag& stop = {});

// The results of a sent request's run lines, one for each of `indices`
// (the lines' places in the request), each with its own status and output;
// a line never answered (the run was cancelled or cut short) gets the run's
// outcome.
std::vector<ShellResult> commandResults(const Result& sent,
                                        const std::vector<std::size_t>& indices);

// Runs table commands one by one under one prompt; one result per command,
// each with its own status and output (a command never answered, because
// the run was cancelled or cut short, gets the run's outcome).
std::vector<ShellResult> runCommands(const std::vector<AdminProtocol::CommandItem>& commands,
                                     const ToolConfig& tools, const Shell::StopFlag& stop = {});
ShellResult runCommand(const AdminProtocol::CommandItem& command, const ToolConfig& tools,
                       const Shell::StopFlag& stop = {});

// Several results as one: the first that did not succeed decides the
// outcome and status; the outputs are joined in order.
ShellResult combined(const std::vector<ShellResult>& results);

// The command line the helper would run for a table command (what a
// confirmation shows); nothing when it would refuse it.
std::optional<Shell::CommandLine> commandLineFor(const AdminProtocol::CommandItem& command,
                                                 const ToolConfig& tools);

}  // namespace kelvara::AdminRunner
