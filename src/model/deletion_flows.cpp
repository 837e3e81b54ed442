// SPDX-License-Identifier: GPL-3.0-or-later
// Deletions: the three confirmations, the deletion task with its size
// corrections, the result message and the administrator retry.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "catalog/catalog.h"
#include "catalog/fmt.h"
#include "model/deletion_result.h"
#include "model/model_impl.h"
#include "platform/file_status.h"
#include "platform/path_text.h"
#include "platform/trash.h"
#include "platform/trash_info.h"
#include "scan/freed_bytes.h"
#include "scan/root_nesting.h"
#include "tools/bulk_empty.h"
#include "tools/emptying.h"
#include "tools/quick_clean_lines.h"
#include "tools/running_programs.h"

namespace kelvara {

namespace {

using ModelText::count;

constexpr const char* kNothingToDelete = "削除する項目がありません";
constexpr const char* kCannotUndo = "\n\nこの操作は取り消せません。";

// The size the program knows for a path: the store's for exactly that path,
// else its own allocation, else nothing.
std::int64_t knownSizeIn(const SizeStore& store, const std::string& path) {
    if (auto s = store.get(path)) return *s;
    return ModelText::lstatSize(path);
}

// The folders emptying could not read, with their errno.
using Unreadable = std::vector<std::pair<std::string, int>>;

// Cleaner::contentsToEmpty, noting each folder it could not read.
std::function<std::vector<std::string>(const std::string&)> listerNoting(Unreadable& unreadable) {
    return [&unreadable](const std::string& folder) {
        int error = 0;
        std::vector<std::string> out = Cleaner::contentsToEmpty(folder, &error);
        if (error) unreadable.emplace_back(folder, error);
        return out;
    };
}

std::string unreadableText(const AppModel& m, const Unreadable& unreadable) {
    std::string text;
    for (const auto& [folder, error] : unreadable) {
        if (!text.empty()) text += "\n";
        text += PathText::singleLine(m.homeLabel(folder)) + " を読み取れませんでした (" +
                std::strerror(error) + ")。";
    }
    return text;
}

// Nothing to confirm because the folders could not be read: said, and
// logged as an error (the command line's exit status follows the log).
void reportUnreadable(AppModel& m, const Unreadable& unreadable) {
    const std::string text = unreadableText(m, unreadable);
    m.addLog(text, true);
    m.setNotice(text);
}

bool lexists(const std::string& path) {
    return FileStatus::existsHere(path);
}

// Whether a path holds a file with several links: a folder as the walks
// recorded it, a file as it is now.
bool holdsLinks(const SizeStore& store, const std::string& path) {
    std::vector<SizeStore::LinkedFile> links;
    store.collectLinks(path, links);
    return !links.empty() || FileStatus::linkCount(path) >= 2;
}

// Whether a folder above `path` is one of `gone`.
bool insideAnother(const std::string& path, const std::unordered_set<std::string_view>& gone) {
    std::string_view p = PathText::trimTrailingSlashes(path);
    for (std::string_view up = PathText::parentFolder(p); !up.empty() && up != p;
         up = PathText::parentFolder(up)) {
        if (gone.count(up)) return true;
        p = up;
    }
    return false;
}
}  // namespace

// --- Preparing confirmations ---

namespace {

constexpr const char* kPreparing = "確認中…";
// How long a preparation may take before the busy overlay covers the window:
// shorter ones show their confirmation without a flicker.
constexpr int kPreparingOverlayDelayMs = 150;

}  // namespace

std::string EngineFolders::reasonFor(const std::string& path) const {
    // Inside an engine's folder, or holding one (a parent deleted from an
    // exploration row takes the engine's folder with it).
    for (const auto& owner : owners)
        for (const auto& place : owner.places)
            if (!place.empty() &&
                (PathText::isWithin(path, place) || PathText::isBelow(place, path)))
                return owner.reason;
    return {};
}

ProtectedPlaces::Table EngineFolders::table() const {
    ProtectedPlaces::Table t;
    for (const auto& owner : owners)
        for (const auto& place : owner.places)
            if (!place.empty()) t.add(ProtectedPlaces::Kind::engineFolder, place, owner.reason);
    return t;
}

std::string EngineFolders::reasonFor(const std::string& path, const ProtectedPlaces::Table& table,
                                     ProtectedPlaces::ItemResolver& items) const {
    if (std::string reason = reasonFor(path); !reason.empty()) return reason;
    const auto item = items.item(path);
    if (!item) return {};
    if (const auto c = table.conflict(*item)) return c->place.why;
    return {};
}

std::vector<ProtectedPlaces::EngineFolder> AppModel::Impl::engineFolderList() const {
    return BulkEmpty::engineFolders(categories,
                                    [this](const std::string& id) { return q->state(id).roots; });
}

AppModel::Impl::RulesPtr AppModel::Impl::removalRules(
    const ProtectedPlaces::Table& places, std::shared_ptr<std::unordered_set<std::string>> stale,
    Date now) {
    auto rules = std::make_shared<RemovalRules>();
    rules->places = std::make_shared<const ProtectedPlaces::IdSet>(places.placeIds());
    rules->holders = std::make_shared<const ProtectedPlaces::IdSet>(places.placeAndHolderIds());
    rules->staleOnly = std::move(stale);
    rules->staleCutoff = now - Emptying::kStaleSeconds;
    return rules;
}

EngineFolders AppModel::Impl::engineFolders() const {
    EngineFolders out;
    for (const auto& c : categories) {
        if (c.engineOnly.empty()) continue;
        // The roots the scan found, and the plain patterns (a category not
        // yet scanned still owns its folders).
        EngineFolders::Owner owner{q->state(c.id).roots, c.engineOnly};
        for (const auto& p : c.patterns)
            if (p.find_first_of("*?[") == std::string::npos) owner.places.push_back(p);
        out.owners.push_back(std::move(owner));
    }
    return out;
}

void AppModel::Impl::prepareConfirmation(ConfirmScope scope,
                                         std::function<ConfirmStep(const TaskHandle&)> prepare) {
    dropConfirmation(ConfirmScope::anywhere);
    auto task = std::make_shared<TaskHandle>();
    confirmTask = task;
    confirmScope = scope;
    taskStarted();
    QTimer::singleShot(kPreparingOverlayDelayMs, q, [this, task] {
        if (confirmTask != task || busyMessage) return;
        confirmShowsBusy = true;
        setBusyMessage(std::string(kPreparing));
    });
    Tasks::run([prepare = std::move(prepare), task, model = self()] {
        ConfirmStep step;
        if (!task->cancelled()) step = prepare(*task);
        Tasks::post(model, [task, step = std::move(step)](AppModel& m) {
            m.d->taskEnded();
            if (m.d->confirmTask != task || task->cancelled()) return;
            m.d->endConfirmation();
            if (step) step(m);
        });
    });
}

void AppModel::Impl::dropConfirmation(ConfirmScope changed) {
    if (!confirmTask) return;
    const bool depends =
        changed == ConfirmScope::anywhere || confirmScope == changed ||
        (changed == ConfirmScope::category && confirmScope == ConfirmScope::selection);
    if (!depends) return;
    confirmTask->cancel();
    endConfirmation();
}

void AppModel::Impl::endConfirmation() {
    confirmTask.reset();
    if (confirmShowsBusy) {
        confirmShowsBusy = false;
        if (busyMessage && *busyMessage == kPreparing) setBusyMessage(std::nullopt);
    }
}

bool AppModel::confirmationPending() const {
    return d->confirmTask != nullptr;
}

void AppModel::confirmDelete(const std::vector<std::string>& paths, bool permanent) {
    if (paths.empty()) return;
    // The rows of an opened scan name files of the scanned machine.
    if (const auto cat = selectedCategory(); cat && isOpenedScan(cat->id)) {
        d->dropConfirmation(Impl::ConfirmScope::anywhere);
        setNotice(engineOnlyReason(*cat));
        return;
    }
    // What the preparation needs from this thread is taken now; the paths
    // themselves are checked, resolved and measured on the pool.
    std::vector<std::string> excluded;
    if (const auto cat = selectedCategory()) excluded = state(cat->id).excluded;
    std::string names;
    const std::size_t shown = std::min<std::size_t>(paths.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) names += "\n";
        // One line per item, whatever its name holds.
        names += PathText::singleLine(PathText::lastComponent(paths[i]));
    }
    if (paths.size() > 5)
        names += "\n…ほか " + count(static_cast<std::int64_t>(paths.size() - 5)) + " 項目";
    const std::string n = count(static_cast<std::int64_t>(paths.size()));

    d->prepareConfirmation(
        Impl::ConfirmScope::selection,
        [paths = &paths == &d->selection.paths() ? d->selection.sharedPaths() : sharePaths(paths),
         engines = d->engineFolders(), excluded = std::move(excluded),
         trash = d->config.home + "/.Trash", store = d->store, permanent, names = std::move(names),
         n](const TaskHandle& task) -> Impl::ConfirmStep {
            // Folders only their engine may change are never deleted as
            // files, whichever screen the paths were picked in, nor through
            // a path that reaches them by a link.
            const auto engineTable = engines.table();
            ProtectedPlaces::ItemResolver items;
            for (const auto& p : *paths) {
                if (task.cancelled()) return {};
                if (std::string reason = engines.reasonFor(p, engineTable, items); !reason.empty())
                    return [reason](AppModel& m) { m.setNotice(reason); };
            }
            // Rows of the selected category that hold places it leaves out
            // (another category's root) are emptied around them, as the
            // row's size shows.
            SharedPaths targets =
                excluded.empty()
                    ? paths
                    : sharePaths(RootNesting::deletionTargets(*paths, excluded, Cleaner::contents));
            // Items already in the Trash can only be deleted for good: moved
            // again, a trashed item would lose its info file and where it
            // came from. Only what lies inside a trash folder counts: a
            // sibling such as "~/.Trash-old" is not in the Trash.
            const bool inTrash =
                std::all_of(paths->begin(), paths->end(), [&](const std::string& p) {
                    return p == trash || PathText::isBelow(p, trash) || Platform::isInTrash(p);
                });
            const bool forGood = permanent || inTrash;
            // Deleted for good, hard-linked files count only when every link goes.
            std::int64_t total = 0;
            if (forGood)
                for (auto share : FreedBytes::shares(*targets, *store)) total += share;
            else
                for (const auto& p : *targets) {
                    if (task.cancelled()) return {};
                    total += knownSizeIn(*store, p);
                }
            return [targets = std::move(targets), forGood, total, names, n](AppModel& m) {
                PendingAction a;
                a.title =
                    n + (forGood ? " 項目を完全に削除しますか？" : " 項目をゴミ箱に入れますか？");
                a.message = "合計 " + Fmt::bytes(total) + "\n\n" + names;
                if (forGood) a.message += kCannotUndo;
                a.destructiveLabel = forGood ? "完全に削除" : "ゴミ箱へ入れる";
                a.perform = [model = m.d->self(), targets, forGood] {
                    if (model) model->d->performDelete(targets, forGood);
                };
                m.setPendingAction(std::move(a));
            };
        });
}

void AppModel::confirmCleanCategory(const CleanCategory& category, bool permanent) {
    if (std::string reason = engineOnlyReason(category); !reason.empty()) {
        d->dropConfirmation(Impl::ConfirmScope::anywhere);
        setNotice(reason);
        return;
    }
    const CategoryState st = state(category.id);
    // Never a root that is, holds or lies inside a protected place ("/",
    // the home or a folder above it, ...): checked with the files on the
    // pool. A danger category keeps its confirmation, whose note warns of
    // the risk: the window offers it no button and the command line refuses
    // it by the same rule.
    const bool forGood = permanent || profile().isTrash(category.id);
    // The quick clean's lines of this category say which of its places
    // running programs use: those stay here too.
    std::vector<QuickCleanLine> lines;
    for (const auto& l : d->config.quickLines)
        if (l.categoryId == category.id && !l.stale) lines.push_back(l);
    d->prepareConfirmation(
        Impl::ConfirmScope::category,
        [category, st, roots = st.roots, excluded = st.excluded, categoryBytes = st.bytes,
         engines = d->engineFolders(), engineList = d->engineFolderList(), home = d->config.home,
         now = d->config.clock(), store = d->store, forGood, lines = std::move(lines),
         tools = d->config.tools, proc = d->config.procRoot,
         isTrash = profile().isTrash(category.id)](const TaskHandle& task) -> Impl::ConfirmStep {
            const auto places = BulkEmpty::protectedPlaces(home, engineList);
            if (const auto refusal = BulkEmpty::rootRefusal(roots, places, excluded))
                return [name = category.name, refusal = *refusal](AppModel& m) {
                    m.setNotice("「" + name + "」の中身はまとめて削除できません。" +
                                BulkEmpty::windowReason(
                                    refusal, [&](const std::string& p) { return m.homeLabel(p); }));
                };
            if (task.cancelled()) return {};
            // The roots' children, less the places the category leaves out.
            Unreadable unreadable;
            std::vector<std::string> listed =
                RootNesting::emptyingTargets(roots, excluded, listerNoting(unreadable));
            if (task.cancelled()) return {};
            std::string running;
            if (!lines.empty()) {
                std::vector<std::string> held, names;
                for (const auto& s : QuickCleanLines::measure(lines, {{category.id, st}}, *store,
                                                              tools, RunningPrograms::read(proc),
                                                              static_cast<std::int64_t>(now))) {
                    held.insert(held.end(), s.skippedPlaces.begin(), s.skippedPlaces.end());
                    for (const auto& n : s.runningNames)
                        if (std::find(names.begin(), names.end(), n) == names.end())
                            names.push_back(n);
                }
                if (!held.empty()) {
                    const auto before = listed.size();
                    listed.erase(std::remove_if(listed.begin(), listed.end(),
                                                [&](const std::string& t) {
                                                    return std::any_of(
                                                        held.begin(), held.end(),
                                                        [&](const std::string& h) {
                                                            return PathText::isWithin(t, h) ||
                                                                   PathText::isBelow(h, t);
                                                        });
                                                }),
                                 listed.end());
                    if (listed.size() != before) {
                        running = "実行中のため除外: ";
                        for (std::size_t i = 0; i < names.size(); ++i)
                            running += (i ? ", " : "") + names[i];
                    }
                }
            }
            // The category's own rule may leave items out; the size then is
            // what is really taken.
            const std::size_t all = listed.size();
            auto targets = sharePaths(Emptying::select(category, listed, now));
            std::int64_t bytes = categoryBytes;
            if (targets->size() != all || !running.empty()) {
                bytes = 0;
                for (const auto& t : *targets) bytes += knownSizeIn(*store, t);
            }
            if (targets->empty() && !unreadable.empty())
                return [unreadable](AppModel& m) { reportUnreadable(m, unreadable); };
            if (targets->empty())
                return [](AppModel& m) { m.setNotice(std::string(kNothingToDelete)); };
            // An exploration row's children may hold an engine's folders.
            const auto engineTable = engines.table();
            ProtectedPlaces::ItemResolver items;
            for (const auto& t : *targets) {
                if (task.cancelled()) return {};
                if (std::string reason = engines.reasonFor(t, engineTable, items); !reason.empty())
                    return [reason](AppModel& m) { m.setNotice(reason); };
            }
            std::shared_ptr<std::unordered_set<std::string>> stale;
            if (category.emptying == CleanCategory::Emptying::staleOwnItems)
                stale = std::make_shared<std::unordered_set<std::string>>(targets->begin(),
                                                                          targets->end());
            auto rules = Impl::removalRules(places, std::move(stale), now);
            return [category, targets = std::move(targets), bytes, forGood, rules, isTrash, running,
                    unreadable = std::move(unreadable)](AppModel& m) {
                PendingAction a;
                a.title = "「" + category.name + "」の中身をすべて" +
                          (forGood ? "完全に削除し" : "ゴミ箱に入れ") + "ますか？";
                // What is in the Trash does not come back by itself: emptying
                // it frees the space for good.
                a.message = count(static_cast<std::int64_t>(targets->size())) + " 項目 / 約 " +
                            Fmt::bytes(bytes) + "\n\n" + Catalog::headerNote(category, isTrash);
                if (!unreadable.empty()) a.message += "\n\n" + unreadableText(m, unreadable);
                if (const std::string rule = Emptying::note(category); !rule.empty())
                    a.message += "\n\n" + rule;
                if (!running.empty()) a.message += "\n\n" + running;
                if (forGood) a.message += kCannotUndo;
                a.destructiveLabel = forGood ? "完全に削除" : "ゴミ箱へ入れる";
                a.perform = [model = m.d->self(), targets, forGood, id = category.id, rules] {
                    if (model) model->d->performDelete(targets, forGood, {id}, rules);
                };
                m.setPendingAction(std::move(a));
            };
        });
}

void AppModel::confirmQuickClean(const std::vector<std::string>& ids) {
    const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
    std::vector<const CleanCategory*> selected;
    for (const auto& c : d->categories)
        if (wanted.count(c.id) && c.engineOnly.empty()) selected.push_back(&c);

    // The finished categories; those the bulk rule refuses for what they are
    // (danger) contribute nothing, like one that was not measured. Their
    // roots are checked against the protected places on the pool.
    struct Taken {
        CleanCategory category;
        CategoryState state;
    };
    std::vector<Taken> taken;
    for (const CleanCategory* c : selected) {
        CategoryState st = state(c->id);
        if (st.status != CategoryState::Status::done) continue;
        if (BulkEmpty::categoryRefusal(*c)) continue;
        taken.push_back({*c, std::move(st)});
    }
    std::string names;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        if (i) names += ", ";
        names += selected[i]->name;
    }
    d->prepareConfirmation(
        Impl::ConfirmScope::anywhere,
        [taken = std::move(taken), names = std::move(names), now = d->config.clock(),
         store = d->store, home = d->config.home, engineList = d->engineFolderList(),
         trashId = profile().trashId](const TaskHandle& task) -> Impl::ConfirmStep {
            const auto places = BulkEmpty::protectedPlaces(home, engineList);
            // A category whose roots are, hold or lie inside a protected
            // place contributes nothing either.
            std::vector<const Taken*> kept;
            for (const Taken& t : taken)
                if (!BulkEmpty::rootRefusal(t.state.roots, places, t.state.excluded))
                    kept.push_back(&t);
            if (task.cancelled()) return {};
            // Roots of the kept categories. A root that is (or lies inside)
            // one already taken is left out, with its share of the total: its
            // items are deleted with the outer root's children, and naming
            // them again would count them twice and report them as failures
            // once they are gone. A root that the outer category leaves out
            // is not inside it in that sense.
            struct Root {
                std::string path;
                const Taken* from;
            };
            std::int64_t total = 0;
            std::vector<Root> roots;
            std::vector<std::string> rescan;
            for (const Taken* t : kept) {
                total += t->state.bytes;
                rescan.push_back(t->category.id);
                for (const auto& r : t->state.roots) roots.push_back({r, t});
            }
            const auto leftOutBy = [](const std::string& path, const Root& outer) {
                const auto& excluded = outer.from->state.excluded;
                return std::any_of(excluded.begin(), excluded.end(), [&](const std::string& e) {
                    return PathText::isWithin(path, e);
                });
            };
            auto targets = std::make_shared<std::vector<std::string>>();
            auto stale = std::make_shared<std::unordered_set<std::string>>();
            std::unordered_set<std::string> seen;
            Unreadable unreadable;
            for (std::size_t i = 0; i < roots.size(); ++i) {
                if (task.cancelled()) return {};
                bool covered = false;
                for (std::size_t j = 0; j < roots.size() && !covered; ++j) {
                    if (i == j) continue;
                    covered = (PathText::isBelow(roots[i].path, roots[j].path) &&
                               !leftOutBy(roots[i].path, roots[j])) ||
                              (roots[i].path == roots[j].path && j < i);
                }
                if (covered) {
                    total -= store->get(roots[i].path).value_or(0);
                    continue;
                }
                const CleanCategory& category = roots[i].from->category;
                const auto children = RootNesting::emptyingTargets(
                    {roots[i].path}, roots[i].from->state.excluded, listerNoting(unreadable));
                auto chosen = Emptying::select(category, children, now);
                // What the category's rule leaves is neither deleted nor counted.
                if (chosen != children) {
                    for (const auto& c : children) total -= knownSizeIn(*store, c);
                    for (const auto& c : chosen) total += knownSizeIn(*store, c);
                }
                const bool staleOnly = category.emptying == CleanCategory::Emptying::staleOwnItems;
                for (auto& t : chosen)
                    if (seen.insert(t).second) {
                        if (staleOnly) stale->insert(t);
                        targets->push_back(std::move(t));
                    }
            }
            if (targets->empty() && !unreadable.empty())
                return [unreadable](AppModel& m) { reportUnreadable(m, unreadable); };
            if (targets->empty())
                return [](AppModel& m) { m.setNotice(std::string(kNothingToDelete)); };
            // The Trash's items are the user's own and do not come back.
            const bool takesTrash =
                !trashId.empty() && std::any_of(kept.begin(), kept.end(), [&](const Taken* t) {
                    return t->category.id == trashId;
                });
            auto rules = Impl::removalRules(places, std::move(stale), now);
            return [targets = sharePaths(std::move(*targets)), total, names, rescan, rules,
                    unreadable = std::move(unreadable), takesTrash](AppModel& m) {
                PendingAction a;
                a.title = "クイッククリーンを実行しますか？";
                a.message =
                    "対象: " + names + "\n" + count(static_cast<std::int64_t>(targets->size())) +
                    " 項目 / 約 " + Fmt::bytes(std::max<std::int64_t>(total, 0)) +
                    " を完全に削除します。\n\n使用中のファイルは削除に失敗することがあります "
                    "(その場合はアプリを終了して再実行)。";
                if (takesTrash) a.message += "\n\n" + std::string(Catalog::kTrashEmptyingNote);
                if (!unreadable.empty()) a.message += "\n\n" + unreadableText(m, unreadable);
                a.destructiveLabel = "完全に削除";
                a.perform = [model = m.d->self(), targets, rescan, rules] {
                    if (model) model->d->performDelete(targets, true, rescan, rules);
                };
                m.setPendingAction(std::move(a));
            };
        });
}

void AppModel::Impl::performDelete(SharedPaths shared, bool permanent,
                                   std::vector<std::string> rescan, RulesPtr rules) {
    setBusyMessage(std::string(permanent ? "削除中…" : "ゴミ箱へ移動中…"));
    taskStarted();
    // The measured rows' roots: a row whose root the deletion took, or whose
    // hard-linked files lost a link, is measured again afterwards, since no
    // correction of the stored sizes tells either.
    std::vector<std::pair<std::string, std::vector<std::string>>> measured;
    for (const auto& [id, st] : states)
        if (st.status == CategoryState::Status::done) measured.emplace_back(id, st.roots);
    Tasks::run([shared = std::move(shared), permanent, rescan = std::move(rescan), store = store,
                measured = std::move(measured), deleter = config.deleter, ownDeleter = deleterGiven,
                rules = std::move(rules), scanner = config.scanner, services = config.services,
                browsed = browserPath, model = self()]() mutable {
        const std::vector<std::string>& paths = *shared;
        const SizeStore& known = *store;
        // A trashed item removed for good takes its info file along; what
        // that file took leaves the trash's measured size as well.
        std::map<std::string, std::pair<std::string, std::int64_t>> infoOf;
        if (permanent)
            for (const auto& p : paths)
                if (auto slot = Platform::trashSlotOf(p)) {
                    const std::string info =
                        slot->trash + "/info/" + slot->name + std::string(TrashInfo::kSuffix);
                    infoOf[p] = {info, ModelText::lstatSize(info)};
                }
        // What each item frees: deleted for good, a hard-linked file counts
        // only when every link to it goes. What each item held as measured
        // (with its counted hard-linked bytes) leaves the folders above it.
        std::unordered_map<std::string, std::int64_t> freed;
        std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> held;
        const std::vector<std::int64_t> shares =
            permanent ? FreedBytes::shares(paths, known) : std::vector<std::int64_t>{};
        // Items holding a file with several links. A walk counts such a
        // file once, in the folder where it met it first, so the size an
        // enclosing walk stored for an item says nothing of what the item
        // held in a row's own walk: the rows holding links are measured
        // again instead of corrected.
        std::unordered_set<std::string> linkedItems;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            held[paths[i]] = {knownSizeIn(known, paths[i]), known.linkedBytes(paths[i])};
            if (permanent) freed[paths[i]] = shares[i];
            if (holdsLinks(known, paths[i])) linkedItems.insert(paths[i]);
        }
        std::unordered_set<std::string> rowsWithLinks;
        if (!linkedItems.empty())
            for (const auto& [id, roots] : measured)
                if (std::any_of(roots.begin(), roots.end(),
                                [&](const std::string& r) { return holdsLinks(known, r); }))
                    rowsWithLinks.insert(id);
        const Cleaner::SizeFn sizeOf = [&](const std::string& p) {
            if (auto it = freed.find(p); it != freed.end()) return it->second;
            return knownSizeIn(known, p);
        };
        // The bulk removals' rules hold while removing; a deleter given by
        // a test takes the paths alone.
        DeleteOutcome outcome = ownDeleter || !rules
                                    ? deleter(paths, permanent, sizeOf)
                                    : Cleaner::deleteItems(paths, permanent, sizeOf, *rules);
        // An item inside another one that went too (asked for together)
        // left with it: the folders above lose its size once, with the
        // enclosing item's.
        std::unordered_set<std::string_view> gonePaths;
        for (const auto& item : outcome.deleted) gonePaths.insert(item.path);
        for (const auto& item : outcome.deleted) {
            if (insideAnother(item.path, gonePaths)) continue;
            const auto it = held.find(item.path);
            const auto [size, linked] =
                it != held.end() ? it->second : std::pair<std::int64_t, std::int64_t>{item.size, 0};
            store->removeSubtree(item.path);
            store->adjust(item.path, -size, -linked);
            if (auto it = infoOf.find(item.path);
                it != infoOf.end() && !ModelText::fileExists(it->second.first))
                store->adjust(it->second.first, -it->second.second);
        }
        // A folder that could be deleted only in part is measured anew, so
        // it and everything above it show what is left.
        for (const auto& item : outcome.failed) {
            const auto remembered = store->get(item.path);
            if (!ModelText::isRealFolder(item.path)) continue;
            store->removeSubtree(item.path);
            const std::int64_t now = scanner(item.path, *store, {}, {}).bytes;
            if (remembered) store->adjust(item.path, now - *remembered);
        }
        // An item with hard-linked files held in a row's walk what only a
        // walk tells (where it met each file first), so the rows it lay in
        // are measured again. Deleted for good, it also changes how many
        // links are left, and with them the share of every row holding a
        // link of its files (a row of a table counting each byte once leaves
        // out what it shares).
        std::vector<std::string> takenLinks;
        for (const auto& item : outcome.deleted)
            if (linkedItems.count(item.path)) takenLinks.push_back(item.path);
        for (const auto& [id, roots] : measured) {
            const bool again = std::any_of(roots.begin(), roots.end(), [&](const std::string& r) {
                if (!lexists(r)) return true;
                if (takenLinks.empty() || !rowsWithLinks.count(id)) return false;
                return permanent ||
                       std::any_of(takenLinks.begin(), takenLinks.end(),
                                   [&](const std::string& t) { return PathText::isWithin(t, r); });
            });
            if (again) rescan.push_back(id);
        }
        // The result is sorted here too: the step only reports it.
        DeletionResult sorted = deletionResultOf(outcome, permanent, *services);
        // What the refused items are now, right after they were refused:
        // the administrator retry removes each only while it is still that file.
        sorted.refusedIdentity = Cleaner::identify(sorted.refused);
        auto result = std::make_shared<const DeletionResult>(std::move(sorted));
        // The browsed folder and those above it that the deletion took, up
        // to the first that is left: where the browser may have to go.
        std::unordered_set<std::string> gone;
        for (std::optional<std::string> p = browsed; p && !ModelText::fileExists(*p);) {
            gone.insert(*p);
            std::string parent(PathText::parentFolder(*p));
            if (parent.empty() || parent == *p) break;
            p = std::move(parent);
        }
        // Copied here: 100,000 places are a visible pause on the GUI thread.
        std::vector<std::string> trashed = Impl::trashedPaths(*result);
        Tasks::post(model, [result, permanent, rescan, gone = std::move(gone),
                            trashed = std::move(trashed)](AppModel& m) mutable {
            m.d->afterDelete(result, permanent, rescan, gone, std::move(trashed));
            m.d->taskEnded();
            // What the result holds for every item goes on the pool.
            Tasks::run([result] {});
        });
    });
}

void AppModel::Impl::afterDelete(const std::shared_ptr<const DeletionResult>& shared,
                                 bool permanent, const std::vector<std::string>& rescan,
                                 const std::unordered_set<std::string>& gone,
                                 std::vector<std::string> trashed) {
    const DeletionResult& result = *shared;
    setBusyMessage(std::nullopt);
    q->refreshCategorySizes();
    q->refreshDisk();

    // Keep the browser on a folder that still exists, never above a single
    // root, and back at the root list when one of several roots vanished.
    while (browserPath && gone.count(*browserPath)) {
        const auto cat = q->selectedCategory();
        if (!cat) break;
        const auto roots = q->state(cat->id).roots;
        if (std::find(roots.begin(), roots.end(), *browserPath) != roots.end()) {
            if (roots.size() >= 2) q->setBrowserPath(std::nullopt);
            break;
        }
        const std::string parent(PathText::parentFolder(*browserPath));
        if (parent.empty() || parent == *browserPath) break;
        q->setBrowserPath(parent);
    }
    q->loadEntries();

    std::vector<std::string> toScan = rescan;
    if (!permanent) toScan.push_back(q->profile().trashId);
    std::sort(toScan.begin(), toScan.end());
    toScan.erase(std::unique(toScan.begin(), toScan.end()), toScan.end());
    for (const auto& id : toScan)
        if (const CleanCategory* c = category(id)) {
            const CleanCategory copy = *c;
            q->scan(copy);
        }
    std::optional<Uuid> firstLine;
    for (const auto& [line, error] : DeletionText::logLines(result, q->profile().words)) {
        q->addLog(line, error);
        if (!firstLine) firstLine = log.back().id;
    }
    // The first line reports what went to the Trash: it carries the undo.
    const std::optional<Uuid> move =
        firstLine ? recordTrashMove(result, *firstLine, std::move(trashed)) : std::nullopt;
    const std::vector<std::string>& denied = result.refused;
    emit q->deletionFinished(result);

    if (denied.empty()) {
        const std::string text = DeletionText::notice(result, q->profile().words);
        if (move)
            setNoticeWithUndo(text, *move);
        else
            q->setNotice(text);
        return;
    }
    PendingAction a;
    a.title = "管理者権限で削除しますか？";
    a.message = count(static_cast<std::int64_t>(denied.size())) +
                " 項目はアクセス権が無いため削除できませんでした。管理者パスワードを入力して完全に"
                "削除できます (rm -rf)。\n\n";
    const std::size_t shown = std::min<std::size_t>(denied.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) a.message += "\n";
        a.message += PathText::singleLine(q->homeLabel(denied[i]));
    }
    a.destructiveLabel = "管理者権限で削除";
    // The retry names the refused paths where the result holds them.
    a.perform = [model = self(), shared] {
        if (model) model->d->performAdminDelete(shared);
    };
    q->setPendingAction(std::move(a));
}

void AppModel::Impl::performAdminDelete(std::shared_ptr<const DeletionResult> refused) {
    setBusyMessage(std::string("管理者権限で削除中…"));
    taskStarted();
    Shell::StopFlag stop = startStoppable();
    Tasks::run([refused = std::move(refused), store = store, tools = config.tools,
                scanner = config.scanner, stop, model = self()] {
        const std::vector<std::string>& paths = refused->refused;
        // Sizes are taken before the command: afterwards a deleted file has
        // no size left to subtract from the folders above it.
        std::vector<std::int64_t> before;
        before.reserve(paths.size());
        for (const auto& p : paths) before.push_back(knownSizeIn(*store, p));

        std::vector<Cleaner::ItemIdentity> items = refused->refusedIdentity;
        if (items.size() != paths.size()) items = Cleaner::identify(paths);
        Cleaner::AdminDeletion done = Cleaner::removeAsAdministrator(items, tools, stop);
        const RunOutcome how = done.outcome;
        const bool ran = how == RunOutcome::done || how == RunOutcome::failed;
        if (ran) {
            // What was removed leaves the store; a folder removed only in
            // part (or never answered for) is measured anew.
            std::unordered_set<std::string> removed;
            for (const auto& d : done.items.deleted) removed.insert(d.path);
            std::unordered_set<std::string_view> gonePaths;
            for (const auto& p : paths)
                if (removed.count(p) || !lexists(p)) gonePaths.insert(p);
            for (std::size_t i = 0; i < paths.size(); ++i) {
                const std::string& p = paths[i];
                const auto remembered = store->get(p);
                if (gonePaths.count(p)) {
                    if (insideAnother(p, gonePaths)) continue;
                    store->removeSubtree(p);
                    store->adjust(p, -before[i]);
                } else if (ModelText::isRealFolder(p)) {
                    store->removeSubtree(p);
                    const std::int64_t now = scanner(p, *store, {}, {}).bytes;
                    if (remembered) store->adjust(p, now - *remembered);
                }
            }
        }
        DeletionResult outcome;
        const bool allGone =
            how == RunOutcome::done && done.items.failed.empty() && done.unanswered.empty();
        outcome.kind = allGone                        ? DeletionResult::Kind::adminDeleted
                       : how == RunOutcome::cancelled ? DeletionResult::Kind::adminCancelled
                                                      : DeletionResult::Kind::adminFailed;
        // A stop after some items went still tells what went.
        if (how == RunOutcome::cancelled && !done.items.deleted.empty())
            outcome.kind = DeletionResult::Kind::adminFailed;
        outcome.adminPaths = paths.size();
        outcome.admin = std::move(done.run);
        outcome.adminAnswered =
            ran && done.answeredEach &&
            (!done.items.deleted.empty() || !done.items.failed.empty() || !done.unanswered.empty());
        for (const auto& d : done.items.deleted) outcome.adminRemoved.push_back(d.path);
        outcome.adminKept = std::move(done.items.failed);
        outcome.adminUnanswered = std::move(done.unanswered);
        Tasks::post(model, [outcome = std::move(outcome)](AppModel& m) mutable {
            auto& d = *m.d;
            d.endStoppable();
            d.setBusyMessage(std::nullopt);
            if (outcome.kind == DeletionResult::Kind::adminDeleted) {
                m.refreshCategorySizes();
                m.refreshDisk();
                m.loadEntries();
            } else if (outcome.kind == DeletionResult::Kind::adminFailed) {
                // The store is not corrected beyond what the task measured.
                m.refreshCategorySizes();
                m.loadEntries();
            }
            for (const auto& [line, error] : DeletionText::logLines(outcome, m.profile().words))
                m.addLog(line, error);
            emit m.deletionFinished(outcome);
            m.setNotice(DeletionText::notice(outcome, m.profile().words));
            d.taskEnded();
            // What it holds for every item goes on the pool.
            Tasks::run([held = std::make_shared<DeletionResult>(std::move(outcome))] {});
        });
    });
}

}  // namespace kelvara
