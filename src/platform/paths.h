// The user's base folders, as the operating system gives them.
#pragma once

#include <string>

namespace kelvara::Platform {

// $HOME when set and not empty, else the password database entry of the
// current user, else "/".
std::string homeFolder();

// The per-user temporary folder with a trailing "/": $TMPDIR (a "/" added
// when missing), else "/tmp/".
std::string temporaryFolder();

}  // namespace kelvara::Platform
