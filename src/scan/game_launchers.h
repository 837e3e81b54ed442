// SPDX-License-Identifier: GPL-3.0-or-later
// What the game launchers (Steam, Lutris, Heroic) have installed and use,
// read from their own files: Steam's libraries and app manifests, its tool
// mapping, Lutris's game and runner configurations, Heroic's game settings.
// Blocking file reads, run off the GUI thread. A file that cannot be read
// never makes something look unused: the finder then offers nothing.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scan/vdf.h"

namespace kelvara::GameLaunchers {

// A Steam installation as its files describe it.
struct Steam {
    std::string root;                    // the install, links resolved
    std::vector<std::string> libraries;  // every library, the install's first
    bool librariesKnown = false;         // libraryfolders.vdf was read
    std::set<std::string> installed;     // app ids installed in some library
    bool toolsKnown = false;             // config/config.vdf was read
    std::set<std::string> toolNames;     // compatibility tools the mapping names
};

// The library folders named in libraryfolders.vdf (both the current
// "N" { "path" ... } layout and the old "N" "path" one).
std::vector<std::string> libraryPaths(const Vdf::Node& libraryFolders);
// The app ids listed in the libraries' "apps" blocks (they stay known while
// a library's drive is not mounted).
std::set<std::string> listedApps(const Vdf::Node& libraryFolders);
// The tool names of config.vdf's CompatToolMapping ("name" of each entry).
std::set<std::string> compatToolNames(const Vdf::Node& config);

// Whether a folder name is a Steam app id: digits only, below 2^31 (the
// ids Steam gives non-Steam shortcuts have the top bit set, and no
// manifest says whether they are still wanted).
bool isSteamAppId(std::string_view name);

// The tool name Steam gives one of Valve's Proton folders in
// steamapps/common ("Proton 9.0" -> "proton_9", "Proton 5.13" ->
// "proton_513", "Proton - Experimental" -> "proton_experimental", "Proton
// Hotfix" -> "proton_hotfix"); empty for other names.
std::string valveProtonToolName(std::string_view folder);

// Reads the Steam installation at `folder` (~/.steam/root or the data
// folder itself); an install is recognised by its steamapps folder.
std::optional<Steam> readSteam(const std::string& folder);

// Whether the Steam client is running: the pid file names a live process
// whose command name is "steam".
bool steamRunning(const std::string& pidFile, const std::string& proc = "/proc");

// Per-game folders of games installed in no library: each library's
// steamapps/shadercache/ID, compatdata/ID, downloading/ID and temp/ID.
// Nothing when the library list could not be read.
std::vector<std::string> gameLeftovers(const Steam& steam);

// Names and program paths that some launcher's configuration chooses; a
// runtime folder is in use when its name is chosen or a chosen program lies
// inside it. `complete` is false when a configuration that decides could
// not be read, or a game falls back to a default no file names: nothing is
// then offered.
struct InUse {
    std::set<std::string> names;
    std::vector<std::string> programs;
    bool complete = true;
};

// What Lutris's game configurations (games/*.yml) and its Wine runner
// configuration (runners/wine.yml) choose, in each of the given Lutris
// folders (~/.config/lutris, ~/.local/share/lutris).
void addLutrisChoices(const std::vector<std::string>& lutrisFolders, InUse& inUse);
// What Heroic's per-game settings (GamesConfig/*.json) and its defaults
// (config.json) choose, in each of the given Heroic folders.
void addHeroicChoices(const std::vector<std::string>& heroicFolders, InUse& inUse);
// The "wineVersion" objects of one Heroic settings file: (name, bin) pairs.
std::vector<std::pair<std::string, std::string>> heroicWineVersions(std::string_view json);

// Whether a runtime folder is in use by what was chosen.
bool inUse(const std::string& folder, const InUse& chosen);

// Compatibility tools and Wine runners no configuration chooses: Steam's
// compatibilitytools.d/* and steamapps/common/Proton* (a Valve Proton is
// also in use while an installed game's prefix was set up by it), Lutris's
// runners/wine/* and runners/proton/*, Heroic's tools/wine/* and
// tools/proton/*.
std::vector<std::string> unusedRuntimes(const std::vector<Steam>& steams,
                                        const std::vector<std::string>& lutrisFolders,
                                        const std::vector<std::string>& heroicFolders);

}  // namespace kelvara::GameLaunchers
