// SPDX-License-Identifier: GPL-3.0-or-later
// kelvara-cli's subcommands: each source file of this folder registers the
// commands it implements, so main() needs no list of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/flavour_services.h"

namespace kelvara::cli {

struct Command {
    const char* name;
    const char* usage;                                 // one line, shown by `kelvara-cli help`
    int (*run)(const std::vector<std::string>& args);  // args exclude the command name
    // Words of the flavour's profile that end the usage line in parentheses
    // (what the command lists here); none when the usage says it all.
    std::string PlatformWords::*usageNote = nullptr;
};

// The usage line `kelvara-cli help` shows for a command under this profile.
std::string usageLine(const Command& command, const FlavourProfile& profile);

bool registerCommand(const Command& command);
const std::vector<Command>& commands();

// The services of this process's flavour, made on first use (main's start).
const FlavourServices::Shared& services();
inline const FlavourServices& flavour() {
    return *services();
}

// Shared helpers for subcommands.
bool stdinIsTerminal();
bool stderrIsTerminal();
// Asks a yes/no question on the terminal; false when there is none.
bool askYesNo(const std::string& question);
// Escapes display text for a terminal: bytes that are not valid UTF-8 and
// C0 controls (DEL too) are shown as \xNN, the C1 controls (U+009B, a
// one-character escape, among them), U+2028, U+2029 and the bidirectional
// controls as \uXXXX, so a name can neither move the cursor nor reorder
// the text around it. The characters the window does not show as they are
// (PathText::singleLine) are exactly these.
std::string printable(const std::string& bytes);
// An argument as an absolute path: a relative one is taken against the
// working folder, once, so that nothing later resolves it against another.
// Repeated and trailing slashes and "./" pieces are tidied; ".." is left for
// the system to resolve. nullopt for an empty argument, or a relative one
// when the working folder is unknown.
std::optional<std::string> absolutePath(const std::string& arg);

}  // namespace kelvara::cli

#define KELVARA_CLI_CAT2(a, b) a##b
#define KELVARA_CLI_CAT(a, b) KELVARA_CLI_CAT2(a, b)
#define KELVARA_CLI_COMMAND(NAME, USAGE, FN)                             \
    static const bool KELVARA_CLI_CAT(kelvaraCliRegistered_, __LINE__) = \
        ::kelvara::cli::registerCommand({NAME, USAGE, FN})
// The same for a command whose usage ends with the profile's words NOTE
// (a member of PlatformWords).
#define KELVARA_CLI_COMMAND_WITH_NOTE(NAME, USAGE, NOTE, FN)             \
    static const bool KELVARA_CLI_CAT(kelvaraCliRegistered_, __LINE__) = \
        ::kelvara::cli::registerCommand({NAME, USAGE, FN, &::kelvara::PlatformWords::NOTE})
