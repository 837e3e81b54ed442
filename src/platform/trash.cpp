// Moving to the Trash the freedesktop way, with plain system calls: the
// .trashinfo is claimed with O_EXCL first, then the item is renamed into
// files/. Nothing is ever copied across volumes.
#include "platform/trash.h"

#include "platform/desktop.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/paths.h"

namespace kelvara::Platform {

namespace {

TrashResult failure(int err, const std::string& what) {
    TrashResult r;
    r.error = err;
    r.description = what + ": " + std::strerror(err);
    return r;
}

std::string deletionDate() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == 0 || slash == std::string::npos) return "/";
    return path.substr(0, slash);
}

std::string join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// mkdir -p, new folders 0700 (a trash is private to its user).
bool makeFolders(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
    if (errno != ENOENT) return false;
    std::string parent = parentOf(path);
    if (parent != path && !makeFolders(parent)) return false;
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    return false;
}

// A trash folder that belongs to us: a real folder (not a link) owned by our uid.
bool isOwnFolder(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

bool prepareTrash(const std::string& trash) {
    return makeFolders(trash + "/files") && makeFolders(trash + "/info");
}

// Which mounted file system a path lies on. The mount id tells bind mounts
// of one device apart (rename() between them fails with EXDEV); kernels
// without it leave the device number alone.
struct Volume {
    dev_t dev = 0;
    std::uint64_t mountId = 0;
    bool hasMountId = false;
    bool operator==(const Volume& o) const {
        return dev == o.dev && (!hasMountId || !o.hasMountId || mountId == o.mountId);
    }
};

std::optional<Volume> volumeOf(const std::string& path, bool followLast = true) {
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), followLast ? 0 : AT_SYMLINK_NOFOLLOW,
              STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0)
        return std::nullopt;
    Volume v;
    v.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    v.hasMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
    v.mountId = sx.stx_mnt_id;
    return v;
}

// The mount point holding `dir` (an existing, canonical folder): the highest
// ancestor still on the same volume.
std::string topDirOf(const std::string& dir, const Volume& volume) {
    std::string top = dir;
    while (top != "/") {
        std::string up = parentOf(top);
        auto v = volumeOf(up);
        if (!v || !(*v == volume)) break;
        top = up;
    }
    return top;
}

// The trash of a volume other than the home one: $topdir/.Trash/$uid when
// the administrator made .Trash (a sticky folder, not a link), else
// $topdir/.Trash-$uid. Empty when neither can be used.
std::string volumeTrash(const std::string& topdir) {
    std::string uid = std::to_string(getuid());
    std::string shared = join(topdir, ".Trash");
    struct stat st {};
    if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        std::string mine = shared + "/" + uid;
        if ((mkdir(mine.c_str(), 0700) == 0 || errno == EEXIST) && isOwnFolder(mine) &&
            prepareTrash(mine))
            return mine;
    }
    std::string own = join(topdir, ".Trash-" + uid);
    if ((mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && isOwnFolder(own) && prepareTrash(own))
        return own;
    return {};
}

std::string removeTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string homeTrash() {
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && d[0] == '/')
        return removeTrailingSlashes(d) + "/Trash";
    std::string home = removeTrailingSlashes(homeFolder());
    return (home == "/" ? "" : home) + "/.local/share/Trash";
}

TrashResult moveToTrash(const std::string& givenPath) {
    if (givenPath.empty() || givenPath[0] != '/')
        return failure(EINVAL, "not an absolute path: " + givenPath);
    std::string path = removeTrailingSlashes(givenPath);
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") return failure(EINVAL, path);

    struct stat item {};
    if (lstat(path.c_str(), &item) != 0) return failure(errno, path);

    // Intermediate links are resolved so the volume (and a Path= relative to
    // its top folder) is that of the real parent; the item itself is not followed.
    char real[PATH_MAX];
    if (!realpath(parentOf(path).c_str(), real)) return failure(errno, parentOf(path));
    std::string realParent = real;
    auto parentVolume = volumeOf(realParent);
    auto itemVolume = volumeOf(path, false);
    if (!parentVolume || !itemVolume) return failure(errno, path);
    // A mounted volume cannot be renamed into any trash; say so before
    // anything is created for it.
    if (!(*parentVolume == *itemVolume)) return failure(EBUSY, path + " is a mount point");

    std::string trash = homeTrash();
    std::string infoPath;  // the value written after Path=
    bool onHomeVolume = false;
    {
        // The home trash may not exist yet: compare with its nearest existing ancestor.
        std::string probe = trash;
        auto v = volumeOf(probe);
        while (!v && probe != "/") v = volumeOf(probe = parentOf(probe));
        onHomeVolume = v && *v == *itemVolume;
    }
    if (onHomeVolume) {
        if (!prepareTrash(trash)) return failure(errno, "cannot create the trash " + trash);
        infoPath = path;
    } else {
        std::string top = topDirOf(realParent, *itemVolume);
        trash = volumeTrash(top);
        if (trash.empty()) return failure(errno ? errno : EACCES, "no usable trash on " + top);
        std::string realPath = join(realParent, name);
        infoPath = top == "/" ? realPath.substr(1) : realPath.substr(top.size() + 1);
    }

    std::string info = "[Trash Info]\nPath=" + percentEncodePath(infoPath) +
                       "\nDeletionDate=" + deletionDate() + "\n";

    // Long names leave room for a counter and ".trashinfo" in NAME_MAX.
    std::string base = name.size() > 200 ? name.substr(0, 200) : name;
    for (int attempt = 1; attempt < 100000; ++attempt) {
        std::string trashedName = attempt == 1 && base.size() == name.size()
                                      ? name
                                      : base + "." + std::to_string(attempt);
        std::string infoFile = trash + "/info/" + trashedName + ".trashinfo";
        std::string target = trash + "/files/" + trashedName;
        int fd = open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return failure(errno, "cannot write " + infoFile);
        }
        struct stat existing {};
        if (lstat(target.c_str(), &existing) == 0) {
            // A leftover without its info file: leave it alone, take the next name.
            close(fd);
            unlink(infoFile.c_str());
            continue;
        }
        std::size_t done = 0;
        int writeErr = 0;
        while (done < info.size()) {
            ssize_t w = write(fd, info.data() + done, info.size() - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                writeErr = errno;
                break;
            }
            done += static_cast<std::size_t>(w);
        }
        if (close(fd) != 0 && writeErr == 0) writeErr = errno;
        if (writeErr != 0) {
            unlink(infoFile.c_str());
            return failure(writeErr, "cannot write " + infoFile);
        }
        // RENAME_NOREPLACE keeps a file that appeared meanwhile; file systems
        // without it answer EINVAL and get a plain rename.
        int rc = renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) rc = rename(path.c_str(), target.c_str());
        if (rc != 0) {
            int err = errno;
            unlink(infoFile.c_str());
            if (err == EEXIST) continue;
            return failure(err, "cannot move " + path + " to the trash");
        }
        TrashResult ok;
        ok.ok = true;
        ok.trashedPath = target;
        return ok;
    }
    return failure(EEXIST, "no free name in " + trash);
}

}  // namespace kelvara::Platform
