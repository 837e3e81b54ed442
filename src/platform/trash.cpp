// SPDX-License-Identifier: GPL-3.0-or-later
// Moving to the Trash the freedesktop way, with plain system calls. Every
// trash folder is opened without following links and checked on its open
// descriptor, and everything below it is reached relative to that
// descriptor, so a folder swapped for a link after the check is never
// entered. The .trashinfo is written under a temporary name and linked to
// its final name (which never replaces another), and made durable; only then
// is the item renamed into files/. A batch of items writes all its info
// files, syncs them at once, then renames the items. Nothing is ever copied
// across volumes.
#include "platform/trash.h"

#include <dirent.h>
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
#include <set>
#include <utility>

#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/trash_info.h"
#include "platform/unique_fd.h"

namespace kelvara::Platform {

namespace {

TrashResult failure(int err, const std::string& what) {
    TrashResult r;
    r.error = err;
    r.description = what + ": " + std::strerror(err);
    return r;
}

// A failure whose reason is ours, not errno's text.
TrashResult refusal(int err, const std::string& why) {
    TrashResult r;
    r.error = err;
    r.description = why;
    return r;
}

// Thin names for the shared path helpers, as this file uses them on
// absolute paths.
std::string parentOf(const std::string& path) {
    return std::string(PathText::parentFolder(path));
}

std::string lastComponent(const std::string& path) {
    return std::string(PathText::lastComponent(path));
}

std::string join(const std::string& dir, const std::string& name) {
    return PathText::join(dir, name);
}

std::string uidText() {
    return std::to_string(getuid());
}

using Fd = Platform::UniqueFd;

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

// How strictly a trash folder is checked. The home trash lies in the user's
// own home: it must be a real folder of the user. A volume trash lies where
// others may write: it must also be writable by no one else.
enum class Strictness { ownFolder, privateFolder };

struct Opened {
    Fd fd;
    int error = 0;
    std::string why;  // what is wrong with the folder, for the user
};

// Opens name under parent (creating it 0700 when `create`), without
// following a link, and checks what it is on the open descriptor.
Opened openTrashFolder(int parent, const std::string& name, const std::string& shownPath,
                       bool create, Strictness strictness) {
    Opened o;
    if (create && mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        o.error = errno;
        o.why = "cannot create " + shownPath + ": " + std::strerror(errno);
        return o;
    }
    int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        o.error = errno;
        struct stat st {};
        if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            o.error = ENOTSUP;
            o.why = shownPath + " is a symbolic link, not a folder";
        } else if (o.error == ENOTDIR) {
            o.error = ENOTSUP;
            o.why = shownPath + " is not a folder";
        } else {
            o.why = "cannot open " + shownPath + ": " + std::strerror(o.error);
        }
        return o;
    }
    o.fd = Fd(fd);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        o.error = errno;
        o.why = "cannot examine " + shownPath + ": " + std::strerror(errno);
        o.fd.reset();
    } else if (st.st_uid != getuid()) {
        o.error = ENOTSUP;
        o.why = shownPath + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
        o.fd.reset();
    } else if (strictness == Strictness::privateFolder && (st.st_mode & (S_IWGRP | S_IWOTH))) {
        o.error = ENOTSUP;
        o.why = shownPath + " can be written by other users";
        o.fd.reset();
    }
    return o;
}

// A trash ready to receive: its files/ and info/ opened and checked.
struct OpenTrash {
    std::string path;
    Fd files;
    Fd info;
    int error = 0;
    std::string why;
};

OpenTrash openSubfolders(std::string path, const Fd& trash, Strictness strictness) {
    OpenTrash t;
    t.path = std::move(path);
    for (const char* sub : {"files", "info"}) {
        Opened o = openTrashFolder(trash.get(), sub, t.path + "/" + sub, true, strictness);
        if (!o.fd) {
            t.error = o.error;
            t.why = o.why;
            t.files.reset();
            t.info.reset();
            return t;
        }
        (std::string(sub) == "files" ? t.files : t.info) = std::move(o.fd);
    }
    return t;
}

OpenTrash openHomeTrash(const std::string& trash) {
    OpenTrash t;
    t.path = trash;
    if (!makeFolders(trash)) {
        t.error = errno;
        t.why = "cannot create the trash " + trash + ": " + std::strerror(errno);
        return t;
    }
    // The home trash may be reached through links the user made (a data
    // folder kept elsewhere); what lies inside it may not be a link.
    Fd fd(open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        t.error = errno;
        t.why = "cannot open the trash " + trash + ": " + std::strerror(errno);
        return t;
    }
    return openSubfolders(trash, fd, Strictness::ownFolder);
}

// The trash of a volume other than the home one. Per the freedesktop Trash
// specification: $topdir/.Trash/$uid when the administrator made .Trash (a
// sticky folder, not a link); otherwise, or when that one cannot be used,
// $topdir/.Trash-$uid. Each is used only when it and its two folders are
// real folders of this user that no one else may write.
OpenTrash openVolumeTrash(const std::string& topdir) {
    OpenTrash none;
    Fd top(open(topdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top) {
        none.error = errno;
        none.why = "cannot open " + topdir + ": " + std::strerror(errno);
        return none;
    }
    const std::string uid = uidText();
    std::string sharedWhy;
    const std::string shared = join(topdir, ".Trash");
    Fd sharedFd(openat(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (sharedFd && fstat(sharedFd.get(), &st) == 0 && (st.st_mode & S_ISVTX)) {
        Opened mine = openTrashFolder(sharedFd.get(), uid, shared + "/" + uid, true,
                                      Strictness::privateFolder);
        if (mine.fd) {
            OpenTrash t = openSubfolders(shared + "/" + uid, mine.fd, Strictness::privateFolder);
            if (t.files) return t;
            sharedWhy = t.why;
        } else {
            sharedWhy = mine.why;
        }
    }
    const std::string ownName = ".Trash-" + uid;
    Opened own =
        openTrashFolder(top.get(), ownName, join(topdir, ownName), true, Strictness::privateFolder);
    if (!own.fd) {
        none.error = own.error;
        none.why = "no usable trash on " + topdir + ": " + own.why;
        if (!sharedWhy.empty()) none.why += "; " + sharedWhy;
        return none;
    }
    OpenTrash t = openSubfolders(join(topdir, ownName), own.fd, Strictness::privateFolder);
    if (!t.files) t.why = "no usable trash on " + topdir + ": " + t.why;
    return t;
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

std::string removeTrailingSlashes(const std::string& path) {
    return std::string(PathText::trimTrailingSlashes(path));
}

// Info files being written carry these names: no trash reader takes them
// for info files, and emptying the Trash removes what a killed move left.
constexpr std::string_view kPartialPrefix = ".kelvara-";
constexpr std::string_view kPartialSuffix = ".partial";

bool isPartialInfo(const std::string& name) {
    return name.size() > kPartialPrefix.size() + kPartialSuffix.size() &&
           name.compare(0, kPartialPrefix.size(), kPartialPrefix) == 0 &&
           name.compare(name.size() - kPartialSuffix.size(), kPartialSuffix.size(),
                        kPartialSuffix) == 0;
}

bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t w = write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// The info file's text under a temporary name in info/ that no trash
// reader takes for an info file, written in full and synced.
int writeTemporaryInfo(int infoDir, const std::string& text, std::string& tmpName, bool sync) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmpName = std::string(kPartialPrefix) + std::to_string(getpid()) + "-" +
                  std::to_string(__atomic_add_fetch(&counter, 1, __ATOMIC_RELAXED)) +
                  std::string(kPartialSuffix);
        int fd = openat(infoDir, tmpName.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        int err = 0;
        if (!writeAll(fd, text) || (sync && fsync(fd) != 0)) err = errno;
        if (close(fd) != 0 && err == 0) err = errno;
        if (err != 0) unlinkat(infoDir, tmpName.c_str(), 0);
        return err;
    }
    return EEXIST;
}

// Gives the written info file its final name without replacing one that
// exists: 0, EEXIST when the name is taken, or another errno.
int placeInfo(int infoDir, const std::string& tmpName, const std::string& finalName,
              const std::string& text, bool sync) {
    if (linkat(infoDir, tmpName.c_str(), infoDir, finalName.c_str(), 0) == 0) return 0;
    int err = errno;
    if (err == EEXIST) return EEXIST;
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS && err != EMLINK) return err;
    // File systems without hard links (FAT): a rename that keeps what exists,
    // else the text written straight to a name claimed with O_EXCL.
    int fd = openat(infoDir, finalName.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int werr = 0;
    if (!writeAll(fd, text) || (sync && fsync(fd) != 0)) werr = errno;
    if (close(fd) != 0 && werr == 0) werr = errno;
    if (werr != 0) unlinkat(infoDir, finalName.c_str(), 0);
    return werr;
}

bool isDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Relative Path= values are relative to the folder the trash belongs to:
// the volume's top folder for a volume trash.
std::string topOfTrash(const std::string& trash) {
    const std::string parent = parentOf(trash);
    if (lastComponent(trash) == uidText() && lastComponent(parent) == ".Trash")
        return parentOf(parent);
    return parent;
}

std::optional<std::string> readSmallFile(int dir, const std::string& name) {
    Fd fd(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return std::nullopt;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string text;
    char buf[8192];
    while (text.size() < 65536) {
        ssize_t n = read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

// What an info file of this trash says: a relative Path= is resolved
// against the trash's top folder.
void readInfo(const std::string& text, const std::string& trash, TrashedItem& item) {
    TrashInfo::Info info = TrashInfo::parse(text);
    if (!info.path.empty())
        item.originalPath =
            info.path[0] == '/' ? std::move(info.path) : join(topOfTrash(trash), info.path);
    item.deletionTime = info.deletionTime;
}

std::vector<std::string> entryNames(int dir) {
    std::vector<std::string> names;
    int copy = dup(dir);
    if (copy < 0) return names;
    DIR* d = fdopendir(copy);
    if (!d) {
        close(copy);
        return names;
    }
    rewinddir(d);
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(std::move(n));
    }
    closedir(d);
    return names;
}

constexpr std::string_view kInfoSuffix = TrashInfo::kSuffix;

bool hasInfoSuffix(const std::string& name) {
    return name.size() > kInfoSuffix.size() &&
           name.compare(name.size() - kInfoSuffix.size(), kInfoSuffix.size(), kInfoSuffix) == 0;
}

// A trash folder opened for reading: the checks of moving in, no creation.
std::optional<OpenTrash> openForReading(const std::string& trash) {
    Fd fd(open(trash.c_str(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC | (trash == homeTrash() ? 0 : O_NOFOLLOW)));
    if (!fd) return std::nullopt;
    OpenTrash t;
    t.path = trash;
    const Strictness s = trash == homeTrash() ? Strictness::ownFolder : Strictness::privateFolder;
    Opened files = openTrashFolder(fd.get(), "files", trash + "/files", false, s);
    if (!files.fd) return std::nullopt;
    t.files = std::move(files.fd);
    Opened info = openTrashFolder(fd.get(), "info", trash + "/info", false, s);
    if (info.fd) t.info = std::move(info.fd);
    return t;
}

// File systems that never hold a trash; looking into them is wasted time
// (and an automount point would mount its volume when looked into).
bool neverHoldsTrash(const std::string& fsType) {
    static const std::set<std::string> kTypes = {
        "proc",      "sysfs",       "cgroup",   "cgroup2", "devpts",     "mqueue",   "debugfs",
        "tracefs",   "securityfs",  "pstore",   "bpf",     "autofs",     "configfs", "fusectl",
        "hugetlbfs", "binfmt_misc", "efivarfs", "nsfs",    "rpc_pipefs", "selinuxfs"};
    return kTypes.count(fsType) > 0;
}

// A volume trash that exists and may be used (see trashFolders).
bool usableVolumeTrash(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)))
        return false;
    for (const char* sub : {"/files", "/info"}) {
        struct stat s {};
        if (lstat((path + sub).c_str(), &s) != 0) continue;  // made when first used
        if (!S_ISDIR(s.st_mode) || s.st_uid != getuid() || (s.st_mode & (S_IWGRP | S_IWOTH)))
            return false;
    }
    return true;
}

}  // namespace

std::string homeTrash() {
    if (const char* d = std::getenv("XDG_DATA_HOME"); d && d[0] == '/')
        return removeTrailingSlashes(d) + "/Trash";
    std::string home = removeTrailingSlashes(homeFolder());
    return (home == "/" ? "" : home) + "/.local/share/Trash";
}

bool isTrashFolder(const std::string& givenPath) {
    const std::string path = removeTrailingSlashes(givenPath);
    if (path == homeTrash()) return true;
    const std::string name = lastComponent(path);
    const std::string uid = uidText();
    if (name == ".Trash-" + uid) return true;
    return name == uid && lastComponent(parentOf(path)) == ".Trash" && parentOf(path) != path;
}

bool isInTrash(const std::string& givenPath) {
    const std::string path = removeTrailingSlashes(givenPath);
    if (PathText::isWithin(path, homeTrash())) return true;
    for (const std::string_view part : PathText::components(path))
        if (part == ".Trash" || (part.starts_with(".Trash-") && isDigits(part.substr(7))))
            return true;
    return false;
}

std::vector<std::string> trashFolders(const MountTable& mounts) {
    std::vector<std::string> out;
    std::set<std::pair<dev_t, ino_t>> seen;
    auto add = [&](const std::string& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        if (!seen.insert({st.st_dev, st.st_ino}).second) return;
        out.push_back(path);
    };
    add(homeTrash());
    const std::string uid = uidText();
    for (const auto& m : mounts) {
        if (neverHoldsTrash(m.fsType)) continue;
        const std::string shared = join(m.path, ".Trash");
        struct stat st {};
        if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
            usableVolumeTrash(shared + "/" + uid))
            add(shared + "/" + uid);
        const std::string own = join(m.path, ".Trash-" + uid);
        if (usableVolumeTrash(own)) add(own);
    }
    return out;
}

std::vector<std::string> trashFolders() {
    return trashFolders(readMountTable());
}

std::vector<TrashedItem> trashedItems(const std::string& trash) {
    std::vector<TrashedItem> items;
    auto t = openForReading(trash);
    if (!t) return items;
    for (const auto& name : entryNames(t->files.get())) {
        TrashedItem item;
        item.file = trash + "/files/" + name;
        if (t->info) {
            const std::string infoName = name + std::string(kInfoSuffix);
            if (auto text = readSmallFile(t->info.get(), infoName)) {
                item.infoFile = trash + "/info/" + infoName;
                readInfo(*text, trash, item);
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<std::string> trashContents(const std::string& trash) {
    std::vector<std::string> out;
    auto t = openForReading(trash);
    if (!t) return out;
    std::set<std::string> items;
    for (auto& name : entryNames(t->files.get())) {
        out.push_back(trash + "/files/" + name);
        items.insert(std::move(name));
    }
    if (t->info) {
        for (const auto& name : entryNames(t->info.get())) {
            // What a move killed while writing its info file left behind.
            if (isPartialInfo(name)) {
                out.push_back(trash + "/info/" + name);
                continue;
            }
            if (!hasInfoSuffix(name)) continue;
            if (items.count(name.substr(0, name.size() - kInfoSuffix.size()))) continue;
            out.push_back(trash + "/info/" + name);
        }
    }
    Fd expunged(
        open((trash + "/expunged").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (expunged)
        for (const auto& name : entryNames(expunged.get()))
            out.push_back(trash + "/expunged/" + name);
    return out;
}

std::optional<TrashSlot> trashSlotOf(const std::string& givenPath) {
    const std::string path = removeTrailingSlashes(givenPath);
    const std::string files = parentOf(path);
    if (lastComponent(files) != "files") return std::nullopt;
    const std::string trash = parentOf(files);
    if (trash == files || !isTrashFolder(trash)) return std::nullopt;
    const std::string name = lastComponent(path);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return TrashSlot{trash, name};
}

bool forgetTrashedItem(const TrashSlot& slot) {
    auto t = openForReading(slot.trash);
    if (!t) return true;  // no trash, no info file
    struct stat st {};
    if (fstatat(t->files.get(), slot.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return false;
    if (!t->info) return true;
    const std::string infoName = slot.name + std::string(kInfoSuffix);
    if (fstatat(t->info.get(), infoName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) return false;
    return unlinkat(t->info.get(), infoName.c_str(), 0) == 0 || errno == ENOENT;
}

void pruneDirectorySizes(const std::string& trash, const std::vector<std::string>& removed) {
    auto t = openForReading(trash);
    if (!t) return;
    Fd dir(open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return;
    // The whole file, however long: a line cut off here would be a folder's
    // size lost for good.
    std::string text;
    {
        Fd in(openat(dir.get(), "directorysizes", O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!in) return;
        struct stat st {};
        if (fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        char buf[65536];
        for (;;) {
            ssize_t n = read(in.get(), buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;  // half a file is never written back
            if (n == 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    const std::set<std::string> names(removed.begin(), removed.end());
    // Each line: size, the info file's mtime, the percent-encoded folder
    // name. Only the lines of removed folders that are really gone leave;
    // every other line (and the file's last line without a line break) stays
    // as it was.
    std::string kept;
    kept.reserve(text.size());
    bool changed = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool broken = end == std::string::npos;
        if (broken) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find(' ');
        const std::size_t second =
            first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        bool drop = false;
        if (second != std::string::npos) {
            const std::string name = PathText::percentDecode(line.substr(second + 1));
            const bool named = names.empty() || names.count(name);
            struct stat st {};
            drop = named && !name.empty() && name.find('/') == std::string::npos &&
                   fstatat(t->files.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
                   errno == ENOENT;
        }
        if (drop) {
            changed = true;
        } else {
            kept += line;
            if (!broken) kept += "\n";
        }
    }
    if (!changed) return;
    const std::string tmp = ".directorysizes.kelvara-" + std::to_string(getpid());
    int fd =
        openat(dir.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    bool ok = writeAll(fd, kept) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || renameat(dir.get(), tmp.c_str(), dir.get(), "directorysizes") != 0)
        unlinkat(dir.get(), tmp.c_str(), 0);
    else
        fsync(dir.get());
}

namespace {

// The trashes one batch of moves writes into, each opened and checked once.
struct BatchTrashes {
    std::vector<OpenTrash> opened;
    std::vector<std::pair<std::string, std::size_t>> byPlace;  // home trash or topdir -> index

    // The trash for a place, opened on first use; nullptr with `failed` set
    // when it cannot be used.
    OpenTrash* get(const std::string& place, bool home, TrashResult& failed) {
        for (const auto& [p, i] : byPlace)
            if (p == place) return &opened[i];
        OpenTrash t = home ? openHomeTrash(place) : openVolumeTrash(place);
        if (!t.files) {
            failed = refusal(t.error ? t.error : EACCES, t.why);
            return nullptr;
        }
        opened.push_back(std::move(t));
        byPlace.emplace_back(place, opened.size() - 1);
        return &opened.back();
    }
};

// An item whose info file lies under its final name, waiting to be renamed
// into files/.
struct PendingMove {
    std::size_t index = 0;  // in the paths given
    std::string path;
    std::size_t trash = 0;  // in BatchTrashes::opened
    std::string trashedName;
    std::string infoName;
};

// Everything of a move up to its item's rename: the checks, the trash, and
// the info file under its final name (synced only when `sync`; otherwise
// the caller makes the whole batch durable before any rename). A failure
// leaves nothing behind.
std::optional<TrashResult> prepareMove(const std::string& givenPath, const MountTable& mounts,
                                       bool sync, BatchTrashes& trashes, PendingMove& pending) {
    if (givenPath.empty() || givenPath[0] != '/')
        return failure(EINVAL, "not an absolute path: " + givenPath);
    std::string path = removeTrailingSlashes(givenPath);
    std::string name = lastComponent(path);
    if (name.empty() || name == "." || name == "..") return failure(EINVAL, path);

    struct stat item {};
    if (lstat(path.c_str(), &item) != 0) return failure(errno, path);

    // Intermediate links are resolved so the volume (and a Path= relative to
    // its top folder) is that of the real parent; the item itself is not followed.
    char real[PATH_MAX];
    if (!realpath(parentOf(path).c_str(), real)) return failure(errno, parentOf(path));
    std::string realParent = real;
    const std::string realPath = join(realParent, name);

    // Moving a trashed item again would bury its info file under a second
    // one and lose where it came from.
    if (isInTrash(path) || isInTrash(realPath))
        return refusal(EINVAL, path + " is already in the Trash");

    auto parentVolume = volumeOf(realParent);
    auto itemVolume = volumeOf(path, false);
    if (!parentVolume || !itemVolume) return failure(errno, path);
    // A mounted volume cannot be renamed into any trash; say so before
    // anything is created for it.
    if (!(*parentVolume == *itemVolume)) return refusal(EBUSY, path + " is a mount point");
    // A folder with a volume mounted inside would take the mount along, and
    // emptying the Trash would then wipe that volume.
    if (S_ISDIR(item.st_mode)) {
        auto below = mountsBelow(realPath, mounts);
        if (!below.empty())
            return refusal(
                EBUSY, path + " holds the mounted volume " + below.front() + "; unmount it first");
    }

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
    if (onHomeVolume && S_ISDIR(item.st_mode)) {
        // A folder that holds the home trash (the data folder, the home
        // itself) cannot go into it.
        char realTrash[PATH_MAX];
        std::string probe = trash;
        while (!realpath(probe.c_str(), realTrash) && probe != "/") probe = parentOf(probe);
        if (PathText::isWithin(realTrash, realPath))
            return refusal(EINVAL, path + " holds the Trash itself");
    }
    TrashResult unusable;
    OpenTrash* target = nullptr;
    if (onHomeVolume) {
        target = trashes.get(trash, true, unusable);
        infoPath = path;
    } else {
        std::string top = topDirOf(realParent, *itemVolume);
        target = trashes.get(top, false, unusable);
        infoPath = top == "/" ? realPath.substr(1) : realPath.substr(top.size() + 1);
    }
    if (!target) return unusable;
    trash = target->path;
    const int infoDir = target->info.get();

    const std::string info = TrashInfo::write(infoPath, std::time(nullptr));
    std::string tmpName;
    if (int err = writeTemporaryInfo(infoDir, info, tmpName, sync))
        return failure(err, "cannot write an info file in " + trash + "/info");
    struct Cleanup {
        int dir;
        const std::string& name;
        ~Cleanup() { unlinkat(dir, name.c_str(), 0); }
    } cleanup{infoDir, tmpName};

    // Long names leave room for a counter and ".trashinfo" in NAME_MAX.
    std::string base = name.size() > 200 ? name.substr(0, 200) : name;
    for (int attempt = 1; attempt < 100000; ++attempt) {
        std::string trashedName = attempt == 1 && base.size() == name.size()
                                      ? name
                                      : base + "." + std::to_string(attempt);
        std::string infoName = trashedName + std::string(kInfoSuffix);
        int placed = placeInfo(infoDir, tmpName, infoName, info, sync);
        if (placed == EEXIST) continue;
        if (placed != 0) return failure(placed, "cannot write " + trash + "/info/" + infoName);
        struct stat existing {};
        if (fstatat(target->files.get(), trashedName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) ==
            0) {
            // A leftover without its info file: leave it alone, take the next name.
            unlinkat(infoDir, infoName.c_str(), 0);
            continue;
        }
        pending.path = std::move(path);
        pending.trash = static_cast<std::size_t>(target - trashes.opened.data());
        pending.trashedName = std::move(trashedName);
        pending.infoName = std::move(infoName);
        return std::nullopt;
    }
    return refusal(EEXIST, "no free name left in " + trash + "/files");
}

// RENAME_NOREPLACE keeps a file that appeared meanwhile; file systems
// without it answer EINVAL and get a plain rename.
int renameIntoFiles(const std::string& path, int files, const std::string& name) {
    int rc = renameat2(AT_FDCWD, path.c_str(), files, name.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) rc = renameat(AT_FDCWD, path.c_str(), files, name.c_str());
    return rc == 0 ? 0 : errno;
}

}  // namespace

TrashResult moveToTrash(const std::string& givenPath) {
    return moveToTrash(givenPath, readMountTable());
}

TrashResult moveToTrash(const std::string& givenPath, const MountTable& mounts) {
    return moveAllToTrash({givenPath}, mounts).front();
}

std::vector<TrashResult> moveAllToTrash(const std::vector<std::string>& paths,
                                        const MountTable& mounts) {
    std::vector<TrashResult> results(paths.size());
    // One item syncs its own info file and the info folder, as cheap as it
    // gets. A batch writes every info file first and then makes them all
    // durable with one sync of each file system it wrote to: a sync per item
    // costs a journal commit each, which is most of the time of a large move.
    const bool single = paths.size() == 1;
    BatchTrashes trashes;
    std::vector<PendingMove> pending;
    pending.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        PendingMove p;
        p.index = i;
        if (auto failed = prepareMove(paths[i], mounts, single, trashes, p))
            results[i] = std::move(*failed);
        else
            pending.push_back(std::move(p));
    }
    if (pending.empty()) return results;

    // Every info file is durable before the first item is renamed: a crash
    // at any later point leaves each item either where it was (with an info
    // file naming nothing, which emptying the Trash removes) or in files/
    // with its info file.
    std::vector<int> syncError(trashes.opened.size(), 0);
    std::vector<bool> used(trashes.opened.size(), false);
    for (const auto& p : pending) used[p.trash] = true;
    for (std::size_t t = 0; t < trashes.opened.size(); ++t) {
        if (!used[t]) continue;
        const int info = trashes.opened[t].info.get();
        if (single)
            fsync(info);
        else if (syncfs(info) != 0)
            syncError[t] = errno;
    }

    std::vector<bool> moved(trashes.opened.size(), false);
    std::vector<std::size_t> again;  // lost their name to a newcomer in files/
    for (const auto& p : pending) {
        const OpenTrash& t = trashes.opened[p.trash];
        if (syncError[p.trash]) {
            unlinkat(t.info.get(), p.infoName.c_str(), 0);
            results[p.index] =
                failure(syncError[p.trash], "cannot write an info file in " + t.path + "/info");
            continue;
        }
        if (int err = renameIntoFiles(p.path, t.files.get(), p.trashedName)) {
            unlinkat(t.info.get(), p.infoName.c_str(), 0);
            if (err == EEXIST)
                again.push_back(p.index);
            else
                results[p.index] = failure(err, "cannot move " + p.path + " to the trash");
            continue;
        }
        moved[p.trash] = true;
        results[p.index].ok = true;
        results[p.index].trashedPath = t.path + "/files/" + p.trashedName;
    }
    // The renames themselves, once per trash: until then a crash may leave
    // an item in its old place, which its info file then merely outlives.
    for (std::size_t t = 0; t < trashes.opened.size(); ++t)
        if (moved[t]) fsync(trashes.opened[t].files.get());
    // A name taken meanwhile: that item starts over and picks the next free one.
    for (std::size_t i : again) results[i] = moveAllToTrash({paths[i]}, mounts).front();
    return results;
}

}  // namespace kelvara::Platform
