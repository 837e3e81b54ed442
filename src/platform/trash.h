// SPDX-License-Identifier: GPL-3.0-or-later
// The Trash per the freedesktop Trash specification, with plain system
// calls: $XDG_DATA_HOME/Trash (default ~/.local/share/Trash) on the home
// volume, $topdir/.Trash/$uid or $topdir/.Trash-$uid on others. Moving an
// item in, listing what every trash holds, and the bookkeeping that removing
// trashed items needs (their info files, directorysizes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/mounts.h"

namespace kelvara::Platform {

struct TrashResult {
    bool ok = false;
    int error = 0;            // errno of the failure
    std::string description;  // readable reason of the failure
    std::string trashedPath;  // where the item now lies, on success
};

// Moves one absolute path (never following a final symbolic link) into the
// trash of its volume: its .trashinfo is written in full and synced first,
// then the item is renamed into files/. Refused untouched: an item that lies
// in a trash already, a mount point, and a folder with a volume mounted
// anywhere below it. A volume trash is used only when it and its files/ and
// info/ are real folders of this user that no one else may write.
// `mounts` is the table the caller read once for the whole deletion.
TrashResult moveToTrash(const std::string& path, const MountTable& mounts);
// The same, reading the mount table for this one item.
TrashResult moveToTrash(const std::string& path);
// Moves many items as moveToTrash does each, one result per path in order,
// with the writes in the same order per item but synced once for all:
// every info file is written and made durable (one sync per file system)
// before the first item is renamed into files/, and files/ is synced once
// after the last. Each trash is opened and checked once for the whole batch.
std::vector<TrashResult> moveAllToTrash(const std::vector<std::string>& paths,
                                        const MountTable& mounts);

// The home trash folder ($XDG_DATA_HOME/Trash, default ~/.local/share/Trash).
std::string homeTrash();

// Every trash folder of this user that exists and may be used: the home
// trash first, then, per mounted volume in table order, $topdir/.Trash/$uid
// (under a sticky .Trash that is not a link) and $topdir/.Trash-$uid, each
// only when it is a real folder of this user that no one else may write.
// A folder reached through two mounts is listed once.
std::vector<std::string> trashFolders(const MountTable& mounts);
// The same over this process's mount table.
std::vector<std::string> trashFolders();

// Whether a path names a trash folder by its place: the home trash,
// something/.Trash-$uid or something/.Trash/$uid.
bool isTrashFolder(const std::string& path);

// Whether a path is a trash folder or lies below one: at or below the home
// trash, or with a component named ".Trash" or ".Trash-" and digits (the
// names the Trash specification reserves). Nothing is read from the disk.
bool isInTrash(const std::string& path);

// One item in a trash.
struct TrashedItem {
    std::string file;                          // trash/files/NAME
    std::string infoFile;                      // trash/info/NAME.trashinfo; empty when it has none
    std::string originalPath;                  // where it was, from Path= (empty when unknown)
    std::optional<std::int64_t> deletionTime;  // seconds since 1970, from DeletionDate=
};

// What a trash folder holds, in the order of files/: every entry of files/
// with what its info file says. Info files whose item is gone are not items.
std::vector<TrashedItem> trashedItems(const std::string& trash);

// What emptying a trash removes: every entry of files/, the info files
// without their item, and what an interrupted removal left in expunged/.
std::vector<std::string> trashContents(const std::string& trash);

// For trash/files/NAME of a trash folder: that trash and NAME.
struct TrashSlot {
    std::string trash;
    std::string name;
};
std::optional<TrashSlot> trashSlotOf(const std::string& path);

// Removes the info file of trash/files/NAME once the item itself is gone
// (and leaves it while the item is still there). True when none is left.
bool forgetTrashedItem(const TrashSlot& slot);

// Drops from trash/directorysizes the lines of the removed folders (the
// names in files/) that are gone, or with no names given of every folder no
// longer in files/. The whole file is rewritten under a temporary name,
// synced and renamed into place; every other line stays as it was.
void pruneDirectorySizes(const std::string& trash, const std::vector<std::string>& removed = {});

}  // namespace kelvara::Platform
