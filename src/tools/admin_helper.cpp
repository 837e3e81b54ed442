// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/admin_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/spawn.h"
#include "platform/trash.h"
#include "platform/unique_fd.h"
#include "tools/fs_snapshots.h"
#include "tools/program_finder.h"
#include "tools/remove_tree.h"

namespace kelvara::AdminHelper {

namespace {

using AdminProtocol::Answer;
using AdminProtocol::How;
using AdminProtocol::Reason;
using Args = std::vector<std::string>;

bool allOf(const std::string& s, std::size_t most, bool (*ok)(char)) {
    return !s.empty() && s.size() <= most && s[0] != '-' && std::all_of(s.begin(), s.end(), ok);
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}
bool lowerWordChar(char c) {
    return (c >= 'a' && c <= 'z') || digit(c) || c == '-' || c == '_';
}
bool nameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c) || c == '-' || c == '_' ||
           c == '.' || c == ':' || c == '@' || c == '+';
}
bool refChar(char c) {
    return nameChar(c) || c == '/';
}

// A snap's name and revision as snapd writes them ("x1" is a revision
// installed from a file).
bool snapName(const std::string& s) {
    return allOf(s, 64, lowerWordChar);
}
bool snapRevision(const std::string& s) {
    return allOf(s, 20, [](char c) { return digit(c) || c == 'x'; });
}
bool snapperConfig(const std::string& s) {
    return allOf(s, 64, nameChar);
}
bool snapperNumber(const std::string& s) {
    return allOf(s, 10, digit);
}
bool timeshiftName(const std::string& s) {
    return allOf(s, 64, nameChar);
}
// runtime/org.gnome.Platform/x86_64/45 and the like; never a path upwards.
bool flatpakRef(const std::string& s) {
    return allOf(s, 255, refChar) && s.find("..") == std::string::npos;
}

// A kernel's package ("linux-image-6.1.0-18-amd64") and its version part,
// or nothing for any other name. The running kernel's packages, and the
// headers its modules are built against, are never named: root checks
// that itself, whatever the request says.
std::optional<std::string> kernelPackageVersion(const std::string& s) {
    static const char* const kPrefixes[] = {"linux-image-unsigned-", "linux-image-",
                                            "linux-modules-extra-", "linux-modules-",
                                            "linux-headers-"};
    if (s.size() > 100) return std::nullopt;
    for (const char* prefix : kPrefixes) {
        const std::string p = prefix;
        if (s.compare(0, p.size(), p) != 0) continue;
        const std::string v = s.substr(p.size());
        if (v.empty() || !digit(v[0])) return std::nullopt;
        const bool ok = std::all_of(v.begin(), v.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || digit(c) || c == '.' || c == '+' || c == '~' ||
                   c == '-';
        });
        if (!ok) return std::nullopt;
        return v;
    }
    return std::nullopt;
}

bool runningKernelsPackage(const std::string& version, const std::string& running) {
    if (version == running) return true;
    // "6.1.0-18-amd64" runs; "6.1.0-18" and "6.1.0-18-common" are its headers, and
    // "6.1.0-18-amd64-unsigned" or "-dbg" the same kernel packaged otherwise: anything of
    // the running ABI stays, whatever the client asked.
    const auto dash = running.rfind('-');
    const std::string abi = dash == std::string::npos ? running : running.substr(0, dash);
    return version == abi || version.starts_with(abi + "-");
}

struct TableCommand {
    const char* id;
    const char* program;
    std::chrono::milliseconds limit;
    // The program's arguments for the request's, or nothing when they do not match.
    std::optional<Args> (*args)(const Args& given);
};

std::optional<Args> none(const Args& given, Args fixed) {
    if (!given.empty()) return std::nullopt;
    return fixed;
}

const std::vector<TableCommand>& table() {
    using Shell::TimeLimit::listing;
    using Shell::TimeLimit::pruning;
    static const std::vector<TableCommand> commands = {
        {"journal_vacuum", "journalctl", pruning,
         [](const Args& a) { return none(a, {"--vacuum-time=2weeks"}); }},
        {"apt_clean", "apt-get", pruning, [](const Args& a) { return none(a, {"clean"}); }},
        {"docker_prune", "docker", pruning,
         [](const Args& a) {
             return none(a, {"system", "prune", "-f"});
         }},
        {"docker_prune_all", "docker", pruning,
         [](const Args& a) {
             return none(a, {"system", "prune", "-a", "-f"});
         }},
        {"snap_remove", "snap", pruning,
         [](const Args& a) -> std::optional<Args> {
             if (a.size() != 2 || !snapName(a[0]) || !snapRevision(a[1])) return std::nullopt;
             return Args{"remove", a[0], "--revision=" + a[1]};
         }},
        {"snapper_list", "snapper", listing,
         [](const Args& a) {
             return none(a, {"--jsonout", "list", "--all-configs", "--columns",
                             FsSnapshots::kSnapperColumns});
         }},
        {"snapper_delete", "snapper", pruning,
         [](const Args& a) -> std::optional<Args> {
             if (a.size() < 2 || a.size() > 65 || !snapperConfig(a[0])) return std::nullopt;
             Args out{"-c", a[0], "delete"};
             for (std::size_t i = 1; i < a.size(); ++i) {
                 if (!snapperNumber(a[i])) return std::nullopt;
                 out.push_back(a[i]);
             }
             return out;
         }},
        {"timeshift_list", "timeshift", listing, [](const Args& a) { return none(a, {"--list"}); }},
        {"timeshift_delete", "timeshift", pruning,
         [](const Args& a) -> std::optional<Args> {
             if (a.size() != 1 || !timeshiftName(a[0])) return std::nullopt;
             return Args{"--delete", "--snapshot", a[0], "--scripted"};
         }},
        // dpkg, not apt: it refuses to take a package something else
        // depends on rather than taking the dependants with it.
        {"kernel_purge", "dpkg", pruning,
         [](const Args& a) -> std::optional<Args> {
             if (a.empty() || a.size() > 32) return std::nullopt;
             struct utsname u {};
             if (::uname(&u) != 0) return std::nullopt;
             Args out{"--purge"};
             for (const auto& name : a) {
                 const auto version = kernelPackageVersion(name);
                 if (!version || runningKernelsPackage(*version, u.release)) return std::nullopt;
                 out.push_back(name);
             }
             return out;
         }},
        {"flatpak_uninstall_system", "flatpak", pruning,
         [](const Args& a) -> std::optional<Args> {
             if (a.size() != 1 || !flatpakRef(a[0])) return std::nullopt;
             return Args{"uninstall", "--system", "--noninteractive", "-y", a[0]};
         }},
        {"flatpak_unused_system", "flatpak", pruning,
         [](const Args& a) {
             return none(a, {"uninstall", "--unused", "--system", "--noninteractive", "-y"});
         }},
    };
    return commands;
}

const TableCommand* find(const std::string& id) {
    for (const auto& c : table())
        if (id == c.id) return &c;
    return nullptr;
}

Answer kept(std::size_t index, const std::string& path, int error, Reason reason,
            const std::string& where) {
    Answer a;
    a.kind = Answer::Kind::kept;
    a.index = index;
    a.path = path;
    a.error = error;
    a.reason = reason;
    a.where = where;
    return a;
}

using Fd = Platform::UniqueFd;

Answer runCommand(const AdminProtocol::CommandItem& item, std::size_t index,
                  const ToolConfig& tools, const Shell::StopFlag& stop) {
    Answer a;
    a.kind = Answer::Kind::ran;
    a.index = index;
    std::string why;
    auto line = commandLineFor(item, tools, &why);
    if (!line) {
        a.status = -1;
        a.how = How::unavailable;
        a.err = why;
        return a;
    }
    Shell::RunOptions options;
    // Root's commands never see the caller's language, PATH or anything
    // else of its environment that the tools would read.
    options.parsedOutput = true;
    options.timeLimit = timeLimitOf(item.id);
    options.stop = stop;
    const ShellResult r = Shell::run(*line, options);
    a.status = r.status;
    a.signal = r.signal;
    a.out = r.out;
    a.err = r.err;
    if (r.status < 0)
        a.how = How::unavailable;
    else if (r.timedOut)
        a.how = How::timeout;
    else if (r.outcome() == RunOutcome::cancelled)
        a.how = How::stopped;
    else if (r.signal != 0)
        a.how = How::killed;
    else
        a.how = How::exited;
    return a;
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return;  // the reader has gone; the work goes on and ends by itself
        }
    }
}

// A trash folder by its name, the folders above its files/ given: the
// home trash (".../Trash"), a volume's ".Trash-UID" or ".Trash/UID".
bool isTrashName(const std::vector<std::string>& parts) {
    if (parts.size() < 2) return false;
    const std::string& trash = parts[parts.size() - 2];
    auto digits = [](std::string_view s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), digit);
    };
    if (trash == "Trash") return true;
    if (trash.rfind(".Trash-", 0) == 0 && digits(std::string_view(trash).substr(7))) return true;
    return parts.size() >= 3 && parts[parts.size() - 3] == ".Trash" && digits(trash);
}

// Drops the info files of the items gone from trash/files and their
// directorysizes lines, as the trash's owner does it unprivileged: the
// Trash's own rules (who may own what in it) hold for its owner, so root
// takes the owner's identity for the work, in a child of its own.
void keepTrashConsistent(const std::string& trash, const std::vector<std::string>& names) {
    auto forget = [&] {
        for (const auto& name : names) Platform::forgetTrashedItem({trash, name});
        Platform::pruneDirectorySizes(trash);
    };
    struct stat st {};
    if (::lstat(trash.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (st.st_uid == ::geteuid()) {
        forget();
        return;
    }
    const pid_t child = ::fork();
    if (child < 0) return;
    if (child == 0) {
        if (::setgid(st.st_gid) != 0 || ::setuid(st.st_uid) != 0) ::_exit(1);
        // The home trash is recognised as the data folder's Trash.
        if (PathText::lastComponent(trash) == "Trash")
            ::setenv("XDG_DATA_HOME", std::string(PathText::parentFolder(trash)).c_str(), 1);
        forget();
        ::_exit(0);
    }
    Platform::waitFor(child);
}

// The longest request read: a hundred thousand items take some 10 MiB.
constexpr std::size_t kLongestRequest = 1024u * 1024u * 1024u;

}  // namespace

std::optional<Shell::CommandLine> commandLineFor(const AdminProtocol::CommandItem& command,
                                                 const ToolConfig& tools, std::string* why) {
    auto fail = [&](std::string reason) -> std::optional<Shell::CommandLine> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    const TableCommand* c = find(command.id);
    if (!c) return fail("not a command of the helper: " + command.id);
    auto args = c->args(command.args);
    if (!args) return fail("arguments not allowed for " + command.id);
    auto program = ProgramFinder::find(c->program, tools, ProgramFinder::RunAs::administrator);
    if (!program)
        return fail(std::string(c->program) +
                    " is not installed in a folder only the administrator can change");
    return Shell::CommandLine{*program, std::move(*args)};
}

std::chrono::milliseconds timeLimitOf(const std::string& id) {
    const TableCommand* c = find(id);
    return c ? c->limit : Shell::TimeLimit::listing;
}

namespace {

// Why openFolder() gave up, for the item's answer.
thread_local Answer gRefusal;

Answer lastRefusal(std::size_t index, const std::string& path) {
    Answer a = gRefusal;
    a.index = index;
    a.path = path;
    return a;
}

// Opens the folders from "/" one by one, none through a link; -1 with the
// refusal kept for lastRefusal() when one is a link or cannot be opened.
int openFolder(const std::vector<std::string>& parts, const std::string& path, std::size_t index,
               const std::string& /*parentPath*/) {
    auto refuse = [&](Answer a) {
        gRefusal = std::move(a);
        return -1;
    };
    Fd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return refuse(kept(index, path, errno, Reason::removal, "/"));
    std::string parentPath;
    for (const std::string& part : parts) {
        parentPath += "/" + part;
        struct stat st {};
        if (::fstatat(folder.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return refuse(kept(index, path, errno, Reason::removal, parentPath));
        if (S_ISLNK(st.st_mode)) return refuse(kept(index, path, ELOOP, Reason::link, parentPath));
        const int next =
            ::openat(folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int e = errno;
            return refuse(kept(index, path, e,
                               e == ELOOP || e == ENOTDIR ? Reason::link : Reason::removal,
                               parentPath));
        }
        folder.reset(next);
        struct stat opened {};
        // Swapped between the look and the opening: not the folder that was looked at.
        if (::fstat(folder.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
            opened.st_ino != st.st_ino)
            return refuse(kept(index, path, ESTALE, Reason::link, parentPath));
    }
    return folder.release();
}

}  // namespace

Removals::~Removals() {
    if (folderFd >= 0) ::close(folderFd);
}

Answer removeItem(const AdminProtocol::RemoveItem& item, std::size_t index, Removals& removals) {
    const std::string& path = item.path;
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return kept(index, path, EINVAL, Reason::invalid, path);
    // The components from "/", each opened without following a link; "."
    // and ".." would name another folder than the path seems to show.
    std::vector<std::string> parts;
    for (std::size_t start = 1; start <= path.size();) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (part == "." || part == "..") return kept(index, path, EINVAL, Reason::invalid, path);
        if (!part.empty()) parts.push_back(std::move(part));
        start = slash + 1;
    }
    if (parts.empty()) return kept(index, path, EINVAL, Reason::invalid, path);
    const std::string name = parts.back();
    parts.pop_back();

    std::string parentPath;
    for (const std::string& part : parts) parentPath += "/" + part;
    if (parentPath.empty()) parentPath = "/";
    // The folder of the item before is this item's too: the descriptor it was
    // found through still names that folder (the item's own identity is
    // checked all the same).
    const int folderFd = removals.folderFd >= 0 && removals.folderPath == parentPath
                             ? removals.folderFd
                             : openFolder(parts, path, index, parentPath);
    if (folderFd < 0) return lastRefusal(index, path);
    if (folderFd != removals.folderFd) {
        if (removals.folderFd >= 0) ::close(removals.folderFd);
        removals.folderFd = folderFd;
        removals.folderPath = parentPath;
    }

    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return kept(index, path, errno, Reason::removal, path);
    if (static_cast<std::uint64_t>(st.st_dev) != item.identity.dev ||
        static_cast<std::uint64_t>(st.st_ino) != item.identity.ino)
        return kept(index, path, ESTALE, Reason::changed, path);
    if (static_cast<std::uint32_t>(st.st_uid) != item.identity.uid)
        return kept(index, path, EPERM, Reason::owner, path);
    if (removals.holders.count({st.st_dev, st.st_ino}))
        return kept(index, path, EPERM, Reason::protectedPlace, path);

    const RemoveTree::Expected expected{st.st_dev, st.st_ino};
    RemoveTree::Keep keep;
    keep.places = &removals.places;
    const RemoveTree::Result r =
        RemoveTree::removeAt(folderFd, parentPath, name, &expected, {}, keep);
    if (!r.ok) {
        const bool swapped = r.error == ESTALE && r.errorPath == path;
        return kept(index, path, r.error, swapped ? Reason::changed : Reason::removal,
                    r.errorPath.empty() ? path : r.errorPath);
    }
    if (parts.size() >= 2 && parts.back() == "files" && isTrashName(parts))
        removals.trashes[std::string(PathText::parentFolder(parentPath))].push_back(name);
    Answer a;
    a.kind = Answer::Kind::removed;
    a.index = index;
    a.path = path;
    return a;
}

void handle(const AdminProtocol::Request& request, const ToolConfig& tools,
            const Shell::StopFlag& stop, const std::function<void(const Answer&)>& answer,
            const std::string& home) {
    Removals removals;
    // The same places the unprivileged removal keeps, for the user asking.
    if (std::any_of(request.lines.begin(), request.lines.end(), [](const auto& l) {
            return l.kind == AdminProtocol::RequestLine::Kind::remove;
        })) {
        ProtectedPlaces::Sources sources;
        sources.home = home.empty() ? Platform::homeFolder() : home;
        sources.configFolder = sources.home + "/.config";
        const ProtectedPlaces::Table table = ProtectedPlaces::Table::build(sources);
        removals.places = table.placeIds();
        removals.holders = table.placeAndHolderIds();
    }
    for (std::size_t i = 0; i < request.lines.size(); ++i) {
        const AdminProtocol::RequestLine& line = request.lines[i];
        const bool stopped = stop && stop->load();
        if (line.kind == AdminProtocol::RequestLine::Kind::remove) {
            if (stopped)
                answer(kept(i, line.remove.path, ECANCELED, Reason::stopped, line.remove.path));
            else
                answer(removeItem(line.remove, i, removals));
        } else if (stopped) {
            Answer a;
            a.kind = Answer::Kind::ran;
            a.index = i;
            a.status = -1;
            a.how = How::stopped;
            answer(a);
        } else {
            answer(runCommand(line.run, i, tools, stop));
        }
    }
    for (const auto& [trash, names] : removals.trashes) keepTrashConsistent(trash, names);
}

int serve(int in, int out, const ToolConfig& tools, const Shell::StopFlag& given,
          const std::string& home) {
    writeAll(out, std::string(AdminProtocol::kGreeting) + "\n");
    auto refuse = [&](const std::string& why) {
        writeAll(out, "refused " + AdminProtocol::encodeField(why) + "\nend\n");
        return 2;
    };
    // The whole request first: nothing is done for a stream cut short.
    std::string text;
    char buf[65536];
    bool complete = false;
    while (!complete) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > kLongestRequest) return refuse("request too long");
        // "end" alone on a line ends it (no encoded field can hold a line break).
        const std::size_t got = static_cast<std::size_t>(n) + 12;
        const std::size_t from = text.size() > got ? text.size() - got : 0;
        complete = text.find("\nend\n", from) != std::string::npos ||
                   text.find("\nend hold\n", from) != std::string::npos;
    }
    std::string why;
    auto request = AdminProtocol::parseRequest(text, &why);
    if (!request) return refuse(why);

    // Held: the end of the input from here on is the word to stop (Kelvara
    // closes it for a stop, and it closes by itself when Kelvara is gone).
    Shell::StopFlag stop = given ? given : Shell::makeStopFlag();
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        while (request->hold && !finished.load()) {
            pollfd p{in, POLLIN, 0};
            const int n = ::poll(&p, 1, 100);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;
            if (n == 0) continue;
            const ssize_t got = ::read(in, buf, sizeof buf);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                stop->store(true);
                return;
            }
        }
    });

    int status = 0;
    std::string pending;
    handle(
        *request, tools, stop,
        [&](const Answer& a) {
            if (a.kind == Answer::Kind::kept || (a.kind == Answer::Kind::ran && a.status != 0))
                status = 1;
            pending += AdminProtocol::encodeAnswer(a);
            // Commands are answered at once; items in pieces of some size.
            if (a.kind == Answer::Kind::ran || pending.size() >= 64 * 1024) {
                writeAll(out, pending);
                pending.clear();
            }
        },
        home);
    pending += "end\n";
    writeAll(out, pending);
    finished.store(true);
    watcher.join();
    return status;
}

}  // namespace kelvara::AdminHelper
