// SPDX-License-Identifier: GPL-3.0-or-later
// The user's base folders, as the operating system gives them.
#pragma once

#include <optional>
#include <string>

namespace kelvara::Platform {

// $HOME when it is a usable home (see checkHome), else the password database
// entry of the current user, else "/".
std::string homeFolder();

// What the programs make of the environment's home folder at start.
struct HomeCheck {
    std::string home;     // the home folder to use; empty when refused
    std::string problem;  // why $HOME was refused (English, one line); empty when fine
};

// $HOME must be an absolute path naming an existing folder: a relative,
// empty or dangling one would put a Trash under the working folder or make
// the program create a whole home of its own. An unset HOME falls back to
// the password database's entry, as login shells do.
HomeCheck checkHome();

// The password database's home folder of the current user, when it is an
// absolute path naming a folder.
std::optional<std::string> passwordDatabaseHome();

// The per-user temporary folder with a trailing "/": $TMPDIR (a "/" added
// when missing), else "/tmp/".
std::string temporaryFolder();

// The XDG base folders (XDG Base Directory specification): the variable when
// it holds an absolute path, else the default below the home folder. A
// relative value is ignored, as that specification says. No trailing "/".
enum class XdgBase { cache, data, config, state };
std::string xdgFolder(XdgBase base, const std::string& home);
std::string xdgFolder(XdgBase base);  // with homeFolder()

}  // namespace kelvara::Platform
