// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/cleaner.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if __has_include(<linux/fs.h>)  // the kernel's file attributes (immutable, append-only)
#include <linux/fs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "platform/path_text.h"
#include "platform/trash.h"
#include "scan/dir_names.h"
#include "tools/admin_helper.h"
#include "tools/admin_runner.h"
#include "tools/remove_tree.h"
#include "tools/shell.h"

namespace kelvara {

namespace {

// Cocoa file error codes, so callers classify failures the same way on
// every platform.
constexpr int kFileReadInvalidFileName = 258;
constexpr int kFileWriteUnknown = 512;
constexpr int kFileWriteInvalidFileName = 514;
constexpr int kFileWriteOutOfSpace = 640;

int cocoaCodeFor(int err) {
    switch (err) {
        case ENOENT:
            return DeleteError::kFileNoSuchFile;
        case EPERM:
        case EACCES:
            return DeleteError::kFileWriteNoPermission;
        case EROFS:
            return DeleteError::kFileWriteVolumeReadOnly;
        case ENOSPC:
        case EDQUOT:
            return kFileWriteOutOfSpace;
        case ENAMETOOLONG:
            return kFileWriteInvalidFileName;
        default:
            return kFileWriteUnknown;
    }
}

// A file-manager style error: Cocoa domain, the POSIX error underneath.
DeleteError fileError(int err, const std::string& description) {
    DeleteError e;
    e.domain = DeleteError::kCocoaDomain;
    e.code = cocoaCodeFor(err);
    e.description = description;
    e.underlying = std::make_shared<const DeleteError>(DeleteError::posix(err));
    return e;
}

bool isAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// The item's own name: "." and ".." would name a different folder than the
// one the path seems to show (and emptying "/x/.." empties "/").
bool namesItself(const std::string& path) {
    const std::string_view name = PathText::lastComponent(path);
    return !name.empty() && name != "/" && name != "." && name != "..";
}

// Whether an item carries the immutable or append-only attribute (chattr +i,
// +a), which makes the system refuse its removal (or, on a folder, the
// removal of what it holds) with EPERM, even to the administrator.
bool isImmutable(const std::string& path) {
#ifdef FS_IOC_GETFLAGS
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
#else
    (void)path;
    return false;
#endif
}

// What lay behind an EPERM met at `path` (the item, or the folder holding it).
DeleteError::Refusal refusalBehind(const std::string& path) {
    const std::string parent(PathText::parentFolder(path));
    if (isImmutable(path) || (!parent.empty() && isImmutable(parent)))
        return DeleteError::Refusal::immutable;
    struct stat item {
    }, folder{};
    if (parent.empty() || ::lstat(path.c_str(), &item) != 0 ||
        ::lstat(parent.c_str(), &folder) != 0)
        return DeleteError::Refusal::unknown;
    // In a sticky folder only the item's owner, the folder's owner and the
    // administrator may remove it.
    const uid_t me = ::geteuid();
    if ((folder.st_mode & S_ISVTX) && folder.st_uid != me && item.st_uid != me && me != 0)
        return DeleteError::Refusal::stickyFolder;
    return DeleteError::Refusal::unknown;
}

}  // namespace

DeleteError DeleteError::posix(int err) {
    DeleteError e;
    e.domain = kPosixDomain;
    e.code = err;
    e.description = std::strerror(err);
    return e;
}

std::vector<std::string> DeleteOutcome::protectedPaths() const {
    std::vector<std::string> out;
    for (const auto& f : failed)
        if (Cleaner::underlyingErrno(f.error) == EPERM) out.push_back(f.path);
    return out;
}

std::vector<std::string> DeleteOutcome::permissionDenied() const {
    std::vector<std::string> out;
    for (const auto& f : failed) {
        auto n = Cleaner::underlyingErrno(f.error);
        bool counts = n ? *n == EACCES
                        : f.error.domain == DeleteError::kCocoaDomain &&
                              (f.error.code == DeleteError::kFileWriteNoPermission ||
                               f.error.code == DeleteError::kFileReadNoPermission ||
                               f.error.code == DeleteError::kFileWriteVolumeReadOnly);
        if (counts) out.push_back(f.path);
    }
    return out;
}

namespace Cleaner {

namespace {

std::string keptText(RemoveTree::Result::Kept why) {
    switch (why) {
        case RemoveTree::Result::Kept::protectedPlace:
            return "it is a protected folder";
        case RemoveTree::Result::Kept::changedRecently:
            return "it changed within the last 24 hours";
        case RemoveTree::Result::Kept::otherOwner:
            return "another user owns it";
        case RemoveTree::Result::Kept::special:
            return "it is a socket, FIFO or device";
        case RemoveTree::Result::Kept::none:
            break;
    }
    return {};
}

// An item that is a protected place or holds one, looked at as it is (a
// link is the link).
bool isOrHoldsPlace(const std::string& path, const ProtectedPlaces::IdSet& holders) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           holders.count({st.st_dev, st.st_ino});
}

// deleteItems, or with a tally (for good only) each deleted item's size
// being what removing it freed.
DeleteOutcome deleteAll(const std::vector<std::string>& paths, bool permanent, const SizeFn& sizeOf,
                        const RemovalRules& rules, RemoveTree::Tally* tally) {
    // Each item's result in its place, so that the moves gathered into a
    // batch still report in the order given.
    struct Slot {
        std::optional<DeletedItem> deleted;
        std::optional<FailedItem> failed;
    };
    std::vector<Slot> slots(paths.size());
    const uid_t me = ::geteuid();
    // Moves to the Trash check every folder against the mount table, read
    // once for the whole list.
    std::optional<Platform::MountTable> mounts;
    // Trashes whose items were removed: their directorysizes is brought up
    // to date once, at the end.
    std::map<std::string, std::vector<std::string>> touchedTrashes;
    // Moves to the Trash go in batches: the Trash makes a whole batch's info
    // files durable at once before it renames any item, instead of syncing
    // twice per item.
    struct Move {
        std::size_t index;
        std::string target;
        std::int64_t size;
    };
    std::vector<Move> moves;
    auto moveBatch = [&] {
        if (moves.empty()) return;
        if (!mounts) mounts = Platform::readMountTable();
        std::vector<std::string> targets;
        targets.reserve(moves.size());
        for (const auto& m : moves) targets.push_back(m.target);
        std::vector<Platform::TrashResult> results = Platform::moveAllToTrash(targets, *mounts);
        for (std::size_t k = 0; k < moves.size(); ++k) {
            const Move& m = moves[k];
            const std::string& path = paths[m.index];
            Platform::TrashResult& r = results[k];
            if (r.ok) {
                slots[m.index].deleted = DeletedItem{path, m.size, r.trashedPath};
                continue;
            }
            // The platform names the trash folder when that was the trouble.
            std::string plain = m.target + ": " + std::strerror(r.error);
            std::string text =
                "cannot move \"" + path + "\" to the Trash: " +
                (r.description == plain ? std::string(std::strerror(r.error)) : r.description);
            DeleteError e = fileError(r.error, text);
            if (r.error == EPERM) e.refusal = refusalBehind(m.target);
            slots[m.index].failed = FailedItem{path, std::move(e)};
        }
        moves.clear();
    };
    constexpr std::size_t kMoveBatch = 1024;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        // A relative path would be resolved against whatever the working
        // folder happens to be; it is refused before anything is measured.
        if (!isAbsolute(path) || !namesItself(path)) {
            DeleteError e;
            e.domain = DeleteError::kCocoaDomain;
            e.code = kFileReadInvalidFileName;
            e.description =
                (isAbsolute(path) ? "not the path of an item: \"" : "not an absolute path: \"") +
                path + "\"";
            e.underlying = std::make_shared<const DeleteError>(DeleteError::posix(EINVAL));
            slots[i].failed = FailedItem{path, std::move(e)};
            continue;
        }
        const std::string target(PathText::trimTrailingSlashes(path));
        if (rules.holders && isOrHoldsPlace(target, *rules.holders)) {
            slots[i].failed = FailedItem{
                path, fileError(EBUSY, "kept \"" + path + "\": it is or holds a protected folder")};
            continue;
        }
        std::int64_t size = sizeOf ? sizeOf(path) : 0;
        RemoveTree::Keep keep;
        keep.places = rules.places.get();
        if (rules.staleOnly && rules.staleOnly->count(path)) {
            keep.staleOnly = true;
            keep.cutoff = rules.staleCutoff;
            keep.owner = me;
        }
        if (permanent) {
            const std::int64_t before = tally ? tally->bytes() : 0;
            RemoveTree::Result r = RemoveTree::remove(target, {}, keep, tally);
            if (tally) size = tally->bytes() - before;
            if (r.ok) {
                // A trashed item goes together with its info file, which
                // would otherwise name an item that no longer exists.
                if (auto slot = Platform::trashSlotOf(target)) {
                    Platform::forgetTrashedItem(*slot);
                    touchedTrashes[slot->trash].push_back(slot->name);
                }
                slots[i].deleted = DeletedItem{path, size};
            } else if (r.kept != RemoveTree::Result::Kept::none) {
                slots[i].failed = FailedItem{
                    path, fileError(EBUSY, "kept \"" + r.errorPath + "\": " + keptText(r.kept))};
            } else {
                DeleteError e = fileError(
                    r.error, "cannot remove \"" + r.errorPath + "\": " + std::strerror(r.error));
                if (r.error == EPERM) e.refusal = refusalBehind(r.errorPath);
                slots[i].failed = FailedItem{path, std::move(e)};
            }
        } else {
            // A move takes the item whole: under the temporary folders' rule
            // only an item still qualifying as a whole is moved.
            if (keep.staleOnly) {
                struct stat st {};
                const double changed =
                    ::lstat(target.c_str(), &st) == 0
                        ? std::max(double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9,
                                   double(st.st_ctim.tv_sec) + st.st_ctim.tv_nsec / 1e9)
                        : 0;
                if (st.st_uid != me || changed > keep.cutoff || S_ISSOCK(st.st_mode) ||
                    S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
                    slots[i].failed = FailedItem{
                        path, fileError(EBUSY, "kept \"" + path +
                                                   "\": it changed within the last 24 hours, "
                                                   "another user owns it or it is in use")};
                    continue;
                }
            }
            moves.push_back({i, target, size});
            if (moves.size() >= kMoveBatch) moveBatch();
        }
    }
    moveBatch();
    for (const auto& [trash, names] : touchedTrashes) Platform::pruneDirectorySizes(trash, names);
    DeleteOutcome outcome;
    for (auto& slot : slots) {
        if (slot.deleted) outcome.deleted.push_back(std::move(*slot.deleted));
        if (slot.failed) outcome.failed.push_back(std::move(*slot.failed));
    }
    return outcome;
}

}  // namespace

DeleteOutcome deleteItems(const std::vector<std::string>& paths, bool permanent,
                          const SizeFn& sizeOf) {
    return deleteAll(paths, permanent, sizeOf, RemovalRules{}, nullptr);
}

DeleteOutcome deleteItems(const std::vector<std::string>& paths, bool permanent,
                          const SizeFn& sizeOf, const RemovalRules& rules) {
    return deleteAll(paths, permanent, sizeOf, rules, nullptr);
}

DeleteOutcome deleteForGoodCounting(const std::vector<std::string>& paths,
                                    const RemovalRules& rules) {
    RemoveTree::Tally tally;
    return deleteAll(paths, true, {}, rules, &tally);
}

std::string adminCommandLine(const std::vector<std::string>& paths, const ToolConfig& tools) {
    const std::string rm = Shell::programWord(tools.rm) + " -rf";
    std::vector<std::string> lines{rm};
    for (const auto& p : paths) {
        std::string word = Shell::quoteWord(p);
        // One rm's arguments stay well inside what the kernel lets a
        // program be started with; more paths go to further rm lines.
        if (lines.back().size() + word.size() >= Shell::kLongestCommandArgument &&
            lines.back() != rm)
            lines.push_back(rm);
        lines.back() += " " + word;
    }
    if (lines.size() == 1) return lines.front();
    // Every line runs; the script fails when any of them did.
    std::string script = "s=0";
    for (const auto& l : lines) script += "\n" + l + " || s=1";
    return script + "\nexit $s";
}

std::string adminCommandLine(const std::vector<std::string>& paths) {
    return adminCommandLine(paths, ToolConfig{});
}

std::vector<ItemIdentity> identify(const std::vector<std::string>& paths) {
    std::vector<ItemIdentity> out;
    out.reserve(paths.size());
    for (const auto& p : paths) {
        ItemIdentity id;
        id.path = p;
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0) {
            id.dev = static_cast<std::uint64_t>(st.st_dev);
            id.ino = static_cast<std::uint64_t>(st.st_ino);
            id.uid = static_cast<std::uint32_t>(st.st_uid);
        } else {
            id.error = errno;
        }
        out.push_back(std::move(id));
    }
    return out;
}

namespace {

// Why the helper kept an item, in the words of the other failures.
DeleteError keptError(const AdminProtocol::Answer& a) {
    using AdminProtocol::Reason;
    const std::string q = "\"" + a.path + "\"";
    std::string text;
    switch (a.reason) {
        case Reason::changed:
            text = "not removed: " + q + " is no longer the item that was confirmed";
            break;
        case Reason::owner:
            text = "not removed: the owner of " + q + " has changed";
            break;
        case Reason::link:
            text = "not removed: \"" + a.where + "\" on the way to it is a symbolic link";
            break;
        case Reason::invalid:
            text = "not the path of an item: " + q;
            break;
        case Reason::protectedPlace:
            text = "not removed: " + q + " is a protected place or holds one";
            break;
        case Reason::stopped:
            text = "not removed: the removal was stopped";
            break;
        case Reason::removal:
            text = "cannot remove \"" + a.where + "\": " + std::strerror(a.error);
            break;
    }
    DeleteError e = fileError(a.error, text);
    if (a.error == EPERM && a.reason == Reason::removal) e.refusal = refusalBehind(a.where);
    return e;
}

bool lexists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Without a helper: one rm line through the script runner, each item then
// looked at to tell what went.
AdminDeletion removeWithScriptRunner(const std::vector<ItemIdentity>& items,
                                     const ToolConfig& tools) {
    AdminDeletion d;
    std::vector<std::string> paths;
    for (const auto& i : items) paths.push_back(i.path);
    d.run = Shell::admin(adminCommandLine(paths, tools), tools);
    d.outcome = d.run.outcome();
    if (d.outcome == RunOutcome::cancelled) return d;
    for (const auto& p : paths) {
        if (!lexists(p))
            d.items.deleted.push_back({p, 0});
        else
            d.items.failed.push_back({p, fileError(EPERM, "cannot remove \"" + p + "\"")});
    }
    if (d.outcome == RunOutcome::failed && !d.items.deleted.empty() && d.items.failed.empty())
        d.outcome = RunOutcome::done;
    return d;
}

}  // namespace

AdminDeletion removeAsAdministrator(const std::vector<ItemIdentity>& items, const ToolConfig& tools,
                                    const Shell::StopFlag& stop) {
    return removeAsAdministrator(items, {}, tools, stop);
}

AdminDeletion removeAsAdministrator(const std::vector<ItemIdentity>& items,
                                    const std::vector<AdminProtocol::CommandItem>& commands,
                                    const ToolConfig& tools, const Shell::StopFlag& stop) {
    AdminDeletion d;
    if (items.empty() && commands.empty()) {
        d.outcome = RunOutcome::done;
        return d;
    }
    if (tools.adminViaOsascript) {
        if (!items.empty())
            d = removeWithScriptRunner(items, tools);
        else
            d.outcome = RunOutcome::unavailable;
        ShellResult none{-1, "", std::string("cannot find ") + AdminHelper::kProgramName};
        none.marked = RunOutcome::unavailable;
        d.commands.assign(commands.size(), none);
        return d;
    }
    AdminProtocol::Request request;
    std::vector<std::size_t> commandLines;  // request index of each command
    for (const auto& c : commands) {
        AdminProtocol::RequestLine line;
        line.kind = AdminProtocol::RequestLine::Kind::run;
        line.run = c;
        commandLines.push_back(request.lines.size());
        request.lines.push_back(std::move(line));
    }
    // Items that could not even be looked at are not sent: the helper would
    // have nothing to compare them with.
    std::vector<std::size_t> sent(request.lines.size(), items.size());  // request index -> item
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ItemIdentity& it = items[i];
        if (it.error != 0) continue;
        AdminProtocol::RequestLine line;
        line.kind = AdminProtocol::RequestLine::Kind::remove;
        line.remove = {it.path, {it.dev, it.ino, it.uid}};
        request.lines.push_back(std::move(line));
        sent.push_back(i);
    }
    std::vector<const AdminProtocol::Answer*> answers(items.size(), nullptr);
    AdminRunner::Result r;
    if (!request.lines.empty()) {
        r = AdminRunner::send(request, tools, stop);
        for (const auto& a : r.reply.answers) {
            if (a.index >= sent.size() || sent[a.index] >= items.size() ||
                a.kind == AdminProtocol::Answer::Kind::ran)
                continue;
            // An answer must name the item it is for.
            if (a.path != items[sent[a.index]].path) continue;
            answers[sent[a.index]] = &a;
        }
    } else {
        r.outcome = RunOutcome::done;
    }
    d.outcome = r.outcome;
    d.run = r.run;
    d.commands = AdminRunner::commandResults(r, commandLines);
    if (!r.reply.greeted) return d;  // the helper never ran: nothing was done
    d.answeredEach = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ItemIdentity& it = items[i];
        if (it.error != 0) {
            d.items.failed.push_back(
                {it.path, fileError(it.error, "cannot look at \"" + it.path +
                                                  "\": " + std::strerror(it.error))});
        } else if (const AdminProtocol::Answer* a = answers[i]) {
            if (a->kind == AdminProtocol::Answer::Kind::removed ||
                (a->error == ENOENT && a->where == a->path))  // gone already
                d.items.deleted.push_back({it.path, 0});
            else
                d.items.failed.push_back({it.path, keptError(*a)});
        } else {
            d.unanswered.push_back(it.path);
        }
    }
    const bool commandUnanswered =
        std::any_of(commandLines.begin(), commandLines.end(), [&](std::size_t index) {
            return std::none_of(r.reply.answers.begin(), r.reply.answers.end(),
                                [&](const AdminProtocol::Answer& a) {
                                    return a.kind == AdminProtocol::Answer::Kind::ran &&
                                           a.index == index;
                                });
        });
    if (d.outcome == RunOutcome::done && (!d.unanswered.empty() || commandUnanswered))
        d.outcome = RunOutcome::failed;
    return d;
}

ShellResult deleteAsAdmin(const std::vector<std::string>& paths, const ToolConfig& tools) {
    if (paths.empty()) return ShellResult{0, "", ""};
    if (tools.adminViaOsascript) return Shell::admin(adminCommandLine(paths, tools), tools);
    AdminDeletion d = removeAsAdministrator(identify(paths), tools);
    ShellResult r = d.run;
    if (d.outcome != RunOutcome::done && d.outcome != RunOutcome::failed) return r;
    // The helper's lines are not output of anyone's; what the runner said
    // on standard error stays.
    r.out.clear();
    if (!r.err.empty() && r.err.back() != '\n') r.err += '\n';
    for (const auto& f : d.items.failed)
        r.err += "cannot remove '" + f.path + "': " + f.error.description + "\n";
    for (const auto& u : d.unanswered) r.err += "cannot remove '" + u + "': no answer\n";
    r.status = d.items.failed.empty() && d.unanswered.empty() && d.outcome == RunOutcome::done
                   ? 0
                   : (d.run.status != 0 ? d.run.status : 1);
    r.marked.reset();
    return r;
}

Contents listContents(const std::string& folder) {
    Contents result;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    auto names = DirNames::read(fd, &result.error);
    ::close(fd);
    if (!names) return result;
    result.paths.reserve(names->size());
    for (const auto& name : *names) result.paths.push_back(PathText::join(folder, name));
    return result;
}

std::vector<std::string> contents(const std::string& folder) {
    Contents c = listContents(folder);
    return c.error ? std::vector<std::string>() : std::move(c.paths);
}

std::vector<std::string> contentsToEmpty(const std::string& root, int* error) {
    const auto report = [error](int e) {
        if (error) *error = e == ENOENT || e == ENOTDIR ? 0 : e;
    };
    report(0);
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0) {
        report(errno);
        return {};
    }
    // A root that is a file (a rotated log, an old session log) is what the
    // row shows, so emptying the row takes the file itself. A link is
    // neither followed nor taken: it belongs to how the user laid out the home.
    if (S_ISLNK(st.st_mode)) return {};
    if (!S_ISDIR(st.st_mode)) return {root};
    if (Platform::isTrashFolder(root)) {
        std::vector<std::string> out = Platform::trashContents(root);
        // The trash's listing keeps no error: an empty one whose files/
        // cannot be read says why.
        if (out.empty() && error) report(listContents(root + "/files").error);
        return out;
    }
    Contents c = listContents(root);
    report(c.error);
    return c.error ? std::vector<std::string>() : std::move(c.paths);
}

std::optional<int> underlyingErrno(const DeleteError& error) {
    // Iterative, so an arbitrarily long chain cannot exhaust the stack.
    const DeleteError* e = &error;
    while (e) {
        if (e->domain == DeleteError::kPosixDomain) return static_cast<std::int32_t>(e->code);
        e = e->underlying.get();
    }
    return std::nullopt;
}

}  // namespace Cleaner
}  // namespace kelvara
