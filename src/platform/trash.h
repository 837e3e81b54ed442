// Moving items to the Trash per the freedesktop Trash specification, with
// plain system calls: $XDG_DATA_HOME/Trash (default ~/.local/share/Trash) on
// the home volume, $topdir/.Trash/$uid or $topdir/.Trash-$uid on others.
#pragma once

#include <string>

namespace kelvara::Platform {

struct TrashResult {
    bool ok = false;
    int error = 0;             // errno of the failure
    std::string description;   // readable reason of the failure
    std::string trashedPath;   // where the item now lies, on success
};

// Moves one absolute path (never following a final symbolic link) into the
// trash of its volume, writing its .trashinfo first.
TrashResult moveToTrash(const std::string& path);

// The home trash folder ($XDG_DATA_HOME/Trash, default ~/.local/share/Trash).
std::string homeTrash();

}  // namespace kelvara::Platform
