// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where files are removed: to the Trash or for good, item by
// item, keeping every failure's error so callers can tell protected items
// from permission problems; and the administrator retry, item by item
// through Kelvara's helper.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "catalog/records.h"
#include "platform/protected_places.h"
#include "tools/admin_protocol.h"
#include "tools/shell.h"
#include "tools/tool_config.h"

namespace kelvara {

// An error as the file manager reports it: a domain, a code, a readable
// description and optionally the lower-level error that caused it.
struct DeleteError {
    static constexpr const char* kPosixDomain = "NSPOSIXErrorDomain";
    static constexpr const char* kCocoaDomain = "NSCocoaErrorDomain";
    // Cocoa codes used in the classification.
    static constexpr int kFileNoSuchFile = 4;
    static constexpr int kFileReadNoPermission = 257;
    static constexpr int kFileWriteNoPermission = 513;
    static constexpr int kFileWriteVolumeReadOnly = 642;

    std::string domain;
    int code = 0;
    std::string description;
    std::shared_ptr<const DeleteError> underlying;
    // What lay behind an EPERM, where the file system tells: Linux gives it
    // both for another user's item in a sticky folder (such as /tmp), which
    // the administrator may remove, and for an immutable or append-only
    // item, which nobody may remove until the attribute is cleared.
    enum class Refusal { unknown, stickyFolder, immutable };
    Refusal refusal = Refusal::unknown;

    // A POSIX error with errno's text as its description.
    static DeleteError posix(int err);
};

struct DeletedItem {
    std::string path;
    std::int64_t size = 0;
    // Moved to the Trash: where it lies there (trash/files/NAME, whose info
    // file is trash/info/NAME.trashinfo), so that exactly this move can be
    // taken back; empty when deleted for good.
    std::string trashedPath = {};
};

struct FailedItem {
    std::string path;
    DeleteError error;
};

struct DeleteOutcome {
    std::vector<DeletedItem> deleted;  // in the order given
    std::vector<FailedItem> failed;    // in the order given

    // Failed paths whose underlying POSIX error is EPERM.
    std::vector<std::string> protectedPaths() const;
    // Failed paths refused for lack of permission (EACCES, or Cocoa 513/257/642
    // without an underlying errno).
    std::vector<std::string> permissionDenied() const;
};

// What a bulk removal keeps wherever it meets it, checked again on every
// entry while removing (see RemoveTree::Keep).
struct RemovalRules {
    // Protected places: kept wherever they are met inside an item.
    std::shared_ptr<const ProtectedPlaces::IdSet> places;
    // The places and the folders holding them: an item that is one of these
    // is refused whole.
    std::shared_ptr<const ProtectedPlaces::IdSet> holders;
    // The items (paths as given) emptied under the rule of shared temporary
    // folders, and the time before which their entries must have changed.
    std::shared_ptr<const std::unordered_set<std::string>> staleOnly;
    double staleCutoff = 0;
};

namespace Cleaner {

using SizeFn = std::function<std::int64_t(const std::string&)>;

// Deletes each path in order, taking its size first; a failure never stops
// the loop. Paths must be absolute. Removal for good never follows a
// symbolic link and keeps going inside a folder after one failure; moving to
// the Trash follows the freedesktop Trash specification (the mount table is
// read once per call). Removing a trashed item for good removes its info
// file with it and updates its trash's directorysizes. Blocks its caller.
DeleteOutcome deleteItems(const std::vector<std::string>& paths, bool permanent,
                          const SizeFn& sizeOf);
// The same keeping what the rules keep: a kept entry fails its item with
// EBUSY and a description naming the entry and why it stayed.
DeleteOutcome deleteItems(const std::vector<std::string>& paths, bool permanent,
                          const SizeFn& sizeOf, const RemovalRules& rules);

// Deletes for good as deleteItems does, each deleted item's size being what
// removing it freed, counted entry by entry as the removal goes (no walk
// beforehand): a file's blocks count when its last link goes, so a file
// linked from two of the paths counts once and one linked from elsewhere
// not at all.
DeleteOutcome deleteForGoodCounting(const std::vector<std::string>& paths,
                                    const RemovalRules& rules = {});

// What the unprivileged pass saw of an item it could not remove: the
// administrator retry removes it only while it is still that file, with
// that owner. error is the errno when it could not even be looked at.
struct ItemIdentity {
    std::string path;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::uint32_t uid = 0;
    int error = 0;
};
// Looks at each path itself (never through a link). Blocks its caller.
std::vector<ItemIdentity> identify(const std::vector<std::string>& paths);

// What the administrator retry did.
struct AdminDeletion {
    // done: the helper (or this process, as root) answered for every item,
    // and `items` says what became of each; cancelled: the password prompt
    // was dismissed or the work stopped; notAuthorised, unavailable: it
    // could not run; failed: it was refused or cut short (items then holds
    // what was answered, `unanswered` the rest).
    RunOutcome outcome = RunOutcome::failed;
    DeleteOutcome items;  // sizes are 0: the caller knows them
    std::vector<std::string> unanswered;
    // Whether each item was answered for by whoever removed it (the helper,
    // or this process as root); false when one rm line ran and the items
    // were only looked at afterwards, so `items` cannot say why one stayed.
    bool answeredEach = false;
    ShellResult run;  // the run's own status and errors
    // One result for each table command sent along, in order.
    std::vector<ShellResult> commands;
};

// Removes the items as administrator, each only while it is still the file
// identify() saw: through Kelvara's helper and pkexec, or in this process
// when it runs as root; where the tools have no helper, through the script
// runner's rm line. An empty list runs nothing and is done.
AdminDeletion removeAsAdministrator(const std::vector<ItemIdentity>& items,
                                    const ToolConfig& tools = {}, const Shell::StopFlag& stop = {});
// The same with commands of the helper's table in the same request, run
// before the removals: one prompt for both. Where there is no helper (the
// script runner), the commands are not run and their results say so.
AdminDeletion removeAsAdministrator(const std::vector<ItemIdentity>& items,
                                    const std::vector<AdminProtocol::CommandItem>& commands,
                                    const ToolConfig& tools = {}, const Shell::StopFlag& stop = {});

// "/bin/rm -rf " followed by the quoted paths, separated by single spaces.
// Paths beyond what one program may be started with go to further rm lines
// of a small script that runs them all and fails when any of them failed.
std::string adminCommandLine(const std::vector<std::string>& paths);
// The same with the rm program of a tool configuration (tests use a stand-in).
std::string adminCommandLine(const std::vector<std::string>& paths, const ToolConfig& tools);

// The retry's command line where the script runner asks for rights: it has
// no helper of Kelvara's to run.

// removeAsAdministrator for paths as they are now, summed up as one result:
// status 0 when every item was removed, else 1 with a line on standard
// error for each item kept ("cannot remove 'PATH': REASON"); the run's own
// status when it could not run at all. An empty list runs nothing.
ShellResult deleteAsAdmin(const std::vector<std::string>& paths, const ToolConfig& tools = {});

// A folder's direct children as full paths, in listing order, hidden ones
// included; or the error that stopped the reading (a read that fails half
// way gives the error, never the names read so far as if they were all).
struct Contents {
    std::vector<std::string> paths;
    int error = 0;  // errno; 0 when the whole folder was read
};
Contents listContents(const std::string& folder);

// listContents' paths; empty when the folder cannot be read.
std::vector<std::string> contents(const std::string& folder);

// What emptying a category root removes: its direct children, or, for a
// trash folder, its trashed items, the info files left without their item
// and what lies in expunged/ (the folders files/ and info/ themselves stay);
// a root that is a file is removed itself, a root that is a symbolic link
// not at all. A folder that cannot be read gives nothing, and its errno in
// `error` (0 when it was read, or is gone: nothing to empty there).
std::vector<std::string> contentsToEmpty(const std::string& root, int* error = nullptr);

// The POSIX error number behind an error, following the chain of underlying errors.
std::optional<int> underlyingErrno(const DeleteError& error);

}  // namespace Cleaner
}  // namespace kelvara
