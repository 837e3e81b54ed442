// What the desktop provides: showing items in the file manager and opening links.
#pragma once

#include <string>
#include <vector>

namespace kelvara::Platform {

// Shows the items selected in the file manager (org.freedesktop.FileManager1
// over the session bus; without one, opens the parent folder). Fails quietly.
void reveal(const std::vector<std::string>& paths);

// Opens a link with the desktop's handler; fails quietly.
void openUrl(const std::string& url);

}  // namespace kelvara::Platform
