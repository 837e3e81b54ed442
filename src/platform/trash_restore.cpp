// SPDX-License-Identifier: GPL-3.0-or-later
// Restoring from the Trash with plain system calls. The original folder is
// reached from "/" one component at a time, each opened without following a
// link, and the item is renamed relative to those descriptors with
// RENAME_NOREPLACE (or, for a file on a file system without it, linked, which
// never replaces either), so a link or a file slipped in on the way is met,
// not followed, and nothing standing at the place is ever overwritten.
#include "platform/trash_restore.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "platform/path_text.h"
#include "platform/unique_fd.h"

namespace kelvara::Platform {

namespace {

using Fd = Platform::UniqueFd;

RestoreResult failure(int err, std::string why) {
    RestoreResult r;
    r.status = RestoreResult::Status::failed;
    r.error = err;
    r.description = std::move(why);
    return r;
}

RestoreResult skipped() {
    RestoreResult r;
    r.status = RestoreResult::Status::skipped;
    return r;
}

std::string errnoText(int err) {
    return std::strerror(err);
}

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder `folder` opened from "/" component by component without
// following links; missing folders are made with the user's default rights
// (0777 less the umask) and recorded in `made`, but only on `volume`: a
// folder made on another volume would be left behind by the failed rename.
struct Chain {
    Fd fd;
    int error = 0;
    std::string why;
};

Chain openFolderChain(const std::string& folder, dev_t volume, std::vector<std::string>& made) {
    Chain c;
    Fd cur(open("/", kFolderFlags));
    if (!cur) {
        c.error = errno;
        c.why = "cannot open /: " + errnoText(errno);
        return c;
    }
    std::string reached = "/";
    for (const std::string_view part : PathText::components(folder)) {
        const std::string name(part);
        const std::string shown = PathText::join(reached, name);
        int fd = openat(cur.get(), name.c_str(), kFolderFlags);
        if (fd < 0 && errno == ENOENT) {
            struct stat here {};
            if (fstat(cur.get(), &here) == 0 && here.st_dev != volume) {
                c.error = EXDEV;
                c.why = shown + " would lie on another volume than the trash holding the item";
                return c;
            }
            if (mkdirat(cur.get(), name.c_str(), 0777) == 0) {
                made.push_back(shown);
            } else if (errno != EEXIST) {
                c.error = errno;
                c.why = "cannot create " + shown + ": " + errnoText(errno);
                return c;
            }
            fd = openat(cur.get(), name.c_str(), kFolderFlags);
        }
        if (fd < 0) {
            c.error = errno;
            struct stat st {};
            if (fstatat(cur.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISDIR(st.st_mode)) {
                c.error = ENOTDIR;
                c.why = shown + (S_ISLNK(st.st_mode) ? " is a symbolic link, not a folder"
                                                     : " is a file, not a folder");
            } else {
                c.why = "cannot open " + shown + ": " + errnoText(c.error);
            }
            return c;
        }
        cur = Fd(fd);
        reached = shown;
    }
    c.fd = std::move(cur);
    return c;
}

// Removes the folders a failed restore made, deepest first (only while empty).
void removeMade(const std::vector<std::string>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        unlinkat(AT_FDCWD, it->c_str(), AT_REMOVEDIR);
}

// What an info file may name as the original place: an absolute path of
// plain components, outside every trash.
std::string placeProblem(const std::string& original) {
    if (original.empty()) return "no info file tells where it came from";
    if (original[0] != '/') return "its info file names a relative place";
    const auto parts = PathText::components(original);
    if (parts.empty()) return "its info file names the root folder";
    for (const auto part : parts)
        if (part == "." || part == "..") return "its info file names a place with . or ..";
    if (isInTrash(original)) return "its info file names a place inside a trash";
    return {};
}

RestoreResult restoreOne(const TrashedItem& item, RestoreConflict conflict) {
    const auto slot = trashSlotOf(item.file);
    if (!slot) return failure(EINVAL, item.file + " is not an item of a trash");
    if (const std::string problem = placeProblem(item.originalPath); !problem.empty())
        return failure(EINVAL, "cannot restore " + item.file + ": " + problem);
    const std::string& original = item.originalPath;
    const std::string folderPath(PathText::parentFolder(original));
    const std::string base(PathText::lastComponent(original));

    // The home trash may be reached through links the user made; what lies
    // inside a trash never is.
    Fd trash(open(slot->trash.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC |
                                           (slot->trash == homeTrash() ? 0 : O_NOFOLLOW)));
    Fd files(trash ? openat(trash.get(), "files", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                   : -1);
    if (!files) return failure(errno, "cannot open " + slot->trash + "/files: " + errnoText(errno));
    struct stat st {};
    if (fstatat(files.get(), slot->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return failure(errno, item.file + " is no longer in the Trash");
    const bool folder = S_ISDIR(st.st_mode);

    std::vector<std::string> made;
    Chain parent = openFolderChain(folderPath, st.st_dev, made);
    if (!parent.fd) {
        removeMade(made);
        return failure(parent.error, "cannot restore to " + original + ": " + parent.why);
    }

    const auto taken = [&](const std::string& name) {
        struct stat s {};
        return fstatat(parent.fd.get(), name.c_str(), &s, AT_SYMLINK_NOFOLLOW) == 0;
    };
    for (int n = 1; n < 10000; ++n) {
        const std::string dest = n == 1 ? base : numberedName(base, n, folder);
        const std::string destPath = PathText::join(folderPath, dest);
        bool occupied = taken(dest);
        int err = 0;
        if (!occupied) {
            int rc = renameat2(files.get(), slot->name.c_str(), parent.fd.get(), dest.c_str(),
                               RENAME_NOREPLACE);
            if (rc != 0 && errno == EINVAL) {
                // A file system without RENAME_NOREPLACE: a file is linked
                // (which never replaces) and then unlinked from the trash; a
                // folder has no such way and stays in the Trash.
                if (folder) {
                    removeMade(made);
                    return failure(ENOTSUP, "the file system of " + original +
                                                " cannot move a folder without replacing");
                }
                rc = linkat(files.get(), slot->name.c_str(), parent.fd.get(), dest.c_str(), 0);
                if (rc == 0) unlinkat(files.get(), slot->name.c_str(), 0);
            }
            if (rc == 0) {
                // The move is made durable before the record of where the
                // item belongs goes.
                Fd sync(openat(parent.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (sync) fsync(sync.get());
                forgetTrashedItem(*slot);
                RestoreResult ok;
                ok.status = RestoreResult::Status::restored;
                ok.restoredPath = destPath;
                return ok;
            }
            err = errno;
            occupied = err == EEXIST;
        }
        if (occupied) {
            if (conflict == RestoreConflict::keepBoth) continue;
            removeMade(made);
            if (conflict == RestoreConflict::skip) return skipped();
            return failure(EEXIST, destPath + " already exists");
        }
        removeMade(made);
        if (err == EXDEV)
            return failure(EXDEV, original +
                                      " lies on another volume than the trash holding it; items "
                                      "are put back only by renaming");
        return failure(err,
                       "cannot move " + item.file + " back to " + destPath + ": " + errnoText(err));
    }
    removeMade(made);
    return failure(EEXIST, "no free name left beside " + original);
}

}  // namespace

std::vector<std::optional<TrashedItem>> trashedItemsAt(const std::vector<std::string>& paths) {
    std::map<std::string, std::map<std::string, TrashedItem>> byTrash;
    std::vector<std::optional<TrashedItem>> out;
    out.reserve(paths.size());
    for (const auto& p : paths) {
        const auto slot = trashSlotOf(p);
        if (!slot) {
            out.emplace_back();
            continue;
        }
        auto [it, fresh] = byTrash.try_emplace(slot->trash);
        if (fresh)
            for (auto& item : trashedItems(slot->trash)) {
                std::string name(PathText::lastComponent(item.file));
                it->second.emplace(std::move(name), std::move(item));
            }
        const auto found = it->second.find(slot->name);
        if (found == it->second.end())
            out.emplace_back();
        else
            out.emplace_back(found->second);
    }
    return out;
}

std::optional<TrashedItem> trashedItemAt(const std::string& fileInTrash) {
    return trashedItemsAt({fileInTrash}).front();
}

std::optional<TrashedItem> newestTrashedAt(const std::string& givenPath,
                                           const std::vector<std::string>& trashes) {
    const std::string path(PathText::trimTrailingSlashes(givenPath));
    std::optional<TrashedItem> newest;
    for (const auto& trash : trashes)
        for (auto& item : trashedItems(trash)) {
            if (item.originalPath != path) continue;
            if (!newest || item.deletionTime.value_or(0) >= newest->deletionTime.value_or(0))
                newest = std::move(item);
        }
    return newest;
}

bool originalPlaceTaken(const TrashedItem& item) {
    if (!placeProblem(item.originalPath).empty()) return false;
    struct stat st {};
    return lstat(item.originalPath.c_str(), &st) == 0;
}

std::string numberedName(const std::string& name, int n, bool folder) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    std::string stem = name, ext;
    if (!folder) {
        const std::size_t dot = name.rfind('.');
        // A leading dot names a hidden file, not an extension.
        if (dot != std::string::npos && dot > 0 && dot + 1 < name.size() &&
            name.size() - dot <= 16) {
            stem = name.substr(0, dot);
            ext = name.substr(dot);
        }
    }
    const std::size_t room = NAME_MAX - suffix.size() - ext.size();
    if (stem.size() > room) {
        // Cut before a whole character where the stem is UTF-8.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    return stem + suffix + ext;
}

std::vector<RestoreResult> restoreItems(const std::vector<TrashedItem>& items,
                                        RestoreConflict conflict) {
    std::vector<RestoreResult> out;
    out.reserve(items.size());
    std::set<std::string> left;  // trashes a folder left
    for (const auto& item : items) {
        out.push_back(restoreOne(item, conflict));
        if (out.back().restored())
            if (const auto slot = trashSlotOf(item.file)) left.insert(slot->trash);
    }
    for (const auto& trash : left) pruneDirectorySizes(trash);
    return out;
}

RestoreResult restoreFromTrash(const TrashedItem& item, RestoreConflict conflict) {
    return restoreItems({item}, conflict).front();
}

}  // namespace kelvara::Platform
