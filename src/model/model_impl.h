// SPDX-License-Identifier: GPL-3.0-or-later
// The model's private state and the writers through which every field
// changes, so that each change notifies exactly as the screens expect.
#pragma once

#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/app_model.h"
#include "model/path_table.h"
#include "model/row_selection.h"
#include "model/task.h"
#include "platform/protected_places.h"
#include "platform/trash_restore.h"
#include "scan/scan_diff.h"
#include "scan/scan_tree.h"
#include "tools/cleaner.h"
#include "tools/shell.h"

namespace kelvara {

// The first row of each path of the browser's list, as views of the rows'
// own paths: built with the rows, it moves with them (a vector's move keeps
// its elements in place) and is rebuilt when they are re-sorted.
using RowIndex = PathTable;
// Paths as the deletion flows hand them on: shared, never copied, between
// the confirmation, its action and the deletion task.
using SharedPaths = std::shared_ptr<const std::vector<std::string>>;

// Paths to share so: a long list is freed on the pool, whoever lets it go
// last (a declined confirmation lets 100,000 paths go on the GUI thread).
inline SharedPaths sharePaths(std::vector<std::string> paths) {
    return SharedPaths(new std::vector<std::string>(std::move(paths)),
                       [](const std::vector<std::string>* list) {
                           if (list->size() < kReleaseInBackgroundFrom) {
                               delete list;
                               return;
                           }
                           Tasks::run([list] { delete list; });
                       });
}

// The folders only their engine may change, with the reason shown for each,
// taken from the categories on the GUI thread so that a background task can
// check many paths against them.
struct EngineFolders {
    struct Owner {
        std::vector<std::string> places;
        std::string reason;
    };
    std::vector<Owner> owners;

    // The reason for a path inside one of the folders or holding one; empty
    // when deleting it is allowed.
    std::string reasonFor(const std::string& path) const;
    // The folders as files (reads the disk: off the GUI thread).
    ProtectedPlaces::Table table() const;
    // The reason for a path as above, or for an item (looked at as it is,
    // its folder resolved) that is, lies inside or holds one of the folders
    // of `table`, so a spelling through a link is refused too.
    std::string reasonFor(const std::string& path, const ProtectedPlaces::Table& table,
                          ProtectedPlaces::ItemResolver& items) const;
};

// Jobs run one after another on one pool thread, in the order they were
// added: the searches for rows' roots, so that the walks queue for their
// slots in the order the scans were asked for.
class SerialJobs : public std::enable_shared_from_this<SerialJobs> {
  public:
    void add(std::function<void()> job);

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
};

struct AppModel::Impl {
    explicit Impl(AppModel* owner) : q(owner) {}

    AppModel* q;
    Config config;
    // Set when the configuration brought its own deleter (tests): it is
    // handed the paths alone, without the bulk removals' rules.
    bool deleterGiven = false;

    // Scans opened from files, by their category id; read-only, shared with
    // the listings that read them off the GUI thread.
    std::map<std::string, std::shared_ptr<const ScanTree>> openedScans;
    bool showApparent = false;
    // Apparent totals of folders, measured when the browser shows apparent
    // sizes (forgotten when sizes change, by a deletion or the choice).
    std::shared_ptr<SizeStore> apparentStore = std::make_shared<SizeStore>();
    // Comparisons by the newer scan's category id: both trees kept alive
    // with the matching of their entries.
    struct Comparison {
        std::shared_ptr<const ScanTree> older, newer;
        std::shared_ptr<const ScanDiff> diff;
    };
    std::map<std::string, Comparison> comparisons;
    // How the rows delivered for the selected comparison changed, by path.
    std::unordered_map<std::string, AppModel::Growth> growthByPath;
    std::shared_ptr<const ScanTree> openedScan(const std::string& id) const {
        auto it = openedScans.find(id);
        return it == openedScans.end() ? nullptr : it->second;
    }
    // Lists the selected opened scan's folder (true), or leaves the
    // category to the live browser (false).
    bool loadOpenedScanEntries(const CleanCategory& category);
    bool listOpenedScanChildren(const CleanCategory& category,
                                const std::vector<std::string>& folders);
    // Registers a scan as a category (replacing one of the same id), done.
    void addOpenedScan(const std::string& id, const std::string& name, const std::string& detail,
                       std::shared_ptr<const ScanTree> tree);

    std::vector<CleanCategory> categories;
    std::map<std::string, CategoryState> states;
    // Files and folders: of each root, as its own category's last walk
    // counted them, and of each category's walk less its kept places. A
    // category's counts leave out the rows inside it, as its bytes do.
    struct Counts {
        std::int64_t files = 0;
        std::int64_t dirs = 0;
    };
    std::map<std::string, Counts> rootCounts;
    std::map<std::string, Counts> walkCounts;
    std::optional<std::string> selectedID = std::string(kOverviewId);
    std::optional<DiskInfo> disk;
    std::vector<LogEntry> log;
    bool fullDiskAccessDenied = false;
    std::vector<std::string> unreadablePlaces;
    std::optional<std::string> browserPath;
    std::vector<Entry> entries;
    RowIndex rowOfPath;  // first row of each path
    // Counts every replacement and re-sort of entries, so a listing's later
    // step can tell that the list is still the one it delivered.
    std::uint64_t entriesVersion = 0;
    bool entriesLoading = false;
    std::optional<std::string> entriesError;
    // The browser's selected items, over entries.
    RowSelection selection;
    // After a change of the selection: what depended on the old one goes,
    // and the screens are told.
    void selectionChanged();
    std::vector<std::string> snapshots;
    bool snapshotsLoading = false;
    std::vector<FsSnapshot> snapshotDetails;
    std::string snapshotsTool;
    bool snapshotsNeedAdministrator = false;
    std::vector<SimRuntime> runtimes;
    bool runtimesLoading = false;
    std::optional<PendingAction> pendingAction;
    std::optional<std::string> busyMessage;
    // The native commands whose programs are installed, by category, as
    // last found (at start-up and by a rescan of everything).
    std::map<std::string, std::vector<NativeCommand>> nativeCommands;
    bool nativeCommandsKnown = false;
    void findNativeCommands();
    // The stop of the external command running now, if one runs.
    Shell::StopFlag runningStop;
    std::optional<std::string> notice;
    std::vector<QuickLineState> quickLines;
    std::unordered_set<std::string> stalePaths;  // the stale lines' items
    bool sortByLastUse = false;                  // the browser's rows: oldest last use first
    TaskPtr quickLinesTask;
    bool quickLinesQueued = false;

    // Shared with background tasks, which keep their own references: a task
    // that is still running when the model goes away never writes into
    // freed memory.
    std::shared_ptr<SizeStore> store = std::make_shared<SizeStore>();
    std::shared_ptr<ScanLimiter> limiter = std::make_shared<ScanLimiter>(4);

    std::map<std::string, TaskPtr> scanTasks;
    TaskPtr entriesTask;
    // The map's listing of folders below the rows: one task at a time, the
    // folders asked for meanwhile wait in the queue.
    TaskPtr childrenTask;
    std::vector<std::string> childrenQueue;
    void startChildListing();
    void cancelChildListings();
    int runningTasks = 0;
    QTimer* initialSelectionTimer = nullptr;

    QPointer<AppModel> self() const { return QPointer<AppModel>(q); }

    // --- Field writers ---
    void setCategories(std::vector<CleanCategory> value);
    void writeState(const std::string& id, CategoryState value);
    void eraseState(const std::string& id);
    void setDisk(std::optional<DiskInfo> value);
    void setFullDiskAccessDenied(bool value);
    void setEntries(std::vector<Entry> value);
    // The same with the index of value, built where value was made.
    void setEntries(std::vector<Entry> value, RowIndex index);
    // A re-sort: the row now at new row i was at row order[i]. Made off
    // this thread: spare, entries.size() default rows to move them into;
    // hashes, each path's hash in the new order; index, an empty table
    // with room for every row.
    void reorderEntries(const std::vector<int>& order, std::vector<Entry> spare,
                        const std::vector<std::size_t>& hashes, RowIndex index);
    // One row's measured size; keeps the selection's sum up to date.
    void setEntrySize(int row, std::int64_t bytes);
    // The index of rows, viewing their paths; hashes gets each path's hash.
    static RowIndex buildRowIndex(const std::vector<Entry>& rows,
                                  std::vector<std::size_t>* hashes = nullptr);
    void setEntriesLoading(bool value);
    void setEntriesError(std::optional<std::string> value);
    // The whole answer of a listing: keys, details, tool, refusal.
    void setSnapshotList(std::vector<FsSnapshot> details, std::string tool,
                         bool needsAdministrator);
    void loadSnapshots(bool asAdministrator);
    void setSnapshotsLoading(bool value);
    void setRuntimes(std::vector<SimRuntime> value);
    void setRuntimesLoading(bool value);
    void setBusyMessage(std::optional<std::string> value);
    // A stop for the command about to run (canStop() until endStoppable()).
    Shell::StopFlag startStoppable();
    void endStoppable();
    // The access probe's answers: the places it could not read, or the
    // permission's state.
    void setUnreadablePlaces(std::vector<std::string> now);
    void setAccessResult(AccessProbeResult result);

    // --- Task bookkeeping ---
    void taskStarted();
    void taskEnded();

    // --- Scan steps ---
    void updateProgress(const std::string& id, const TaskPtr& task, std::int64_t bytes);
    void finishScan(const std::string& id, const TaskPtr& task, const ScanStats& totals,
                    bool cancelled, const std::vector<std::optional<std::int64_t>>& finished,
                    const std::vector<ScanStats>& perRoot, const ScanStats& kept);
    // What the row's engine command would free, from the walk's task.
    void setCommandFrees(const std::string& id, const TaskPtr& task,
                         std::optional<std::int64_t> bytes);
    // What emptying the category would take, as the walk of `task` found it.
    void setEmptyingBytes(const std::string& id, const TaskPtr& task,
                          std::optional<std::int64_t> bytes);
    // The category's file and folder counts: its walk's, less the rows
    // inside it whose own walks counted them.
    Counts countsFor(const std::string& id, const CategoryState& st) const;
    // The search of a discovering category found its roots.
    void rootsFound(const std::string& id, const TaskPtr& task,
                    const std::vector<std::string>& roots,
                    const std::vector<std::string>& excluded);
    // The category's total: its roots' stored sizes (or those a walk just
    // found, by root) less what it leaves out.
    std::int64_t rootsTotal(const std::string& id, const CategoryState& st,
                            const std::vector<std::optional<std::int64_t>>& walked = {}) const;
    // What finding a category's roots needs of the other rows, copied on
    // this thread so the search runs on the pool: the patterns of the other
    // disjoint rows found by patterns, and the last finds of those found by
    // a search of their own (nothing for a row that is not disjoint).
    struct Neighbours {
        bool disjoint = false;
        std::vector<std::string> patterns;
        std::vector<std::string> found;
        // Those of them that exist and may meet the given folders (reads the disk).
        std::vector<std::string> rootsNear(const std::vector<std::string>& near) const;
    };
    Neighbours neighboursOf(const CleanCategory& category) const;
    // A category's places as they are now: its existing roots (or, for a row
    // whose roots are searched for, the folders to search and the places
    // the search must not enter), the kept places inside them, and what the
    // row leaves out of itself. Reads the disk: on the pool.
    struct FoundRoots {
        std::vector<std::string> roots, bases, skip, kept, excluded;
    };
    using TrashFoldersFn = std::function<std::vector<std::string>()>;
    static FoundRoots findRoots(const CleanCategory& category, const Neighbours& neighbours,
                                const TrashFoldersFn& trashFolders);
    // The roots of a scan arrived: the row takes them and its walk waits
    // for a slot (or the row is missing when none exists).
    // `request`: when the scan was asked for (scanRequest then).
    void startWalk(const CleanCategory& category, const TaskPtr& task, FoundRoots found,
                   std::uint64_t request);
    // Scans asked for together (between two scans' ends, as the rescans
    // after one deletion are) share a request: a walk's change of a root
    // passes up only into folders measured by walks asked for earlier,
    // since a walk asked for with it or later sees the change itself.
    std::uint64_t scanRequest = 1;
    // The rows whose scan has not found its roots yet, and the row whose
    // browser was opened meanwhile (it goes into the root once it is known).
    std::unordered_set<std::string> rootsPending;
    std::shared_ptr<SerialJobs> rootFinder = std::make_shared<SerialJobs>();
    std::optional<std::string> browserAwaitsRoots;
    void placeBrowser(const std::string& id);

    // --- Confirmations ---
    // A confirmation is prepared off this thread (its paths are listed,
    // checked and measured there) and shown by the step the preparation
    // returns. One is prepared at a time; a newer confirmation drops it, as
    // does a change of what it was asked for: the rows selected (scope
    // selection) or the category shown (scopes selection and category).
    enum class ConfirmScope { selection, category, anywhere };
    using ConfirmStep = std::function<void(AppModel&)>;
    TaskPtr confirmTask;
    ConfirmScope confirmScope = ConfirmScope::anywhere;
    bool confirmShowsBusy = false;  // this preparation put up the busy overlay
    void prepareConfirmation(ConfirmScope scope,
                             std::function<ConfirmStep(const TaskHandle&)> prepare);
    // Drops the preparation when `changed` is what it depends on.
    void dropConfirmation(ConfirmScope changed);
    void endConfirmation();
    EngineFolders engineFolders() const;
    // The engines' folders for the protected places (no disk read).
    std::vector<ProtectedPlaces::EngineFolder> engineFolderList() const;
    using RulesPtr = std::shared_ptr<const RemovalRules>;
    // What a bulk removal keeps while removing: the table's places, and
    // under the temporary folders' rule the `stale` items' young entries.
    static RulesPtr removalRules(const ProtectedPlaces::Table& places,
                                 std::shared_ptr<std::unordered_set<std::string>> stale, Date now);

    // --- Deletion ---
    // `rescan`: the categories emptied by this deletion, measured again
    // afterwards so their counts and sizes are those of what is left.
    void performDelete(SharedPaths paths, bool permanent, std::vector<std::string> rescan = {},
                       RulesPtr rules = {});
    // `gone`: the browsed folder and those above it that the deletion took
    // (found by its task); `trashed`: the places its items got in the Trash.
    void afterDelete(const std::shared_ptr<const DeletionResult>& result, bool permanent,
                     const std::vector<std::string>& rescan,
                     const std::unordered_set<std::string>& gone, std::vector<std::string> trashed);
    void performAdminDelete(std::shared_ptr<const DeletionResult> refused);

    // --- Restoring (restore_flows.cpp) ---
    // The moves to the Trash of this session, oldest first: each with the
    // places its items got in the Trash and its history line.
    struct TrashMove {
        Uuid id;
        Uuid logId;
        std::vector<std::string> trashed;
    };
    std::vector<TrashMove> trashMoves;
    std::optional<Uuid> noticeMove;
    // Remembers a deletion's moves to the Trash; the id of the move, if any.
    // `trashed`: the places its items got in the Trash, gathered by the
    // deletion's task (trashedPaths).
    std::optional<Uuid> recordTrashMove(const DeletionResult& result, const Uuid& logId,
                                        std::vector<std::string> trashed);
    static std::vector<std::string> trashedPaths(const DeletionResult& result);
    void setNoticeWithUndo(const std::string& text, const Uuid& move);
    // Restores items looked up on the pool (`gone`: how many were no longer
    // in the Trash), asking first when places are taken (`taken`: their
    // names). `move`: the move this takes back; it leaves the list when the
    // restore starts.
    using SharedItems = std::shared_ptr<const std::vector<Platform::TrashedItem>>;
    // On the pool: which looked-up items are still in the Trash, and which
    // of those find their places taken; the step then offers the restore.
    static ConfirmStep restoreStep(std::vector<std::optional<Platform::TrashedItem>> found,
                                   std::optional<Uuid> move, const TaskHandle& task);
    void offerRestore(SharedItems items, std::size_t gone, std::optional<Uuid> move,
                      const std::vector<std::string>& taken);
    void performRestore(SharedItems items, Platform::RestoreConflict conflict, std::size_t gone,
                        std::optional<Uuid> move);

    // --- Helpers ---
    const CleanCategory* category(const std::string& id) const;
};

// Shared helpers of the model's files. The file checks are for background
// tasks only: the GUI thread never reads the disk (bench/gui_thread_io.sh
// counts its calls).
namespace ModelText {
bool fileExists(const std::string& path);         // follows links, like the file manager
bool isRealFolder(const std::string& path);       // a folder, not a link to one
bool isFolder(const std::string& path);           // a folder, or a link to one
bool isMountPoint(const std::string& path);       // a folder on another device than its parent
std::int64_t lstatSize(const std::string& path);  // st_blocks * 512, 0 on failure
std::string count(std::int64_t n);
}  // namespace ModelText

}  // namespace kelvara
