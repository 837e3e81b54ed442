// SPDX-License-Identifier: GPL-3.0-or-later
// Scans as files: `du --export` writes ncdu's JSON export of a tree,
// `open` shows an export (Kelvara's, ncdu's or gdu's), and `diff` compares
// two of them folder by folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "catalog/fmt.h"
#include "cli/command.h"
#include "cli/scan_files.h"
#include "platform/path_text.h"
#include "scan/ncdu_export.h"
#include "scan/ncdu_import.h"
#include "scan/scan_diff.h"
#include "scan/scan_tree.h"

#ifndef KELVARA_VERSION
#define KELVARA_VERSION "1.0"
#endif

namespace kelvara::cli {
namespace {

constexpr const char* kExportUsage = "usage: kelvara-cli du --export FILE|- PATH";
constexpr const char* kOpenUsage =
    "usage: kelvara-cli open [--json] [--folders] [--apparent] FILE [PATH]";
constexpr const char* kDiffUsage =
    "usage: kelvara-cli diff [--json] [--all] [--apparent] OLD NEW [PATH]";

int usageError(const char* command, const std::string& what, const char* usage) {
    std::cerr << "kelvara-cli " << command << ": " << what << "\n" << usage << "\n";
    return 2;
}

std::string signedBytes(std::int64_t v) {
    if (v == 0) return "0";
    return (v > 0 ? "+" : "-") + Fmt::bytes(v > 0 ? v : -v);
}

bool load(const char* command, const std::string& file, ScanTree& tree) {
    NcduImport::Result r = NcduImport::readFile(file, tree);
    if (!r.ok) {
        std::cerr << "kelvara-cli " << command << ": cannot read '" << printable(file)
                  << "': " << r.error << "\n";
        return false;
    }
    return true;
}

// The folder PATH names in a scan: the scan's own path, or one relative to
// its root.
ScanTree::Index locate(const ScanTree& tree, const std::string& path) {
    if (path.empty()) return tree.root();
    ScanTree::Index i = tree.find(path);
    if (i == ScanTree::kNone && path.front() != '/')
        i = tree.find(PathText::join(std::string(tree.name(tree.root())), path));
    return i;
}

std::int64_t sizeOf(const ScanTree& t, ScanTree::Index i, bool apparent) {
    return apparent ? t.node(i).apparent : t.node(i).allocated;
}

int runOpen(const std::vector<std::string>& args) {
    bool json = false, folders = false, apparent = false, options = true;
    std::vector<std::string> rest;
    for (const std::string& a : args) {
        if (options && a == "--")
            options = false;
        else if (options && a == "--json")
            json = true;
        else if (options && a == "--folders")
            folders = true;
        else if (options && a == "--apparent")
            apparent = true;
        else if (options && a.size() > 1 && a[0] == '-')
            return usageError("open", "unknown option '" + printable(a) + "'", kOpenUsage);
        else
            rest.push_back(a);
    }
    if (rest.empty() || rest.size() > 2)
        return usageError("open", "one file, one folder at most", kOpenUsage);
    ScanTree tree;
    if (!load("open", rest[0], tree)) return 1;
    const ScanTree::Index at = locate(tree, rest.size() > 1 ? rest[1] : std::string());
    if (at == ScanTree::kNone) {
        std::cerr << "kelvara-cli open: no '" << printable(rest[1]) << "' in the scan\n";
        return 1;
    }
    std::vector<ScanTree::Index> rows;
    if (folders) {
        // Every folder from PATH down, in the scan's order.
        std::vector<ScanTree::Index> stack{at};
        while (!stack.empty()) {
            ScanTree::Index f = stack.back();
            stack.pop_back();
            rows.push_back(f);
            std::vector<ScanTree::Index> kids = tree.children(f);
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                if (tree.isFolder(*it)) stack.push_back(*it);
        }
    } else {
        rows = tree.children(at);
        std::stable_sort(rows.begin(), rows.end(), [&](auto a, auto b) {
            return sizeOf(tree, a, apparent) > sizeOf(tree, b, apparent);
        });
    }
    const ScanTree::Header& h = tree.header;
    if (json) {
        std::cout << "{\"progname\": " << PathText::jsonString(h.progname)
                  << ", \"progver\": " << PathText::jsonString(h.progver)
                  << ", \"timestamp\": " << h.timestamp << ", \"entries\": " << tree.size()
                  << ", \"path\": " << PathText::jsonString(tree.path(at))
                  << ", \"allocated\": " << tree.node(at).allocated
                  << ", \"apparent\": " << tree.node(at).apparent << ", \"rows\": [";
        bool first = true;
        for (ScanTree::Index i : rows) {
            const ScanTree::Node& n = tree.node(i);
            std::cout << (first ? "\n  " : ",\n  ")
                      << "{\"path\": " << PathText::jsonString(tree.path(i))
                      << ", \"name\": " << PathText::jsonString(tree.name(i))
                      << ", \"isDir\": " << (tree.isFolder(i) ? "true" : "false")
                      << ", \"allocated\": " << n.allocated << ", \"apparent\": " << n.apparent
                      << ", \"readError\": " << ((n.flags & ScanTree::ReadError) ? "true" : "false")
                      << "}";
            first = false;
        }
        std::cout << (first ? "]}\n" : "\n]}\n") << std::flush;
        return 0;
    }
    std::cout << printable(tree.path(at)) << "\t" << Fmt::bytes(sizeOf(tree, at, apparent)) << "\t"
              << tree.size() << " entries\t" << printable(h.progname) << " " << printable(h.progver)
              << "\n";
    for (ScanTree::Index i : rows)
        std::cout << sizeOf(tree, i, apparent) << "\t" << Fmt::bytes(sizeOf(tree, i, apparent))
                  << "\t" << (tree.isFolder(i) ? "folder" : "file") << "\t"
                  << printable(folders ? tree.path(i) : std::string(tree.name(i))) << "\n";
    std::cout << std::flush;
    return 0;
}

int runDiff(const std::vector<std::string>& args) {
    bool json = false, all = false, apparent = false, options = true;
    std::vector<std::string> rest;
    for (const std::string& a : args) {
        if (options && a == "--")
            options = false;
        else if (options && a == "--json")
            json = true;
        else if (options && a == "--all")
            all = true;
        else if (options && a == "--apparent")
            apparent = true;
        else if (options && a.size() > 1 && a[0] == '-')
            return usageError("diff", "unknown option '" + printable(a) + "'", kDiffUsage);
        else
            rest.push_back(a);
    }
    if (rest.size() < 2 || rest.size() > 3)
        return usageError("diff", "two scans and one folder at most", kDiffUsage);
    ScanTree older, newer;
    if (!load("diff", rest[0], older) || !load("diff", rest[1], newer)) return 1;
    ScanDiff diff(older, newer);
    const std::string where = rest.size() > 2 ? rest[2] : std::string();
    ScanTree::Index n = locate(newer, where);
    ScanTree::Index o = locate(older, where);
    if (n != ScanTree::kNone && o == ScanTree::kNone) o = diff.olderOf(n);
    if (o != ScanTree::kNone && n == ScanTree::kNone) n = diff.newerOf(o);
    if (n == ScanTree::kNone && o == ScanTree::kNone) {
        std::cerr << "kelvara-cli diff: no '" << printable(where) << "' in either scan\n";
        return 1;
    }
    // The rows: the folder's children, or with --all every entry below it
    // that changed, each folder's rows after it.
    std::vector<ScanDiff::Row> rows;
    if (!all) {
        rows = diff.rows(n, o, apparent);
    } else {
        std::vector<ScanDiff::Row> stack = diff.rows(n, o, apparent);
        std::reverse(stack.begin(), stack.end());
        while (!stack.empty()) {
            ScanDiff::Row r = stack.back();
            stack.pop_back();
            if (r.growth == 0 && !r.isNew() && !r.isGone()) continue;
            rows.push_back(r);
            const bool folder = r.isGone() ? older.isFolder(r.older) : newer.isFolder(r.newer);
            if (!folder) continue;
            std::vector<ScanDiff::Row> kids = diff.rows(r.newer, r.older, apparent);
            stack.insert(stack.end(), kids.rbegin(), kids.rend());
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.growth > b.growth; });
    }
    const ScanDiff::Row top = diff.row(n, o, apparent);
    auto pathOf = [&](const ScanDiff::Row& r) {
        return r.isGone() ? older.path(r.older) : newer.path(r.newer);
    };
    auto isDir = [&](const ScanDiff::Row& r) {
        return r.isGone() ? older.isFolder(r.older) : newer.isFolder(r.newer);
    };
    auto state = [](const ScanDiff::Row& r) {
        return r.isNew() ? "new" : r.isGone() ? "gone" : "kept";
    };
    if (json) {
        std::cout << "{\"path\": " << PathText::jsonString(pathOf(top))
                  << ", \"growth\": " << top.growth << ", \"size\": " << top.size
                  << ", \"olderTimestamp\": " << older.header.timestamp
                  << ", \"newerTimestamp\": " << newer.header.timestamp << ", \"rows\": [";
        bool first = true;
        for (const auto& r : rows) {
            std::cout << (first ? "\n  " : ",\n  ")
                      << "{\"path\": " << PathText::jsonString(pathOf(r))
                      << ", \"isDir\": " << (isDir(r) ? "true" : "false") << ", \"state\": \""
                      << state(r) << "\", \"growth\": " << r.growth << ", \"size\": " << r.size
                      << "}";
            first = false;
        }
        std::cout << (first ? "]}\n" : "\n]}\n") << std::flush;
        return 0;
    }
    std::cout << signedBytes(top.growth) << "\t" << Fmt::bytes(top.size) << "\t"
              << printable(pathOf(top)) << "\n";
    for (const auto& r : rows) {
        const char* mark = r.isNew() ? "new" : r.isGone() ? "gone" : "";
        std::cout << r.growth << "\t" << signedBytes(r.growth) << "\t" << Fmt::bytes(r.size) << "\t"
                  << mark << "\t" << (isDir(r) ? "folder" : "file") << "\t"
                  << printable(
                         all ? pathOf(r)
                             : std::string(r.isGone() ? older.name(r.older) : newer.name(r.newer)))
                  << "\n";
    }
    std::cout << std::flush;
    return 0;
}

}  // namespace

int runDuExport(const std::vector<std::string>& args) {
    // Not an export: the usual `du`, with its own options and messages.
    bool asked = false;
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--export" || a.rfind("--export=", 0) == 0) asked = true;
    }
    if (!asked) return -1;
    std::optional<std::string> file;
    std::vector<std::string> paths;
    bool options = true;
    bool exporting = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--export") {
            exporting = true;
            if (i + 1 >= args.size())
                return usageError("du", "--export needs a file", kExportUsage);
            file = args[++i];
        } else if (options && a.rfind("--export=", 0) == 0) {
            exporting = true;
            file = a.substr(9);
        } else if (options && a.size() > 1 && a[0] == '-') {
            if (a == "--workers")
                ++i;  // one walker writes an export, whatever is asked
            else if (a.rfind("--workers=", 0) != 0)
                return usageError("du", "'" + printable(a) + "' does not go with --export",
                                  kExportUsage);
        } else {
            paths.push_back(a);
        }
    }
    if (!exporting) return -1;
    if (paths.size() != 1) return usageError("du", "--export writes one folder", kExportUsage);
    if (file->empty()) return usageError("du", "--export needs a file", kExportUsage);
    const std::optional<std::string> root = absolutePath(paths[0]);
    if (!root) return usageError("du", "no folder given", kExportUsage);
    const bool toStdout = *file == "-";
    int fd = toStdout ? STDOUT_FILENO
                      : ::open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::cerr << "kelvara-cli du: cannot write '" << printable(*file)
                  << "': " << std::strerror(errno) << "\n";
        return 1;
    }
    NcduExport::Result r = NcduExport::write(*root, fd, "kelvara", KELVARA_VERSION,
                                             static_cast<std::int64_t>(std::time(nullptr)));
    int status = 0;
    if (!toStdout && ::close(fd) != 0 && r.written) {
        r.written = false;
        r.error = errno;
    }
    if (!r.written) {
        std::cerr << "kelvara-cli du: cannot export '" << printable(paths[0])
                  << "': " << std::strerror(r.error ? r.error : EIO) << "\n";
        status = 1;
    } else if (!toStdout) {
        std::cerr << r.stats.bytes << "\t" << Fmt::bytes(r.stats.bytes) << "\t" << r.stats.files
                  << " files\t" << r.stats.dirs << " folders\t" << r.stats.unreadable
                  << " unreadable\t" << printable(*root) << "\n";
    }
    return status;
}

KELVARA_CLI_COMMAND("open",
                    "open [--json] [--folders] [--apparent] FILE [PATH]  a scan export's "
                    "folder (ncdu, gdu or Kelvara), largest first",
                    runOpen);
KELVARA_CLI_COMMAND("diff",
                    "diff [--json] [--all] [--apparent] OLD NEW [PATH]  what grew between "
                    "two scan exports, largest growth first",
                    runDiff);

}  // namespace kelvara::cli
