#include "tools/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <utility>
#include <vector>

namespace kelvara::RemoveTree {

namespace {

// Folders deeper than this are closed while their children are worked on and
// reopened (step by step, checked against their identity) on the way back,
// so a very deep tree cannot exhaust the descriptor table.
constexpr std::size_t kMaxOpenFolders = 64;

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether a folder is the root of a mount; bind mounts keep the device
// number, so only the kernel's flag tells them apart.
bool isMountRoot(int parentFd, const std::string& name) {
    struct statx sx {};
    if (statx(parentFd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &sx) != 0) return false;
    return (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
           (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

struct Frame {
    std::string name;  // name inside the parent frame
    std::string path;  // full path, for error reports and the hook
    dev_t dev = 0;
    ino_t ino = 0;
    DIR* dir = nullptr;  // open while near the top of the stack
    bool reopened = false;
};

class Remover {
  public:
    explicit Remover(const BeforeEnter& hook) : hook_(hook) {}

    Result run(const std::string& path) {
        auto slash = path.rfind('/');
        std::string parent = slash == 0 ? "/" : path.substr(0, slash);
        std::string name = path.substr(slash + 1);
        // O_PATH: removing needs search and write permission on the parent, not read.
        int parentFd = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (parentFd < 0) return fail(errno, parent);
        struct stat st {};
        if (fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            int e = errno;
            close(parentFd);
            return fail(e, path);
        }
        if (S_ISDIR(st.st_mode) && isMountRoot(parentFd, name)) {
            // A mount point can never be removed; emptying the volume
            // mounted there first would destroy it and still fail.
            close(parentFd);
            return fail(EBUSY, path);
        }
        if (S_ISDIR(st.st_mode) && emptyFolder(parentFd, name, path, st)) {
            if (unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) note(errno, path);
        } else if (unlinkat(parentFd, name.c_str(), 0) != 0) {
            note(errno, path);
        }
        close(parentFd);
        // The item counts as removed only when it is gone; then a failure on
        // the way (say a vanished child) does not matter.
        struct stat after {};
        int parentCheck = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        bool gone = parentCheck >= 0 &&
                    fstatat(parentCheck, name.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 &&
                    errno == ENOENT;
        if (parentCheck >= 0) close(parentCheck);
        if (gone) return Result{true, 0, {}};
        if (result_.error == 0) note(ENOTEMPTY, path);
        return result_;
    }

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

    int fdOf(std::size_t i) { return dirfd(stack_[i].dir); }

    // Opens a child folder of an open descriptor without following a link,
    // and checks it is the folder that was seen (not something swapped in).
    DIR* openChild(int parentFd, const Frame& f) {
        int fd = openat(parentFd, f.name.c_str(), kDirFlags);
        if (fd < 0) return nullptr;
        struct stat st {};
        if (fstat(fd, &st) != 0 || st.st_dev != f.dev || st.st_ino != f.ino) {
            close(fd);
            errno = ESTALE;
            return nullptr;
        }
        DIR* d = fdopendir(fd);
        if (!d) {
            int e = errno;
            close(fd);
            errno = e;
        }
        return d;
    }

    void closeDeepAncestors() {
        // Keep the top kMaxOpenFolders frames open; the root frame's parent
        // descriptor stays with the caller.
        if (stack_.size() <= kMaxOpenFolders) return;
        std::size_t limit = stack_.size() - kMaxOpenFolders;
        for (std::size_t i = 0; i < limit; ++i) {
            if (stack_[i].dir) {
                closedir(stack_[i].dir);
                stack_[i].dir = nullptr;
            }
        }
    }

    // Reopens the top frame and any closed ancestors from the nearest open one.
    bool reopenTop(int rootParentFd) {
        std::size_t top = stack_.size() - 1;
        if (stack_[top].dir) return true;
        std::size_t first = top;
        while (first > 0 && !stack_[first - 1].dir) --first;
        for (std::size_t i = first; i <= top; ++i) {
            int parentFd = i == 0 ? rootParentFd : fdOf(i - 1);
            stack_[i].dir = openChild(parentFd, stack_[i]);
            if (!stack_[i].dir) {
                note(errno, stack_[i].path);
                return false;
            }
            stack_[i].reopened = true;
        }
        return true;
    }

    void popFrame(int rootParentFd) {
        Frame f = std::move(stack_.back());
        stack_.pop_back();
        if (f.dir) closedir(f.dir);
        if (stack_.empty()) return;  // the root: the caller removes it
        if (!stack_.back().dir && !reopenTop(rootParentFd)) {
            abandonClosedFrames(rootParentFd);
            return;
        }
        if (unlinkat(fdOf(stack_.size() - 1), f.name.c_str(), AT_REMOVEDIR) != 0) {
            note(errno, f.path);
            skipped_.insert({f.dev, f.ino});
        }
    }

    // A folder that cannot be reopened (moved away meanwhile) is given up
    // with everything still below it on the stack.
    void abandonClosedFrames(int rootParentFd) {
        while (!stack_.empty() && !stack_.back().dir) {
            skipped_.insert({stack_.back().dev, stack_.back().ino});
            stack_.pop_back();
        }
        (void)rootParentFd;
    }

    // False when the item turned out not to be that folder any more (a link
    // or file swapped in): the caller then removes the entry itself.
    bool emptyFolder(int parentFd, const std::string& name, const std::string& path,
                     const struct stat& seen) {
        if (hook_) hook_(path);
        Frame root{name, path, seen.st_dev, seen.st_ino, nullptr, false};
        root.dir = openChild(parentFd, root);
        if (!root.dir) {
            if (errno == ELOOP || errno == ENOTDIR || errno == ESTALE) return false;
            note(errno, path);
            return true;
        }
        stack_.push_back(std::move(root));
        while (!stack_.empty()) {
            Frame& top = stack_.back();
            errno = 0;
            dirent* ent = readdir(top.dir);
            if (!ent) {
                if (errno != 0) note(errno, top.path);
                popFrame(parentFd);
                continue;
            }
            std::string child = ent->d_name;
            if (child == "." || child == "..") continue;
            int fd = dirfd(top.dir);
            std::string childPath = top.path + "/" + child;
            // The listing's type saves a stat per file: a non-folder is
            // unlinked at once (a folder swapped in answers EISDIR and takes
            // the careful way below).
            bool knownNonFolder =
                !top.reopened && ent->d_type != DT_DIR && ent->d_type != DT_UNKNOWN;
            if (knownNonFolder && (unlinkat(fd, child.c_str(), 0) == 0 || errno == ENOENT))
                continue;
            struct stat st {};
            if (fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) note(errno, childPath);
                continue;
            }
            // A folder revisited after a reopen: what failed before is not retried.
            if (top.reopened && skipped_.count({st.st_dev, st.st_ino})) continue;
            if (!S_ISDIR(st.st_mode)) {
                if (unlinkat(fd, child.c_str(), 0) != 0 && errno != ENOENT) {
                    note(errno, childPath);
                    skipped_.insert({st.st_dev, st.st_ino});
                }
                continue;
            }
            if (st.st_dev != top.dev || isMountRoot(fd, child)) {
                // Another file system (or a bind mount of this one) mounted
                // here: its contents are not ours to empty.
                note(EXDEV, childPath);
                skipped_.insert({st.st_dev, st.st_ino});
                continue;
            }
            if (hook_) hook_(childPath);
            Frame next{child, childPath, st.st_dev, st.st_ino, nullptr, false};
            next.dir = openChild(fd, next);
            if (!next.dir) {
                int e = errno;
                if (e == ELOOP || e == ENOTDIR || e == ESTALE) {
                    // Swapped for a link or a file since it was looked at:
                    // remove that entry itself, never what it points to.
                    if (unlinkat(fd, child.c_str(), 0) != 0 && errno != ENOENT) {
                        note(errno, childPath);
                        skipped_.insert({st.st_dev, st.st_ino});
                    }
                } else if (unlinkat(fd, child.c_str(), AT_REMOVEDIR) != 0) {
                    // Unreadable: an empty one can still go; report why it could not be opened.
                    note(e, childPath);
                    skipped_.insert({st.st_dev, st.st_ino});
                }
                continue;
            }
            stack_.push_back(std::move(next));
            closeDeepAncestors();
        }
        return true;
    }

    const BeforeEnter& hook_;
    Result result_;
    std::vector<Frame> stack_;
    std::set<std::pair<dev_t, ino_t>> skipped_;
};

}  // namespace

Result remove(const std::string& path, const BeforeEnter& beforeEnter) {
    Remover r(beforeEnter);
    return r.run(path);
}

}  // namespace kelvara::RemoveTree
