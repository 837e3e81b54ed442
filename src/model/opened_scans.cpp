// SPDX-License-Identifier: GPL-3.0-or-later
// Scans opened from files: a category per file whose rows come from the
// scan in memory instead of the disk. Such a category is never walked and
// nothing in it is deleted (its paths name another machine's files, or this
// machine's as they were), so its engine-only text says where to delete.

#include <algorithm>
#include <numeric>

#include "catalog/fmt.h"
#include "model/model_impl.h"
#include "platform/path_text.h"
#include "scan/apparent_sizes.h"
#include "scan/long_path.h"
#include "scan/ncdu_import.h"
#include "scan/scan_tree_builder.h"

namespace kelvara {

namespace {

constexpr const char* kOpenedScanPrefix = "scanfile:";
constexpr const char* kDeleteElsewhere = "元のコンピュータ上で削除してください";

std::int64_t sizeOf(const ScanTree& t, ScanTree::Index i, bool apparent) {
    return apparent ? t.node(i).apparent : t.node(i).allocated;
}

// A folder's rows, largest first by the chosen size.
std::vector<Entry> rowsOf(const ScanTree& t, ScanTree::Index folder, bool apparent) {
    std::vector<ScanTree::Index> kids = t.children(folder);
    std::stable_sort(kids.begin(), kids.end(), [&](auto a, auto b) {
        return sizeOf(t, a, apparent) > sizeOf(t, b, apparent);
    });
    std::vector<Entry> rows;
    rows.reserve(kids.size());
    std::string base = t.path(folder);
    for (ScanTree::Index c : kids) {
        Entry e;
        e.name = std::string(t.name(c));
        e.path = PathText::join(base, e.name);
        e.isDir = t.isFolder(c);
        e.size = sizeOf(t, c, apparent);
        rows.push_back(std::move(e));
    }
    return rows;
}

using GrowthList = std::vector<std::pair<std::string, AppModel::Growth>>;

// The older scan's entry at a path of the newer scan (the roots may be
// named differently: one machine's copy against another's).
ScanTree::Index olderAt(const ScanTree& newer, const ScanTree& older, const std::string& path) {
    const std::string newerRoot = newer.path(newer.root());
    if (path == newerRoot) return older.root();
    if (path.compare(0, newerRoot.size(), newerRoot) != 0) return ScanTree::kNone;
    return older.find(older.path(older.root()) + path.substr(newerRoot.size()));
}

// A folder's rows in a comparison, largest growth first, gone entries too.
bool comparedRowsOf(const ScanDiff& diff, const std::string& path, bool apparent,
                    std::vector<Entry>& rows, GrowthList& growth) {
    const ScanTree& newer = diff.newer();
    const ScanTree& older = diff.older();
    ScanTree::Index n = newer.find(path);
    ScanTree::Index o = n != ScanTree::kNone ? diff.olderOf(n) : olderAt(newer, older, path);
    if (n == ScanTree::kNone && o == ScanTree::kNone) return false;
    for (const ScanDiff::Row& r : diff.rows(n, o, apparent)) {
        const bool gone = r.isGone();
        const ScanTree& t = gone ? older : newer;
        const ScanTree::Index i = gone ? r.older : r.newer;
        Entry e;
        e.name = std::string(t.name(i));
        e.path = PathText::join(path, e.name);
        e.isDir = t.isFolder(i);
        e.size = r.size;
        growth.emplace_back(e.path, AppModel::Growth{r.growth, r.isNew(), gone});
        rows.push_back(std::move(e));
    }
    return true;
}

}  // namespace

bool AppModel::isOpenedScan(const std::string& id) const {
    return d->openedScans.count(id) != 0;
}

bool AppModel::showsApparentSize() const {
    return d->showApparent;
}

void AppModel::applyApparentSizes(std::vector<Entry>& rows, SizeStore& store,
                                  const std::function<bool()>& cancelled) {
    for (Entry& e : rows) {
        if (cancelled && cancelled()) return;
        if (e.isDir && !e.isSymlink) {
            if (auto known = store.get(e.path))
                e.size = *known;
            else if (auto measured = ApparentSizes::measure(e.path, store, cancelled))
                e.size = *measured;
        } else {
            if (const auto length = LongPath::length(e.path)) e.size = *length;
        }
    }
}

void AppModel::setShowsApparentSize(bool apparent) {
    if (d->showApparent == apparent) return;
    d->showApparent = apparent;
    // Measured afresh each time the choice is made.
    d->apparentStore = std::make_shared<SizeStore>();
    const auto cat = selectedCategory();
    if (cat && cat->kind == CategoryKind::folders && !isOpenedScan(cat->id)) {
        loadEntries();
    } else if (cat && isOpenedScan(cat->id)) {
        // The category's total follows the choice too.
        if (auto tree = d->openedScan(cat->id)) {
            CategoryState st = state(cat->id);
            st.bytes = sizeOf(*tree, tree->root(), apparent);
            d->writeState(cat->id, st);
        }
        loadEntries();
    }
}

void AppModel::openScanFile(const std::string& file) {
    d->setBusyMessage(std::string("スキャン結果を読み込み中…"));
    d->taskStarted();
    Tasks::run([file, model = d->self()] {
        auto tree = std::make_shared<ScanTree>();
        NcduImport::Result r = NcduImport::readFile(file, *tree);
        Tasks::post(model, [file, tree, r](AppModel& m) {
            m.d->taskEnded();
            m.d->setBusyMessage(std::nullopt);
            if (!r.ok) {
                m.setNotice("スキャン結果を開けませんでした: " + PathText::singleLine(file) + "\n" +
                            r.error);
                return;
            }
            const std::string id = kOpenedScanPrefix + file;
            m.d->comparisons.erase(id);
            const std::string when = tree->header.timestamp > 0
                                         ? Fmt::date(static_cast<Date>(tree->header.timestamp))
                                         : std::string("日時不明");
            m.d->addOpenedScan(
                id,
                PathText::singleLine(std::string(PathText::lastComponent(file))) + " (" + when +
                    ")",
                "スキャン結果: " + PathText::singleLine(file) + " — " +
                    PathText::singleLine(std::string(tree->name(tree->root()))) + " (" +
                    PathText::singleLine(tree->header.progname + " " + tree->header.progver) +
                    ")、読み取り専用",
                tree);
            if (m.d->selectedID == id)
                m.didChangeSelection();
            else
                m.setSelectedID(id);
        });
    });
}

void AppModel::Impl::addOpenedScan(const std::string& id, const std::string& name,
                                   const std::string& detail,
                                   std::shared_ptr<const ScanTree> tree) {
    openedScans[id] = tree;
    CleanCategory c;
    c.id = id;
    c.group = q->profile().explorationGroup;
    c.name = name;
    c.icon = "folder.badge.plus";
    c.detail = detail;
    c.risk = Risk::caution;
    c.kind = CategoryKind::folders;
    c.engineOnly = kDeleteElsewhere;
    auto list = categories;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const CleanCategory& x) { return x.id == id; }),
               list.end());
    list.push_back(c);
    setCategories(std::move(list));
    CategoryState st;
    st.status = CategoryState::Status::done;
    st.bytes = sizeOf(*tree, tree->root(), showApparent);
    for (ScanTree::Index i = 0; i < tree->size(); ++i) {
        if (tree->isFolder(i))
            ++st.dirs;
        else
            ++st.files;
        if (tree->node(i).flags & ScanTree::ReadError) ++st.unreadable;
    }
    st.roots = {tree->path(tree->root())};
    if (tree->header.timestamp > 0) st.lastScan = static_cast<Date>(tree->header.timestamp);
    writeState(id, st);
}

bool AppModel::comparing() const {
    return d->selectedID && d->comparisons.count(*d->selectedID) != 0;
}

std::optional<AppModel::Growth> AppModel::growthOf(const std::string& path) const {
    if (!comparing()) return std::nullopt;
    auto it = d->growthByPath.find(path);
    if (it == d->growthByPath.end()) return std::nullopt;
    return it->second;
}

void AppModel::stopComparing() {
    if (!d->selectedID || !d->comparisons.erase(*d->selectedID)) return;
    d->growthByPath.clear();
    emit comparisonChanged();
    loadEntries();
}

void AppModel::compareWithScanFile(const std::string& olderFile) {
    const auto cat = selectedCategory();
    if (!cat || cat->kind != CategoryKind::folders) return;
    std::shared_ptr<const ScanTree> newer = d->openedScan(cat->id);
    std::string live;
    if (!newer) {
        // A folder category: what it holds now, walked into a tree.
        const CategoryState st = state(cat->id);
        if (st.roots.size() != 1) {
            setNotice("比較できるのはフォルダが 1 つのカテゴリだけです");
            return;
        }
        live = st.roots.front();
    }
    d->setBusyMessage(std::string("比較の準備中…"));
    d->taskStarted();
    Tasks::run([olderFile, newer, live, id = cat->id, name = cat->name, now = d->config.clock(),
                model = d->self()] {
        auto older = std::make_shared<ScanTree>();
        NcduImport::Result r = NcduImport::readFile(olderFile, *older);
        std::shared_ptr<const ScanTree> current = newer;
        bool walked = true;
        if (r.ok && !current) {
            auto t = std::make_shared<ScanTree>();
            walked = ScanTreeBuilder::walk(live, *t, static_cast<std::int64_t>(now));
            current = t;
        }
        std::shared_ptr<const ScanDiff> diff;
        if (r.ok && walked) diff = std::make_shared<ScanDiff>(*older, *current);
        Tasks::post(model, [olderFile, older, current, diff, r, walked, live, id, name,
                            now](AppModel& m) {
            m.d->taskEnded();
            m.d->setBusyMessage(std::nullopt);
            if (!r.ok || !walked) {
                m.setNotice("比較できませんでした: " + PathText::singleLine(olderFile) + "\n" +
                            (r.ok ? std::string("フォルダを読み取れません") : r.error));
                return;
            }
            std::string target = id;
            if (!live.empty()) {
                // The walk becomes a scan of its own, beside the folder.
                target = std::string(kOpenedScanPrefix) + live + "\n" + std::to_string(now);
                m.d->addOpenedScan(
                    target, name + " (現在)",
                    "現在のフォルダ: " + PathText::singleLine(live) + "、読み取り専用", current);
            }
            m.d->comparisons[target] = {older, current, diff};
            if (m.d->selectedID == target) {
                emit m.comparisonChanged();
                m.loadEntries();
            } else {
                m.setSelectedID(target);
                emit m.comparisonChanged();
            }
        });
    });
}

bool AppModel::Impl::loadOpenedScanEntries(const CleanCategory& category) {
    auto tree = openedScan(category.id);
    if (!tree) return false;
    setEntriesLoading(true);
    auto task = std::make_shared<TaskHandle>();
    entriesTask = task;
    taskStarted();
    std::optional<Comparison> compared;
    if (auto it = comparisons.find(category.id); it != comparisons.end()) compared = it->second;
    Tasks::run([tree, task, path = browserPath, apparent = showApparent, compared, model = self()] {
        std::vector<Entry> rows;
        GrowthList growth;
        std::optional<std::string> message;
        if (compared && path) {
            if (!comparedRowsOf(*compared->diff, *path, apparent, rows, growth))
                message = "このフォルダはどちらのスキャン結果にもありません";
        } else if (!path) {
            rows = {};
            Entry e;
            e.path = tree->path(tree->root());
            e.name = e.path;
            e.isDir = true;
            e.size = sizeOf(*tree, tree->root(), apparent);
            rows.push_back(std::move(e));
        } else if (ScanTree::Index at = tree->find(*path); at != ScanTree::kNone) {
            rows = rowsOf(*tree, at, apparent);
        } else {
            message = "このフォルダはスキャン結果にありません";
        }
        RowIndex index = AppModel::Impl::buildRowIndex(rows, nullptr);
        Tasks::post(model, [task, rows = std::move(rows), index = std::move(index), message,
                            growth = std::move(growth)](AppModel& m) mutable {
            m.d->taskEnded();
            if (m.d->entriesTask != task || task->cancelled()) return;
            m.d->growthByPath.clear();
            for (auto& [p, g] : growth) m.d->growthByPath[p] = g;
            m.d->setEntries(std::move(rows), std::move(index));
            m.d->setEntriesError(message);
            m.d->setEntriesLoading(false);
        });
    });
    return true;
}

bool AppModel::Impl::listOpenedScanChildren(const CleanCategory& category,
                                            const std::vector<std::string>& folders) {
    auto tree = openedScan(category.id);
    if (!tree) return false;
    // Each request is answered on its own (they are quick); what arrives
    // after the category was left is dropped.
    taskStarted();
    std::optional<Comparison> compared;
    if (auto it = comparisons.find(category.id); it != comparisons.end()) compared = it->second;
    Tasks::run(
        [tree, folders, id = category.id, apparent = showApparent, compared, model = self()] {
            for (const std::string& folder : folders) {
                SharedEntryList rows;
                GrowthList growth;
                if (compared) {
                    std::vector<Entry> list;
                    if (comparedRowsOf(*compared->diff, folder, apparent, list, growth))
                        rows = std::make_shared<const std::vector<Entry>>(std::move(list));
                } else if (ScanTree::Index at = tree->find(folder); at != ScanTree::kNone) {
                    rows = std::make_shared<const std::vector<Entry>>(rowsOf(*tree, at, apparent));
                }
                Tasks::post(model, [id, folder, rows = std::move(rows),
                                    growth = std::move(growth)](AppModel& m) {
                    if (m.d->selectedID != id) return;
                    for (auto& [p, g] : growth) m.d->growthByPath[p] = g;
                    emit m.childrenListed(folder, rows);
                });
            }
            Tasks::post(model, [](AppModel& m) { m.d->taskEnded(); });
        });
    return true;
}

}  // namespace kelvara
