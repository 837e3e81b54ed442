// Runs external programs without a shell (posix_spawn + argument vector),
// reading both output streams to their ends concurrently, and runs one shell
// command line with administrator rights.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "tools/tool_config.h"

namespace kelvara::Shell {

// Blocks its caller until the program has ended and both streams are read.
// status -1 with the launch error's description in err when it cannot start.
// Output is decoded as UTF-8, invalid sequences replaced by U+FFFD, untrimmed.
ShellResult run(const std::string& program, const std::vector<std::string>& args);

// The same with `input` written to the program's standard input, which is
// then closed (a program that stops reading early loses the rest, quietly).
ShellResult runWithInput(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input);

// The longest command line admin() passes as an argument; a longer one goes
// to the privileged shell's standard input.
inline constexpr std::size_t kLongestCommandArgument = 96 * 1024;

// Runs one already-quoted shell command line as administrator: through the
// script runner ("do shell script ... with administrator privileges") or, on
// Linux, `pkexec /bin/sh -c LINE` (`-s` with the line on standard input
// when it is longer than kLongestCommandArgument). A dismissed authentication yields a
// nonzero status whose err contains "-128".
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

// One POSIX shell word: 'text', every ' inside written as '\''.
std::string quoteWord(const std::string& text);

// A program path as a shell word: as it is when it holds only characters
// that need no quoting (so the default lines read "/bin/rm -rf ..."),
// otherwise quoted with quoteWord.
std::string programWord(const std::string& program);

// Escapes a command line for an AppleScript string literal: \ becomes \\,
// then " becomes \".
std::string appleScriptEscape(const std::string& commandLine);

// The script text handed to the script runner for a command line.
std::string adminScript(const std::string& commandLine);

}  // namespace kelvara::Shell
