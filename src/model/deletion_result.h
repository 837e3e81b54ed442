// SPDX-License-Identifier: GPL-3.0-or-later
// What one deletion did, as a value: the model turns it into the notice and
// the log lines the window shows, the command line into its exit status.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "catalog/flavour_profile.h"
#include "catalog/records.h"
#include "tools/cleaner.h"
#include "tools/flavour_services.h"

namespace kelvara {

struct DeletionResult {
    enum class Kind {
        items,           // the items were moved to the Trash or deleted for good
        adminDeleted,    // the administrator retry removed every path it was given
        adminCancelled,  // its password prompt was dismissed; nothing changed
        adminFailed,     // it ran and failed, for some paths at least
    };
    Kind kind = Kind::items;
    bool permanent = true;                    // items: for good rather than to the Trash
    std::vector<DeletedItem> deleted;         // items: removed or moved, with their sizes
    std::vector<std::string> protectedPaths;  // items: the system protects them, skipped
    std::vector<FailedItem> failed;           // items: every other failure, in order
    std::vector<std::string> refused;         // items: no permission; the retry is offered
    // items: what each refused item was when it was refused (the retry
    // removes it only while it is still that file), in the order of refused.
    std::vector<Cleaner::ItemIdentity> refusedIdentity;
    std::size_t adminPaths = 0;  // admin: how many paths the retry was given
    ShellResult admin;           // adminFailed: what the run reported
    // admin: what the helper answered for each item, when it answered:
    // removed, kept (with the reason), or never answered (cut short).
    bool adminAnswered = false;
    std::vector<std::string> adminRemoved;
    std::vector<FailedItem> adminKept;
    std::vector<std::string> adminUnanswered;

    // Every path the user asked for is gone (or in the Trash), or was skipped
    // because the system protects it; refused items count once their retry
    // has its own result.
    bool succeeded() const;
};

// Builds the value from the deletion's outcome, sorting the failures by the
// flavour's rules (what counts as protected, what as refused).
DeletionResult deletionResultOf(const DeleteOutcome& outcome, bool permanent,
                                const FlavourServices& services);

namespace DeletionText {

// The result message: for `items` the lines of what was deleted, skipped and
// not deleted; for the administrator retry its one notice. The flavour's
// words name what the system protects.
std::string notice(const DeletionResult& result, const PlatformWords& words);

// The activity log's lines for the result, in order, each with its error flag.
std::vector<std::pair<std::string, bool>> logLines(const DeletionResult& result,
                                                   const PlatformWords& words);

}  // namespace DeletionText

}  // namespace kelvara
