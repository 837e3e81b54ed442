// SPDX-License-Identifier: GPL-3.0-or-later
// Removal for good of one item and everything under it, relative to folder
// descriptors so that no symbolic link (and no folder swapped for one while
// the removal runs) is ever followed. Used by Cleaner.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "platform/protected_places.h"

namespace kelvara::RemoveTree {

// What removal leaves wherever it meets it, checked on each entry as the
// removal reaches it (so what changed since the removal was confirmed is
// kept too). A kept entry keeps the folders holding it.
struct Keep {
    // Protected places (folders): kept, never entered.
    const ProtectedPlaces::IdSet* places = nullptr;
    // The rule of shared temporary folders: only entries of `owner`, changed
    // (modified or had their status changed) at or before `cutoff` (seconds
    // since the epoch), that are neither sockets, FIFOs nor devices, go.
    bool staleOnly = false;
    double cutoff = 0;
    uid_t owner = 0;
};

struct Result {
    enum class Kept { none, protectedPlace, changedRecently, otherOwner, special };
    bool ok = false;
    int error = 0;           // the first errno met (EBUSY for a kept entry)
    std::string errorPath;   // where it was met
    Kept kept = Kept::none;  // why the entry at errorPath was kept, when error is EBUSY for that
};

// What removals freed, counted entry by entry as each goes (from the status
// the remover takes of it, so no walk of its own is needed): an entry's
// blocks count when its last link goes. One tally may be carried through
// several removals, so that a file linked from two of them counts once.
class Tally {
  public:
    // Blocks freed so far (bytes).
    std::int64_t bytes() const { return bytes_; }
    // An entry was removed: its identity, the link count it had just before
    // and its blocks in bytes.
    void removed(dev_t dev, ino_t ino, std::uint64_t nlink, std::int64_t bytes);

  private:
    struct Linked {
        std::uint64_t nlink = 0;  // the most links it was seen with
        std::uint64_t met = 0;    // links removed
        bool counted = false;
    };
    std::int64_t bytes_ = 0;
    std::map<std::pair<dev_t, ino_t>, Linked> linked_;
};

// Called with the full path of each folder right before it is opened. Tests
// use it to swap a folder for a link at the worst moment.
using BeforeEnter = std::function<void(const std::string& path)>;

// Removes an absolute path. A link is removed itself; a folder is emptied
// without recursion on the call stack, going on after a failure inside it.
// Volumes mounted below it (bind mounts included) are not entered (EXDEV),
// and a mount point given itself is refused untouched (EBUSY). The files of
// a large folder are unlinked by two threads at once. With a tally, what
// goes is counted in it.
Result remove(const std::string& path, const BeforeEnter& beforeEnter = {}, const Keep& keep = {},
              Tally* tally = nullptr);

// The file an item must still be for removeAt to touch it.
struct Expected {
    dev_t dev = 0;
    ino_t ino = 0;
};

// The same for the entry `name` of an open folder (any descriptor of it, an
// O_PATH one included; `parentPath` names it in reports). With `expected`,
// an entry that is no longer that file is left untouched (ESTALE).
Result removeAt(int parentFd, const std::string& parentPath, const std::string& name,
                const Expected* expected = nullptr, const BeforeEnter& beforeEnter = {},
                const Keep& keep = {});

}  // namespace kelvara::RemoveTree
