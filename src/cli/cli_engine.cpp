// SPDX-License-Identifier: GPL-3.0-or-later
// `kelvara-cli du` and `kelvara-cli ls`: the scan engine from the command
// line, measuring trees and listing folders as the folder browser shows them.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "catalog/fmt.h"
#include "cli/command.h"
#include "cli/scan_files.h"
#include "platform/path_text.h"
#include "scan/entry_lister.h"
#include "scan/scanner.h"
#include "scan/size_store.h"

namespace kelvara::cli {
namespace {

std::string jsonNumber(const std::optional<std::int64_t>& v) {
    return v ? std::to_string(*v) : "null";
}

// Progress on standard error, only when it is a terminal.
class ProgressLine {
  public:
    explicit ProgressLine(bool on) : on_(on) {}
    ~ProgressLine() { clear(); }
    void show(const std::string& text) {
        if (!on_) return;
        std::cerr << "\r\033[K" << text << std::flush;
        shown_ = true;
    }
    void clear() {
        if (on_ && shown_) std::cerr << "\r\033[K" << std::flush;
        shown_ = false;
    }

  private:
    bool on_;
    bool shown_ = false;
};

bool parseWorkers(const std::string& text, int* out) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0 || v > 4096) return false;
    *out = v;
    return true;
}

constexpr const char* kDuUsage =
    "usage: kelvara-cli du [--json] [--workers N] PATH...\n"
    "       kelvara-cli du --export FILE|- PATH";
constexpr const char* kLsUsage = "usage: kelvara-cli ls [--json] PATH";

int usageError(const char* command, const std::string& what, const char* usage) {
    std::cerr << "kelvara-cli " << command << ": " << what << "\n" << usage << "\n";
    return 2;
}

int runDu(const std::vector<std::string>& args) {
    if (int exported = runDuExport(args); exported >= 0) return exported;
    bool json = false;
    int workers = 0;
    std::vector<std::string> paths;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--json") {
            json = true;
        } else if (options && (a == "--workers" || a.rfind("--workers=", 0) == 0)) {
            std::string value;
            if (a == "--workers") {
                if (i + 1 >= args.size())
                    return usageError("du", "--workers needs a number", kDuUsage);
                value = args[++i];
            } else {
                value = a.substr(10);
            }
            if (!parseWorkers(value, &workers))
                return usageError(
                    "du",
                    "--workers takes a whole number from 0 (the default) to 4096, not '" +
                        printable(value) + "'",
                    kDuUsage);
        } else if (options && a.size() > 1 && a[0] == '-') {
            return usageError("du", "unknown option '" + printable(a) + "'", kDuUsage);
        } else {
            paths.push_back(a);
        }
    }
    if (paths.empty()) return usageError("du", "no path given", kDuUsage);

    SizeStore store;
    ProgressLine line(stderrIsTerminal());
    int status = 0;
    bool first = true;
    if (json) std::cout << "[";
    for (const std::string& path : paths) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0 &&
            errno != ENAMETOOLONG) {
            line.clear();
            std::cerr << "kelvara-cli du: cannot measure '" << printable(path)
                      << "': " << std::strerror(errno) << "\n";
            status = 1;
            continue;
        }
        std::string shown = printable(path);
        ScanStats s = Scanner::scan(
            path, store,
            [&](std::int64_t bytes) { line.show(shown + "  " + Fmt::bytes(bytes) + "…"); }, {},
            {.workers = workers});
        line.clear();
        if (json) {
            std::cout << (first ? "\n  " : ",\n  ") << "{\"path\": " << PathText::jsonString(path)
                      << ", \"bytes\": " << s.bytes << ", \"files\": " << s.files
                      << ", \"dirs\": " << s.dirs << ", \"unreadable\": " << s.unreadable << "}";
        } else {
            std::cout << s.bytes << "\t" << Fmt::bytes(s.bytes) << "\t" << s.files << " files\t"
                      << s.dirs << " folders\t" << s.unreadable << " unreadable\t" << shown << "\n";
        }
        first = false;
    }
    if (json) std::cout << (first ? "]\n" : "\n]\n");
    std::cout << std::flush;
    return status;
}

int runLs(const std::vector<std::string>& args) {
    bool json = false;
    std::optional<std::string> dir;
    bool options = true;
    for (const std::string& a : args) {
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--json") {
            json = true;
        } else if (options && a.size() > 1 && a[0] == '-') {
            return usageError("ls", "unknown option '" + printable(a) + "'", kLsUsage);
        } else if (dir) {
            return usageError("ls", "one folder only", kLsUsage);
        } else {
            dir = a;
        }
    }
    if (!dir) return usageError("ls", "no folder given", kLsUsage);

    // Rows name their paths in full, so a relative folder is made absolute.
    const std::optional<std::string> folder = absolutePath(*dir);
    SizeStore store;
    auto rows = folder ? EntryLister::list(*folder, store) : std::nullopt;
    if (!folder) errno = ENOENT;
    if (!rows) {
        int err = errno;
        std::cerr << "kelvara-cli ls: cannot list '" << printable(*dir)
                  << "': " << std::strerror(err) << "\n";
        return 1;
    }
    // As the browser does once it has measured: every folder without a size
    // is measured on its own, then the rows go largest first.
    ProgressLine line(stderrIsTerminal());
    for (Entry& e : *rows) {
        if (!e.isDir || e.size) continue;
        line.show("measuring " + printable(e.name) + "…");
        e.size = Scanner::scan(e.path, store).bytes;
    }
    line.clear();
    std::stable_sort(rows->begin(), rows->end(), [](const Entry& a, const Entry& b) {
        if (a.size && b.size) return *a.size > *b.size;
        return a.size.has_value() && !b.size.has_value();
    });

    if (json) {
        std::cout << "[";
        bool first = true;
        for (const Entry& e : *rows) {
            std::optional<std::int64_t> modified;
            if (e.modified) modified = static_cast<std::int64_t>(*e.modified);
            std::cout << (first ? "\n  " : ",\n  ") << "{\"path\": " << PathText::jsonString(e.path)
                      << ", \"name\": " << PathText::jsonString(e.name)
                      << ", \"isDir\": " << (e.isDir ? "true" : "false")
                      << ", \"isSymlink\": " << (e.isSymlink ? "true" : "false")
                      << ", \"isPackage\": " << (e.isPackage ? "true" : "false")
                      << ", \"size\": " << jsonNumber(e.size)
                      << ", \"modified\": " << jsonNumber(modified) << "}";
            first = false;
        }
        std::cout << (first ? "]\n" : "\n]\n") << std::flush;
        return 0;
    }
    for (const Entry& e : *rows) {
        const char* kind = e.isSymlink   ? "link"
                           : e.isPackage ? "package"
                           : e.isDir     ? "folder"
                                         : "file";
        std::cout << (e.size ? std::to_string(*e.size) : "-") << "\t"
                  << (e.size ? Fmt::bytes(*e.size) : "-") << "\t" << kind << "\t"
                  << (e.modified ? Fmt::date(e.modified) : "-") << "\t" << printable(e.name)
                  << "\n";
    }
    std::cout << std::flush;
    return 0;
}

}  // namespace

KELVARA_CLI_COMMAND(
    "du",
    "du [--json] [--workers N] PATH...  allocated size, files, folders and "
    "unreadable places of each tree;\n"
    "  du --export FILE|- PATH      the tree as ncdu's JSON export (ncdu -f, gdu -f)",
    runDu);
KELVARA_CLI_COMMAND(
    "ls", "ls [--json] PATH              a folder's rows, folders measured, largest first", runLs);

}  // namespace kelvara::cli
