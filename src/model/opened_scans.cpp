// Scans opened from files: a category per file whose rows come from the
// scan in memory instead of the disk. Such a category is never walked and
// nothing in it is deleted (its paths name another machine's files, or this
// machine's as they were), so its engine-only text says where to delete.
#include <algorithm>
#include <numeric>

#include "catalog/fmt.h"
#include "model/model_impl.h"
#include "platform/path_text.h"
#include "scan/ncdu_import.h"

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

}  // namespace

bool AppModel::isOpenedScan(const std::string& id) const {
    return d->openedScans.count(id) != 0;
}

bool AppModel::showsApparentSize() const {
    return d->showApparent;
}

void AppModel::setShowsApparentSize(bool apparent) {
    if (d->showApparent == apparent) return;
    d->showApparent = apparent;
    const auto cat = selectedCategory();
    if (cat && isOpenedScan(cat->id)) {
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
            m.d->openedScans[id] = tree;
            const std::string when = tree->header.timestamp > 0
                                         ? Fmt::date(static_cast<Date>(tree->header.timestamp))
                                         : std::string("日時不明");
            CleanCategory c;
            c.id = id;
            c.group = m.profile().explorationGroup;
            c.name = PathText::singleLine(std::string(PathText::lastComponent(file))) + " (" +
                     when + ")";
            c.icon = "folder.badge.plus";
            c.detail = "スキャン結果: " + PathText::singleLine(file) + " — " +
                       PathText::singleLine(std::string(tree->name(tree->root()))) + " (" +
                       PathText::singleLine(tree->header.progname + " " + tree->header.progver) +
                       ")、読み取り専用";
            c.risk = Risk::caution;
            c.kind = CategoryKind::folders;
            c.engineOnly = kDeleteElsewhere;
            auto list = m.d->categories;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const CleanCategory& x) { return x.id == id; }),
                       list.end());
            list.push_back(c);
            m.d->setCategories(std::move(list));
            CategoryState st;
            st.status = CategoryState::Status::done;
            st.bytes = sizeOf(*tree, tree->root(), m.d->showApparent);
            for (ScanTree::Index i = 0; i < tree->size(); ++i) {
                if (tree->isFolder(i))
                    ++st.dirs;
                else
                    ++st.files;
                if (tree->node(i).flags & ScanTree::ReadError) ++st.unreadable;
            }
            st.roots = {tree->path(tree->root())};
            if (tree->header.timestamp > 0) st.lastScan = static_cast<Date>(tree->header.timestamp);
            m.d->writeState(id, st);
            if (m.d->selectedID == id)
                m.didChangeSelection();
            else
                m.setSelectedID(id);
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
    Tasks::run([tree, task, path = browserPath, apparent = showApparent, model = self()] {
        std::vector<Entry> rows;
        std::optional<std::string> message;
        if (!path) {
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
        Tasks::post(model, [task, rows = std::move(rows), index = std::move(index),
                            message](AppModel& m) mutable {
            m.d->taskEnded();
            if (m.d->entriesTask != task || task->cancelled()) return;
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
    Tasks::run([tree, folders, id = category.id, apparent = showApparent, model = self()] {
        for (const std::string& folder : folders) {
            SharedEntryList rows;
            if (ScanTree::Index at = tree->find(folder); at != ScanTree::kNone)
                rows = std::make_shared<const std::vector<Entry>>(rowsOf(*tree, at, apparent));
            Tasks::post(model, [id, folder, rows = std::move(rows)](AppModel& m) {
                if (m.d->selectedID != id) return;
                emit m.childrenListed(folder, rows);
            });
        }
        Tasks::post(model, [](AppModel& m) { m.d->taskEnded(); });
    });
    return true;
}

}  // namespace kelvara
