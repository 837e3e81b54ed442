// SPDX-License-Identifier: GPL-3.0-or-later
// Scans of folder categories: roots, the walk under the limiter, progress,
// the final totals, the scans at start-up and the rescan of everything.
#include <algorithm>
#include <utility>

#include "model/model_impl.h"
#include "platform/path_text.h"
#include "platform/trash.h"
#include "scan/freed_bytes.h"
#include "scan/path_glob.h"
#include "scan/root_discoveries.h"
#include "scan/root_nesting.h"
#include "scan/scanner.h"
#include "tools/bulk_empty.h"
#include "tools/cleaner.h"
#include "tools/emptying.h"

namespace kelvara {

namespace {

// The existing paths a pattern names, when it may meet one of the roots.
void addExistingNear(const std::string& pattern, const std::vector<std::string>& roots,
                     std::vector<std::string>& out) {
    if (!RootNesting::mayMeet(pattern, roots)) return;
    for (auto& p : PathGlob::expand(pattern))
        if (ModelText::fileExists(p)) out.push_back(std::move(p));
}

}  // namespace

void SerialJobs::add(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (running_) return;
        running_ = true;
    }
    Tasks::run([self = shared_from_this()] {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(self->mutex_);
                if (self->jobs_.empty()) {
                    self->running_ = false;
                    return;
                }
                next = std::move(self->jobs_.front());
                self->jobs_.pop_front();
            }
            next();
        }
    });
}

AppModel::Impl::Neighbours AppModel::Impl::neighboursOf(const CleanCategory& category) const {
    Neighbours n;
    if (!category.disjoint) return n;
    n.disjoint = true;
    for (const auto& other : categories) {
        if (other.id == category.id || !other.disjoint || other.kind != CategoryKind::folders)
            continue;
        if (other.discovery == RootDiscovery::patterns) {
            n.patterns.insert(n.patterns.end(), other.patterns.begin(), other.patterns.end());
        } else if (auto it = states.find(other.id); it != states.end()) {
            // Found by a search of their own: the last scan's finds.
            n.found.insert(n.found.end(), it->second.roots.begin(), it->second.roots.end());
        }
    }
    return n;
}

std::vector<std::string> AppModel::Impl::Neighbours::rootsNear(
    const std::vector<std::string>& near) const {
    std::vector<std::string> out;
    if (!disjoint) return out;
    for (const auto& p : patterns) addExistingNear(p, near, out);
    for (const auto& r : found)
        if (RootNesting::mayMeet(r, near)) out.push_back(r);
    return out;
}

AppModel::Impl::FoundRoots AppModel::Impl::findRoots(const CleanCategory& category,
                                                     const Neighbours& neighbours,
                                                     const TrashFoldersFn& trashFolders) {
    FoundRoots f;
    std::vector<std::string> roots;
    for (const auto& pattern : category.patterns)
        for (auto& path : PathGlob::expand(pattern))
            if (ModelText::fileExists(path)) roots.push_back(std::move(path));
    if (trashFolders)
        for (auto& t : trashFolders())
            if (std::find(roots.begin(), roots.end(), t) == roots.end())
                roots.push_back(std::move(t));
    // A category whose roots are searched for: the patterns name where to
    // search, the search itself runs with the walk, and the places it must
    // not enter (other rows' roots) are worked out here.
    if (category.discovery != RootDiscovery::patterns) {
        f.skip = neighbours.rootsNear(roots);
        f.bases = std::move(roots);
        return f;
    }
    // The kept places inside the roots (live state): left out of the counts
    // as of the bytes, counted on their own after the walk.
    for (const auto& p : category.keep) addExistingNear(p, roots, f.kept);
    f.kept = RootNesting::outermost(RootNesting::inside(f.kept, roots));
    if (!roots.empty()) {
        std::vector<std::string> candidates;
        for (const auto& p : category.keep) addExistingNear(p, roots, candidates);
        for (auto& r : neighbours.rootsNear(roots)) candidates.push_back(std::move(r));
        f.excluded = RootNesting::inside(candidates, roots);
    }
    f.roots = std::move(roots);
    return f;
}

void AppModel::scan(const CleanCategory& category) {
    if (category.kind != CategoryKind::folders) return;
    // An opened scan is what its file says; there is nothing to walk.
    if (isOpenedScan(category.id)) return;
    const std::string id = category.id;

    if (auto it = d->scanTasks.find(id); it != d->scanTasks.end()) it->second->cancel();

    // The row shows that it is being measured at once; which of its places
    // exist is found on the pool (expanding patterns reads folders), and the
    // walk starts when that answer is back.
    CategoryState st = state(id);
    st.bytes = st.files = st.dirs = st.unreadable = 0;
    st.countsStale = false;
    st.emptyingBytes.reset();
    st.commandFrees.reset();
    st.sizeUnknown = false;
    st.status = CategoryState::Status::scanning;
    auto task = std::make_shared<TaskHandle>();
    d->scanTasks[id] = task;
    d->rootsPending.insert(id);
    d->writeState(id, std::move(st));
    emit scanTasksChanged(id);
    d->taskStarted();

    // The freedesktop Trash is every trash of the user, including those
    // created on a volume since the catalog was made.
    const bool isTheTrash =
        profile().isTrash(id) &&
        std::any_of(category.patterns.begin(), category.patterns.end(),
                    [](const std::string& p) { return Platform::isTrashFolder(p); });
    d->rootFinder->add([category, neighbours = d->neighboursOf(category),
                        trashFolders = isTheTrash ? d->config.trashFolders : Impl::TrashFoldersFn{},
                        task, request = d->scanRequest, model = d->self()] {
        // Found even for a stopped scan: it ends as a walk stopped at once
        // does, with the roots it has.
        Impl::FoundRoots found = Impl::findRoots(category, neighbours, trashFolders);
        Tasks::post(model,
                    [category, task, request, found = std::move(found)](AppModel& m) mutable {
                        m.d->startWalk(category, task, std::move(found), request);
                    });
    });
}

void AppModel::Impl::startWalk(const CleanCategory& category, const TaskPtr& task, FoundRoots found,
                               std::uint64_t request) {
    const std::string& id = category.id;
    auto reg = scanTasks.find(id);
    if (reg == scanTasks.end() || reg->second != task) {
        // A newer scan replaced this one; it answers for the row.
        taskEnded();
        return;
    }
    rootsPending.erase(id);
    auto it = states.find(id);
    const bool discovers = category.discovery != RootDiscovery::patterns;
    if (it == states.end() || (discovers ? found.bases.empty() : found.roots.empty())) {
        scanTasks.erase(reg);
        emit q->scanTasksChanged(id);
        if (it != states.end()) {
            CategoryState st = it->second;
            st.roots = found.roots;
            st.excluded = found.excluded;
            st.status = CategoryState::Status::missing;
            writeState(id, std::move(st));
            placeBrowser(id);
        }
        taskEnded();
        return;
    }
    CategoryState st = it->second;
    st.roots = found.roots;
    st.excluded = found.excluded;
    writeState(id, std::move(st));
    placeBrowser(id);

    // The waiting scan holds no thread: the limiter keeps the continuation
    // and runs it when a slot comes free; it only hands the walk to the pool.
    auto walk = [store = store, scanner = config.scanner, roots = std::move(found.roots), id, task,
                 discovers, discovery = category.discovery, bases = std::move(found.bases),
                 skip = std::move(found.skip), when = config.clock(), home = config.home,
                 engines =
                     discovers ? engineFolderList() : std::vector<ProtectedPlaces::EngineFolder>{},
                 kept = std::move(found.kept), category, excluded = std::move(found.excluded),
                 now = config.clock(), services = config.services, tools = config.tools, request,
                 model = self()](const std::shared_ptr<ScanLimiter>& limiter) mutable {
        if (discovers) {
            RootDiscoveries::Options options;
            options.skip = skip;
            options.now = when;
            // A tag in a protected place (or above one) marks nothing.
            if (discovery == RootDiscovery::projectBuilds)
                options.protectedIds = std::make_shared<const ProtectedPlaces::IdSet>(
                    BulkEmpty::protectedPlaces(home, engines).placeAndHolderIds());
            roots = RootDiscoveries::find(discovery, bases, options,
                                          [&task] { return task->cancelled(); });
            Tasks::post(model, [id, task, roots, excluded = RootNesting::inside(skip, roots)](
                                   AppModel& m) { m.d->rootsFound(id, task, roots, excluded); });
        }
        ScanStats totals;
        std::int64_t base = 0;
        // What this walk stored for each root it finished; nothing for roots
        // it did not finish.
        std::vector<std::optional<std::int64_t>> finished(roots.size());
        std::vector<ScanStats> perRoot(roots.size());
        const auto cancelled = [&task] { return task->cancelled(); };
        for (std::size_t i = 0; i < roots.size(); ++i) {
            const std::string& root = roots[i];
            if (task->cancelled()) break;
            // Other categories' roots inside this one keep their own sizes.
            // The folders above learn how much this root changed since they
            // were measured (the Trash grows when items are moved to it).
            const std::optional<std::int64_t> before = store->get(root);
            const std::int64_t linkedBefore = store->linkedBytes(root);
            const bool detached = ModelText::isMountPoint(root);
            store->forgetForWalk(root, request);
            const auto progress = [&](std::int64_t p) {
                const std::int64_t bytes = base + p;
                Tasks::post(model, [id, task, bytes](AppModel& m) {
                    m.d->updateProgress(id, task, bytes);
                });
            };
            const ScanStats s = scanner(root, *store, progress, cancelled);
            if (!task->cancelled()) {
                finished[i] = s.bytes;
                // The root keeps this walk's size whatever an enclosing walk
                // stores later: the walker stores folders' sizes only (a
                // root that is a rotated log would have none), only a mount
                // point's own blocks, and its own figure where a hard-linked
                // file was met first elsewhere. The category's total and the
                // corrections after deletions depend on it.
                store->pin(root, s.bytes, detached, request);
                // Only what changed on disk goes up: a file with several
                // links is counted where a walk met it first, so the figure
                // an enclosing walk stored for this root may leave out (or
                // hold) a linked file that this walk counts the other way,
                // and passing that difference up would count it twice in the
                // folders above. Their own walks count the linked files.
                if (before && !detached)
                    store->adjust(root,
                                  (s.bytes - store->linkedBytes(root)) - (*before - linkedBefore),
                                  0, request);
            }
            perRoot[i] = s;
            base += s.bytes;
            Tasks::post(model, [id, task, bytes = base](AppModel& m) {
                m.d->updateProgress(id, task, bytes);
            });
            totals.bytes += s.bytes;
            totals.files += s.files;
            totals.dirs += s.dirs;
            totals.unreadable += s.unreadable;
        }
        // The kept places' counts, in a store of their own: the walk above
        // stored their sizes already.
        ScanStats keptCounts;
        for (const auto& k : kept) {
            if (task->cancelled()) break;
            SizeStore scratch;
            const ScanStats ks = Scanner::scan(k, scratch, {}, cancelled, {.workers = 1});
            keptCounts.files += ks.files;
            keptCounts.dirs += ks.dirs;
        }
        // What emptying takes where the category's rule leaves items out,
        // so the row can show it beside the folders' total.
        std::optional<std::int64_t> emptying;
        if (category.emptying != CleanCategory::Emptying::everything && !task->cancelled()) {
            const auto chosen = Emptying::select(
                category,
                RootNesting::emptyingTargets(
                    roots, excluded,
                    [](const std::string& r) { return Cleaner::contentsToEmpty(r); }),
                now);
            std::int64_t sum = 0;
            for (const auto& c : chosen) sum += store->get(c).value_or(ModelText::lstatSize(c));
            emptying = sum;
        }
        // An engine's row: what its own command would free, from what this
        // walk just stored of the sizes and hard links.
        std::optional<CommandFrees::Estimate> byCommand;
        if (services && !task->cancelled()) byCommand = services->commandFrees(id, *store, tools);
        if (limiter) limiter->release();
        const bool wasCancelled = task->cancelled();
        Tasks::post(model, [id, task, totals, wasCancelled, finished = std::move(finished),
                            perRoot = std::move(perRoot), keptCounts, emptying,
                            byCommand = std::move(byCommand)](AppModel& m) {
            m.d->finishScan(id, task, totals, wasCancelled, finished, perRoot, keptCounts);
            m.d->setEmptyingBytes(id, task, emptying);
            if (byCommand) {
                if (!task->cancelled())
                    for (const auto& problem : byCommand->problems) m.addLog(problem, true);
                m.d->setCommandFrees(id, task, byCommand->bytes);
            }
            m.d->taskEnded();
        });
    };
    // The continuation waiting in the limiter refers to it weakly (a strong
    // reference there would keep it alive forever); whoever runs the
    // continuation holds it, and the walk takes its own reference.
    Tasks::begin();  // counted while it waits for its slot
    std::weak_ptr<ScanLimiter> weakLimiter = limiter;
    limiter->acquire([weakLimiter, walk = std::move(walk)]() mutable {
        auto limiter = weakLimiter.lock();
        Tasks::run([limiter, walk = std::move(walk)]() mutable { walk(limiter); });
        Tasks::end();
    });
}

void AppModel::Impl::updateProgress(const std::string& id, const TaskPtr& task,
                                    std::int64_t bytes) {
    // Only the registered scan shows its progress: a replaced walk that has
    // not noticed its cancellation yet must not move the new scan's figure.
    auto reg = scanTasks.find(id);
    if (reg == scanTasks.end() || reg->second != task) return;
    auto it = states.find(id);
    if (it == states.end() || it->second.status != CategoryState::Status::scanning) return;
    if (it->second.bytes == bytes) return;
    CategoryState st = it->second;
    st.bytes = bytes;
    writeState(id, std::move(st));
}

void AppModel::Impl::rootsFound(const std::string& id, const TaskPtr& task,
                                const std::vector<std::string>& roots,
                                const std::vector<std::string>& excluded) {
    auto reg = scanTasks.find(id);
    if (reg == scanTasks.end() || reg->second != task) return;
    auto it = states.find(id);
    if (it == states.end() || it->second.status != CategoryState::Status::scanning) return;
    CategoryState st = it->second;
    st.roots = roots;
    st.excluded = excluded;
    writeState(id, std::move(st));
}

std::int64_t AppModel::Impl::rootsTotal(
    const std::string& id, const CategoryState& st,
    const std::vector<std::optional<std::int64_t>>& walked) const {
    std::int64_t total;
    if (walked.empty()) {
        total = RootNesting::total(st.roots, st.excluded, *store);
    } else {
        // The roots the walk finished count with the sizes it found: a walk
        // of an enclosing category starting on its own thread may forget
        // the store's entries for them at any moment, this one included.
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < st.roots.size(); ++i)
            sum +=
                i < walked.size() && walked[i] ? *walked[i] : store->get(st.roots[i]).value_or(0);
        for (const auto& e : RootNesting::outermost(RootNesting::inside(st.excluded, st.roots)))
            sum -= store->get(e).value_or(0);
        total = std::max<std::int64_t>(sum, 0);
    }
    // A row of a table that counts each byte once leaves out hard-linked
    // files with links outside its roots (a pnpm store linked into projects):
    // deleting the row would not free them, and the other place counts them.
    const CleanCategory* c = category(id);
    if (!c || !c->disjoint) return total;
    return std::max<std::int64_t>(total - FreedBytes::pinned(st.roots, *store), 0);
}

AppModel::Impl::Counts AppModel::Impl::countsFor(const std::string& id,
                                                 const CategoryState& st) const {
    Counts c;
    if (auto it = walkCounts.find(id); it != walkCounts.end()) c = it->second;
    for (const auto& e : RootNesting::outermost(RootNesting::inside(st.excluded, st.roots)))
        if (auto it = rootCounts.find(e); it != rootCounts.end()) {
            c.files -= it->second.files;
            c.dirs -= it->second.dirs;
        }
    return {std::max<std::int64_t>(c.files, 0), std::max<std::int64_t>(c.dirs, 0)};
}

void AppModel::Impl::finishScan(const std::string& id, const TaskPtr& task, const ScanStats& totals,
                                bool cancelled,
                                const std::vector<std::optional<std::int64_t>>& finished,
                                const std::vector<ScanStats>& perRoot, const ScanStats& kept) {
    (void)cancelled;
    auto it = states.find(id);
    if (it == states.end()) return;  // the custom folder was removed meanwhile
    // Only the registered task writes: a replaced one (cancelled by a newer
    // scan) is ignored even when the newer scan has already finished and
    // left the table, so an old partial result never overwrites a new one.
    auto reg = scanTasks.find(id);
    if (reg == scanTasks.end() || reg->second != task) return;
    scanTasks.erase(reg);
    emit q->scanTasksChanged(id);
    // A scan asked for from now on may come after a change this walk missed.
    ++scanRequest;
    // A rescan that found no roots left the old task registered and marked
    // the category missing; its late result must not turn it into done.
    if (it->second.status != CategoryState::Status::scanning) return;

    CategoryState st = it->second;
    // A search that found nothing leaves the category missing, as a
    // category whose patterns name nothing is.
    st.status = st.roots.empty() ? CategoryState::Status::missing : CategoryState::Status::done;
    st.bytes = rootsTotal(id, st, finished);
    if (const CleanCategory* c = category(id); c && c->disjoint)
        st.sharedBytes = FreedBytes::pinned(st.roots, *store);
    else
        st.sharedBytes = 0;
    for (std::size_t i = 0; i < st.roots.size() && i < perRoot.size(); ++i)
        if (i < finished.size() && finished[i])
            rootCounts[st.roots[i]] = {perRoot[i].files, perRoot[i].dirs};
    walkCounts[id] = {totals.files - kept.files, totals.dirs - kept.dirs};
    const Counts counts = countsFor(id, st);
    st.files = counts.files;
    st.dirs = counts.dirs;
    // A root the walk could not open counts itself as one unreadable folder.
    st.sizeUnknown = !perRoot.empty() && perRoot.size() == st.roots.size() &&
                     std::all_of(perRoot.begin(), perRoot.end(), [](const ScanStats& r) {
                         return r.unreadable > 0 && r.files == 0 && r.dirs <= 1;
                     });
    st.unreadable = totals.unreadable;
    st.lastScan = config.clock();
    const std::vector<std::string> finishedRoots = st.roots;
    writeState(id, std::move(st));
    // An enclosing category that leaves these roots out subtracts their
    // sizes; a walk of them replaced the sizes it subtracted, so it takes
    // the new ones (the outer walk may have ended first).
    std::vector<std::pair<std::string, std::int64_t>> outer;
    for (const auto& [otherId, other] : states) {
        if (otherId == id || other.status != CategoryState::Status::done) continue;
        const bool holds =
            std::any_of(other.excluded.begin(), other.excluded.end(), [&](const std::string& e) {
                return std::any_of(finishedRoots.begin(), finishedRoots.end(),
                                   [&](const std::string& r) {
                                       return PathText::isWithin(r, e) || PathText::isBelow(e, r);
                                   });
            });
        if (holds) outer.emplace_back(otherId, rootsTotal(otherId, other));
    }
    for (auto& [otherId, bytes] : outer) {
        CategoryState other = states[otherId];
        const Counts counts = countsFor(otherId, other);
        if (other.bytes == bytes && other.files == counts.files && other.dirs == counts.dirs)
            continue;
        other.bytes = bytes;
        other.files = counts.files;
        other.dirs = counts.dirs;
        writeState(otherId, std::move(other));
    }
    if (selectedID && *selectedID == id) q->loadEntries();
}

void AppModel::startInitialScan() {
    const auto list = d->categories;
    for (const auto& c : list)
        if (c.scanOnLaunch && c.kind == CategoryKind::folders) scan(c);
}

void AppModel::scanAll() {
    const auto list = d->categories;
    for (const auto& c : list) {
        if (c.kind != CategoryKind::folders) continue;
        if (c.scanOnLaunch || state(c.id).status == CategoryState::Status::done) scan(c);
    }
    refreshDisk();
    // A tool installed or removed since shows in the category menus.
    d->findNativeCommands();
}

void AppModel::Impl::setCommandFrees(const std::string& id, const TaskPtr& task,
                                     std::optional<std::int64_t> bytes) {
    if (scanTasks.count(id) || task->cancelled()) return;
    auto it = states.find(id);
    if (it == states.end() || it->second.status != CategoryState::Status::done) return;
    if (it->second.commandFrees == bytes) return;
    CategoryState st = it->second;
    st.commandFrees = bytes;
    writeState(id, std::move(st));
}

void AppModel::Impl::setEmptyingBytes(const std::string& id, const TaskPtr& task,
                                      std::optional<std::int64_t> bytes) {
    // finishScan has unregistered the task it accepted: only a result for
    // the category as that walk left it is taken.
    if (scanTasks.count(id) || task->cancelled()) return;
    auto it = states.find(id);
    if (it == states.end() || it->second.status != CategoryState::Status::done) return;
    if (it->second.emptyingBytes == bytes) return;
    CategoryState st = it->second;
    st.emptyingBytes = bytes;
    writeState(id, std::move(st));
}

void AppModel::refreshCategorySizes() {
    // Apparent totals are measured again when next shown.
    d->apparentStore = std::make_shared<SizeStore>();
    std::vector<std::pair<std::string, std::int64_t>> changes;
    for (const auto& [id, st] : d->states)
        if (st.status == CategoryState::Status::done && !isOpenedScan(id))
            changes.emplace_back(id, d->rootsTotal(id, st));
    for (auto& [id, bytes] : changes) {
        CategoryState st = d->states[id];
        // The walk's file and folder counts were of what is now gone in part.
        if (st.bytes != bytes) {
            st.countsStale = true;
            st.emptyingBytes.reset();
        }
        st.bytes = bytes;
        d->writeState(id, std::move(st));
    }
}

void AppModel::stopScan(const std::string& id) {
    if (auto it = d->scanTasks.find(id); it != d->scanTasks.end()) it->second->cancel();
}

}  // namespace kelvara
