// SPDX-License-Identifier: GPL-3.0-or-later
// The folder browser: rows of the selected category, their sizes measured in
// the background, the path bar, the up step, and custom folder categories.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

#include "catalog/flavour_profile.h"
#include "model/model_impl.h"
#include "platform/path_text.h"
#include "platform/trash.h"
#include "scan/entry_lister.h"
#include "scan/root_nesting.h"

namespace kelvara {

namespace {

constexpr const char* kUnreadableFolder = "このフォルダは読み取れません (アクセス権がありません)";

std::int64_t sortKey(const Entry& e) {
    return e.size ? *e.size : -1;
}

// Oldest last use first, rows that cannot tell at the end.
std::int64_t lastUseKey(const Entry& e) {
    return e.lastUsed ? -static_cast<std::int64_t>(*e.lastUsed)
                      : std::numeric_limits<std::int64_t>::min();
}

// Row indices in display order: largest first, rows without a size after
// every sized row, equal sizes in the order given.
std::vector<int> displayOrder(const std::vector<std::int64_t>& keys) {
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return keys[static_cast<std::size_t>(a)] > keys[static_cast<std::size_t>(b)];
    });
    return order;
}

bool isIdentity(const std::vector<int>& order) {
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i] != static_cast<int>(i)) return false;
    return true;
}

// Sorts through an index array and moves each row once: rows are large,
// and a sort moving them around would copy every one many times over.
void sortRows(std::vector<Entry>& rows, bool byLastUse = false) {
    std::vector<std::int64_t> keys;
    keys.reserve(rows.size());
    for (const auto& r : rows) keys.push_back(byLastUse ? lastUseKey(r) : sortKey(r));
    const std::vector<int> order = displayOrder(keys);
    if (isIdentity(order)) return;
    std::vector<Entry> sorted;
    sorted.reserve(rows.size());
    for (int old : order) sorted.push_back(std::move(rows[static_cast<std::size_t>(old)]));
    rows = std::move(sorted);
}

// The rows of a trash folder: its trashed items (never its files/ and
// info/ folders), each named as it was named before it was trashed and
// dated by its deletion.
void appendTrashedItems(const std::string& trash, const SizeStore& store,
                        std::vector<Entry>& rows) {
    // A volume's trash is $topdir/.Trash-$uid or $topdir/.Trash/$uid; the
    // home trash is neither, and its items need no volume to tell them apart.
    std::string volume;
    const std::string_view name = PathText::lastComponent(trash);
    const std::string_view parent = PathText::parentFolder(trash);
    if (name.rfind(".Trash-", 0) == 0)
        volume = parent;
    else if (PathText::lastComponent(parent) == ".Trash")
        volume = PathText::parentFolder(parent);
    for (const auto& item : Platform::trashedItems(trash)) {
        Entry e = EntryLister::entry(item.file, store);
        if (!item.originalPath.empty()) {
            e.name = PathText::lastComponent(item.originalPath);
            e.trashedFrom = PathText::parentFolder(item.originalPath);
            e.trashedVolume = volume;
        }
        if (item.deletionTime) e.modified = static_cast<Date>(*item.deletionTime);
        rows.push_back(std::move(e));
    }
}

// The trash whose items a listing of `folder` shows: the trash itself, or
// its files/ folder, when that trash is one of the category's roots.
std::optional<std::string> trashListedAt(const std::string& folder,
                                         const std::vector<std::string>& roots) {
    for (const auto& r : roots) {
        if (!Platform::isTrashFolder(r)) continue;
        if (folder == r || folder == r + "/files") return r;
    }
    return std::nullopt;
}

// A folder row the listing still has to measure.
struct Unmeasured {
    int row;
    std::string path;
};

}  // namespace

void AppModel::didChangeSelection() {
    // A confirmation asked for on the screen that goes away is not shown.
    d->dropConfirmation(Impl::ConfirmScope::category);
    if (d->entriesTask) {
        d->entriesTask->cancel();
        d->entriesTask.reset();
    }
    d->cancelChildListings();
    d->setEntries({});
    setEntrySelection({});
    d->setEntriesError(std::nullopt);
    // The cancelled listing will never deliver: nothing is loading until the
    // next listing (if any) starts below.
    d->setEntriesLoading(false);

    const auto cat = selectedCategory();
    if (!cat) return;
    if (cat->kind == CategoryKind::snapshots) {
        loadSnapshots();
        return;
    }
    if (cat->kind == CategoryKind::runtimes) {
        loadRuntimes();
        return;
    }
    const CategoryState before = state(cat->id);
    // A scan that is still finding the row's roots: the browser goes into
    // the root when there turns out to be one.
    d->browserAwaitsRoots.reset();
    if (before.status != CategoryState::Status::idle && d->rootsPending.count(cat->id))
        d->browserAwaitsRoots = cat->id;
    if (before.status == CategoryState::Status::idle) scan(*cat);
    if (before.roots.size() == 1)
        setBrowserPath(before.roots.front());
    else
        setBrowserPath(std::nullopt);
    loadEntries();
}

void AppModel::Impl::placeBrowser(const std::string& id) {
    if (browserAwaitsRoots != id) return;
    browserAwaitsRoots.reset();
    // Only while the row is shown at its list of roots, as it was opened.
    if (!selectedID || *selectedID != id || browserPath) return;
    const auto it = states.find(id);
    if (it == states.end()) return;
    if (it->second.roots.size() == 1) q->setBrowserPath(it->second.roots.front());
    q->loadEntries();
}

void AppModel::loadEntries() {
    if (d->entriesTask) {
        d->entriesTask->cancel();
        d->entriesTask.reset();
    }
    d->cancelChildListings();
    d->setEntriesError(std::nullopt);

    const auto cat = selectedCategory();
    if (!cat || cat->kind != CategoryKind::folders) {
        d->setEntries({});
        d->setEntriesLoading(false);  // the cancelled listing will not clear it
        return;
    }
    if (d->loadOpenedScanEntries(*cat)) return;
    const CategoryState st = state(cat->id);
    const bool scanning = st.status == CategoryState::Status::scanning;
    d->setEntriesLoading(true);

    auto task = std::make_shared<TaskHandle>();
    d->entriesTask = task;
    d->taskStarted();
    std::shared_ptr<SizeStore> apparent = d->showApparent ? d->apparentStore : nullptr;
    Tasks::run([byLastUse = d->sortByLastUse, roots = st.roots, excluded = st.excluded, scanning,
                browserPath = d->browserPath, store = d->store, scanner = d->config.scanner,
                apparent, task, model = d->self()] {
        std::vector<Entry> rows;
        std::optional<std::string> message;
        if (browserPath) {
            if (auto trash = trashListedAt(*browserPath, roots))
                appendTrashedItems(*trash, *store, rows);
            else if (auto listed = EntryLister::list(*browserPath, *store))
                rows = std::move(*listed);
            else
                message = kUnreadableFolder;
        } else {
            rows.reserve(roots.size());
            for (const auto& r : roots) {
                if (Platform::isTrashFolder(r))
                    appendTrashedItems(r, *store, rows);
                else
                    rows.push_back(EntryLister::entry(r, *store));
            }
        }
        // What the category leaves out is not shown, nor counted in the
        // folders that hold it.
        RootNesting::applyToRows(rows, excluded, *store);
        if (apparent)
            AppModel::applyApparentSizes(rows, *apparent, [&task] { return task->cancelled(); });
        sortRows(rows, byLastUse);

        // Everything the GUI thread needs is made here: the rows move into
        // the model with their index. The task keeps only what measuring
        // and the final re-sort need: the sort keys and the folders to walk.
        std::vector<std::int64_t> keys;
        std::vector<Unmeasured> unmeasured;
        keys.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            keys.push_back(sortKey(rows[i]));
            if (!scanning && rows[i].isDir && !rows[i].size)
                unmeasured.push_back({static_cast<int>(i), rows[i].path});
        }
        std::vector<std::size_t> hashes;
        RowIndex index = AppModel::Impl::buildRowIndex(rows, &hashes);
        // The version the model's list has once this listing delivered it;
        // the re-sort applies only to that same list.
        auto listedVersion = std::make_shared<std::uint64_t>(0);
        Tasks::post(model, [task, shown = std::move(rows), index = std::move(index), message,
                            listedVersion](AppModel& m) mutable {
            if (m.d->entriesTask != task || task->cancelled()) return;
            m.d->setEntries(std::move(shown), std::move(index));
            *listedVersion = m.d->entriesVersion;
            m.d->setEntriesError(message);
            m.d->setEntriesLoading(false);
        });

        // While the category scan runs it fills the store, and its end
        // reloads the browser; measuring here would walk everything twice.
        bool measured = false;
        const auto cancelled = [&task] { return task->cancelled(); };
        for (auto& u : unmeasured) {
            if (task->cancelled()) break;
            std::int64_t bytes = scanner(u.path, *store, {}, cancelled).bytes;
            if (task->cancelled()) break;
            if (!excluded.empty())
                bytes = std::max<std::int64_t>(
                    bytes - RootNesting::excludedBytesBelow(u.path, excluded, *store), 0);
            keys[static_cast<std::size_t>(u.row)] = bytes;
            measured = true;
            Tasks::post(model, [task, path = std::move(u.path), bytes](AppModel& m) {
                if (m.d->entriesTask != task || task->cancelled()) return;
                const int row = m.d->rowOfPath.find(path);
                if (row < 0) return;
                m.d->setEntrySize(row, bytes);
                emit m.entrySizeChanged(row);
            });
        }

        if (measured && !byLastUse && !task->cancelled()) {
            // The new order is worked out here from the sizes this task
            // measured (the model's rows got the same ones); the step only
            // moves the rows into empty rows made here too.
            std::vector<int> order = displayOrder(keys);
            if (!isIdentity(order)) {
                std::vector<int> newRowOfOldRow(order.size());
                for (std::size_t now = 0; now < order.size(); ++now)
                    newRowOfOldRow[static_cast<std::size_t>(order[now])] = static_cast<int>(now);
                std::vector<Entry> spare(order.size());
                std::vector<std::size_t> sortedHashes;
                sortedHashes.reserve(order.size());
                for (int old : order) sortedHashes.push_back(hashes[static_cast<std::size_t>(old)]);
                RowIndex index;
                index.reserve(order.size());
                Tasks::post(model, [task, listedVersion, order = std::move(order),
                                    newRowOfOldRow = std::move(newRowOfOldRow),
                                    spare = std::move(spare), hashes = std::move(sortedHashes),
                                    index = std::move(index)](AppModel& m) mutable {
                    if (m.d->entriesTask != task || task->cancelled()) return;
                    if (m.d->entriesVersion != *listedVersion ||
                        m.d->entries.size() != order.size())
                        return;
                    emit m.entriesAboutToBeReordered();
                    m.d->reorderEntries(order, std::move(spare), hashes, std::move(index));
                    emit m.entriesReordered(newRowOfOldRow);
                });
            }
        }
        Tasks::post(model, [](AppModel& m) { m.d->taskEnded(); });
    });
}

void AppModel::setSortByLastUse(bool on) {
    if (d->sortByLastUse == on) return;
    d->sortByLastUse = on;
    loadEntries();
}

bool AppModel::sortByLastUse() const {
    return d->sortByLastUse;
}

void AppModel::listChildren(const std::vector<std::string>& folders) {
    const auto cat = selectedCategory();
    if (!cat || cat->kind != CategoryKind::folders || folders.empty()) return;
    if (d->listOpenedScanChildren(*cat, folders)) return;
    d->childrenQueue.insert(d->childrenQueue.end(), folders.begin(), folders.end());
    d->startChildListing();
}

void AppModel::Impl::startChildListing() {
    if (childrenTask || childrenQueue.empty()) return;
    auto task = std::make_shared<TaskHandle>();
    childrenTask = task;
    std::vector<std::string> batch = std::move(childrenQueue);
    childrenQueue.clear();
    taskStarted();
    std::shared_ptr<SizeStore> apparent = showApparent ? apparentStore : nullptr;
    Tasks::run([batch = std::move(batch), store = store, apparent, task, model = self()] {
        for (const std::string& folder : batch) {
            if (task->cancelled()) break;
            SharedEntryList rows;
            if (auto listed = EntryLister::list(folder, *store)) {
                if (apparent)
                    AppModel::applyApparentSizes(*listed, *apparent,
                                                 [&task] { return task->cancelled(); });
                sortRows(*listed);
                rows = std::make_shared<const std::vector<Entry>>(std::move(*listed));
            }
            Tasks::post(model, [task, folder, rows = std::move(rows)](AppModel& m) {
                if (m.d->childrenTask != task || task->cancelled()) return;
                emit m.childrenListed(folder, rows);
            });
        }
        Tasks::post(model, [task](AppModel& m) {
            if (m.d->childrenTask == task) {
                m.d->childrenTask.reset();
                m.d->startChildListing();  // what was asked for meanwhile
            }
            m.d->taskEnded();
        });
    });
}

void AppModel::Impl::cancelChildListings() {
    if (childrenTask) {
        childrenTask->cancel();
        childrenTask.reset();
    }
    childrenQueue.clear();
}

void AppModel::openFolder(const std::optional<std::string>& path) {
    setBrowserPath(path);
    setEntrySelection({});
    loadEntries();
}

void AppModel::goUp() {
    const auto cat = selectedCategory();
    if (!cat || !d->browserPath) return;
    const auto roots = state(cat->id).roots;
    if (std::find(roots.begin(), roots.end(), *d->browserPath) != roots.end()) {
        if (roots.size() < 2) return;
        setBrowserPath(std::nullopt);
    } else if (auto trash =
                   trashListedAt(std::string(PathText::parentFolder(*d->browserPath)), roots)) {
        // Up from a trashed folder: back to the trashed items, never to the
        // trash's own files/ folder.
        if (roots.size() >= 2)
            setBrowserPath(std::nullopt);
        else
            setBrowserPath(*trash);
    } else {
        setBrowserPath(std::string(PathText::parentFolder(*d->browserPath)));
    }
    setEntrySelection({});
    loadEntries();
}

bool AppModel::canGoUp() const {
    const auto cat = selectedCategory();
    if (!cat || !d->browserPath) return false;
    const auto roots = state(cat->id).roots;
    if (std::find(roots.begin(), roots.end(), *d->browserPath) != roots.end())
        return roots.size() >= 2;
    return true;
}

std::vector<Crumb> AppModel::crumbs() const {
    std::vector<Crumb> out;
    const auto cat = selectedCategory();
    if (!cat) return out;
    const auto roots = state(cat->id).roots;
    if (roots.size() >= 2) out.push_back({"すべての場所", std::nullopt});
    if (!d->browserPath) return out;
    const std::string& bp = *d->browserPath;
    const std::string* found = nullptr;
    for (const auto& r : roots) {
        if (bp == r || PathText::isBelow(bp, r)) {
            found = &r;
            break;
        }
    }
    if (!found) {
        out.push_back({homeLabel(bp), bp});
        return out;
    }
    out.push_back({homeLabel(*found), *found});
    std::string running = *found;
    const std::string rest = bp.substr(found->size());
    // Inside a trash the items show as its rows: its files/ folder is no step.
    bool skipFiles = Platform::isTrashFolder(*found);
    for (const std::string_view piece : PathText::components(rest)) {
        running = PathText::join(running, piece);
        if (!(skipFiles && piece == "files")) out.push_back({std::string(piece), running});
        skipFiles = false;
    }
    return out;
}

namespace {

// Why no file manager showed the items, in the notice's words.
std::string revealFailureText(const Platform::RevealOutcome& outcome) {
    using Status = Platform::RevealOutcome::Status;
    const std::string name(PathText::lastComponent(outcome.program));
    switch (outcome.status) {
        case Status::shown:
            break;
        case Status::notStarted:
            if (outcome.error == ENOENT) return name + " が見つかりません。";
            return name + " を起動できませんでした (" + std::strerror(outcome.error) + ")。";
        case Status::failed:
            return name + " が終了コード " + ModelText::count(outcome.exitStatus) +
                   " で終了しました。";
        case Status::timedOut:
            return name + " が " + ModelText::count(outcome.seconds) +
                   " 秒以内に応答しなかったため終了させました。";
    }
    return {};
}

}  // namespace

void AppModel::reveal(const std::vector<std::string>& paths) {
    // An opened scan's paths are not this machine's files.
    if (const auto cat = selectedCategory(); cat && isOpenedScan(cat->id)) return;
    std::vector<std::string> targets = paths;
    if (targets.empty() && d->browserPath) targets = {*d->browserPath};
    // The file manager may take its time to answer, or never answer: the
    // programs that ask it run off this thread, and only a failure comes back.
    d->taskStarted();
    Tasks::run([reveal = d->config.reveal, targets, model = d->self()] {
        const Platform::RevealOutcome outcome = reveal(targets);
        Tasks::post(model, [outcome, targets](AppModel& m) {
            m.d->taskEnded();
            if (outcome.shown()) return;
            std::string text = m.profile().words.revealFailed;
            if (!targets.empty()) {
                text += "\n" + PathText::singleLine(m.homeLabel(targets.front()));
                if (targets.size() > 1)
                    text += " ほか " +
                            ModelText::count(static_cast<std::int64_t>(targets.size() - 1)) +
                            " 項目";
            }
            text += "\n" + revealFailureText(outcome);
            m.setNotice(text);
        });
    });
}

std::vector<Entry> AppModel::selectedEntries() const {
    return d->selection.entriesIn(d->entries);
}

std::int64_t AppModel::selectedBytes() const {
    return d->selection.bytesIn(d->entries, d->rowOfPath);
}

void AppModel::addCustomFolder(const std::function<std::optional<std::string>()>& chooseFolder) {
    if (!chooseFolder) return;
    auto chosen = chooseFolder();
    if (!chosen || chosen->empty()) return;
    // Paths carry no trailing separator, so the same folder always gets the same id.
    const std::string path(PathText::trimTrailingSlashes(*chosen));
    const std::string id = Catalog::customId(path);
    if (!d->category(id)) {
        CleanCategory c;
        c.id = id;
        c.group = profile().explorationGroup;
        // A category's name is display text: a folder name with a line
        // break or another control character must not break the sidebar
        // row, the screen's title or the texts that quote it.
        c.name = PathText::singleLine(homeLabel(path));
        c.icon = "folder.badge.plus";
        c.detail = "手動で追加したフォルダ: " + PathText::singleLine(path);
        c.risk = Risk::caution;
        c.kind = CategoryKind::folders;
        c.patterns = {path};
        c.scanOnLaunch = false;
        c.quickClean = false;
        auto list = d->categories;
        list.push_back(c);
        d->setCategories(std::move(list));
        // The folder just chosen is the row's root until its scan, which
        // finds its places off this thread, says otherwise: the selection
        // below goes straight into it.
        CategoryState st;
        st.roots = {path};
        d->writeState(id, std::move(st));
    }
    // Scan before selecting: the window handles the selection change at
    // once, and must find the folder already scanning (so it lists the
    // folder's children and does not scan it a second time).
    if (const CleanCategory* c = d->category(id)) {
        const CleanCategory copy = *c;
        scan(copy);
    }
    setSelectedID(id);
}

void AppModel::removeCustomFolder(const CleanCategory& category) {
    const std::string id = category.id;
    if (!Catalog::isCustomId(id)) return;
    if (auto it = d->scanTasks.find(id); it != d->scanTasks.end()) {
        it->second->cancel();
        d->scanTasks.erase(it);
        emit scanTasksChanged(id);
    }
    auto list = d->categories;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const CleanCategory& c) { return c.id == id; }),
               list.end());
    d->setCategories(std::move(list));
    d->eraseState(id);
    if (d->selectedID && *d->selectedID == id) setSelectedID(std::string(kOverviewId));
}

}  // namespace kelvara
