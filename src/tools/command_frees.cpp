// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/command_frees.h"

#include <algorithm>

#include "scan/freed_bytes.h"
#include "scan/scanner.h"
#include "tools/flatpak_tools.h"
#include "tools/native_commands.h"
#include "tools/program_finder.h"
#include "tools/shell.h"
#include "tools/tool_output.h"

namespace kelvara::CommandFrees {

namespace {

// The shares of the first `counted` paths: what removing all the paths
// together frees of them.
std::int64_t sharesOfFirst(const std::vector<std::string>& paths, std::size_t counted,
                           const SizeStore& store) {
    const std::vector<std::int64_t> shares = FreedBytes::shares(paths, store);
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < counted && i < shares.size(); ++i) sum += shares[i];
    return sum;
}

}  // namespace

std::optional<Estimate> flatpakUnused(const SizeStore& store, const ToolConfig& tools) {
    if (!FlatpakTools::installed(tools)) return std::nullopt;
    FlatpakTools::Listing listing = FlatpakTools::listUnmeasured(tools);
    Estimate e;
    e.problems = std::move(listing.problems);
    if (listing.runtimes.empty() && !e.problems.empty()) return e;
    const std::vector<bool> removed = FlatpakTools::removedByUnused(listing.runtimes);
    std::vector<std::string> paths;
    std::vector<std::string> repos;
    for (std::size_t i = 0; i < listing.runtimes.size(); ++i) {
        const FlatpakRuntime& r = listing.runtimes[i];
        if (!removed[i] || r.folder.empty()) continue;
        paths.push_back(r.folder);
        const std::string repo = FlatpakTools::repoOf(r, tools);
        if (!repo.empty() && std::find(repos.begin(), repos.end(), repo) == repos.end())
            repos.push_back(repo);
    }
    const std::size_t counted = paths.size();
    e.bytes = 0;
    if (counted == 0) return e;
    // The repositories' own objects are not counted: those of kept refs stay.
    paths.insert(paths.end(), repos.begin(), repos.end());
    e.bytes = sharesOfFirst(paths, counted, store);
    return e;
}

std::optional<Estimate> snapOldRevisions(const ToolConfig& tools) {
    auto snap = ProgramFinder::find("snap", tools);
    if (!snap) return std::nullopt;
    Shell::RunOptions listing;
    listing.parsedOutput = true;
    listing.timeLimit = Shell::TimeLimit::listing;
    const ShellResult listed = Shell::run(Shell::CommandLine{*snap, {"list", "--all"}}, listing);
    Estimate e;
    if (listed.status != 0) {
        e.problems.push_back("snap list --all: " + ToolOutput::firstLine(listed.err + listed.out));
        return e;
    }
    std::vector<std::string> paths;
    for (const auto& [name, rev] : ToolOutput::disabledSnapRevisions(listed.out, &e.problems))
        paths.push_back(tools.snapdDir + "/snaps/" + name + "_" + rev + ".snap");
    const std::size_t counted = paths.size();
    e.bytes = 0;
    if (counted == 0) return e;
    // The cache's links, walked here: it is no row's root.
    SizeStore cache;
    const std::string cacheDir = tools.snapdDir + "/cache";
    Scanner::scan(cacheDir, cache, {}, {}, {.workers = 1});
    paths.push_back(cacheDir);
    e.bytes = sharesOfFirst(paths, counted, cache);
    return e;
}

}  // namespace kelvara::CommandFrees
