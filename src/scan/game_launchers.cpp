// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/game_launchers.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/path_text.h"
#include "scan/local_files.h"
#include "scan/simple_yaml.h"

namespace kelvara::GameLaunchers {

namespace {

using PathText::join;

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Adds a folder once, compared as the same files (two spellings of one
// library, a link to the install).
void addFolder(std::vector<std::string>& into, const std::string& folder) {
    const std::string r = LocalFiles::resolved(folder);
    if (r.empty()) return;
    if (std::find(into.begin(), into.end(), r) == into.end()) into.push_back(r);
}

// The folders below `parent` (not links), as full paths.
std::vector<std::string> subfolders(const std::string& parent) {
    std::vector<std::string> out;
    for (const auto& n : LocalFiles::names(parent))
        if (const std::string p = join(parent, n); LocalFiles::isFolder(p)) out.push_back(p);
    return out;
}

}  // namespace

std::vector<std::string> libraryPaths(const Vdf::Node& libraryFolders) {
    std::vector<std::string> out;
    const Vdf::Node* top = libraryFolders.child("libraryfolders");
    if (!top) top = libraryFolders.child("LibraryFolders");
    if (!top || !top->isBlock) return out;
    for (const auto& [key, node] : top->children) {
        if (!isSteamAppId(key)) continue;  // "TimeNextStatsReport", "contentstatsid"
        const std::string p = node.isBlock ? node.value("path") : node.text;
        if (!p.empty() && p[0] == '/') out.push_back(std::string(PathText::trimTrailingSlashes(p)));
    }
    return out;
}

std::set<std::string> listedApps(const Vdf::Node& libraryFolders) {
    std::set<std::string> out;
    const Vdf::Node* top = libraryFolders.child("libraryfolders");
    if (!top || !top->isBlock) return out;
    for (const auto& [key, node] : top->children)
        if (const Vdf::Node* apps = node.child("apps"); apps && apps->isBlock)
            for (const auto& [id, size] : apps->children)
                if (isSteamAppId(id)) out.insert(id);
    return out;
}

std::set<std::string> compatToolNames(const Vdf::Node& config) {
    std::set<std::string> out;
    const Vdf::Node* store = config.child("InstallConfigStore");
    if (!store) return out;
    const Vdf::Node* mapping = store->path({"Software", "Valve", "Steam", "CompatToolMapping"});
    if (!mapping || !mapping->isBlock) return out;
    for (const auto& [id, entry] : mapping->children)
        if (std::string name = entry.value("name"); !name.empty()) out.insert(std::move(name));
    return out;
}

bool isSteamAppId(std::string_view name) {
    if (name.empty() || name.size() > 10) return false;
    for (char c : name)
        if (c < '0' || c > '9') return false;
    return std::stoull(std::string(name)) < 2147483648ULL;
}

std::string valveProtonToolName(std::string_view folder) {
    if (folder == "Proton - Experimental") return "proton_experimental";
    if (folder == "Proton Hotfix") return "proton_hotfix";
    if (!startsWith(folder, "Proton ")) return {};
    std::string_view v = folder.substr(7);
    const auto dot = v.find('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    const std::string_view major = v.substr(0, dot);
    const std::string_view minor = v.substr(dot + 1);
    for (std::string_view part : {major, minor}) {
        if (part.empty()) return {};
        for (char c : part)
            if (c < '0' || c > '9') return {};
    }
    return "proton_" + std::string(major) + (minor == "0" ? std::string() : std::string(minor));
}

std::optional<Steam> readSteam(const std::string& folder) {
    Steam s;
    s.root = LocalFiles::resolved(folder);
    if (s.root.empty() || !LocalFiles::isFolder(join(s.root, "steamapps"))) return std::nullopt;
    s.libraries.push_back(s.root);
    const Vdf::Node lf = Vdf::read(join(s.root, "steamapps/libraryfolders.vdf"));
    const auto listed = libraryPaths(lf);
    s.librariesKnown = !listed.empty();
    for (const auto& p : listed) addFolder(s.libraries, p);
    s.installed = listedApps(lf);
    for (const auto& lib : s.libraries)
        for (const auto& n : LocalFiles::names(join(lib, "steamapps")))
            if (startsWith(n, "appmanifest_") && endsWith(n, ".acf")) {
                const std::string id = n.substr(12, n.size() - 12 - 4);
                if (isSteamAppId(id)) s.installed.insert(id);
            }
    const Vdf::Node config = Vdf::read(join(s.root, "config/config.vdf"));
    s.toolsKnown = config.child("InstallConfigStore") != nullptr;
    s.toolNames = compatToolNames(config);
    return s;
}

bool steamRunning(const std::string& pidFile, const std::string& proc) {
    const auto text = LocalFiles::read(pidFile, 64);
    if (!text) return false;
    std::string digits;
    for (char c : *text) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (!digits.empty() || (c != ' ' && c != '\n'))
            break;
    }
    if (digits.empty() || digits.size() > 9) return false;
    const auto comm = LocalFiles::read(proc + "/" + digits + "/comm", 64);
    return comm && (*comm == "steam\n" || *comm == "steam");
}

std::vector<std::string> gameLeftovers(const Steam& steam) {
    std::vector<std::string> out;
    // Without the library list a game installed on another drive would look
    // uninstalled here.
    if (!steam.librariesKnown) return out;
    for (const auto& lib : steam.libraries)
        for (const char* kind : {"shadercache", "compatdata", "downloading", "temp"}) {
            const std::string parent = join(join(lib, "steamapps"), kind);
            for (const auto& n : LocalFiles::names(parent)) {
                if (!isSteamAppId(n) || steam.installed.count(n)) continue;
                if (const std::string p = join(parent, n); LocalFiles::isFolder(p))
                    out.push_back(p);
            }
        }
    return out;
}

void addLutrisChoices(const std::vector<std::string>& lutrisFolders, InUse& inUse) {
    bool defaultNamed = false;
    bool someGameUsesDefault = false;
    for (const auto& base : lutrisFolders) {
        const auto runner = SimpleYaml::readScalars(join(base, "runners/wine.yml"));
        if (auto it = runner.find("wine.version"); it != runner.end() && !it->second.empty()) {
            inUse.names.insert(it->second);
            defaultNamed = true;
        }
        for (const auto& n : LocalFiles::names(join(base, "games"))) {
            if (!endsWith(n, ".yml")) continue;
            const std::string path = join(join(base, "games"), n);
            const auto game = SimpleYaml::readScalars(path);
            if (game.empty()) {
                // An unreadable game configuration may name any runner.
                if (LocalFiles::isFile(path)) inUse.complete = false;
                continue;
            }
            if (auto it = game.find("wine.version"); it != game.end() && !it->second.empty())
                inUse.names.insert(it->second);
            else if (game.count("game.prefix"))
                someGameUsesDefault = true;  // a Wine game on the runner's default
        }
    }
    // Without a named default Lutris picks one itself.
    if (someGameUsesDefault && !defaultNamed) inUse.complete = false;
}

std::vector<std::pair<std::string, std::string>> heroicWineVersions(std::string_view json) {
    std::vector<std::pair<std::string, std::string>> out;
    const auto doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded()) return out;
    // Heroic nests them one or two levels deep ({"appName": {"wineVersion":
    // ...}}, {"defaultSettings": {"wineVersion": ...}}); a bound keeps a
    // hostile file from driving the walk deep.
    struct Walk {
        std::vector<std::pair<std::string, std::string>>& out;
        void operator()(const nlohmann::json& j, int depth) {
            if (depth > 6 || !j.is_object()) return;
            for (auto it = j.begin(); it != j.end(); ++it) {
                if (it.key() == "wineVersion" && it.value().is_object()) {
                    const auto& w = it.value();
                    auto str = [&](const char* k) {
                        auto f = w.find(k);
                        return f != w.end() && f->is_string() ? f->get<std::string>()
                                                              : std::string();
                    };
                    out.emplace_back(str("name"), str("bin"));
                } else {
                    (*this)(it.value(), depth + 1);
                }
            }
        }
    };
    Walk{out}(doc, 0);
    return out;
}

void addHeroicChoices(const std::vector<std::string>& heroicFolders, InUse& inUse) {
    for (const auto& base : heroicFolders) {
        auto take = [&](const std::string& path) {
            const auto text = LocalFiles::read(path, 4u << 20);
            if (!text) return false;
            const auto doc = nlohmann::json::parse(text->begin(), text->end(), nullptr, false);
            if (doc.is_discarded()) return false;
            for (auto& [name, bin] : heroicWineVersions(*text)) {
                if (!name.empty()) inUse.names.insert(name);
                if (!bin.empty()) inUse.programs.push_back(bin);
            }
            return true;
        };
        // The defaults decide for every game without settings of its own.
        if (!take(join(base, "config.json"))) inUse.complete = false;
        for (const auto& n : LocalFiles::names(join(base, "GamesConfig")))
            if (endsWith(n, ".json") && !take(join(join(base, "GamesConfig"), n)))
                inUse.complete = false;
    }
}

bool inUse(const std::string& folder, const InUse& chosen) {
    const std::string name(PathText::lastComponent(folder));
    if (chosen.names.count(name)) return true;
    // Heroic names a tool "Wine - NAME" or "Proton - NAME".
    for (const auto& n : chosen.names)
        if (endsWith(n, " - " + name)) return true;
    const std::string real = LocalFiles::resolved(folder);
    for (const auto& p : chosen.programs) {
        if (PathText::isWithin(p, folder)) return true;
        const std::string rp = LocalFiles::resolved(p);
        if (!rp.empty() && !real.empty() && PathText::isWithin(rp, real)) return true;
    }
    return false;
}

namespace {

// The internal name a custom tool gives itself in compatibilitytool.vdf.
std::set<std::string> customToolNames(const std::string& folder) {
    std::set<std::string> out;
    const Vdf::Node n = Vdf::read(join(folder, "compatibilitytool.vdf"), 1u << 20);
    if (const Vdf::Node* tools = n.path({"compatibilitytools", "compat_tools"}))
        for (const auto& [name, v] : tools->children) out.insert(name);
    return out;
}

// Whether an installed game's prefix was set up by this Proton folder: its
// config_info lists the folder's files.
bool prefixUses(const Steam& steam, const std::string& protonFolder) {
    for (const auto& lib : steam.libraries) {
        const std::string compat = join(lib, "steamapps/compatdata");
        for (const auto& id : LocalFiles::names(compat)) {
            if (!steam.installed.count(id)) continue;
            const auto info = LocalFiles::read(join(join(compat, id), "config_info"), 64u << 10);
            if (info && info->find(protonFolder + "/") != std::string::npos) return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> unusedRuntimes(const std::vector<Steam>& steams,
                                        const std::vector<std::string>& lutrisFolders,
                                        const std::vector<std::string>& heroicFolders) {
    InUse chosen;
    addLutrisChoices(lutrisFolders, chosen);
    addHeroicChoices(heroicFolders, chosen);
    for (const auto& s : steams) {
        if (!s.toolsKnown) chosen.complete = false;
        chosen.names.insert(s.toolNames.begin(), s.toolNames.end());
    }
    std::vector<std::string> out;
    if (!chosen.complete) return out;
    for (const auto& s : steams) {
        for (const auto& tool : subfolders(join(s.root, "compatibilitytools.d"))) {
            bool used = inUse(tool, chosen);
            for (const auto& n : customToolNames(tool)) used = used || chosen.names.count(n);
            if (!used) out.push_back(tool);
        }
        for (const auto& lib : s.libraries)
            for (const auto& tool : subfolders(join(lib, "steamapps/common"))) {
                const std::string name(PathText::lastComponent(tool));
                if (!startsWith(name, "Proton")) continue;
                const std::string toolName = valveProtonToolName(name);
                // A Proton build of a name this reader does not know may be
                // one Steam chose; it stays.
                if (toolName.empty()) continue;
                if (chosen.names.count(toolName) || inUse(tool, chosen) ||
                    prefixUses(s, LocalFiles::resolved(tool)) || prefixUses(s, tool))
                    continue;
                out.push_back(tool);
            }
    }
    for (const auto& base : lutrisFolders)
        for (const char* kind : {"runners/wine", "runners/proton"})
            for (const auto& r : subfolders(join(base, kind)))
                if (!inUse(r, chosen)) out.push_back(r);
    for (const auto& base : heroicFolders)
        for (const char* kind : {"tools/wine", "tools/proton"})
            for (const auto& r : subfolders(join(base, kind)))
                if (!inUse(r, chosen)) out.push_back(r);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace kelvara::GameLaunchers
