// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop provides: showing items in the file manager and opening links.
#pragma once

#include <string>
#include <vector>

namespace kelvara::Platform {

// How revealing went: shown when a file manager took the items, else the
// last program tried and what became of it.
struct RevealOutcome {
    enum class Status {
        shown,
        notStarted,  // the program could not be started: `error` says why
        failed,      // it ended with a non-zero `exitStatus` (128 + the signal that ended it)
        timedOut,    // it did not end within `seconds`: it was killed with what it started
    };
    Status status = Status::shown;
    std::string program;
    int exitStatus = 0;
    int error = 0;
    int seconds = 0;

    bool shown() const { return status == Status::shown; }
};

// The programs revealing starts and how long each may take; the defaults are
// the fixed paths of this system, tests pass stand-ins.
struct RevealTools {
    std::string dbusSend = "/usr/bin/dbus-send";
    std::string gdbus = "/usr/bin/gdbus";
    std::string opener = "/usr/bin/xdg-open";
    int busSeconds = 5;
    int openerSeconds = 10;
};

// Shows the items selected in the file manager: org.freedesktop.FileManager1
// ShowItems over the session bus; when no file manager answers there, opens
// the first item's folder with the opener. Blocks until the programs it
// started have ended; one that takes longer than its time is killed with
// everything it started, and every child is reaped before this returns.
RevealOutcome reveal(const std::vector<std::string>& paths, const RevealTools& tools = {});
// The items selected by `opener -R PATH...` (the reveal of an `open` that
// takes -R), bounded like the above.
RevealOutcome revealWithOpener(const std::vector<std::string>& paths, const RevealTools& tools);

// The file:// URI of a path, every byte other than unreserved characters and
// '/' percent-encoded (names need not be UTF-8).
std::string fileUri(const std::string& path);

// Opens a link with the given opener (xdg-open, open), off this thread;
// fails quietly.
void openUrl(const std::string& opener, const std::string& url);

}  // namespace kelvara::Platform
