// What the desktop provides: showing items in the file manager and opening links.
#pragma once

#include <string>
#include <vector>

#include "platform/flavour.h"

namespace kelvara::Platform {

// Shows the items selected in the file manager (org.freedesktop.FileManager1
// over the session bus; without one, opens the parent folder). Fails quietly.
void reveal(const std::vector<std::string>& paths);
// The flavour's reveal: the Finder's (`open -R`) where the program was built
// for macOS, else the one above.
void reveal(Flavour flavour, const std::vector<std::string>& paths);

// The file:// URI of a path, every byte other than unreserved characters and
// '/' percent-encoded (names need not be UTF-8).
std::string fileUri(const std::string& path);

// A path percent-encoded byte by byte: every byte except the unreserved
// characters and "/" becomes %XX (what file URIs and .trashinfo files hold).
std::string percentEncodePath(const std::string& path);

// Opens a link with the desktop's handler; fails quietly.
void openUrl(const std::string& url);

}  // namespace kelvara::Platform
