// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of the Linux quick clean: each is a place (or a few) the user
// can do without (caches that regenerate, old logs, the Trash, stale items
// of a row), and how it is freed: its files removed as the user,
// the owning tool's own command run as the user, or an administrator step
// (a command of the administrator helper's table, or files only root may
// remove). All administrator steps of one quick clean go to the helper in
// one request, so the user is asked once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/records.h"
#include "scan/size_store.h"
#include "tools/native_commands.h"
#include "tools/running_programs.h"
#include "tools/tool_config.h"

namespace kelvara {

struct QuickCleanLine {
    enum class Method {
        files,          // the places' contents are deleted for good, as the user
        userCommand,    // the tool's own command, as the user
        administrator,  // a command, or the places' files, through the administrator prompt
    };
    // One place a line frees, and the programs that use it: while one of
    // them runs the place is left alone. A pattern may hold wildcards; when
    // `nameFromEnd` is set, the component that many places from the end of
    // the expanded path names the program too (a Flatpak app id, a snap, an
    // Electron app's folder).
    struct Place {
        std::string pattern;
        std::vector<std::string> programs;
        int nameFromEnd = 0;
    };
    enum class Expansion {
        patterns,            // the places as written
        categoryRoots,       // every root the category's walk found (the Trash, rotated logs)
        supersededVersions,  // folders "<Product><version>" of which a newer version exists
        unpinnedGradle,      // Gradle distributions no project below the home pins
        rootChildren,        // each item inside the category's roots (shared temporary folders)
        snapRevisions,       // the files of the disabled revisions its command removes
    };

    std::string id;          // "browser_caches"
    std::string categoryId;  // the row whose walk measures the places
    std::string name;        // "ブラウザ / Electron アプリのキャッシュ"
    Method method = Method::files;
    std::vector<Place> places;
    Expansion expansion = Expansion::patterns;
    // For the command methods; a user command whose program is not
    // installed frees its places as files when `filesWhenMissing` (nothing
    // else could care about them then).
    std::optional<NativeCommand> command;
    bool filesWhenMissing = false;
    // Only items unchanged for this many days are taken (0: all).
    int olderThanDays = 0;
    // Ticked by default: only where nothing but time is lost.
    bool ticked = true;
    std::string note;  // what it keeps, or why it is not ticked
    // A line of stale items of one row: never ticked by default, counted
    // apart from the ticked lines.
    bool stale = false;
    // Where the projects are searched for (unpinnedGradle); rustup's home
    // (unusedToolchains); the AVD folder (staleAndroid); the IDEs' settings
    // folder (uninstalledIde).
    std::string searchRoot;
    // Where installed IDEs are looked for (uninstalledIde): patterns of
    // their product-info.json files.
    std::vector<std::string> installs;
    // For a line over its category's roots: the programs using them (while
    // one runs the line takes nothing).
    std::vector<std::string> programs;
    // Which items of a stale line are stale; each place is then an item
    // taken whole (a project's output folder, a toolchain, a model).
    enum class StaleRule {
        none,
        projectOutputs,     // not changed for staleDays
        unusedToolchains,   // not the configured default nor an override, not used for staleDays
        staleAndroid,       // AVDs not started, system images no AVD uses, for staleDays
        unreadModels,       // not read for staleDays (only where access times are kept)
        unusedDownloads,    // test browsers and the like, not used for staleDays
        unusedTemp,         // the user's own temporary items, unused for staleDays
        uninstalledIde,     // caches of an IDE version no installation names, settings untouched
        gameLeftovers,      // what the row found of games installed nowhere, but their prefixes
        unusedRuntimes,     // what the row found: runtimes no launcher's settings choose
        oldKernels,         // what the row found (not running, not the newest), by their packages
        disabledRevisions,  // what snapd lists as disabled
    };
    StaleRule staleRule = StaleRule::none;
    int staleDays = 90;

    bool administrator() const { return method == Method::administrator; }
};

// A line as measured now: the places found, their size and what is left out.
struct QuickLineState {
    QuickCleanLine line;
    std::vector<std::string> places;  // existing, inside the category's roots, not left out
    // What the category leaves out inside those places (its keep list, the
    // roots of rows nested in it): it stays, and is not counted.
    std::vector<std::string> leftInside;
    std::int64_t bytes = 0;  // what the line frees (estimated for commands)
    bool measured = false;   // the category's walk is done
    bool available = true;   // its command's program was found (or files stand in)
    bool asFiles = false;    // a missing command's places go as files
    std::optional<PreparedCommand> prepared;
    // Places left out because the program using them runs now, and the
    // names of those programs.
    std::vector<std::string> skippedPlaces;
    std::vector<std::string> runningNames;
    std::int64_t skippedBytes = 0;
    // "実行中のため除外: firefox" when a place was left out; empty otherwise.
    std::string runningNote() const;
    // "ファイル", "コマンド", "管理者"
    std::string methodText() const;
};

namespace QuickCleanLines {

// The Linux table for the given bases, in the order the card shows it.
std::vector<QuickCleanLine> forLinux(const Catalog::LinuxBases& bases);

// Every line measured against the categories' states, the sizes the walks
// stored, the programs running now and the installed tools. Blocking (it
// expands wildcards and finds programs): run off the GUI thread.
std::vector<QuickLineState> measure(const std::vector<QuickCleanLine>& lines,
                                    const std::map<std::string, CategoryState>& states,
                                    const SizeStore& store, const ToolConfig& tools,
                                    const std::vector<RunningProgram>& running,
                                    std::int64_t nowSeconds);

// What a files line (or a missing command's places, or an administrator
// files line) removes: each place's contents (a trash folder's items), a
// file place itself; items changed within olderThanDays stay.
std::vector<std::string> fileTargets(const QuickLineState& line, std::int64_t nowSeconds);

// Whether a running program uses a place, from the place's spec and its
// expanded path; the program, or nullptr.
const RunningProgram* holder(const QuickCleanLine::Place& place, const std::string& path,
                             const std::vector<RunningProgram>& running);

// The Gradle distributions ("gradle-8.5-bin") the projects below `home`
// pin in gradle/wrapper/gradle-wrapper.properties, searched a few folders
// deep (hidden folders and build outputs left out).
std::vector<std::string> pinnedGradle(const std::string& home, int depth = 4);

// --- The rules on stale items (also used by tests) ---
// The toolchains rustup must keep, from its settings.toml: the default and
// every directory override.
std::vector<std::string> rustupKept(const std::string& settingsToml);
// Whether a toolchain folder ("stable-x86_64-unknown-linux-gnu") is one of
// those names ("stable" names the folder of its host too).
bool toolchainKept(const std::string& folderName, const std::vector<std::string>& kept);
// The system images the AVDs of a folder use ("system-images/android-34/
// google_apis/x86_64"), from each X.avd/config.ini's image.sysdir.1.
std::vector<std::string> avdImages(const std::string& avdFolder);
// Whether the file system of a path keeps access times (not mounted noatime).
bool accessTimesKept(const std::string& path);
// The newest access time of the files below a path (a few hundred at most,
// a few levels deep: toolchains, models and browsers are few big files).
std::int64_t newestAccess(const std::string& path);
// When an item was last used by the rule's measure, from the walk's newest
// change below it and, where the rule reads access times, the newest access;
// 0 when the rule cannot tell (access times not kept).
std::int64_t lastUse(const QuickCleanLine& line, const std::string& item, const SizeStore& store);

// Whether a temporary item (a file or a whole folder) is the user's own,
// holds no socket, FIFO or device, another user's entry or another volume,
// and nothing in it was changed or (where access times are kept) read
// after `cutoff`.
bool unusedTempItem(const std::string& path, std::int64_t cutoff);
// The data folder names ("IntelliJIdea2025.3") of the JetBrains IDEs
// installed where the patterns point, from each installation's
// product-info.json ("dataDirectoryName").
std::vector<std::string> installedIdes(const std::vector<std::string>& productInfoPatterns);

// The installed packages of an old kernel's place ("/boot/vmlinuz-V",
// "/lib/modules/V", "/usr/src/linux-headers-X"), from dpkg's database
// folder (its "<package>.list" files): the image, its modules and headers.
std::vector<std::string> kernelPackages(const std::string& place, const std::string& dpkgInfo);

// Of names such as "IntelliJIdea2025.2", "IntelliJIdea2025.3", "PyCharm2024.1":
// those of which a newer version of the same product is present.
std::vector<std::string> superseded(const std::vector<std::string>& names);

}  // namespace QuickCleanLines
}  // namespace kelvara
