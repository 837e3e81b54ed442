// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/flatpak_tools.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/paths.h"
#include "scan/scanner.h"
#include "scan/size_store.h"
#include "tools/admin_runner.h"
#include "tools/program_finder.h"
#include "tools/shell.h"
#include "tools/tool_output.h"

namespace kelvara::FlatpakTools {

namespace {

using RunAs = ProgramFinder::RunAs;
using ToolOutput::firstLine;

std::string userInstallation(const ToolConfig& tools) {
    if (!tools.flatpakUserDir.empty()) return tools.flatpakUserDir;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/flatpak";
    return Platform::homeFolder() + "/.local/share/flatpak";
}

std::string installationFolder(const std::string& installation, const ToolConfig& tools) {
    if (installation == "user") return userInstallation(tools);
    if (installation == "system") return tools.flatpakSystemDir;
    return {};
}

struct ParsedId {
    std::string installation;
    FlatpakRuntime runtime;
};

std::optional<ParsedId> parseId(const std::string& runtimeId) {
    auto colon = runtimeId.find(':');
    if (colon == std::string::npos) return std::nullopt;
    ParsedId p;
    p.installation = runtimeId.substr(0, colon);
    const std::string ref = runtimeId.substr(colon + 1);
    if (ref.rfind("runtime/", 0) != 0) return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 8;
    while (true) {
        auto slash = ref.find('/', start);
        parts.push_back(
            ref.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (parts.size() != 3) return std::nullopt;
    for (const auto& piece : parts)
        if (!ToolOutput::isFlatpakRefPiece(piece)) return std::nullopt;
    if (p.installation != "user" && p.installation != "system") return std::nullopt;
    p.runtime.installation = p.installation;
    p.runtime.id = parts[0];
    p.runtime.arch = parts[1];
    p.runtime.branch = parts[2];
    return p;
}

// Flatpak is read in its own English whatever the user's language.
Shell::RunOptions listingOptions() {
    Shell::RunOptions o;
    o.parsedOutput = true;
    o.timeLimit = Shell::TimeLimit::listing;
    return o;
}

Shell::RunOptions pruningOptions() {
    Shell::RunOptions o;
    o.parsedOutput = true;
    o.timeLimit = Shell::TimeLimit::pruning;
    return o;
}

}  // namespace

void markUsage(std::vector<FlatpakRuntime>& runtimes,
               const std::vector<std::pair<std::string, std::string>>& apps) {
    auto continues = [](const std::string& id, const std::string& base) {
        return id.size() > base.size() + 1 && id.compare(0, base.size(), base) == 0 &&
               id[base.size()] == '.';
    };
    for (auto& r : runtimes) {
        std::set<std::string> users;
        const std::string triple = r.id + "/" + r.arch + "/" + r.branch;
        for (const auto& [app, runtime] : apps) {
            const std::string base = runtime.substr(0, runtime.find('/'));
            const bool direct = runtime == triple;
            const bool extension = continues(r.id, base) || continues(r.id, app);
            if (direct || extension) users.insert(app);
        }
        r.usedBy.assign(users.begin(), users.end());
    }
}

std::vector<bool> removedByUnused(const std::vector<FlatpakRuntime>& runtimes) {
    std::vector<bool> removed(runtimes.size());
    for (std::size_t i = 0; i < runtimes.size(); ++i) removed[i] = runtimes[i].usedBy.empty();
    // An extension used only through its base runtime's id: the base of the
    // same branch decides. Bases are shorter ids, so one pass from the
    // shortest settles chains (Platform, Platform.GL, Platform.GL.default).
    std::vector<std::size_t> order(runtimes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return runtimes[a].id.size() < runtimes[b].id.size();
    });
    for (std::size_t i : order) {
        const FlatpakRuntime& r = runtimes[i];
        if (removed[i]) continue;
        // An application whose id it continues (an app's extension) keeps it.
        const bool appExtension =
            std::any_of(r.usedBy.begin(), r.usedBy.end(), [&](const std::string& app) {
                return r.id.size() > app.size() + 1 && r.id.compare(0, app.size(), app) == 0 &&
                       r.id[app.size()] == '.';
            });
        if (appExtension) continue;
        bool hasBase = false, baseKept = false;
        for (std::size_t j = 0; j < runtimes.size(); ++j) {
            const FlatpakRuntime& b = runtimes[j];
            if (j == i || b.arch != r.arch || b.branch != r.branch ||
                b.installation != r.installation)
                continue;
            if (r.id.size() > b.id.size() + 1 && r.id.compare(0, b.id.size(), b.id) == 0 &&
                r.id[b.id.size()] == '.') {
                hasBase = true;
                if (!removed[j]) baseKept = true;
            }
        }
        if (hasBase && !baseKept) removed[i] = true;
    }
    return removed;
}

std::string repoOf(const FlatpakRuntime& runtime, const ToolConfig& tools) {
    const std::string base = installationFolder(runtime.installation, tools);
    return base.empty() ? std::string() : base + "/repo";
}

bool installed(const ToolConfig& tools) {
    return ProgramFinder::find("flatpak", tools).has_value();
}

Listing listUnmeasured(const ToolConfig& tools) {
    Listing listing;
    auto flatpak = ProgramFinder::find("flatpak", tools);
    if (!flatpak) return listing;
    ShellResult runtimes = Shell::run(
        Shell::CommandLine{*flatpak,
                           {"list", "--runtime", "--columns=installation,application,arch,branch"}},
        listingOptions());
    if (runtimes.status != 0) {
        listing.problems.push_back("flatpak list: " + firstLine(runtimes.err + runtimes.out));
        return listing;
    }
    listing.runtimes = ToolOutput::flatpakRuntimes(runtimes.out, &listing.problems);
    ShellResult apps =
        Shell::run(Shell::CommandLine{*flatpak, {"list", "--app", "--columns=application,runtime"}},
                   listingOptions());
    if (apps.status == 0)
        markUsage(listing.runtimes, ToolOutput::flatpakApps(apps.out, &listing.problems));
    else
        listing.problems.push_back("flatpak list --app: " + firstLine(apps.err + apps.out));
    for (auto& r : listing.runtimes) {
        const std::string base = installationFolder(r.installation, tools);
        if (!base.empty()) r.folder = base + "/runtime/" + r.id + "/" + r.arch + "/" + r.branch;
    }
    return listing;
}

Listing list(const ToolConfig& tools) {
    Listing listing = listUnmeasured(tools);
    for (auto& r : listing.runtimes) {
        if (r.folder.empty()) continue;
        SizeStore store;
        r.sizeBytes = Scanner::scan(r.folder, store).bytes;
    }
    std::stable_sort(
        listing.runtimes.begin(), listing.runtimes.end(),
        [](const FlatpakRuntime& a, const FlatpakRuntime& b) { return a.sizeBytes > b.sizeBytes; });
    return listing;
}

SimRuntime toRuntime(const FlatpakRuntime& r) {
    SimRuntime s;
    s.id = r.installation + ":" + r.ref();
    s.name = r.id + " " + r.branch;
    s.version = r.branch;
    s.build = r.arch + " · " + r.installation;
    s.platform = "flatpak";
    s.sizeBytes = r.sizeBytes;
    if (r.usedBy.empty()) {
        s.state = "未使用";
    } else {
        s.state = "使用中: " + r.usedBy.front();
        if (r.usedBy.size() > 1) s.state += " ほか " + std::to_string(r.usedBy.size() - 1) + " 件";
    }
    s.deletable = r.installation == "user" || r.installation == "system";
    s.usedBy = r.usedBy;
    return s;
}

std::string uninstallCommandLine(const std::string& runtimeId, const ToolConfig& tools) {
    auto p = parseId(runtimeId);
    if (!p) return {};
    if (p->installation == "system") {
        auto line =
            AdminRunner::commandLineFor({"flatpak_uninstall_system", {p->runtime.ref()}}, tools);
        return line ? line->text() : std::string();
    }
    auto flatpak = ProgramFinder::find("flatpak", tools);
    if (!flatpak) return {};
    return Shell::CommandLine{*flatpak,
                              {"uninstall", "--user", "--noninteractive", "-y", p->runtime.ref()}}
        .text();
}

ShellResult uninstall(const std::string& runtimeId, const ToolConfig& tools) {
    auto p = parseId(runtimeId);
    if (!p) return ShellResult{-1, "", "not a Flatpak runtime: " + runtimeId};
    if (p->installation == "system") {
        if (uninstallCommandLine(runtimeId, tools).empty())
            return ShellResult{-1, "", "flatpak is not installed"};
        return AdminRunner::runCommand({"flatpak_uninstall_system", {p->runtime.ref()}}, tools);
    }
    auto flatpak = ProgramFinder::find("flatpak", tools);
    if (!flatpak) return ShellResult{-1, "", "flatpak is not installed"};
    return Shell::run(
        Shell::CommandLine{*flatpak,
                           {"uninstall", "--user", "--noninteractive", "-y", p->runtime.ref()}},
        pruningOptions());
}

std::string uninstallUnusedCommandLine(bool includeSystem, const ToolConfig& tools) {
    auto flatpak = ProgramFinder::find("flatpak", tools);
    if (!flatpak) return {};
    std::string line = Shell::CommandLine{
        *flatpak,
        {"uninstall", "--unused", "--user", "--noninteractive",
         "-y"}}.text();
    if (includeSystem)
        if (auto admin = AdminRunner::commandLineFor({"flatpak_unused_system", {}}, tools))
            line += "\n" + admin->text();
    return line;
}

ShellResult uninstallUnused(bool includeSystem, const ToolConfig& tools) {
    auto flatpak = ProgramFinder::find("flatpak", tools);
    if (!flatpak) return ShellResult{-1, "", "flatpak is not installed"};
    ShellResult r = Shell::run(
        Shell::CommandLine{*flatpak, {"uninstall", "--unused", "--user", "--noninteractive", "-y"}},
        pruningOptions());
    if (!includeSystem || !AdminRunner::commandLineFor({"flatpak_unused_system", {}}, tools))
        return r;
    // Each with its own status: the system's failure is not hidden by the user's success.
    return AdminRunner::combined(
        {r, AdminRunner::runCommand({"flatpak_unused_system", {}}, tools)});
}

}  // namespace kelvara::FlatpakTools
