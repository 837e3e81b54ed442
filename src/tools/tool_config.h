// SPDX-License-Identifier: GPL-3.0-or-later
// Where the external programs live. Production code uses the fixed defaults;
// tests pass a configuration that points at stand-in programs. Nothing here
// is read from the environment.
#pragma once

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace kelvara {

struct ToolConfig {
    std::string osascript = "/usr/bin/osascript";
    std::string pkexec = "/usr/bin/pkexec";
    std::string sh = "/bin/sh";
    std::string rm = "/bin/rm";
    std::string tmutil = "/usr/bin/tmutil";
    std::string xcrun = "/usr/bin/xcrun";
    // Administrator rights through the script runner (osascript) rather
    // than pkexec; the flavour's toolConfig() sets it.
    bool adminViaOsascript = false;

    // Kelvara's administrator helper; empty: the installed one, else the one
    // built beside the running program (see AdminRunner::helperPath).
    std::string adminHelper;
    // Whether this process runs as root: root's part is then done in this
    // process (no prompt), and every program is found the way root's are.
    // Tests of the prompt set it to false.
    bool runningAsRoot = ::geteuid() == 0;

    // Linux's own cleaning tools (snapper, flatpak, journalctl, npm, ...),
    // found by name (see ProgramFinder). A name listed here is taken from
    // this path and nowhere else (tests point names at stand-ins; an empty
    // path means "not installed").
    std::map<std::string, std::string> programs;
    // The fixed system folders searched for a program, in order; programs
    // run as administrator are only ever taken from these.
    std::vector<std::string> systemDirs = {"/usr/bin", "/usr/sbin",      "/bin",
                                           "/sbin",    "/usr/local/bin", "/snap/bin"};
    // Whether programs run as the user are also looked up on the user's
    // PATH (first: it names the npm or go the user's own shell runs).
    bool searchUserPath = true;
    // The two Flatpak installations whose runtimes are listed and measured;
    // an empty user folder means $XDG_DATA_HOME/flatpak.
    std::string flatpakUserDir;
    std::string flatpakSystemDir = "/var/lib/flatpak";
    // snapd's state: the revisions' .snap files in snaps/, a second link of
    // each in cache/.
    std::string snapdDir = "/var/lib/snapd";
};

}  // namespace kelvara
