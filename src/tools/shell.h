// SPDX-License-Identifier: GPL-3.0-or-later
// Runs external programs without a shell (posix_spawn + argument vector),
// reading both output streams to their ends concurrently, and runs one shell
// command line with administrator rights.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "tools/tool_config.h"

namespace kelvara::Shell {

// One program and its arguments: what is run (never through a shell) and,
// as text(), what a confirmation shows.
struct CommandLine {
    std::string program;  // absolute path
    std::vector<std::string> args;

    // The words joined with spaces, each as word() writes it.
    std::string text() const;
    bool operator==(const CommandLine&) const = default;
};

// How long a command may take before it is ended: reading a listing takes
// seconds, pruning a store may take minutes.
namespace TimeLimit {
inline constexpr std::chrono::milliseconds none{0};
inline constexpr std::chrono::milliseconds listing{std::chrono::seconds(30)};
inline constexpr std::chrono::milliseconds pruning{std::chrono::minutes(15)};
}  // namespace TimeLimit

// Set to true to stop a running command (the busy overlay's stop button,
// Esc, closing the window).
using StopFlag = std::shared_ptr<std::atomic<bool>>;
inline StopFlag makeStopFlag() {
    return std::make_shared<std::atomic<bool>>(false);
}

// The PATH commands whose output is read run with.
inline constexpr const char* kFixedPath =
    "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:/snap/bin";

struct RunOptions {
    // The output is read by a parser: LC_ALL=C (the readers expect the
    // tools' own English) and the fixed PATH.
    bool parsedOutput = false;
    std::chrono::milliseconds timeLimit = TimeLimit::none;
    StopFlag stop;
    // Written to the program's standard input, which is then closed; with
    // holdInput it stays open until the program ends or is stopped (the
    // helper takes its end as the word to stop).
    std::optional<std::string> input;
    bool holdInput = false;
    // Variables set for the program ("NAME=value") over this process's.
    std::vector<std::string> environment;
};

// Runs a program as its own process group, reading both output streams to
// their ends concurrently; blocks its caller until it has ended. A stop or
// the time limit ends the group (SIGTERM, then SIGKILL a few seconds later)
// and marks the result cancelled or timedOut. status -1 with the launch
// error's description in err when it cannot start (outcome unavailable).
// Output is decoded as UTF-8, invalid sequences replaced by U+FFFD, untrimmed.
ShellResult run(const CommandLine& command, const RunOptions& options = {});

// Blocks its caller until the program has ended and both streams are read.
ShellResult run(const std::string& program, const std::vector<std::string>& args);

// The same with `input` written to the program's standard input, which is
// then closed (a program that stops reading early loses the rest, quietly).
ShellResult runWithInput(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input);

// Ends every command this process still runs (their whole process groups),
// so that none outlives the window. Called when the program quits.
void stopAll();

// The longest command line admin() passes as an argument; a longer one goes
// to the privileged shell's standard input.
inline constexpr std::size_t kLongestCommandArgument = 96 * 1024;

// Runs one already-quoted shell command line as administrator: through the
// script runner ("do shell script ... with administrator privileges") when
// the tools ask for rights that way, else as `pkexec /bin/sh -c LINE`, which
// is only for what has no entry in the table of Kelvara's own helper (see
// AdminRunner), where root's work is otherwise done. A dismissed
// authentication is marked cancelled (its err keeps the script runner's
// "-128").
ShellResult admin(const std::string& commandLine, const ToolConfig& tools = {});

// When the administrator prompt could not even ask: pkexec exited with 127
// because no polkit authentication agent runs, polkit itself cannot be
// reached, or this user may not become administrator. The Japanese text
// says what is missing and what to do; nothing for any other result (a
// dismissed prompt included, which callers show as a cancel).
std::optional<std::string> adminUnavailableExplanation(const ShellResult& result);

// What to show for a failed administrator command: the explanation above
// when it applies, else standard output and error, trimmed.
std::string adminFailureText(const ShellResult& result);

// One POSIX shell word: 'text', every ' inside written as '\''. The one
// quoting of the program.
std::string quoteWord(const std::string& text);

// A word as a command line shows it: as it is when it holds only characters
// that need no quoting (so lines read "/bin/rm -rf ..." and
// "--vacuum-time=2weeks"), otherwise quoted with quoteWord.
std::string word(const std::string& text);
// The same (kept for the program word of the script runner's command lines).
std::string programWord(const std::string& program);

// Escapes a command line for an AppleScript string literal: \ becomes \\,
// then " becomes \".
std::string appleScriptEscape(const std::string& commandLine);

// The script text handed to the script runner for a command line.
std::string adminScript(const std::string& commandLine);

}  // namespace kelvara::Shell
