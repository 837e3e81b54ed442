// SPDX-License-Identifier: GPL-3.0-or-later
// AppModel: the one observable object behind the window. It lives on the GUI
// thread, holds everything the screens show and offers every operation the
// user can trigger; slow work runs in background tasks whose results come
// back as queued steps on this thread.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/flavour_profile.h"
#include "catalog/records.h"
#include "model/deletion_result.h"
#include "platform/desktop.h"
#include "scan/scan_limiter.h"
#include "scan/scanner.h"
#include "scan/size_store.h"
#include "tools/cleaner.h"
#include "tools/flavour_services.h"
#include "tools/fs_snapshots.h"
#include "tools/native_commands.h"
#include "tools/quick_clean_lines.h"
#include "tools/tool_config.h"

namespace kelvara {

class TaskHandle;  // a background task's cancellation state (model/task.h)

// One element of the path bar: its label and the folder it leads to (none
// for the "すべての場所" root list).
struct Crumb {
    std::string label;
    std::optional<std::string> path;
    bool operator==(const Crumb&) const = default;
};

// Names for the property types, so the meta-object system can carry them.
using CategoryList = std::vector<CleanCategory>;
using CategoryStateMap = std::map<std::string, CategoryState>;
using OptionalString = std::optional<std::string>;
using OptionalDiskInfo = std::optional<DiskInfo>;
using LogList = std::vector<LogEntry>;
using EntryList = std::vector<Entry>;
using StringList = std::vector<std::string>;
using RuntimeList = std::vector<SimRuntime>;
using OptionalPendingAction = std::optional<PendingAction>;
// A folder's children as the map receives them, shared rather than copied.
using SharedEntryList = std::shared_ptr<const std::vector<Entry>>;

class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvara::CategoryList categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(kelvara::CategoryStateMap states READ states NOTIFY statesChanged)
    Q_PROPERTY(kelvara::OptionalString selectedID READ selectedID WRITE setSelectedID NOTIFY
                   selectedIDChanged)
    Q_PROPERTY(kelvara::OptionalDiskInfo disk READ disk NOTIFY diskChanged)
    Q_PROPERTY(kelvara::LogList log READ log NOTIFY logChanged)
    Q_PROPERTY(
        bool fullDiskAccessDenied READ fullDiskAccessDenied NOTIFY fullDiskAccessDeniedChanged)
    Q_PROPERTY(kelvara::OptionalString browserPath READ browserPath WRITE setBrowserPath NOTIFY
                   browserPathChanged)
    Q_PROPERTY(kelvara::EntryList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(bool entriesLoading READ entriesLoading NOTIFY entriesLoadingChanged)
    Q_PROPERTY(kelvara::OptionalString entriesError READ entriesError NOTIFY entriesErrorChanged)
    Q_PROPERTY(kelvara::StringList entrySelection READ entrySelectionList WRITE setEntrySelection
                   NOTIFY entrySelectionChanged)
    Q_PROPERTY(kelvara::StringList snapshots READ snapshots NOTIFY snapshotsChanged)
    Q_PROPERTY(bool snapshotsLoading READ snapshotsLoading NOTIFY snapshotsLoadingChanged)
    Q_PROPERTY(kelvara::RuntimeList runtimes READ runtimes NOTIFY runtimesChanged)
    Q_PROPERTY(bool runtimesLoading READ runtimesLoading NOTIFY runtimesLoadingChanged)
    Q_PROPERTY(kelvara::OptionalPendingAction pendingAction READ pendingAction WRITE
                   setPendingAction NOTIFY pendingActionChanged)
    Q_PROPERTY(kelvara::OptionalString busyMessage READ busyMessage NOTIFY busyMessageChanged)
    Q_PROPERTY(kelvara::OptionalString notice READ notice WRITE setNotice NOTIFY noticeChanged)

  public:
    static constexpr const char* kOverviewId = "__overview__";

    // Everything the model needs from outside, so tests can build one over a
    // fixture home with stand-in tools.
    struct Config {
        // Which platform's tools, words and special categories the model
        // follows (the process's by default); `categories` should be its
        // table.
        FlavourServices::Shared services;
        std::string home;                       // Catalog::home() in production
        std::vector<CleanCategory> categories;  // services->categories() in production
        ToolConfig tools;                       // fixed production paths by default
        // The "initialSelection" preference; absent or empty: none.
        std::optional<std::string> initialSelection;
        int initialSelectionDelayMs = 1500;
        std::function<Date()> clock;                         // default: kelvara::now
        std::function<std::optional<DiskInfo>()> diskProbe;  // default: DiskInfo::current
        // Blocking; run off the GUI thread (default: the services' reveal).
        std::function<Platform::RevealOutcome(const std::vector<std::string>&)> reveal;
        std::function<void()> openSettings;  // default: the services' openAccessSettings
        // The places the access probe measures (default: the profile's).
        std::optional<std::vector<std::string>> accessProbePlaces;
        // The walk of one root (default: Scanner::scan) and the deletion of
        // paths (default: Cleaner::deleteItems); tests hold walks at a gate
        // or make deletions fail in chosen ways.
        using ScannerFn = std::function<ScanStats(const std::string& root, SizeStore& store,
                                                  const std::function<void(std::int64_t)>& progress,
                                                  const std::function<bool()>& shouldCancel)>;
        using DeleterFn = std::function<DeleteOutcome(
            const std::vector<std::string>& paths, bool permanent, const Cleaner::SizeFn& sizeOf)>;
        ScannerFn scanner;
        DeleterFn deleter;
        // Every trash folder of this user (default: Platform::trashFolders):
        // the roots of the "trash" category when its patterns name one, so
        // a trash that appeared since the start (a volume's first move) is
        // measured, listed and emptied too.
        std::function<std::vector<std::string>()> trashFolders;
        // The lines of a quick clean by places and methods (the Linux
        // flavour's; forThisMachine fills them in). Empty: the quick clean
        // takes whole categories.
        std::vector<QuickCleanLine> quickLines;
        // Where the running programs are read from (tests pass a fake tree).
        std::string procRoot = "/proc";

        // The configuration for this machine under these services: real
        // home, their catalog and tools, and the preference read from
        // QSettings ("Kelvara", "Kelvara").
        static Config forThisMachine(FlavourServices::Shared services);
    };

    explicit AppModel(Config config, QObject* parent = nullptr);
    ~AppModel() override;

    // --- Observable fields (each has a change signal below) ---
    const std::vector<CleanCategory>& categories() const;
    const std::map<std::string, CategoryState>& states() const;
    const std::optional<std::string>& selectedID() const;
    void setSelectedID(const std::optional<std::string>& id);  // silent when equal
    const std::optional<DiskInfo>& disk() const;
    const std::vector<LogEntry>& log() const;
    bool fullDiskAccessDenied() const;
    const std::optional<std::string>& browserPath() const;
    void setBrowserPath(const std::optional<std::string>& path);  // silent when equal
    const std::vector<Entry>& entries() const;
    bool entriesLoading() const;
    const std::optional<std::string>& entriesError() const;
    const std::vector<std::string>& entrySelectionList() const;  // in insertion order
    // How many items are selected: for the footer, without the paths.
    std::size_t entrySelectionCount() const;
    // Whether the selection is known to hold rows of the list only: picked
    // as rows of it, and the list not replaced since.
    bool entrySelectionOfRows() const;
    bool isEntrySelected(const std::string& path) const;
    // The first row of entries showing path, -1 when none does.
    int rowOfEntry(const std::string& path) const;
    void setEntrySelection(const std::vector<std::string>& paths);  // silent when equal as sets
    // Selects one item that need not be a row of the folder shown (a tile
    // inside a folder's tile on the map), with its size as the map knows it,
    // so the selection, its total and the confirmation name that item.
    void selectItem(const std::string& path, std::int64_t bytes);
    // The same for rows of entries: each range (first, last) of row numbers,
    // in order (the list's selection, handed over without copying its paths).
    void setEntrySelectionRows(const std::vector<std::pair<int, int>>& ranges);
    const std::vector<std::string>& snapshots() const;
    bool snapshotsLoading() const;
    // What the screen shows of each snapshot, in the order of snapshots()
    // (whose entries are their keys); they change with snapshotsChanged.
    const std::vector<FsSnapshot>& snapshotDetails() const;
    // The tool that listed them (empty: none is installed), and whether it
    // refused this user (listing with administrator rights would show them).
    const std::string& snapshotsTool() const;
    bool snapshotsNeedAdministrator() const;
    const std::vector<SimRuntime>& runtimes() const;
    bool runtimesLoading() const;
    const std::optional<PendingAction>& pendingAction() const;
    void setPendingAction(std::optional<PendingAction> action);  // notifies on every assignment
    const std::optional<std::string>& busyMessage() const;
    // Whether the work under the busy message is an external command (or the
    // administrator retry) that "中止" can stop.
    bool canStop() const;
    // Stops it: the command's process group is ended, items not reached are
    // left in place, and its result says so. Nothing when nothing runs.
    void stopRunning();
    // Ends every external command this process still runs (the program quits).
    static void stopAllCommands();
    const std::optional<std::string>& notice() const;
    void setNotice(const std::optional<std::string>& text);  // silent when equal

    SizeStore& store() const;
    ScanLimiter& limiter() const;
    const std::string& home() const;
    // What differs per flavour: special categories, tool rows, platform words.
    const FlavourProfile& profile() const;
    const FlavourServices& services() const;

    // --- Scans as files ---
    // Opens a scan export (ncdu's JSON format from ncdu, gdu or kelvara-cli,
    // plain, gzip or zstd) as a read-only category of its own, named by the
    // file and the scan's time, and selects it once it has loaded; the file
    // is read and parsed off this thread. A file that cannot be read is
    // told in a notice. Opening the same file again reads it again.
    void openScanFile(const std::string& file);
    bool isOpenedScan(const std::string& id) const;
    // Whether the browser shows and sorts by apparent size (the files'
    // lengths) instead of allocated size: opened scans from their files,
    // folders of this machine by walks of their own.
    bool showsApparentSize() const;
    void setShowsApparentSize(bool apparent);
    // Compares the selected category with an older scan from a file: an
    // opened scan directly; a folder category (of one folder) through a walk
    // of it made now, opened as a scan of its own ("(現在)"). The rows then
    // go by growth, and entries gone since the file show too.
    void compareWithScanFile(const std::string& olderFile);
    void stopComparing();
    // Whether the selected category shows a comparison, and how a row of it
    // changed (nothing for a row not compared).
    bool comparing() const;
    struct Growth {
        std::int64_t bytes = 0;  // in the chosen size, newer less older
        bool isNew = false;
        bool isGone = false;
    };
    std::optional<Growth> growthOf(const std::string& path) const;
    // Gives rows of this machine their apparent sizes: files their length,
    // folders their apparent total (walked, or known from `store`). Blocking.
    static void applyApparentSizes(std::vector<Entry>& rows, SizeStore& store,
                                   const std::function<bool()>& cancelled);

    // --- Derived values ---
    std::optional<CleanCategory> selectedCategory() const;
    CategoryState state(const std::string& id) const;  // default for unknown ids
    int scanningCount() const;                         // states whose status is scanning
    bool hasScanTask(const std::string& id) const;
    // True while a scan of the row is still finding which of its places
    // exist (off this thread); until then its roots are the last scan's.
    bool findingRoots(const std::string& id) const;

    // --- State and log ---
    void addLog(const std::string& message, bool error);

    // --- Scans ---
    void startInitialScan();
    void scan(const CleanCategory& category);
    void scanAll();
    void refreshCategorySizes();
    void stopScan(const std::string& id);  // the category screen's stop control

    // --- Volume and access ---
    void refreshDisk();  // disk = current capacities (the overview's refresh button)
    void checkFullDiskAccess();
    void openFullDiskAccessSettings();
    // Where the profile names places to probe: those this user cannot read,
    // as the last probe found them; fullDiskAccessDenied is set while there
    // are any, and its signal also tells of a change of this list.
    const std::vector<std::string>& unreadablePlaces() const;
    // The banner's button there: a notice on why and how to measure them.
    void explainUnreadablePlaces();

    // --- Folder browser ---
    void didChangeSelection();
    void loadEntries();
    void goUp();
    bool canGoUp() const;
    std::vector<Crumb> crumbs() const;
    // Navigation used by the views: browserPath = path, selection cleared, loadEntries.
    void openFolder(const std::optional<std::string>& path);
    // Shows the items in the file manager off this thread; when none
    // answers, a notice says so, with the place and the reason.
    void reveal(const std::vector<std::string>& paths);
    std::vector<Entry> selectedEntries() const;
    std::int64_t selectedBytes() const;
    // The children of folders below the rows, for the map: listed off this
    // thread with the browser's lister and store, one folder after another
    // in the order asked, each delivered through childrenListed. The next
    // listing of the browser (loadEntries, a selection change) drops
    // everything still asked for.
    void listChildren(const std::vector<std::string>& folders);
    // The window passes its folder chooser; tests pass one returning a path or nothing.
    void addCustomFolder(const std::function<std::optional<std::string>()>& chooseFolder);
    void removeCustomFolder(const CleanCategory& category);
    // "~", "~/rest" below the home folder, other paths unchanged.
    std::string homeLabel(const std::string& path) const;

    // --- Deletion flows ---
    // Each prepares its confirmation off this thread (listing, checking and
    // measuring the items) and then sets pendingAction, or notice when there
    // is nothing to confirm; a preparation that takes longer than a moment
    // shows the busy overlay meanwhile. A newer confirmation drops one still
    // being prepared, and so do a new row selection (confirmDelete) and a
    // new category shown (confirmDelete, confirmCleanCategory).
    void confirmDelete(const std::vector<std::string>& paths, bool permanent);
    void confirmCleanCategory(const CleanCategory& category, bool permanent);
    void confirmQuickClean(const std::vector<std::string>& ids);
    // --- Quick clean by lines ---
    // Whether this model's quick clean is made of lines (Config::quickLines).
    bool hasQuickLines() const;
    // Every line as last measured (empty until the first measure ends).
    const std::vector<QuickLineState>& quickLines() const;
    // Measures the lines again off this thread (expands their places, finds
    // their programs, reads the running programs); quickLinesChanged follows.
    // Called by itself when a category's walk ends.
    void refreshQuickLines();
    // What the quick clean frees: its ticked lines, and separately its stale
    // lines; `administrator` is the part of `ticked` that needs the prompt.
    struct QuickTotals {
        std::int64_t ticked = 0;
        std::int64_t stale = 0;
        std::int64_t administrator = 0;
    };
    QuickTotals quickTotals() const;
    // Whether an item is one a stale line of the quick clean would take (its
    // row's rule finds it stale); the browser marks it. The paths of the
    // current list's stale rows, for "古い項目を選択".
    bool isStaleItem(const std::string& path) const;
    // The browser's rows by last use, oldest first, instead of largest
    // first; changing it lists the folder again.
    void setSortByLastUse(bool on);
    bool sortByLastUse() const;
    std::vector<std::string> staleEntryPaths() const;
    // The ids of the lines ticked by default.
    std::vector<std::string> defaultQuickLineIds() const;
    // Confirms the quick clean of these lines: files deleted for good, the
    // tools' commands run as the user and every administrator step in one
    // privileged run (one prompt). Places of running programs stay.
    void confirmQuickCleanLines(const std::vector<std::string>& ids);

    // True from a confirm operation until its confirmation or notice is set
    // (or the preparation is dropped).
    bool confirmationPending() const;

    // --- Restoring from the Trash and taking moves back ---
    // Puts trashed items (paths in a trash's files/, as the Trash category's
    // rows show them) back where they came from. When something now stands
    // at some of their places, asks once for the whole batch (pendingAction:
    // keep both, skip, or cancel); otherwise restores at once. Afterwards
    // the Trash and the categories the items returned to are measured
    // again, a log line is written and the result is shown as a notice.
    void restoreFromTrash(const std::vector<std::string>& paths);
    // Whether the rows shown are trashed items that restoreFromTrash takes:
    // the Trash category is shown (its toolbar, menu and footer offer it).
    bool showsTrashedItems() const;
    // Whether every path is an item of a trash's files/ (judged by place,
    // nothing is read): what restoreFromTrash takes; false for none.
    bool canRestore(const std::vector<std::string>& paths) const;
    // The last move to the Trash of this session that can still be taken
    // back, with the history line that reported it; earlier ones follow in
    // turn once it is taken back. None when there is none.
    std::optional<Uuid> undoableMove() const;
    std::optional<Uuid> undoableMoveLogId() const;
    // The move the notice reports, when the notice carries "元に戻す".
    std::optional<Uuid> noticeMove() const;
    // Takes back that move when it is the last one: restores exactly its
    // items (by their places in the Trash) that are still there.
    void undoMove(const Uuid& move);

    // --- Native cleaning commands ---
    // The commands the category offers whose programs are installed (none
    // where the flavour has none): the category screen's menu shows one
    // item each.
    std::vector<NativeCommand> nativeCommands(const CleanCategory& category) const;
    // Their programs are looked for off this thread when the model starts
    // and again by scanAll; none is offered until the first answer, which
    // nativeCommandsChanged tells (as it tells every change).
    bool nativeCommandsKnown() const;
    // Confirms running one of them: the confirmation shows the exact command
    // line and what it removes and keeps; afterwards the category is rescanned.
    void confirmNativeCommand(const CleanCategory& category, const std::string& commandId);
    // The text that says why a category's files may not be deleted (only
    // its engine may change them), for the category itself, or for a path
    // inside such a category's folders or holding one; empty when deleting
    // is allowed.
    std::string engineOnlyReason(const CleanCategory& category) const;
    std::string engineOnlyReasonFor(const std::string& path) const;

    // --- Snapshot and runtime flows ---
    void loadSnapshots();
    void loadRuntimes();
    // Lists again through the administrator prompt (where the tool refuses the user).
    void loadSnapshotsAsAdministrator();
    void confirmDeleteSnapshots(const std::vector<std::string>& dates);
    void confirmDeleteRuntime(const SimRuntime& runtime);
    void confirmDeleteUnavailableSims();

    // True while any background task of this model runs (scans, listing,
    // deletions, commands); the command line waits for it.
    bool hasRunningTasks() const;

    // Waits (without an event loop) until every background task of every
    // model has left its thread, or the time-out passes; true when idle.
    // Tasks outlive a destroyed model; tests and the command line call this
    // before removing the folders the tasks walk.
    static bool waitForBackgroundTasks(int timeoutMs);

  signals:
    void comparisonChanged();  // a comparison started or ended
    void categoriesChanged();
    void statesChanged();                              // every assignment of states
    void categoryStateChanged(const std::string& id);  // one category's state changed
    void selectedIDChanged();
    void diskChanged();
    void logChanged();
    void fullDiskAccessDeniedChanged();
    void browserPathChanged();
    void entriesChanged();             // the whole list was replaced
    void entrySizeChanged(int row);    // one row's size arrived
    void entriesAboutToBeReordered();  // a re-sort is about to happen
    void entriesReordered(const std::vector<int>& newRowOfOldRow);
    void entriesLoadingChanged();
    // The children of a folder asked for with listChildren, largest first;
    // null when the folder cannot be read.
    void childrenListed(const std::string& folder, const kelvara::SharedEntryList& children);
    void entriesErrorChanged();
    void entrySelectionChanged();
    void snapshotsChanged();
    void snapshotsLoadingChanged();
    void runtimesChanged();
    void runtimesLoadingChanged();
    void pendingActionChanged();  // every assignment
    void busyMessageChanged();
    void canStopChanged();
    void noticeChanged();
    // A deletion or an administrator retry ended; emitted before its notice
    // (or the retry's confirmation) is set.
    void deletionFinished(const kelvara::DeletionResult& result);
    // undoableMove() changed (a move was made or taken back).
    void undoableMoveChanged();
    // A restore from the Trash ended; emitted before its notice is set.
    void restoreFinished();
    // A native cleaning command ended (succeeded: status 0, not cancelled).
    void nativeCommandFinished(const std::string& commandId, bool succeeded);
    void tasksIdle();  // the last background task ended
    void quickLinesChanged();
    // A quick clean by lines ended its commands (succeeded: none failed).
    void quickCleanCommandsFinished(bool succeeded);
    // A scan task was registered or left the table (hasScanTask changed for
    // the id); the category screen's stop control follows it.
    void scanTasksChanged(const std::string& id);
    // nativeCommands() answers anew.
    void nativeCommandsChanged();

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace kelvara

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(kelvara::CategoryList)
Q_DECLARE_METATYPE(kelvara::CategoryStateMap)
Q_DECLARE_METATYPE(kelvara::OptionalString)
Q_DECLARE_METATYPE(kelvara::OptionalDiskInfo)
Q_DECLARE_METATYPE(kelvara::LogList)
Q_DECLARE_METATYPE(kelvara::EntryList)
Q_DECLARE_METATYPE(kelvara::StringList)
Q_DECLARE_METATYPE(kelvara::RuntimeList)
Q_DECLARE_METATYPE(kelvara::OptionalPendingAction)
