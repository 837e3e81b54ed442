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
#include <vector>

#include "catalog/records.h"
#include "scan/scan_limiter.h"
#include "scan/size_store.h"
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

class AppModel : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kOverviewId = "__overview__";

    // Everything the model needs from outside, so tests can build one over a
    // fixture home with stand-in tools.
    struct Config {
        std::string home;                          // Catalog::home() in production
        std::vector<CleanCategory> categories;     // Catalog::all() in production
        ToolConfig tools;                          // fixed production paths by default
        // The "initialSelection" preference; absent or empty: none.
        std::optional<std::string> initialSelection;
        int initialSelectionDelayMs = 1500;
        std::function<Date()> clock;                               // default: kelvara::now
        std::function<std::optional<DiskInfo>()> diskProbe;        // default: DiskInfo::current
        std::function<void(const std::vector<std::string>&)> reveal;  // default: Platform::reveal
        std::function<void()> openSettings;        // default: AccessProbe::openSettings

        // The configuration for this machine: real home, catalog, tools and
        // the preference read from QSettings ("Kelvara", "Kelvara").
        static Config forThisMachine();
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
    bool isEntrySelected(const std::string& path) const;
    void setEntrySelection(const std::vector<std::string>& paths);  // silent when equal as sets
    const std::vector<std::string>& snapshots() const;
    bool snapshotsLoading() const;
    const std::vector<SimRuntime>& runtimes() const;
    bool runtimesLoading() const;
    const std::optional<PendingAction>& pendingAction() const;
    void setPendingAction(std::optional<PendingAction> action);  // notifies on every assignment
    const std::optional<std::string>& busyMessage() const;
    const std::optional<std::string>& notice() const;
    void setNotice(const std::optional<std::string>& text);  // silent when equal

    SizeStore& store() const;
    const std::string& home() const;

    // --- Derived values ---
    std::optional<CleanCategory> selectedCategory() const;
    CategoryState state(const std::string& id) const;  // default for unknown ids
    int scanningCount() const;                         // states whose status is scanning
    bool hasScanTask(const std::string& id) const;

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

    // --- Folder browser ---
    void didChangeSelection();
    void loadEntries();
    void goUp();
    bool canGoUp() const;
    std::vector<Crumb> crumbs() const;
    // Navigation used by the views: browserPath = path, selection cleared, loadEntries.
    void openFolder(const std::optional<std::string>& path);
    void reveal(const std::vector<std::string>& paths);
    std::vector<Entry> selectedEntries() const;
    std::int64_t selectedBytes() const;
    // The window passes its folder chooser; tests pass one returning a path or nothing.
    void addCustomFolder(const std::function<std::optional<std::string>()>& chooseFolder);
    void removeCustomFolder(const CleanCategory& category);
    // "~", "~/rest" below the home folder, other paths unchanged.
    std::string homeLabel(const std::string& path) const;

    // --- Deletion flows ---
    void confirmDelete(const std::vector<std::string>& paths, bool permanent);
    void confirmCleanCategory(const CleanCategory& category, bool permanent);
    void confirmQuickClean(const std::vector<std::string>& ids);

    // --- Snapshot and runtime flows ---
    void loadSnapshots();
    void loadRuntimes();
    void confirmDeleteSnapshots(const std::vector<std::string>& dates);
    void confirmDeleteRuntime(const SimRuntime& runtime);
    void confirmDeleteUnavailableSims();

    // True while any background task of this model runs (scans, listing,
    // deletions, commands); the command line waits for it.
    bool hasRunningTasks() const;

signals:
    void categoriesChanged();
    void statesChanged();                                  // every assignment of states
    void categoryStateChanged(const std::string& id);      // one category's state changed
    void selectedIDChanged();
    void diskChanged();
    void logChanged();
    void fullDiskAccessDeniedChanged();
    void browserPathChanged();
    void entriesChanged();                                 // the whole list was replaced
    void entrySizeChanged(int row);                        // one row's size arrived
    void entriesAboutToBeReordered();                      // a re-sort is about to happen
    void entriesReordered(const std::vector<int>& newRowOfOldRow);
    void entriesLoadingChanged();
    void entriesErrorChanged();
    void entrySelectionChanged();
    void snapshotsChanged();
    void snapshotsLoadingChanged();
    void runtimesChanged();
    void runtimesLoadingChanged();
    void pendingActionChanged();                           // every assignment
    void busyMessageChanged();
    void noticeChanged();
    void tasksIdle();                                      // the last background task ended

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace kelvara
