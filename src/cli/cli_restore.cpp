// SPDX-License-Identifier: GPL-3.0-or-later
// `kelvara-cli trash-list [--json]` and `kelvara-cli restore PATH...`: what
// every trash of this user holds, and putting items back where they came
// from through the same restore as the window.
#include <ctime>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/command.h"
#include "platform/path_text.h"
#include "platform/trash.h"
#include "platform/trash_restore.h"

namespace kelvara::cli {
namespace {

constexpr const char* kListUsage = "usage: kelvara-cli trash-list [--json]";
constexpr const char* kRestoreUsage =
    "usage: kelvara-cli restore [--yes] [--keep-both|--skip] PATH...";

// "YYYY-MM-DD HH:MM:SS" in local time, as trash-list shows deletion dates.
std::string dateText(const std::optional<std::int64_t>& seconds) {
    if (!seconds) return "---------- --:--:--";
    const std::time_t t = static_cast<std::time_t>(*seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

int runTrashList(const std::vector<std::string>& args) {
    bool json = false;
    for (const auto& a : args) {
        if (a == "--json") {
            json = true;
        } else {
            std::cerr << "kelvara-cli trash-list: unknown argument '" << printable(a) << "'\n"
                      << kListUsage << "\n";
            return 2;
        }
    }
    bool first = true;
    if (json) std::cout << "[";
    for (const auto& trash : Platform::trashFolders())
        for (const auto& item : Platform::trashedItems(trash)) {
            if (json) {
                std::cout << (first ? "\n  " : ",\n  ") << "{\"path\": "
                          << (item.originalPath.empty() ? "null"
                                                        : PathText::jsonString(item.originalPath))
                          << ", \"deleted\": "
                          << (item.deletionTime ? std::to_string(*item.deletionTime) : "null")
                          << ", \"file\": " << PathText::jsonString(item.file) << ", \"info\": "
                          << (item.infoFile.empty() ? "null" : PathText::jsonString(item.infoFile))
                          << ", \"trash\": " << PathText::jsonString(trash) << "}";
            } else {
                // An item without an info file has no original place: its
                // place in the trash stands for it.
                std::cout << dateText(item.deletionTime) << " "
                          << printable(item.originalPath.empty() ? item.file : item.originalPath)
                          << "\n";
            }
            first = false;
        }
    if (json) std::cout << (first ? "]\n" : "\n]\n");
    return 0;
}

// What to do when places are taken and no option said it: asked on the terminal.
std::optional<Platform::RestoreConflict> askConflict(std::size_t taken) {
    if (!stdinIsTerminal()) return std::nullopt;
    std::cerr << taken << (taken == 1 ? " item's" : " items'")
              << " original place is taken. Keep both (k), skip (s) or cancel (c)? [k/s/C] "
              << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return std::nullopt;
    if (answer == "k" || answer == "K") return Platform::RestoreConflict::keepBoth;
    if (answer == "s" || answer == "S") return Platform::RestoreConflict::skip;
    return std::nullopt;
}

int runRestore(const std::vector<std::string>& args) {
    bool yes = false, optionsDone = false;
    std::optional<Platform::RestoreConflict> conflict;
    std::vector<std::string> given;
    for (const auto& a : args) {
        if (!optionsDone && (a == "--yes" || a == "-y")) {
            yes = true;
        } else if (!optionsDone && (a == "--keep-both" || a == "--skip")) {
            const auto choice = a == "--skip" ? Platform::RestoreConflict::skip
                                              : Platform::RestoreConflict::keepBoth;
            if (conflict && *conflict != choice) {
                std::cerr << "kelvara-cli restore: --keep-both and --skip exclude each other\n"
                          << kRestoreUsage << "\n";
                return 2;
            }
            conflict = choice;
        } else if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
            std::cerr << "kelvara-cli restore: unknown option '" << printable(a) << "'\n"
                      << kRestoreUsage << "\n";
            return 2;
        } else {
            given.push_back(a);
        }
    }
    if (given.empty()) {
        std::cerr << kRestoreUsage << "\n";
        return 2;
    }
    if (!yes && !stdinIsTerminal()) {
        std::cerr << "kelvara-cli restore: no terminal to ask on, nothing was restored (pass "
                     "--yes to restore without asking)\n";
        return 2;
    }

    // Each argument names an item in a trash's files/, or the original
    // place of one: then the newest item trashed from there.
    std::vector<Platform::TrashedItem> items;
    std::vector<std::string> missing;
    std::set<std::string> seen;
    std::optional<std::vector<std::string>> trashes;
    for (const auto& g : given) {
        auto path = absolutePath(g);
        if (!path) {
            std::cerr << "kelvara-cli restore: cannot make '" << printable(g)
                      << "' an absolute path\n";
            return 2;
        }
        std::optional<Platform::TrashedItem> item;
        if (Platform::trashSlotOf(*path)) item = Platform::trashedItemAt(*path);
        if (!item) {
            if (!trashes) trashes = Platform::trashFolders();
            item = Platform::newestTrashedAt(*path, *trashes);
        }
        if (!item) {
            missing.push_back(*path);
            continue;
        }
        if (seen.insert(item->file).second) items.push_back(std::move(*item));
    }
    for (const auto& m : missing) std::cerr << "not in the Trash: " << printable(m) << "\n";
    if (items.empty()) return 1;

    std::size_t taken = 0;
    std::cout << "To restore (" << items.size() << (items.size() == 1 ? " item" : " items")
              << "):\n";
    for (const auto& item : items) {
        const bool occupied = Platform::originalPlaceTaken(item);
        taken += occupied ? 1 : 0;
        std::cout << "  "
                  << printable(item.originalPath.empty() ? "(no info file)" : item.originalPath)
                  << (occupied ? "  (taken)" : "") << "\n    from " << printable(item.file) << "\n";
    }
    std::cout << std::flush;
    if (taken > 0 && !conflict) {
        if (!stdinIsTerminal()) {
            std::cerr << "kelvara-cli restore: " << taken << (taken == 1 ? " item's" : " items'")
                      << " original place is taken; nothing was restored (pass --keep-both or "
                         "--skip)\n";
            return 2;
        }
        conflict = askConflict(taken);
        if (!conflict) {
            std::cerr << "Nothing was restored.\n";
            return 1;
        }
    } else if (!yes && !askYesNo("Restore these items?")) {
        std::cerr << "Nothing was restored.\n";
        return 1;
    }

    // A place taken after the question is a failure, never an overwrite.
    const auto results =
        Platform::restoreItems(items, conflict.value_or(Platform::RestoreConflict::fail));
    std::size_t restored = 0, skipped = 0, failed = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& r = results[i];
        switch (r.status) {
            case Platform::RestoreResult::Status::restored:
                ++restored;
                if (r.restoredPath != items[i].originalPath)
                    std::cout << "restored as " << printable(r.restoredPath) << "\n";
                break;
            case Platform::RestoreResult::Status::skipped:
                ++skipped;
                std::cerr << "skipped: " << printable(items[i].originalPath)
                          << ": its place is taken\n";
                break;
            case Platform::RestoreResult::Status::failed:
                ++failed;
                std::cerr << "failed: " << printable(items[i].file) << ": "
                          << printable(r.description) << "\n";
                break;
        }
    }
    std::cout << "Restored " << restored << (restored == 1 ? " item" : " items");
    if (skipped) std::cout << ", skipped " << skipped;
    std::cout << ".\n";
    return failed == 0 && skipped == 0 && missing.empty() ? 0 : 1;
}

}  // namespace

KELVARA_CLI_COMMAND("trash-list", "trash-list [--json]         what every trash of this user holds",
                    runTrashList);
KELVARA_CLI_COMMAND("restore",
                    "restore [--yes] [--keep-both|--skip] PATH...  put trashed items back",
                    runRestore);

}  // namespace kelvara::cli
