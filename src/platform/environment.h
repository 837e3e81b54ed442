// SPDX-License-Identifier: GPL-3.0-or-later
// What the programs settle about their environment at start, before anything
// reads it: a usable home folder, and a private runtime folder for the
// toolkit when the session gives none.
#pragma once

#include <string>

namespace kelvara::Platform {

// For the window: keeps a usable $HOME; otherwise sets HOME to the password
// database's home folder. Returns why neither is usable (empty when HOME
// now names a usable home), for an error dialog.
std::string adoptUsableHome();

// Makes $XDG_RUNTIME_DIR name a folder the toolkit may use: kept when it is
// an absolute path to a real folder of ours that nobody else may enter;
// otherwise /run/user/UID when that is one, else a fresh 0700 folder made
// in the temporary folder ($TMPDIR when it is an existing folder, else
// /tmp), or failing that in the user's cache folder or home. Without this, Qt falls back to $TMPDIR/runtime-USER, which with a
// TMPDIR that does not exist is /runtime-USER at the root of the file
// system. Returns the folder it made (to remove at exit), or empty.
std::string setUpRuntimeFolder();

// Whether a path is a folder of this user's that only they may enter
// (what the XDG Base Directory specification asks of the runtime folder).
bool isPrivateFolder(const std::string& path);

}  // namespace kelvara::Platform
