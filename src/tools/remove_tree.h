// Removal for good of one item and everything under it, relative to folder
// descriptors so that no symbolic link (and no folder swapped for one while
// the removal runs) is ever followed. Used by Cleaner.
#pragma once

#include <functional>
#include <string>

namespace kelvara::RemoveTree {

struct Result {
    bool ok = false;
    int error = 0;          // the first errno met
    std::string errorPath;  // where it was met
};

// Called with the full path of each folder right before it is opened. Tests
// use it to swap a folder for a link at the worst moment.
using BeforeEnter = std::function<void(const std::string& path)>;

// Removes an absolute path. A link is removed itself; a folder is emptied
// without recursion on the call stack, going on after a failure inside it.
// Volumes mounted below it (bind mounts included) are not entered (EXDEV),
// and a mount point given itself is refused untouched (EBUSY).
Result remove(const std::string& path, const BeforeEnter& beforeEnter = {});

}  // namespace kelvara::RemoveTree
