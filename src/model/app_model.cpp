// SPDX-License-Identifier: GPL-3.0-or-later
// AppModel's fields, construction, the log and the volume and access probes.
#include "model/app_model.h"

#include <QSettings>
#include <QTimer>

#include <atomic>
#include <utility>

#include "catalog/catalog.h"
#include "model/model_impl.h"
#include "platform/desktop.h"
#include "platform/file_status.h"
#include "platform/path_text.h"
#include "platform/trash.h"
#include "tools/access_probe.h"
#include "tools/flavour_services.h"

namespace kelvara {

namespace ModelText {

bool fileExists(const std::string& path) {
    return FileStatus::exists(path);
}

bool isRealFolder(const std::string& path) {
    return FileStatus::isRealFolder(path);
}

bool isFolder(const std::string& path) {
    return FileStatus::isFolder(path);
}

bool isMountPoint(const std::string& path) {
    return FileStatus::isMountPoint(path);
}

std::int64_t lstatSize(const std::string& path) {
    return FileStatus::ownSize(path);
}

std::string count(std::int64_t n) {
    return std::to_string(n);
}

}  // namespace ModelText

AppModel::Config AppModel::Config::forThisMachine(FlavourServices::Shared services) {
    Config c;
    c.home = Catalog::home();
    c.categories = services->categories();
    c.tools = services->toolConfig();
    c.quickLines = services->quickCleanLines();
    c.services = std::move(services);
    // The one preference: read, never written.
    QSettings settings(QStringLiteral("Kelvara"), QStringLiteral("Kelvara"));
    const QString value = settings.value(QStringLiteral("initialSelection")).toString();
    if (!value.isEmpty()) c.initialSelection = value.toStdString();
    return c;
}

AppModel::AppModel(Config config, QObject* parent) : QObject(parent), d(new Impl(this)) {
    Tasks::prepareDispatcher();
    if (!config.clock) config.clock = [] { return kelvara::now(); };
    if (!config.diskProbe) config.diskProbe = [] { return DiskInfo::current("/"); };
    if (!config.services) config.services = FlavourServices::forThisProcess();
    if (!config.reveal)
        config.reveal = [s = config.services](const std::vector<std::string>& paths) {
            return s->reveal(paths);
        };
    if (!config.openSettings)
        config.openSettings = [s = config.services] { s->openAccessSettings(); };
    if (!config.scanner)
        config.scanner = [](const std::string& root, SizeStore& store,
                            const std::function<void(std::int64_t)>& progress,
                            const std::function<bool()>& shouldCancel) {
            return Scanner::scan(root, store, progress, shouldCancel);
        };
    if (!config.trashFolders) config.trashFolders = [] { return Platform::trashFolders(); };
    d->deleterGiven = bool(config.deleter);
    if (!config.deleter)
        config.deleter = [](const std::vector<std::string>& paths, bool permanent,
                            const Cleaner::SizeFn& sizeOf) {
            return Cleaner::deleteItems(paths, permanent, sizeOf);
        };
    d->config = std::move(config);

    // 1-2: the catalog and one default state per category.
    d->categories = d->config.categories;
    for (const auto& c : d->categories) d->states[c.id] = CategoryState{};
    // 3-4: the volume's capacities and the access probe, each answered by a
    // background task (the GUI thread never reads the disk).
    refreshDisk();
    checkFullDiskAccess();
    d->findNativeCommands();
    // The quick clean's lines are measured again whenever a walk of one of
    // their categories ends (their places' sizes come from it).
    if (hasQuickLines())
        connect(this, &AppModel::categoryStateChanged, this, [this](const std::string& id) {
            const auto it = d->states.find(id);
            if (it == d->states.end() || it->second.status == CategoryState::Status::scanning)
                return;
            for (const auto& l : d->config.quickLines)
                if (l.categoryId == id) {
                    refreshQuickLines();
                    return;
                }
        });
    // 5-6: the preference selects a category a moment after start, through
    // the ordinary selection path so the window reacts as to a click.
    const auto& initial = d->config.initialSelection;
    if (initial && !initial->empty()) {
        const std::string value = *initial;
        d->initialSelectionTimer = new QTimer(this);
        d->initialSelectionTimer->setSingleShot(true);
        d->initialSelectionTimer->setTimerType(Qt::PreciseTimer);
        connect(d->initialSelectionTimer, &QTimer::timeout, this,
                [this, value] { setSelectedID(value); });
        d->initialSelectionTimer->start(d->config.initialSelectionDelayMs);
    }
}

AppModel::~AppModel() {
    // Tasks keep their own references to the store and the limiter and find
    // the model gone when their results arrive; they only need telling to stop.
    for (auto& [id, task] : d->scanTasks) task->cancel();
    if (d->entriesTask) d->entriesTask->cancel();
    // No command started for the window outlives it.
    if (d->runningStop) d->runningStop->store(true);
}

bool AppModel::waitForBackgroundTasks(int timeoutMs) {
    return Tasks::waitForIdle(timeoutMs);
}

// --- Readers ---

const std::vector<CleanCategory>& AppModel::categories() const {
    return d->categories;
}
const std::map<std::string, CategoryState>& AppModel::states() const {
    return d->states;
}
const std::optional<std::string>& AppModel::selectedID() const {
    return d->selectedID;
}
const std::optional<DiskInfo>& AppModel::disk() const {
    return d->disk;
}
const std::vector<LogEntry>& AppModel::log() const {
    return d->log;
}
bool AppModel::fullDiskAccessDenied() const {
    return d->fullDiskAccessDenied;
}
const std::optional<std::string>& AppModel::browserPath() const {
    return d->browserPath;
}
const std::vector<Entry>& AppModel::entries() const {
    return d->entries;
}
bool AppModel::entriesLoading() const {
    return d->entriesLoading;
}
const std::optional<std::string>& AppModel::entriesError() const {
    return d->entriesError;
}
const std::vector<std::string>& AppModel::entrySelectionList() const {
    return d->selection.paths();
}
std::size_t AppModel::entrySelectionCount() const {
    return d->selection.size();
}
bool AppModel::entrySelectionOfRows() const {
    return d->selection.ofRowsShown();
}
int AppModel::rowOfEntry(const std::string& path) const {
    return d->rowOfPath.find(path);
}
bool AppModel::isEntrySelected(const std::string& path) const {
    return d->selection.contains(path);
}
const std::vector<std::string>& AppModel::snapshots() const {
    return d->snapshots;
}
bool AppModel::snapshotsLoading() const {
    return d->snapshotsLoading;
}
const std::vector<FsSnapshot>& AppModel::snapshotDetails() const {
    return d->snapshotDetails;
}
const std::string& AppModel::snapshotsTool() const {
    return d->snapshotsTool;
}
bool AppModel::snapshotsNeedAdministrator() const {
    return d->snapshotsNeedAdministrator;
}
const std::vector<SimRuntime>& AppModel::runtimes() const {
    return d->runtimes;
}
bool AppModel::runtimesLoading() const {
    return d->runtimesLoading;
}
const std::optional<PendingAction>& AppModel::pendingAction() const {
    return d->pendingAction;
}
const std::optional<std::string>& AppModel::busyMessage() const {
    return d->busyMessage;
}
const std::optional<std::string>& AppModel::notice() const {
    return d->notice;
}
SizeStore& AppModel::store() const {
    return *d->store;
}
ScanLimiter& AppModel::limiter() const {
    return *d->limiter;
}
const std::string& AppModel::home() const {
    return d->config.home;
}

const FlavourProfile& AppModel::profile() const {
    return d->config.services->profile();
}

const FlavourServices& AppModel::services() const {
    return *d->config.services;
}

// --- Writers the screens use ---

void AppModel::setSelectedID(const std::optional<std::string>& id) {
    if (d->selectedID == id) return;
    d->selectedID = id;
    emit selectedIDChanged();
}

void AppModel::setBrowserPath(const std::optional<std::string>& path) {
    if (d->browserPath == path) return;
    d->browserPath = path;
    emit browserPathChanged();
}

void AppModel::setEntrySelection(const std::vector<std::string>& paths) {
    if (d->selection.select(paths)) d->selectionChanged();
}

void AppModel::selectItem(const std::string& path, std::int64_t bytes) {
    if (d->selection.selectItem(path, bytes)) d->selectionChanged();
}

void AppModel::setEntrySelectionRows(const std::vector<std::pair<int, int>>& ranges) {
    if (d->selection.selectRows(ranges, d->entries, d->rowOfPath)) d->selectionChanged();
}

void AppModel::Impl::selectionChanged() {
    // A deletion of other rows is not confirmed any more.
    dropConfirmation(ConfirmScope::selection);
    emit q->entrySelectionChanged();
}

void AppModel::setPendingAction(std::optional<PendingAction> action) {
    d->pendingAction = std::move(action);
    emit pendingActionChanged();
}

void AppModel::setNotice(const std::optional<std::string>& text) {
    // A notice set here carries no "元に戻す", even with the same text.
    const bool hadMove = d->noticeMove.has_value();
    d->noticeMove.reset();
    if (d->notice == text && !hadMove) return;
    d->notice = text;
    emit noticeChanged();
}

// --- Impl writers ---

void AppModel::Impl::setCategories(std::vector<CleanCategory> value) {
    // Categories compare by id alone, so an equal list is silent.
    if (value == categories) return;
    categories = std::move(value);
    emit q->categoriesChanged();
}

void AppModel::Impl::writeState(const std::string& id, CategoryState value) {
    states[id] = std::move(value);
    emit q->statesChanged();
    emit q->categoryStateChanged(id);
}

void AppModel::Impl::eraseState(const std::string& id) {
    states.erase(id);
    emit q->statesChanged();
    emit q->categoryStateChanged(id);
}

void AppModel::Impl::setDisk(std::optional<DiskInfo> value) {
    disk = std::move(value);
    emit q->diskChanged();
}

void AppModel::Impl::setFullDiskAccessDenied(bool value) {
    if (fullDiskAccessDenied == value) return;
    fullDiskAccessDenied = value;
    emit q->fullDiskAccessDeniedChanged();
}

RowIndex AppModel::Impl::buildRowIndex(const std::vector<Entry>& rows,
                                       std::vector<std::size_t>* hashes) {
    RowIndex index;
    index.reserve(rows.size());
    if (hashes) hashes->reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t hash = PathTable::hashOf(rows[i].path);
        if (hashes) hashes->push_back(hash);
        index.insert(rows[i].path, hash, static_cast<int>(i));
    }
    return index;
}

namespace {

// Whether a listing delivered the rows the model shows. A folder listed
// again unchanged compares every row, 100,000 of them in a big one: the rows
// are compared in a few chunks at once, and the first difference ends all.
bool sameRows(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    if (a.size() != b.size()) return false;
    std::atomic<bool> differ{false};
    Tasks::forChunks(a.size(), [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if ((i & 255) == 0 && differ.load(std::memory_order_relaxed)) return;
            if (!(a[i] == b[i])) {
                differ.store(true, std::memory_order_relaxed);
                return;
            }
        }
    });
    return !differ.load();
}

}  // namespace

void AppModel::Impl::setEntries(std::vector<Entry> value) {
    if (sameRows(value, entries)) return;
    RowIndex index = buildRowIndex(value);
    setEntries(std::move(value), std::move(index));
}

void AppModel::Impl::setEntries(std::vector<Entry> value, RowIndex index) {
    if (sameRows(value, entries)) {
        releaseInBackground(std::move(value));
        releaseInBackground(std::move(index));
        return;
    }
    // A selection's paths still being copied from the old rows are copied first.
    selection.settle();
    std::swap(entries, value);
    std::swap(rowOfPath, index);
    ++entriesVersion;
    selection.rowsReplaced();
    releaseInBackground(std::move(value));
    releaseInBackground(std::move(index));
    emit q->entriesChanged();
}

void AppModel::Impl::reorderEntries(const std::vector<int>& order, std::vector<Entry> spare,
                                    const std::vector<std::size_t>& hashes, RowIndex index) {
    selection.settle();
    for (std::size_t now = 0; now < order.size(); ++now)
        spare[now] = std::move(entries[static_cast<std::size_t>(order[now])]);
    std::swap(entries, spare);
    ++entriesVersion;
    selection.rowsReordered();
    // The rows' strings moved: the index views them where they are now.
    // Inserted in row order, a path on several rows keeps the first.
    for (std::size_t i = 0; i < entries.size(); ++i)
        index.insert(entries[i].path, hashes[i], static_cast<int>(i));
    std::swap(rowOfPath, index);
    // The sum over the selection is the same in any order.
    releaseInBackground(std::move(index));
    releaseInBackground(std::move(spare));
}

void AppModel::Impl::setEntrySize(int row, std::int64_t bytes) {
    Entry& e = entries[static_cast<std::size_t>(row)];
    selection.rowResized(e, bytes);
    e.size = bytes;
}

void AppModel::Impl::setEntriesLoading(bool value) {
    if (entriesLoading == value) return;
    entriesLoading = value;
    emit q->entriesLoadingChanged();
}

void AppModel::Impl::setEntriesError(std::optional<std::string> value) {
    if (entriesError == value) return;
    entriesError = std::move(value);
    emit q->entriesErrorChanged();
}

void AppModel::Impl::setSnapshotList(std::vector<FsSnapshot> details, std::string tool,
                                     bool needsAdministrator) {
    // By date, oldest first as the tools list them, across Snapper's
    // configurations too: their dates sort as text (Snapper's "2026-05-01
    // 10:00:00", Timeshift's "2026-05-01_10-00-01"); no date goes last.
    std::stable_sort(details.begin(), details.end(), [](const FsSnapshot& a, const FsSnapshot& b) {
        if (a.date.empty() != b.date.empty()) return b.date.empty();
        return a.date < b.date;
    });
    std::vector<std::string> keys;
    keys.reserve(details.size());
    for (const auto& s : details) keys.push_back(s.key());
    const bool changed = details != snapshotDetails || tool != snapshotsTool ||
                         needsAdministrator != snapshotsNeedAdministrator;
    snapshotDetails = std::move(details);
    snapshotsTool = std::move(tool);
    snapshotsNeedAdministrator = needsAdministrator;
    if (keys != snapshots) {
        snapshots = std::move(keys);
        emit q->snapshotsChanged();
    } else if (changed) {
        emit q->snapshotsChanged();
    }
}

void AppModel::Impl::setSnapshotsLoading(bool value) {
    if (snapshotsLoading == value) return;
    snapshotsLoading = value;
    emit q->snapshotsLoadingChanged();
}

void AppModel::Impl::setRuntimes(std::vector<SimRuntime> value) {
    if (value == runtimes) return;
    runtimes = std::move(value);
    emit q->runtimesChanged();
}

void AppModel::Impl::setRuntimesLoading(bool value) {
    if (runtimesLoading == value) return;
    runtimesLoading = value;
    emit q->runtimesLoadingChanged();
}

void AppModel::Impl::setBusyMessage(std::optional<std::string> value) {
    if (busyMessage == value) return;
    busyMessage = std::move(value);
    emit q->busyMessageChanged();
}

Shell::StopFlag AppModel::Impl::startStoppable() {
    runningStop = Shell::makeStopFlag();
    emit q->canStopChanged();
    return runningStop;
}

void AppModel::Impl::endStoppable() {
    if (!runningStop) return;
    runningStop.reset();
    emit q->canStopChanged();
}

bool AppModel::canStop() const {
    return d->runningStop != nullptr;
}

void AppModel::stopRunning() {
    if (d->runningStop) d->runningStop->store(true);
}

void AppModel::stopAllCommands() {
    Shell::stopAll();
}

void AppModel::Impl::taskStarted() {
    ++runningTasks;
}

void AppModel::Impl::taskEnded() {
    if (runningTasks > 0 && --runningTasks == 0) emit q->tasksIdle();
}

bool AppModel::hasRunningTasks() const {
    return d->runningTasks > 0;
}

const CleanCategory* AppModel::Impl::category(const std::string& id) const {
    for (const auto& c : categories)
        if (c.id == id) return &c;
    return nullptr;
}

// --- Derived values ---

std::optional<CleanCategory> AppModel::selectedCategory() const {
    if (!d->selectedID || *d->selectedID == kOverviewId) return std::nullopt;
    if (const CleanCategory* c = d->category(*d->selectedID)) return *c;
    return std::nullopt;
}

CategoryState AppModel::state(const std::string& id) const {
    auto it = d->states.find(id);
    return it == d->states.end() ? CategoryState{} : it->second;
}

int AppModel::scanningCount() const {
    int n = 0;
    for (const auto& [id, st] : d->states)
        if (st.status == CategoryState::Status::scanning) ++n;
    return n;
}

bool AppModel::hasScanTask(const std::string& id) const {
    return d->scanTasks.count(id) > 0;
}

bool AppModel::findingRoots(const std::string& id) const {
    return d->rootsPending.count(id) > 0;
}

std::string AppModel::homeLabel(const std::string& path) const {
    return PathText::homeLabel(path, d->config.home);
}

// --- Log ---

void AppModel::addLog(const std::string& message, bool error) {
    LogEntry e;
    e.id = Uuid::random();
    e.date = d->config.clock();
    e.message = message;
    e.isError = error;
    d->log.push_back(std::move(e));
    if (d->log.size() > 200) d->log.erase(d->log.begin(), d->log.end() - 200);
    emit logChanged();
}

// --- Volume and access ---

void AppModel::refreshDisk() {
    d->taskStarted();
    Tasks::run([probe = d->config.diskProbe, model = d->self()] {
        std::optional<DiskInfo> disk = probe();
        Tasks::post(model, [disk = std::move(disk)](AppModel& m) {
            m.d->setDisk(disk);
            m.d->taskEnded();
        });
    });
}

void AppModel::checkFullDiskAccess() {
    const std::vector<std::string> places =
        d->config.accessProbePlaces ? *d->config.accessProbePlaces : profile().accessProbePlaces;
    d->taskStarted();
    Tasks::run([places, services = d->config.services, home = d->config.home, model = d->self()] {
        if (!places.empty()) {
            std::vector<std::string> now = AccessProbe::unreadablePlaces(places);
            Tasks::post(model, [now = std::move(now)](AppModel& m) mutable {
                m.d->setUnreadablePlaces(std::move(now));
                m.d->taskEnded();
            });
            return;
        }
        const AccessProbeResult result = services->checkAccess(home);
        Tasks::post(model, [result](AppModel& m) {
            m.d->setAccessResult(result);
            m.d->taskEnded();
        });
    });
}

void AppModel::Impl::setUnreadablePlaces(std::vector<std::string> now) {
    if (now != unreadablePlaces) {
        unreadablePlaces = std::move(now);
        // The banner names the places: a new list is news even when the
        // flag stays as it was.
        if ((!unreadablePlaces.empty()) == fullDiskAccessDenied)
            emit q->fullDiskAccessDeniedChanged();
    }
    setFullDiskAccessDenied(!unreadablePlaces.empty());
}

void AppModel::Impl::setAccessResult(AccessProbeResult result) {
    switch (result) {
        case AccessProbeResult::granted:
            setFullDiskAccessDenied(false);
            break;
        case AccessProbeResult::denied:
            setFullDiskAccessDenied(true);
            break;
        case AccessProbeResult::cannotTell:
            break;
    }
}

void AppModel::openFullDiskAccessSettings() {
    d->config.openSettings();
}

const std::vector<std::string>& AppModel::unreadablePlaces() const {
    return d->unreadablePlaces;
}

void AppModel::explainUnreadablePlaces() {
    if (d->unreadablePlaces.empty()) return;
    std::string text = profile().words.accessExplanation;
    for (std::size_t i = 0; i < d->unreadablePlaces.size(); ++i)
        text += (i ? " " : "") + d->unreadablePlaces[i];
    setNotice(text);
}

}  // namespace kelvara
