// SPDX-License-Identifier: GPL-3.0-or-later
// Removal works on a stack of folder frames. Only the top few frames keep a
// descriptor; going down closes the oldest, and coming back up reopens the
// parent through ".." of the folder just emptied, checked against the
// parent's recorded identity (the way `rm -rf` climbs), or, when that check
// fails, step by step from the nearest ancestor still open. So any depth
// takes a bounded number of descriptors, and a frame holds its own name only
// (full paths are built when a failure is reported), so memory grows
// linearly with the depth.
//
// The files of a folder, known from the listing's types, are unlinked in
// batches, half of each batch on a second thread: most of an unlink's cost is
// the kernel's work on the file itself, which runs beside the other thread's,
// while only the folder's own update is taken in turns. A file that is not
// what the listing said (a folder swapped in) fails its unlink and is looked
// at the careful way after the batch.
#include "tools/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/limits.h"
#include "platform/path_text.h"
#include "scan/long_path.h"

namespace kelvara::RemoveTree {

namespace {

// At most this many folders keep a descriptor at once (fewer under a low
// descriptors, see openWindow()).
constexpr std::size_t kMaxOpenFolders = 64;

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Files unlinked together, and the fewest worth handing half of to the
// second thread (waking it costs about what a few unlinks do).
constexpr std::size_t kBatch = 512;
constexpr std::size_t kShareFrom = 64;

bool outOfDescriptors(int err) {
    return err == EMFILE || err == ENFILE;
}

// A sixteenth of the descriptors still free, so that removal leaves the rest
// of the program (and a walk running beside it) theirs.
std::size_t openWindow() {
    return std::clamp<std::size_t>(static_cast<std::size_t>(Platform::freeDescriptors()) / 16, 2,
                                   kMaxOpenFolders);
}

// What removal needs to know of an entry, from one statx (the link itself).
struct EntryStatus {
    dev_t dev;
    ino_t ino;
    bool isDir;
    mode_t mode;
    uid_t uid;
    double changed;  // the later of modification and status change
    // The root of a mount; bind mounts keep the device number, so only the
    // kernel's flag tells them apart.
    bool mountRoot;
    std::uint64_t nlink;
    std::int64_t bytes;  // its blocks
};

bool examine(int parentFd, const char* name, EntryStatus& out) {
    struct statx sx {};
    if (statx(parentFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_INO | STATX_UID | STATX_MTIME | STATX_CTIME | STATX_NLINK |
                  STATX_BLOCKS,
              &sx) != 0)
        return false;
    out.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.ino = sx.stx_ino;
    out.nlink = sx.stx_nlink;
    out.bytes = static_cast<std::int64_t>(sx.stx_blocks) * 512;
    out.isDir = S_ISDIR(sx.stx_mode);
    out.mode = sx.stx_mode;
    out.uid = sx.stx_uid;
    out.changed = std::max(double(sx.stx_mtime.tv_sec) + sx.stx_mtime.tv_nsec / 1e9,
                           double(sx.stx_ctime.tv_sec) + sx.stx_ctime.tv_nsec / 1e9);
    out.mountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                    (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return true;
}

// Why an entry is kept by the rule, or Kept::none.
Result::Kept keptBy(const Keep& keep, const EntryStatus& st) {
    if (keep.places && st.isDir && keep.places->count({st.dev, st.ino}))
        return Result::Kept::protectedPlace;
    if (!keep.staleOnly) return Result::Kept::none;
    if (st.uid != keep.owner) return Result::Kept::otherOwner;
    if (S_ISSOCK(st.mode) || S_ISFIFO(st.mode) || S_ISCHR(st.mode) || S_ISBLK(st.mode))
        return Result::Kept::special;
    if (st.changed > keep.cutoff) return Result::Kept::changedRecently;
    return Result::Kept::none;
}

bool isMountRoot(int parentFd, const char* name) {
    EntryStatus st;
    return examine(parentFd, name, st) && st.mountRoot;
}

// A folder the user owns but may not change (Go's module cache is read-only
// by design) is made writable and searchable by its owner, as its owner may
// always do, before its entries are removed. Root needs no such help.
bool lacksOwnerAccess(const struct stat& st) {
    return geteuid() != 0 && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR);
}

struct Frame {
    std::string name;  // name inside the parent frame
    dev_t dev = 0;
    ino_t ino = 0;
    DIR* dir = nullptr;  // open while near the top of the stack
    bool reopened = false;
    std::int64_t bytes = 0;  // its own blocks, counted when it goes
    // Entries whose quick unlink failed, to be looked at (last first).
    std::vector<std::string> retry = {};
};

// What one thread did with its share of a batch of files.
struct BatchPart {
    struct Gone {
        dev_t dev;
        ino_t ino;
        std::uint64_t nlink;
        std::int64_t bytes;
    };
    std::vector<Gone> gone;           // removed and measured (with a tally)
    std::vector<std::size_t> failed;  // indexes of entries to look at again
};

// Unlinks names[from, to) of a folder as files; with `measure`, each is
// looked at first so that what it frees can be counted.
void unlinkFiles(int fd, const std::vector<std::string>& names, std::size_t from, std::size_t to,
                 bool measure, BatchPart& out) {
    for (std::size_t i = from; i < to; ++i) {
        const char* name = names[i].c_str();
        struct statx sx {};
        const bool seen = measure && statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                                           STATX_INO | STATX_NLINK | STATX_BLOCKS, &sx) == 0;
        if (unlinkat(fd, name, 0) == 0) {
            if (seen)
                out.gone.push_back({makedev(sx.stx_dev_major, sx.stx_dev_minor),
                                    static_cast<ino_t>(sx.stx_ino), sx.stx_nlink,
                                    static_cast<std::int64_t>(sx.stx_blocks) * 512});
        } else if (errno != ENOENT) {
            out.failed.push_back(i);
        }
    }
}

// The second thread: runs one job at a time, handed over by start() and
// waited for by wait(); started on first use, ended with the object.
class SecondThread {
  public:
    SecondThread() = default;
    SecondThread(const SecondThread&) = delete;
    SecondThread& operator=(const SecondThread&) = delete;
    ~SecondThread() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // False when there is no second thread (the system would not start one):
    // the caller then does the job itself.
    bool start(std::function<void()> job) {
        if (unavailable_) return false;
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { serve(); });
            } catch (const std::system_error&) {
                unavailable_ = true;
                return false;
            }
        }
        {
            std::lock_guard lock(mutex_);
            job_ = std::move(job);
            busy_ = true;
        }
        changed_.notify_all();
        return true;
    }

    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
    }

  private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return quit_ || busy_; });
            if (busy_) {
                std::function<void()> job = std::move(job_);
                lock.unlock();
                job();
                lock.lock();
                busy_ = false;
                changed_.notify_all();
            } else {
                return;
            }
        }
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool busy_ = false;
    bool quit_ = false;
    bool unavailable_ = false;
};

class Remover {
  public:
    Remover(const BeforeEnter& hook, const Keep& keep, Tally* tally)
        : hook_(hook), keep_(keep), tally_(tally), window_(openWindow()) {}

    Result run(const std::string& path) {
        parent_ = std::string(PathText::parentFolder(path));
        std::string name(PathText::lastComponent(path));
        // O_PATH: removing needs search and write permission on the parent, not read.
        // Opened in pieces when its path is longer than the kernel takes at once.
        int parentFd = retrying(0, [&] { return LongPath::open(parent_, O_PATH | O_DIRECTORY); });
        if (parentFd < 0) return fail(errno, parent_);
        return runAt(parentFd, name, path, nullptr);
    }

    // Takes over parentFd (closed before returning).
    Result runAt(int parentFd, const std::string& name, const std::string& path,
                 const Expected* expected) {
        rootParentFd_ = parentFd;
        struct stat st {};
        if (fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            int e = errno;
            close(parentFd);
            return fail(e, path);
        }
        if (expected && (st.st_dev != expected->dev || st.st_ino != expected->ino)) {
            close(parentFd);
            return fail(ESTALE, path);
        }
        if (S_ISDIR(st.st_mode) && isMountRoot(parentFd, name.c_str())) {
            // A mount point can never be removed; emptying the volume
            // mounted there first would destroy it and still fail.
            close(parentFd);
            return fail(EBUSY, path);
        }
        if (EntryStatus est;
            (keep_.places || keep_.staleOnly) && examine(parentFd, name.c_str(), est)) {
            if (const Result::Kept why = keptBy(keep_, est); why != Result::Kept::none) {
                close(parentFd);
                keptAt(why, path);
                return result_;
            }
        }
        // Whether what goes is what was looked at (not a link swapped in for the folder).
        bool asSeen = true;
        if (S_ISDIR(st.st_mode) && emptyFolder(name, st)) {
            if (!removeFromParent(parentFd, name, AT_REMOVEDIR)) note(errno, path);
        } else {
            asSeen = !S_ISDIR(st.st_mode);
            if (!removeFromParent(parentFd, name, 0)) note(errno, path);
        }
        // The item counts as removed only when it is gone; then a failure on
        // the way (say a vanished child) does not matter.
        struct stat after {};
        bool gone =
            fstatat(parentFd, name.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
        close(parentFd);
        if (gone) {
            if (tally_ && asSeen)
                tally_->removed(st.st_dev, st.st_ino, S_ISDIR(st.st_mode) ? 1 : st.st_nlink,
                                static_cast<std::int64_t>(st.st_blocks) * 512);
            return Result{true, 0, {}};
        }
        if (result_.error == 0) note(ENOTEMPTY, path);
        return result_;
    }

    void setParent(const std::string& parent) { parent_ = parent; }

  private:
    Result fail(int err, const std::string& where) {
        note(err, where);
        return result_;
    }

    void note(int err, const std::string& where) {
        if (result_.error != 0) return;
        result_.error = err;
        result_.errorPath = where;
    }
    void keptAt(Result::Kept why, const std::string& where) {
        if (result_.error != 0) return;
        note(EBUSY, where);
        result_.kept = why;
    }
    // The full path of a name inside the frame at `depth` (built only for
    // reports and the hook: frames keep their own names alone).
    void noteAt(int err, std::size_t depth, const std::string& child) {
        if (result_.error == 0) note(err, pathOf(depth, child));
    }
    std::string pathOf(std::size_t depth, const std::string& child) const {
        std::string p = parent_ == "/" ? "" : parent_;
        for (std::size_t i = 0; i <= depth && i < stack_.size(); ++i) p += "/" + stack_[i].name;
        if (!child.empty()) p += "/" + child;
        return p;
    }

    // Runs an opening call again while the process is out of descriptors:
    // first by closing folders this removal keeps open (those below `busy`,
    // which the call does not use), then by waiting a moment for other parts
    // of the program to give theirs back.
    template <typename Open>
    int retrying(std::size_t busy, Open&& openIt) {
        for (int waits = 0;;) {
            int fd = openIt();
            if (fd >= 0 || !outOfDescriptors(errno)) return fd;
            if (closeOldestOpen(busy)) continue;
            if (++waits > 200) {
                errno = EMFILE;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Closes the oldest open frame below `busy`; false when none is.
    bool closeOldestOpen(std::size_t busy) {
        for (std::size_t i = 0; i < busy && i < stack_.size(); ++i) {
            if (stack_[i].dir) {
                closedir(stack_[i].dir);
                stack_[i].dir = nullptr;
                --open_;
                window_ = std::max<std::size_t>(1, std::min(window_, open_));
                return true;
            }
        }
        return false;
    }

    // unlinkat, giving a read-only parent of the user's own a moment of
    // owner write permission (it is put back afterwards).
    bool removeFromParent(int parentFd, const std::string& name, int flags) {
        if (unlinkat(parentFd, name.c_str(), flags) == 0) return true;
        if (errno != EACCES) return false;
        struct stat st {};
        if (fstat(parentFd, &st) != 0 || !lacksOwnerAccess(st)) {
            errno = EACCES;
            return false;
        }
        // The parent is held as an O_PATH descriptor, which fchmod refuses;
        // its /proc name reaches exactly that folder without a path lookup.
        std::string self = "/proc/self/fd/" + std::to_string(parentFd);
        if (chmod(self.c_str(), (st.st_mode & 07777) | S_IWUSR | S_IXUSR) != 0) {
            errno = EACCES;
            return false;
        }
        bool ok = unlinkat(parentFd, name.c_str(), flags) == 0;
        int e = errno;
        chmod(self.c_str(), st.st_mode & 07777);
        errno = e;
        return ok;
    }

    // Opens a child folder of an open descriptor without following a link,
    // and checks it is the folder that was seen (not something swapped in).
    // `busy`: the frame whose descriptor parentFd is (it must stay open).
    DIR* openChild(std::size_t busy, int parentFd, const char* name, dev_t dev, ino_t ino) {
        int fd = retrying(busy, [&] { return openat(parentFd, name, kDirFlags); });
        if (fd < 0) return nullptr;
        return adopt(fd, dev, ino);
    }

    DIR* adopt(int fd, dev_t dev, ino_t ino) {
        struct stat st {};
        if (fstat(fd, &st) != 0 || st.st_dev != dev || st.st_ino != ino) {
            close(fd);
            errno = ESTALE;
            return nullptr;
        }
        if (lacksOwnerAccess(st)) fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
        DIR* d = fdopendir(fd);
        if (!d) {
            int e = errno;
            close(fd);
            errno = e;
        }
        return d;
    }

    int fdOf(std::size_t i) const { return i == 0 ? rootParentFd_ : dirfd(stack_[i - 1].dir); }

    void push(Frame f) {
        stack_.push_back(std::move(f));
        ++open_;
        // Keep only the top frames open; the rest are reopened on the way back.
        while (open_ > window_ && closeOldestOpen(stack_.size() - 1)) {
        }
    }

    // Reopens the frame at `i` (closed) step by step from the nearest open
    // ancestor, checking each folder's identity on the way; only the frame
    // at `i` stays open.
    bool reopenFromAncestor(std::size_t i) {
        std::size_t first = i;
        while (first > 0 && !stack_[first - 1].dir) --first;
        for (std::size_t k = first; k <= i; ++k) {
            Frame& f = stack_[k];
            std::size_t busy = k == 0 ? 0 : k - 1;
            f.dir = openChild(busy, fdOf(k), f.name.c_str(), f.dev, f.ino);
            int e = errno;
            if (k > first) closeFrame(k - 1);
            if (!f.dir) {
                errno = e;
                return false;
            }
            ++open_;
            f.reopened = true;
        }
        return true;
    }

    void closeFrame(std::size_t j) {
        if (!stack_[j].dir) return;
        closedir(stack_[j].dir);
        stack_[j].dir = nullptr;
        --open_;
    }

    // The top frame's listing is done: close it and remove it from its parent,
    // reopening the parent first when it was closed.
    void popFrame() {
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        if (stack_.empty()) {  // the root: the caller removes it
            closedir(f.dir);
            --open_;
            return;
        }
        Frame& parent = stack_.back();
        if (!parent.dir) {
            // Up through "..", which is the parent only if nothing was moved.
            int up = retrying(stack_.size(), [&] { return openat(dirfd(f.dir), "..", kDirFlags); });
            parent.dir = up >= 0 ? adopt(up, parent.dev, parent.ino) : nullptr;
            if (parent.dir) {
                ++open_;
                parent.reopened = true;
            }
        }
        closedir(f.dir);
        --open_;
        if (!parent.dir && !reopenFromAncestor(stack_.size() - 1)) {
            noteAt(errno, stack_.size() - 1, {});
            abandonClosedFrames();
            return;
        }
        if (!removeFromParent(dirfd(parent.dir), f.name, AT_REMOVEDIR)) {
            noteAt(errno, stack_.size() - 1, f.name);
            skipped_.insert({f.dev, f.ino});
        } else if (tally_) {
            tally_->removed(f.dev, f.ino, 1, f.bytes);
        }
    }

    // Unlinks the files gathered from the frame at `depth` (the top), half
    // of a large batch on the second thread; those that fail go to the
    // frame's retry list.
    void unlinkPending(std::size_t depth) {
        if (pending_.empty()) return;
        const int fd = dirfd(stack_[depth].dir);
        const bool measure = tally_ != nullptr;
        const std::size_t n = pending_.size();
        BatchPart mine, theirs;
        std::size_t half = n;
        if (n >= kShareFrom) {
            half = n / 2;
            if (!second_.start([&, fd, half, n, measure] {
                    unlinkFiles(fd, pending_, half, n, measure, theirs);
                }))
                half = n;
        }
        unlinkFiles(fd, pending_, 0, half, measure, mine);
        if (half < n) second_.wait();
        std::vector<std::string>& retry = stack_[depth].retry;
        // Retried last first: pushed in reverse, so the listing's order is kept.
        for (BatchPart* part : {&theirs, &mine}) {
            if (tally_)
                for (const auto& g : part->gone) tally_->removed(g.dev, g.ino, g.nlink, g.bytes);
            for (auto it = part->failed.rbegin(); it != part->failed.rend(); ++it)
                retry.push_back(std::move(pending_[*it]));
        }
        pending_.clear();
    }

    // A folder that cannot be reopened (moved away meanwhile) is given up
    // with everything still below it on the stack.
    void abandonClosedFrames() {
        while (!stack_.empty() && !stack_.back().dir) {
            skipped_.insert({stack_.back().dev, stack_.back().ino});
            stack_.pop_back();
        }
    }

    // False when the item turned out not to be that folder any more (a link
    // or file swapped in): the caller then removes the entry itself.
    bool emptyFolder(const std::string& name, const struct stat& seen) {
        if (hook_) hook_(pathOf(0, name));
        DIR* rootDir = openChild(0, rootParentFd_, name.c_str(), seen.st_dev, seen.st_ino);
        if (!rootDir) {
            if (errno == ELOOP || errno == ENOTDIR || errno == ESTALE) return false;
            note(errno, pathOf(0, name));
            return true;
        }
        push(Frame{name, seen.st_dev, seen.st_ino, rootDir, false});
        std::string retried;
        while (!stack_.empty()) {
            std::size_t depth = stack_.size() - 1;
            Frame& top = stack_.back();
            const char* child = nullptr;
            if (!top.retry.empty()) {
                retried = std::move(top.retry.back());
                top.retry.pop_back();
                child = retried.c_str();
            } else {
                errno = 0;
                dirent* ent = readdir(top.dir);
                if (!ent) {
                    if (errno != 0) noteAt(errno, depth, {});
                    if (!pending_.empty()) {
                        unlinkPending(depth);  // may leave entries to retry
                        continue;
                    }
                    popFrame();
                    continue;
                }
                child = ent->d_name;
                if (child[0] == '.' && (child[1] == 0 || (child[1] == '.' && child[2] == 0)))
                    continue;
                // The listing's type saves looking at each file: a non-folder
                // is unlinked with its batch (a folder swapped in answers
                // EISDIR and is retried the careful way below).
                bool knownNonFolder = !keep_.staleOnly && !top.reopened && ent->d_type != DT_DIR &&
                                      ent->d_type != DT_UNKNOWN;
                if (knownNonFolder) {
                    pending_.emplace_back(child);
                    if (pending_.size() >= kBatch) unlinkPending(depth);
                    continue;
                }
            }
            int fd = dirfd(top.dir);
            EntryStatus st;
            if (!examine(fd, child, st)) {
                if (errno != ENOENT) noteAt(errno, depth, child);
                continue;
            }
            // A folder revisited after a reopen: what failed before is not retried.
            if (top.reopened && skipped_.count({st.dev, st.ino})) continue;
            if (!st.isDir || (st.dev == top.dev && !st.mountRoot)) {
                if (const Result::Kept why = keptBy(keep_, st); why != Result::Kept::none) {
                    if (result_.error == 0) keptAt(why, pathOf(depth, child));
                    skipped_.insert({st.dev, st.ino});
                    continue;
                }
            }
            if (!st.isDir) {
                if (unlinkat(fd, child, 0) == 0) {
                    if (tally_) tally_->removed(st.dev, st.ino, st.nlink, st.bytes);
                } else if (errno != ENOENT) {
                    noteAt(errno, depth, child);
                    skipped_.insert({st.dev, st.ino});
                }
                continue;
            }
            if (st.dev != top.dev || st.mountRoot) {
                // Another file system (or a bind mount of this one) mounted
                // here: its contents are not ours to empty.
                noteAt(EXDEV, depth, child);
                skipped_.insert({st.dev, st.ino});
                continue;
            }
            if (hook_) hook_(pathOf(depth, child));
            DIR* next = openChild(depth, fd, child, st.dev, st.ino);
            if (!next) {
                int e = errno;
                if (e == ELOOP || e == ENOTDIR || e == ESTALE) {
                    // Swapped for a link or a file since it was looked at:
                    // remove that entry itself, never what it points to.
                    if (unlinkat(fd, child, 0) != 0 && errno != ENOENT) {
                        noteAt(errno, depth, child);
                        skipped_.insert({st.dev, st.ino});
                    }
                } else if (unlinkat(fd, child, AT_REMOVEDIR) != 0) {
                    // Unreadable: an empty one can still go; report why it could not be opened.
                    noteAt(e, depth, child);
                    skipped_.insert({st.dev, st.ino});
                } else if (tally_) {
                    tally_->removed(st.dev, st.ino, 1, st.bytes);
                }
                continue;
            }
            // The files gathered so far go before the folder is entered:
            // their folder's descriptor may be closed on the way down.
            unlinkPending(depth);
            push(Frame{child, st.dev, st.ino, next, false, st.bytes});
        }
        return true;
    }

    const BeforeEnter& hook_;
    const Keep& keep_;
    Tally* tally_;
    Result result_;
    std::string parent_;     // the removed item's parent folder
    int rootParentFd_ = -1;  // its descriptor, owned by run()
    std::vector<Frame> stack_;
    std::size_t open_ = 0;  // frames with a descriptor
    std::size_t window_;    // frames allowed one at once
    std::set<std::pair<dev_t, ino_t>> skipped_;
    std::vector<std::string> pending_;  // files of the top frame to unlink
    SecondThread second_;
};

}  // namespace

void Tally::removed(dev_t dev, ino_t ino, std::uint64_t nlink, std::int64_t bytes) {
    if (nlink <= 1) {
        bytes_ += bytes;
        return;
    }
    // Another link remained when this one went: the blocks are freed once
    // every link seen has gone (the last one, looked at alone, says 1 and is
    // counted above; two links removed at the same moment both say 2).
    Linked& l = linked_[{dev, ino}];
    l.nlink = std::max(l.nlink, nlink);
    ++l.met;
    if (!l.counted && l.met >= l.nlink) {
        l.counted = true;
        bytes_ += bytes;
    }
}

Result remove(const std::string& path, const BeforeEnter& beforeEnter, const Keep& keep,
              Tally* tally) {
    Remover r(beforeEnter, keep, tally);
    return r.run(path);
}

Result removeAt(int parentFd, const std::string& parentPath, const std::string& name,
                const Expected* expected, const BeforeEnter& beforeEnter, const Keep& keep) {
    const std::string path = parentPath == "/" ? "/" + name : parentPath + "/" + name;
    // A descriptor of the caller's own: the remover closes the one it works with.
    const int fd = fcntl(parentFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return Result{false, errno, parentPath};
    Remover r(beforeEnter, keep, nullptr);
    r.setParent(parentPath);
    return r.runAt(fd, name, path, expected);
}

}  // namespace kelvara::RemoveTree
