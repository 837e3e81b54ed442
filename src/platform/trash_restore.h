// SPDX-License-Identifier: GPL-3.0-or-later
// Putting trashed items back where their info files say they came from: on
// their own volume, by renaming only, never replacing what stands there now
// and never following a link on the way to the original folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/trash.h"

namespace kelvara::Platform {

// What a restore does when something now stands at an item's original place.
enum class RestoreConflict {
    fail,      // the item stays in the Trash and the restore fails with EEXIST
    keepBoth,  // the item comes back beside it as "NAME (2)", "NAME (3)", ...
    skip,      // the item stays in the Trash; not a failure
};

struct RestoreResult {
    enum class Status { restored, skipped, failed };
    Status status = Status::failed;
    int error = 0;             // errno of the failure
    std::string description;   // readable reason of the failure
    std::string restoredPath;  // where the item now lies, when restored

    bool restored() const { return status == Status::restored; }
};

// The item at trash/files/NAME of a trash folder with what its info file
// says; nullopt when the path is not an entry of a trash's files/.
std::optional<TrashedItem> trashedItemAt(const std::string& fileInTrash);
// The same for many paths, in order; each trash is read once.
std::vector<std::optional<TrashedItem>> trashedItemsAt(const std::vector<std::string>& files);

// The newest item (by its deletion date, the later listed on a tie) of the
// given trash folders whose original place is `originalPath`.
std::optional<TrashedItem> newestTrashedAt(const std::string& originalPath,
                                           const std::vector<std::string>& trashes);

// Whether anything (a dangling link too) stands at the item's original
// place now. Nothing is followed; an unreachable place counts as free.
bool originalPlaceTaken(const TrashedItem& item);

// The name a kept-both item gets: "NAME (n)" for folders and names without
// an extension, "STEM (n).EXT" otherwise, shortened to fit a file name.
std::string numberedName(const std::string& name, int n, bool folder);

// Puts one item back: missing folders on the way are created with the
// user's default rights, the item is renamed into place without replacing
// anything, then its info file is removed (in that order, so a crash never
// leaves an item without the record of where it belongs). A folder on the
// way that is a file or a link, another volume, and a refusal of the system
// are failures with their reason; nothing is copied.
RestoreResult restoreFromTrash(const TrashedItem& item, RestoreConflict conflict);

// The same for many items, in order; each trash's directorysizes loses the
// lines of the folders that left it, once at the end.
std::vector<RestoreResult> restoreItems(const std::vector<TrashedItem>& items,
                                        RestoreConflict conflict);

}  // namespace kelvara::Platform
