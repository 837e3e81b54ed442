// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/root_discoveries.h"

#include <algorithm>

#include "platform/path_text.h"
#include "scan/app_leftovers.h"
#include "scan/game_launchers.h"
#include "scan/local_files.h"
#include "scan/project_builds.h"

namespace kelvara::RootDiscoveries {

namespace {

using PathText::join;

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string_view lastName(const std::string& p) {
    return PathText::lastComponent(p);
}

std::vector<GameLaunchers::Steam> steams(const std::vector<std::string>& bases) {
    std::vector<GameLaunchers::Steam> out;
    for (const auto& b : bases) {
        const auto name = lastName(b);
        if (name == "lutris" || name == "heroic") continue;
        auto s = GameLaunchers::readSteam(b);
        if (!s) continue;
        const bool seen = std::any_of(out.begin(), out.end(), [&](const GameLaunchers::Steam& o) {
            return o.root == s->root;
        });
        if (!seen) out.push_back(std::move(*s));
    }
    return out;
}

// Steam's pid files beside the bases: ~/.steam/steam.pid for ~/.steam/root,
// and the same below the home of a ".local/share/Steam" folder.
std::vector<std::string> pidFiles(const std::vector<std::string>& bases) {
    std::vector<std::string> out;
    for (const auto& b : bases) {
        if (endsWith(b, "/.steam/root") || endsWith(b, "/.steam/steam"))
            out.push_back(join(PathText::parentFolder(b), "steam.pid"));
        else if (endsWith(b, "/.local/share/Steam"))
            out.push_back(b.substr(0, b.size() - 19) + "/.steam/steam.pid");
    }
    return out;
}

std::vector<std::string> sortedUnique(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

}  // namespace

std::vector<std::string> find(RootDiscovery kind, const std::vector<std::string>& bases,
                              const Options& options, const std::function<bool()>& cancelled) {
    switch (kind) {
        case RootDiscovery::patterns:
            return {};
        case RootDiscovery::projectBuilds: {
            ProjectBuilds::Options o;
            o.skip = options.skip;
            o.protectedIds = options.protectedIds;
            return ProjectBuilds::find(bases, o, cancelled);
        }
        case RootDiscovery::gameLeftovers: {
            std::vector<std::string> out;
            for (const auto& s : steams(bases)) {
                auto l = GameLaunchers::gameLeftovers(s);
                out.insert(out.end(), l.begin(), l.end());
            }
            return sortedUnique(std::move(out));
        }
        case RootDiscovery::launcherRuntimes: {
            std::vector<std::string> lutris, heroic;
            for (const auto& b : bases) {
                if (lastName(b) == "lutris") lutris.push_back(b);
                if (lastName(b) == "heroic") heroic.push_back(b);
            }
            return GameLaunchers::unusedRuntimes(steams(bases), lutris, heroic);
        }
        case RootDiscovery::steamCaches: {
            for (const auto& pid : pidFiles(bases))
                if (GameLaunchers::steamRunning(pid)) return {};
            std::vector<std::string> out;
            for (const auto& s : steams(bases))
                for (const char* sub : {"appcache/httpcache", "appcache/librarycache", "depotcache",
                                        "config/htmlcache", "logs"})
                    if (const std::string p = join(s.root, sub); LocalFiles::isFolder(p))
                        out.push_back(p);
            return sortedUnique(std::move(out));
        }
        case RootDiscovery::downloads: {
            std::string home;
            std::string folder;
            for (const auto& b : bases)
                if (lastName(b) != "user-dirs.dirs" && home.empty()) home = b;
            if (home.empty()) return {};
            folder = join(home, "Downloads");
            for (const auto& b : bases)
                if (lastName(b) == "user-dirs.dirs")
                    if (const auto text = LocalFiles::read(b, 64u << 10))
                        folder = AppLeftovers::downloadsFolder(home, *text);
            if (folder.empty()) return {};
            // Oldest first: the order the row lists them in.
            return AppLeftovers::installersAndImages(folder);
        }
        case RootDiscovery::removedApps: {
            std::vector<std::string> deployments, out;
            std::string appData, home;
            for (const auto& b : bases) {
                if (endsWith(b, "/.var/app"))
                    appData = b;
                else if (endsWith(b, "/flatpak/app"))
                    deployments.push_back(b);
                else if (endsWith(b, "/installations.d"))
                    for (const auto& extra : AppLeftovers::extraFlatpakInstallations(b))
                        deployments.push_back(join(extra, "app"));
                else if (home.empty())
                    home = b;
            }
            if (!appData.empty()) out = AppLeftovers::removedFlatpakData(appData, deployments);
            if (!home.empty()) {
                auto n = AppLeftovers::removedNativeApps(home, AppLeftovers::knownNativeApps());
                out.insert(out.end(), n.begin(), n.end());
            }
            return sortedUnique(std::move(out));
        }
        case RootDiscovery::oldKernels: {
            const std::string running = options.runningKernel.empty()
                                            ? AppLeftovers::runningKernel()
                                            : options.runningKernel;
            for (const auto& b : bases)
                if (endsWith(b, "/lib/modules"))
                    return AppLeftovers::oldKernelPlaces(b.substr(0, b.size() - 12), running);
            return {};
        }
        case RootDiscovery::projectCaches:
            return AppLeftovers::staleProjectCaches(bases, options.now > 0 ? options.now : now());
    }
    return {};
}

}  // namespace kelvara::RootDiscoveries
