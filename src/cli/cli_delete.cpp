// SPDX-License-Identifier: GPL-3.0-or-later
// `kelvara-cli trash PATH...` and `kelvara-cli rm PATH...`: delete items
// through the same Cleaner as the window, after showing what will go and
// asking on the terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog/fmt.h"
#include "cli/command.h"
#include "scan/scanner.h"
#include "scan/size_store.h"
#include "tools/cleaner.h"

namespace kelvara::cli {
namespace {

// Sizes as the walker counts them: a folder's whole tree, anything else
// (a link included) its own allocation.
std::int64_t sizeOf(const std::string& path, SizeStore& store) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return Scanner::scan(path, store).bytes;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

int runDelete(const std::vector<std::string>& args, bool permanent) {
    const char* cmd = permanent ? "rm" : "trash";
    bool yes = false, optionsDone = false;
    std::vector<std::string> given;
    for (const auto& a : args) {
        if (!optionsDone && (a == "--yes" || a == "-y")) {
            yes = true;
        } else if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
            std::cerr << "kelvara-cli " << cmd << ": unknown option '" << printable(a)
                      << "'\nusage: kelvara-cli " << cmd << " [--yes] PATH...\n";
            return 2;
        } else {
            given.push_back(a);
        }
    }
    if (given.empty()) {
        std::cerr << "usage: kelvara-cli " << cmd << " [--yes] PATH...\n";
        return 2;
    }
    if (!yes && !stdinIsTerminal()) {
        std::cerr << "kelvara-cli " << cmd
                  << ": no terminal to ask on, nothing was deleted (pass --yes to delete "
                     "without asking)\n";
        return 2;
    }

    std::vector<std::string> paths;
    for (const auto& g : given) {
        auto path = absolutePath(g);
        if (!path) {
            std::cerr << "kelvara-cli " << cmd << ": cannot make '" << printable(g)
                      << "' an absolute path\n";
            return 2;
        }
        paths.push_back(std::move(*path));
    }

    // Deleted for good, what each item frees is counted while it is
    // removed; sizes up front are for the question (and the Trash's report),
    // so deleting for good without asking walks nothing before removing.
    const bool measureFirst = !(permanent && yes);
    SizeStore store;
    std::vector<std::int64_t> sizes;
    std::int64_t total = 0;
    if (measureFirst) {
        for (const auto& p : paths) {
            sizes.push_back(sizeOf(p, store));
            total += sizes.back();
        }
    }
    std::cout << (permanent ? "To delete for good" : "To move to the Trash") << " (" << paths.size()
              << (paths.size() == 1 ? " item" : " items");
    if (measureFirst) std::cout << ", " << Fmt::bytes(total);
    std::cout << "):\n";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::cout << "  ";
        if (measureFirst) std::cout << Fmt::bytes(sizes[i]) << "  ";
        std::cout << printable(paths[i]) << "\n";
    }
    std::cout << std::flush;

    if (!yes) {
        std::string question = permanent ? "Delete these items for good? This cannot be undone."
                                         : "Move these items to the Trash?";
        if (!askYesNo(question)) {
            std::cerr << "Nothing was deleted.\n";
            return 1;
        }
    }

    // Deleted for good, a file with other hard links frees its blocks only
    // when every link goes, as the window counts it; the removal counts
    // exactly that as it goes.
    DeleteOutcome outcome;
    if (permanent) {
        outcome = Cleaner::deleteForGoodCounting(paths);
    } else {
        std::unordered_map<std::string, std::int64_t> measured;
        for (std::size_t i = 0; i < paths.size(); ++i) measured.emplace(paths[i], sizes[i]);
        outcome = Cleaner::deleteItems(paths, false, [&](const std::string& p) {
            auto it = measured.find(p);
            return it == measured.end() ? std::int64_t{0} : it->second;
        });
    }
    std::int64_t bytes = 0;
    for (const auto& d : outcome.deleted) bytes += d.size;
    const std::string items =
        std::to_string(outcome.deleted.size()) + (outcome.deleted.size() == 1 ? " item" : " items");
    // A move to the Trash frees nothing until the Trash is emptied.
    if (permanent)
        std::cout << "Deleted " << items << ", freed " << Fmt::bytes(bytes) << ".\n";
    else
        std::cout << "Moved " << items << " (" << Fmt::bytes(bytes)
                  << ") to the Trash; empty the Trash to free the space.\n";
    for (const auto& f : outcome.failed)
        std::cerr << "failed: " << printable(f.path) << ": " << printable(f.error.description)
                  << "\n";
    return outcome.failed.empty() ? 0 : 1;
}

int runTrash(const std::vector<std::string>& args) {
    return runDelete(args, false);
}
int runRm(const std::vector<std::string>& args) {
    return runDelete(args, true);
}

}  // namespace

KELVARA_CLI_COMMAND("trash", "trash [--yes] PATH...       move items to the Trash (asks first)",
                    runTrash);
KELVARA_CLI_COMMAND("rm", "rm [--yes] PATH...          delete items for good (asks first)", runRm);

}  // namespace kelvara::cli
