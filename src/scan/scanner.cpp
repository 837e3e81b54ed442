// SPDX-License-Identifier: GPL-3.0-or-later
// The tree walker. Folders are opened relative to their parent's descriptor
// (never by full path, so depth and path length do not matter), listed with
// getdents64 and each entry examined with one statx. Folders wait in a
// queue: the caller's own stack when it walks alone, or one that the threads
// of the walk pool share. A folder's total is final when its own listing and
// all of its subfolders are done, and is then added to its parent, so
// nothing recurses and no thread waits for another. A folder that cannot be
// opened for want of descriptors goes back to the queue, never counted as
// unreadable.
#include "scan/scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "catalog/records.h"
#include "scan/long_path.h"
#include "scan/walk_pool.h"

namespace kelvara {

namespace {

constexpr std::int64_t kCadence = 4000;
constexpr int kFlushEntries = 64;      // worker counts reach the walk this often
constexpr int kFairShareFolders = 64;  // folders before a pool thread looks at other walks
constexpr std::size_t kBatchCount = 2048;
constexpr std::size_t kBatchBytes = 1 << 20;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

std::int64_t allocated(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

// What the walk needs of an entry's status.
struct Status {
    dev_t dev;
    ino_t ino;
    std::int64_t allocated;
    std::int64_t apparent;
    unsigned mode;
    unsigned nlink;
    std::int64_t mtime;
};

// One statx per entry asking only for what is used; the link itself, never
// its target, and no automounting of what is merely looked at.
bool examine(int dirFd, const char* name, Status& out) {
    struct statx stx;
    constexpr unsigned kMask =
        STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_BLOCKS | STATX_SIZE | STATX_MTIME;
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, kMask,
                &stx) != 0)
        return false;
    out.dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    out.ino = stx.stx_ino;
    out.allocated = static_cast<std::int64_t>(stx.stx_blocks) * 512;
    out.apparent = static_cast<std::int64_t>(stx.stx_size);
    out.mode = stx.stx_mode;
    out.nlink = stx.stx_nlink;
    out.mtime = static_cast<std::int64_t>(stx.stx_mtime.tv_sec);
    return true;
}

struct Dir {
    Dir* parent = nullptr;
    // The folder whose descriptor this one is opened relative to: its parent,
    // or a further ancestor when the parent could not keep its own open.
    Dir* base = nullptr;
    std::string name;
    std::int64_t apparent = 0;  // its own st_size, for a WalkObserver
    std::atomic<std::int64_t> total{0};
    std::atomic<std::int32_t> pending{1};  // its own listing + unfinished subfolders
    std::atomic<std::int32_t> fdRefs{0};   // folders still to be opened relative to fd
    std::atomic<bool> aborted{false};      // part of the subtree was not counted
    int fd = -1;
    // Hard links, for what deleting frees: the bytes of multi-link files
    // counted in the subtree, whether the subtree holds any such link, and
    // the links lying directly here (written by the thread listing it).
    std::atomic<std::int64_t> linked{0};
    std::atomic<bool> anyLinks{false};
    std::vector<SizeStore::LinkedFile> links;
    // The newest modification time in the subtree (seconds), for the
    // browser's last use and the rules on stale items.
    std::atomic<std::int64_t> newest{0};
};

void raiseTo(std::atomic<std::int64_t>& value, std::int64_t to) {
    std::int64_t seen = value.load(std::memory_order_relaxed);
    while (to > seen && !value.compare_exchange_weak(seen, to, std::memory_order_relaxed)) {
    }
}

// Files with several links, counted once per walk. Sharded so that threads
// rarely meet on one lock; only files with st_nlink >= 2 come here.
class LinkSet {
  public:
    explicit LinkSet(bool shared) : shared_(shared) {}

    bool insert(dev_t dev, ino_t ino) {
        Key k{static_cast<std::uint64_t>(dev), static_cast<std::uint64_t>(ino)};
        std::size_t h = KeyHash{}(k);
        Shard& s = shards_[(h >> 7) % kShards];
        if (!shared_) return s.keys.insert(k).second;  // one thread: no lock needed
        std::lock_guard guard(s.lock);
        return s.keys.insert(k).second;
    }

  private:
    struct Key {
        std::uint64_t dev, ino;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            std::size_t seed = std::hash<std::uint64_t>{}(k.dev);
            hashCombine(seed, std::hash<std::uint64_t>{}(k.ino));
            return seed * 0x9E3779B97F4A7C15ULL;
        }
    };
    struct Shard {
        std::mutex lock;
        std::unordered_set<Key, KeyHash> keys;
    };
    static constexpr std::size_t kShards = 32;
    bool shared_;
    Shard shards_[kShards];
};

struct Counts {
    std::int64_t bytes = 0, files = 0, dirs = 0, unreadable = 0, entries = 0;
};

// What one thread accumulates while it works for a walk.
struct Worker {
    Counts local;  // pool threads: not yet added to the walk's totals
    int sinceFlush = 0;
    std::vector<std::pair<std::string, std::int64_t>> batch;
    std::vector<std::int64_t> batchNewest;
    std::size_t batchBytes = 0;
    std::vector<SizeStore::FolderLinks> linkBatch;  // stored right after batch
    std::string path;
};

bool outOfDescriptors(int err) {
    return err == EMFILE || err == ENFILE;
}

// A moment for descriptors to come back when the process has none left.
void waitForDescriptors() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// What both drivers share: examining a folder's entries, keeping or giving
// up its descriptor, and completing folders bottom-up. The driver (the
// caller's thread alone, or the walk pool) decides where queued folders wait
// and how counts and cancellation travel, through push(), counted(),
// sink(), retryLater() and finishRoot().
template <class Driver>
class Walk {
  protected:
    Walk(std::string root, SizeStore& store, dev_t dev, bool sharedLinks,
         WalkObserver* observer = nullptr)
        : observer_(observer),
          root_(std::move(root)),
          rootJoinsWithoutSlash_(!root_.empty() && root_.back() == '/'),
          store_(store),
          dev_(dev),
          links_(sharedLinks),
          budget_(WalkPool::openFolderBudget()) {}

    Driver& driver() { return static_cast<Driver&>(*this); }

    Dir* makeRoot(int rootFd, std::int64_t rootOwn, std::int64_t rootApparent = 0) {
        Dir* root = new Dir;
        root->name = root_;
        root->apparent = rootApparent;
        root->total.store(rootOwn);
        root->fd = rootFd;
        WalkPool::heldFolderOpened();
        return root;
    }

    // --- store keys --------------------------------------------------------
    void buildPath(const Dir* d, std::string& out) const {
        std::size_t len = 0;
        const Dir* top = d;
        for (const Dir* x = d; x; x = x->parent) {
            len += x->name.size() + 1;
            top = x;
        }
        out.assign(len, '\0');
        std::size_t pos = len;
        for (const Dir* x = d; x; x = x->parent) {
            pos -= x->name.size();
            std::memcpy(out.data() + pos, x->name.data(), x->name.size());
            if (x->parent) {
                if (x->parent == top && rootJoinsWithoutSlash_) continue;
                out[--pos] = '/';
            }
        }
        out.erase(0, pos);
    }

    std::size_t separatorBefore(const Dir* d) const {
        return (d->parent && !d->parent->parent && rootJoinsWithoutSlash_) ? 0 : 1;
    }

    void record(Worker& w, const std::string& path, std::int64_t bytes, std::int64_t newest) {
        w.batch.emplace_back(path, bytes);
        w.batchNewest.push_back(newest);
        w.batchBytes += path.size() + 48;
        if (w.batch.size() >= kBatchCount || w.batchBytes >= kBatchBytes) flushBatch(w);
    }

    void flushBatch(Worker& w) {
        if (!w.batch.empty()) {
            store_.setMany(w.batch, w.batchNewest);
            w.batch.clear();
            w.batchNewest.clear();
            w.batchBytes = 0;
        }
        if (!w.linkBatch.empty()) {
            store_.setLinks(w.linkBatch);
            w.linkBatch.clear();
        }
    }

    // --- descriptors -------------------------------------------------------
    void closeHeld(Dir* d) {
        if (d->fd >= 0) {
            ::close(d->fd);
            d->fd = -1;
            WalkPool::heldFolderClosed();
        }
    }

    void releaseBase(Dir* d) {
        Dir* b = d->base;
        d->base = nullptr;
        if (b && b->fdRefs.fetch_sub(1) == 1) closeHeld(b);
    }

    int open(const Dir* d) {
        const Dir* b = d->base;
        if (b == d->parent) return ::openat(b->fd, d->name.c_str(), kDirFlags);
        // The parent gave its descriptor up: step down from the ancestor that
        // kept one, one name at a time, never following a link.
        std::vector<const Dir*> chain;
        for (const Dir* x = d; x != b; x = x->parent) chain.push_back(x);
        int at = b->fd;
        int owned = -1;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            int next = ::openat(at, (*it)->name.c_str(), kDirFlags);
            int saved = errno;
            if (owned >= 0) ::close(owned);
            if (next < 0) {
                errno = saved;
                return -1;
            }
            at = owned = next;
        }
        return owned;
    }

    // The process ran out of descriptors: fewer folders are kept open from
    // now on, so that those held come back as their children are done.
    void shortOfDescriptors() {
        int lower = std::max(1, WalkPool::openFoldersHeld() / 2);
        int now = budget_.load(std::memory_order_relaxed);
        while (lower < now && !budget_.compare_exchange_weak(now, lower)) {
        }
    }

    // --- observer ----------------------------------------------------------
    // A folder's own sizes: its total holds nothing else until it is listed.
    void observeFolder(const Dir* d) {
        WalkEntry e;
        e.name = d->name;
        e.allocated = d->total.load(std::memory_order_relaxed);
        e.apparent = d->apparent;
        e.dev = static_cast<std::uint64_t>(dev_);
        e.mode = S_IFDIR;
        observer_->enterFolder(e);
    }

    static WalkEntry observed(const char* name, const Status& st) {
        WalkEntry e;
        e.name = name;
        e.allocated = st.allocated;
        e.apparent = st.apparent;
        e.dev = static_cast<std::uint64_t>(st.dev);
        e.ino = static_cast<std::uint64_t>(st.ino);
        e.nlink = st.nlink;
        e.mode = st.mode;
        return e;
    }

    // --- folders -----------------------------------------------------------
    void process(Worker& w, Dir* d) {
        Counts& c = driver().sink(w);
        int fd = d->fd;
        if (fd < 0) {
            fd = open(d);
            if (fd < 0) {
                if (outOfDescriptors(errno)) {
                    // Never "unreadable": the folder waits for its turn again.
                    shortOfDescriptors();
                    driver().retryLater(w, d);
                    return;
                }
                // Entered but not listable: its own size only.
                ++c.unreadable;
                if (observer_) {
                    observeFolder(d);
                    observer_->listed(true);
                }
                releaseBase(d);
                finish(w, d);
                return;
            }
        }
        if (observer_) observeFolder(d);
        bool listFailed = false;
        thread_local std::vector<char> buffer(64 * 1024);
        std::vector<Dir*> subdirs;
        std::int64_t sum = 0;
        std::int64_t linkedSum = 0;
        std::int64_t newest = 0;
        bool stopped = false;
        while (!stopped) {
            ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                ++c.unreadable;
                listFailed = true;
                break;
            }
            for (ssize_t off = 0; off < n;) {
                auto* ent = reinterpret_cast<dirent64*>(buffer.data() + off);
                off += ent->d_reclen;
                const char* name = ent->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                Status st;
                if (!examine(fd, name, st)) {
                    ++c.unreadable;
                    if (observer_) {
                        WalkEntry e;
                        e.name = name;
                        observer_->entry(e, WalkObserver::Kind::Unreadable);
                    }
                } else if (S_ISDIR(st.mode)) {
                    ++c.dirs;
                    newest = std::max(newest, st.mtime);
                    std::int64_t own = st.allocated;
                    c.bytes += own;
                    if (st.dev != dev_) {
                        // Another file system: counted with its own size, not entered.
                        sum += own;
                        buildPath(d, w.path);
                        if (d->parent || !rootJoinsWithoutSlash_) w.path += '/';
                        w.path += name;
                        record(w, w.path, own, st.mtime);
                        if (observer_)
                            observer_->entry(observed(name, st),
                                             WalkObserver::Kind::OtherFileSystem);
                    } else {
                        Dir* s = new Dir;
                        s->parent = d;
                        s->name = name;
                        s->apparent = st.apparent;
                        s->total.store(own, std::memory_order_relaxed);
                        subdirs.push_back(s);
                    }
                } else {
                    newest = std::max(newest, st.mtime);
                    if (observer_) observer_->entry(observed(name, st), WalkObserver::Kind::Other);
                    const bool first = st.nlink < 2 || links_.insert(st.dev, st.ino);
                    if (st.nlink >= 2) {
                        d->links.push_back({static_cast<std::uint64_t>(st.dev),
                                            static_cast<std::uint64_t>(st.ino), st.nlink,
                                            st.allocated});
                        if (first) linkedSum += st.allocated;
                    }
                    if (first) {
                        sum += st.allocated;
                        c.bytes += st.allocated;
                        ++c.files;
                    }
                }
                if (!driver().counted(w)) {
                    stopped = true;
                    break;
                }
            }
        }
        if (observer_) observer_->listed(listFailed || stopped);
        d->total.fetch_add(sum, std::memory_order_relaxed);
        raiseTo(d->newest, newest);
        if (linkedSum) d->linked.fetch_add(linkedSum, std::memory_order_relaxed);
        if (stopped) {
            for (Dir* s : subdirs) delete s;
            subdirs.clear();
            d->aborted.store(true);
        }
        if (subdirs.empty()) {
            if (d->fd >= 0)
                closeHeld(d);
            else
                ::close(fd);
            releaseBase(d);
        } else {
            bool keep = d->fd >= 0 || !d->base ||
                        WalkPool::openFoldersHeld() < budget_.load(std::memory_order_relaxed);
            Dir* base = d;
            if (keep) {
                if (d->fd < 0) {
                    d->fd = fd;
                    WalkPool::heldFolderOpened();
                }
                d->fdRefs.store(static_cast<std::int32_t>(subdirs.size()));
            } else {
                // Too many folders held open: the children open from our
                // own base, which our reference keeps open until here.
                base = d->base;
                base->fdRefs.fetch_add(static_cast<std::int32_t>(subdirs.size()));
                ::close(fd);
            }
            for (Dir* s : subdirs) s->base = base;
            if (keep) releaseBase(d);
            d->pending.fetch_add(static_cast<std::int32_t>(subdirs.size()));
            if (!keep) releaseBase(d);
            driver().push(subdirs, true);
        }
        finish(w, d);
    }

    // A queued folder dropped by cancellation.
    void abandon(Worker& w, Dir* d) {
        if (d->fd >= 0) {
            // Only the root is queued already open.
            closeHeld(d);
        }
        releaseBase(d);
        d->aborted.store(true);
        if (observer_) {
            // Never listed: it stands in the stream as a folder not read.
            observeFolder(d);
            observer_->listed(true);
        }
        finish(w, d);
    }

    // One piece of a folder is done; the last piece completes the folder,
    // stores its total and passes it up, iteratively.
    void finish(Worker& w, Dir* d) {
        if (d->pending.fetch_sub(1) != 1) return;
        bool havePath = false;
        while (true) {
            std::int64_t total = d->total.load();
            bool aborted = d->aborted.load();
            const std::int64_t linked = d->linked.load();
            const std::int64_t newest = d->newest.load();
            const bool anyLinks = d->anyLinks.load() || !d->links.empty();
            if (!aborted) {
                if (!havePath) {
                    buildPath(d, w.path);
                    havePath = true;
                }
                record(w, w.path, total, newest);
                if (anyLinks) w.linkBatch.push_back({w.path, linked, std::move(d->links)});
            }
            if (observer_) observer_->leaveFolder();
            Dir* p = d->parent;
            if (havePath && p) w.path.resize(w.path.size() - d->name.size() - separatorBefore(d));
            delete d;
            if (!p) {
                driver().finishRoot(w);
                return;
            }
            if (aborted) p->aborted.store(true);
            if (linked) p->linked.fetch_add(linked);
            raiseTo(p->newest, newest);
            if (anyLinks) p->anyLinks.store(true);
            p->total.fetch_add(total);
            if (p->pending.fetch_sub(1) != 1) return;
            d = p;
        }
    }

    WalkObserver* observer_;
    std::string root_;
    bool rootJoinsWithoutSlash_;
    SizeStore& store_;
    dev_t dev_;
    LinkSet links_;
    std::atomic<int> budget_;  // folder descriptors the walk may keep (all walks together)
};

// One worker: the calling thread walks alone, depth first, and the
// 4000-entry cadence of progress and cancellation is exact.
class SoloWalk final : public Walk<SoloWalk> {
  public:
    SoloWalk(std::string root, SizeStore& store, dev_t dev,
             const std::function<void(std::int64_t)>& progress,
             const std::function<bool()>& shouldCancel, WalkObserver* observer = nullptr)
        : Walk(std::move(root), store, dev, false, observer),
          progress_(progress),
          shouldCancel_(shouldCancel) {}

    ScanStats run(int rootFd, std::int64_t rootOwn, std::int64_t rootApparent = 0) {
        counted_.bytes = rootOwn;
        counted_.dirs = 1;
        counted_.entries = 1;
        Worker self;
        stack_.push_back(makeRoot(rootFd, rootOwn, rootApparent));
        while (!stack_.empty() && !cancelled_) {
            Dir* d = stack_.back();
            stack_.pop_back();
            process(self, d);
        }
        while (!stack_.empty()) {
            Dir* d = stack_.back();
            stack_.pop_back();
            abandon(self, d);
        }
        flushBatch(self);
        return ScanStats{counted_.bytes, counted_.files, counted_.dirs, counted_.unreadable};
    }

  private:
    friend class Walk<SoloWalk>;

    void push(const std::vector<Dir*>& dirs, bool) {
        stack_.insert(stack_.end(), dirs.rbegin(), dirs.rend());
    }

    bool counted(Worker&) {
        ++counted_.entries;
        if (counted_.entries % kCadence == 0) {
            if (shouldCancel_ && shouldCancel_()) {
                cancelled_ = true;
                return false;
            }
            if (progress_) progress_(counted_.bytes);
        }
        return true;
    }

    Counts& sink(Worker&) { return counted_; }

    void retryLater(Worker&, Dir* d) {
        stack_.push_back(d);
        waitForDescriptors();
    }

    void finishRoot(Worker&) {}

    const std::function<void(std::int64_t)>& progress_;
    const std::function<bool()>& shouldCancel_;
    std::vector<Dir*> stack_;
    Counts counted_;
    bool cancelled_ = false;
};

// Several workers from the walk pool share a queue of folders; the calling
// thread only coordinates: it reports progress and asks about cancellation
// when the workers' counts pass a multiple of 4000 entries. The workers go
// on meanwhile, but never a whole cadence past a question not yet taken up:
// a calling thread that the system leaves waiting (a loaded machine) holds
// them there, so a walk it cancels stops soon all the same, and does not run
// to its end before the question is asked.
class PooledWalk final : public Walk<PooledWalk>, public WalkJob {
  public:
    PooledWalk(std::string root, SizeStore& store, dev_t dev,
               const std::function<void(std::int64_t)>& progress,
               const std::function<bool()>& shouldCancel)
        : Walk(std::move(root), store, dev, true),
          progress_(progress),
          shouldCancel_(shouldCancel) {}

    ScanStats run(int rootFd, std::int64_t rootOwn, int workers) {
        maxWorkers = workers;
        rootOwn_ = rootOwn;
        push({makeRoot(rootFd, rootOwn)}, false);
        WalkPool::add(this);
        coordinate();
        // Every pool thread has left (and handed over its counts and
        // store batch) once the pool lets go of this walk.
        WalkPool::remove(this);
        return ScanStats{rootOwn + bytes_.load(), files_.load(), 1 + dirs_.load(),
                         unreadable_.load()};
    }

    void work() override {
        Worker self;
        int folders = 0;
        while (Dir* d = pop()) {
            if (cancelled_.load(std::memory_order_relaxed))
                abandon(self, d);
            else
                process(self, d);
            if (++folders >= kFairShareFolders) {
                folders = 0;
                if (WalkPool::othersWaiting(this)) break;
            }
        }
        flushCounts(self);
        flushBatch(self);
    }

  private:
    friend class Walk<PooledWalk>;

    // `selfContinues`: the pushing thread goes on popping and takes one of
    // these itself, so only the others need a thread woken (a deep chain
    // then stays on one thread instead of waking another at every level).
    void push(const std::vector<Dir*>& dirs, bool selfContinues) {
        if (dirs.empty()) return;
        {
            std::lock_guard guard(queueLock_);
            queue_.insert(queue_.end(), dirs.rbegin(), dirs.rend());
        }
        queued.fetch_add(static_cast<int>(dirs.size()));
        int others = static_cast<int>(dirs.size()) - (selfContinues ? 1 : 0);
        if (others > 0) WalkPool::notify(this, others);
    }

    Dir* pop() {
        std::lock_guard guard(queueLock_);
        if (queue_.empty()) return nullptr;
        Dir* d = queue_.back();
        queue_.pop_back();
        queued.fetch_sub(1);
        return d;
    }

    // Pool threads report in small batches; the coordinating caller reacts
    // when a multiple of the cadence is passed.
    bool counted(Worker& w) {
        ++w.local.entries;
        if (++w.sinceFlush >= kFlushEntries) flushCounts(w);
        return !cancelled_.load(std::memory_order_relaxed);
    }

    Counts& sink(Worker& w) { return w.local; }

    void retryLater(Worker&, Dir* d) {
        push({d}, true);
        waitForDescriptors();
    }

    void flushCounts(Worker& w) {
        w.sinceFlush = 0;
        Counts c = w.local;
        w.local = {};
        if (c.bytes) bytes_.fetch_add(c.bytes);
        if (c.files) files_.fetch_add(c.files);
        if (c.dirs) dirs_.fetch_add(c.dirs);
        if (c.unreadable) unreadable_.fetch_add(c.unreadable);
        if (!c.entries) return;
        std::int64_t now = entries_.fetch_add(c.entries) + c.entries;
        if (now >= nextReport_.load()) {
            std::unique_lock guard(coordLock_);
            coordWake_.notify_one();
            aheadWake_.wait(guard, [&] {
                return done_ || cancelled_.load(std::memory_order_relaxed) ||
                       entries_.load() < nextReport_.load() + kCadence;
            });
        }
    }

    void coordinate() {
        std::unique_lock guard(coordLock_);
        while (true) {
            coordWake_.wait(guard, [&] { return done_ || entries_.load() >= nextReport_.load(); });
            if (done_) break;
            nextReport_.store((entries_.load() / kCadence + 1) * kCadence);
            aheadWake_.notify_all();
            guard.unlock();
            bool stop = shouldCancel_ && shouldCancel_();
            if (stop)
                cancelled_.store(true);
            else if (progress_)
                progress_(bytes_.load() + rootOwn_);
            guard.lock();
            if (stop) {
                aheadWake_.notify_all();
                coordWake_.wait(guard, [&] { return done_; });
                break;
            }
        }
    }

    void finishRoot(Worker& w) {
        flushCounts(w);
        flushBatch(w);
        std::lock_guard guard(coordLock_);
        done_ = true;
        coordWake_.notify_one();
        aheadWake_.notify_all();
    }

    const std::function<void(std::int64_t)>& progress_;
    const std::function<bool()>& shouldCancel_;
    std::int64_t rootOwn_ = 0;

    std::mutex queueLock_;
    std::vector<Dir*> queue_;
    std::atomic<bool> cancelled_{false};

    // Pool threads' figures (the root's own size and folder are added at the end).
    std::atomic<std::int64_t> bytes_{0}, files_{0}, dirs_{0}, unreadable_{0}, entries_{1};
    std::atomic<std::int64_t> nextReport_{kCadence};
    std::mutex coordLock_;
    std::condition_variable coordWake_;  // the coordinating thread
    std::condition_variable aheadWake_;  // workers a cadence past the last question
    bool done_ = false;
};

}  // namespace

namespace Scanner {

ScanStats scan(const std::string& root, SizeStore& store,
               const std::function<void(std::int64_t)>& progress,
               const std::function<bool()>& shouldCancel, const ScanOptions& options) {
    ScanStats stats;
    // Opening the root waits while the process is out of descriptors (they
    // come back as other work finishes); asking the caller about cancelling
    // now and then, since it may be a while.
    auto retry = [&](auto&& call) {
        for (int tries = 1;; ++tries) {
            int rc = call();
            if (rc >= 0 || !outOfDescriptors(errno)) return rc;
            if (tries % 50 == 0 && shouldCancel && shouldCancel()) {
                errno = EMFILE;
                return rc;
            }
            waitForDescriptors();
        }
    };
    struct stat st;
    // The root is followed when it is a link; a dangling link is measured as
    // the link itself.
    if (retry([&] { return LongPath::stat(root, &st, true); }) != 0) {
        int err = errno;
        if (err != ENOENT || retry([&] { return LongPath::stat(root, &st, false); }) != 0) {
            stats.unreadable = 1;
            return stats;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        stats.files = 1;
        stats.bytes = allocated(st);
        return stats;
    }
    int fd = retry([&] { return LongPath::open(root, O_RDONLY | O_DIRECTORY | O_NOCTTY); });
    if (fd < 0) {
        stats.dirs = 1;
        stats.unreadable = 1;
        stats.bytes = allocated(st);
        store.set(root, stats.bytes);
        if (WalkObserver* o = options.observer) {
            WalkEntry e;
            e.name = root;
            e.allocated = stats.bytes;
            e.apparent = static_cast<std::int64_t>(st.st_size);
            e.dev = static_cast<std::uint64_t>(st.st_dev);
            e.mode = st.st_mode;
            o->enterFolder(e);
            o->listed(true);
            o->leaveFolder();
        }
        return stats;
    }
    struct stat opened;
    if (::fstat(fd, &opened) == 0) st = opened;

    if (options.observer) {
        SoloWalk walk(root, store, st.st_dev, progress, shouldCancel, options.observer);
        return walk.run(fd, allocated(st), static_cast<std::int64_t>(st.st_size));
    }
    int workers = options.workers > 0 ? options.workers : WalkPool::threadCount();
    workers = std::min({workers, WalkPool::threadCount(), WalkPool::workersForDescriptors()});
    if (workers > 1) {
        PooledWalk walk(root, store, st.st_dev, progress, shouldCancel);
        return walk.run(fd, allocated(st), workers);
    }
    SoloWalk walk(root, store, st.st_dev, progress, shouldCancel);
    return walk.run(fd, allocated(st));
}

}  // namespace Scanner
}  // namespace kelvara
