// SPDX-License-Identifier: GPL-3.0-or-later
// The programs running now, read from a /proc tree: what each process runs
// (its executable and its command line), and which Flatpak or Snap app it
// belongs to. The quick clean leaves the caches of running programs alone
// instead of pulling files from under them; nothing here stops a process.
#pragma once

#include <string>
#include <vector>

namespace kelvara {

struct RunningProgram {
    int pid = 0;
    std::string name;  // what the user knows it by: the app id, the snap or the executable's name
    // Lower-case names it answers to: the executable's and argv[0]'s base
    // names, its Flatpak app id, its Snap name.
    std::vector<std::string> keys;
};

namespace RunningPrograms {

// Every process of the tree at `procRoot` ("/proc" on the machine; tests
// pass a folder laid out the same way). Processes that end meanwhile or
// whose entries cannot be read give what could be read, or nothing.
std::vector<RunningProgram> read(const std::string& procRoot = "/proc");

// The first program answering to one of `names` (compared without case),
// or nullptr.
const RunningProgram* find(const std::vector<RunningProgram>& programs,
                           const std::vector<std::string>& names);

// --- Parsers (also used by tests) ---
// The app id of a .flatpak-info file ("[Application]" name=...), empty when none.
std::string flatpakAppOf(const std::string& flatpakInfo);
// The snap of an executable path "/snap/NAME/REV/...", empty when none.
std::string snapOf(const std::string& path);
// A command line's arguments (NUL-separated, as /proc/PID/cmdline holds them).
std::vector<std::string> splitCommandLine(const std::string& raw);

}  // namespace RunningPrograms
}  // namespace kelvara
