// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/fs_snapshots.h"

#include <algorithm>
#include <map>

#include "tools/admin_runner.h"
#include "tools/program_finder.h"
#include "tools/shell.h"
#include "tools/tool_output.h"

namespace kelvara {

namespace FsSnapshots {

namespace {

using RunAs = ProgramFinder::RunAs;
using ToolOutput::firstLine;
using ToolOutput::mentionsPermission;

// The tools are read in their own English whatever the user's language.
Shell::RunOptions parsed() {
    Shell::RunOptions o;
    o.parsedOutput = true;
    o.timeLimit = Shell::TimeLimit::listing;
    return o;
}

FsSnapshotListing listSnapper(const std::string& snapper, bool asAdministrator,
                              const ToolConfig& tools) {
    FsSnapshotListing listing;
    listing.tool = "snapper";
    if (asAdministrator) {
        ShellResult r = AdminRunner::runCommand({"snapper_list", {}}, tools);
        if (r.outcome() == RunOutcome::cancelled) {
            listing.cancelled = true;
            return listing;
        }
        if (r.status != 0) {
            listing.problems.push_back("snapper: " + firstLine(r.err.empty() ? r.out : r.err));
            return listing;
        }
        listing.snapshots = ToolOutput::snapperSnapshots(r.out, &listing.problems);
        return listing;
    }
    ShellResult configs =
        Shell::run(Shell::CommandLine{snapper, {"--csvout", "list-configs"}}, parsed());
    if (configs.status != 0) {
        if (mentionsPermission(configs.err + configs.out))
            listing.needsAdministrator = true;
        else
            listing.problems.push_back("snapper list-configs: " +
                                       firstLine(configs.err.empty() ? configs.out : configs.err));
        return listing;
    }
    const auto names = ToolOutput::snapperConfigs(configs.out, &listing.problems);
    if (names.empty()) return listing;
    ShellResult r = Shell::run(
        Shell::CommandLine{snapper,
                           {"--jsonout", "list", "--all-configs", "--columns", kSnapperColumns}},
        parsed());
    if (r.status != 0) {
        if (mentionsPermission(r.err + r.out))
            listing.needsAdministrator = true;
        else
            listing.problems.push_back("snapper list: " + firstLine(r.err.empty() ? r.out : r.err));
        return listing;
    }
    listing.snapshots = ToolOutput::snapperSnapshots(r.out, &listing.problems);
    // --all-configs lists only the configurations this user may read.
    const auto readable = ToolOutput::snapperListConfigs(r.out);
    for (const auto& n : names)
        if (std::find(readable.begin(), readable.end(), n) == readable.end())
            listing.needsAdministrator = true;
    return listing;
}

FsSnapshotListing listTimeshift(const std::string& timeshift, bool asAdministrator,
                                const ToolConfig& tools) {
    FsSnapshotListing listing;
    listing.tool = "timeshift";
    ShellResult r = asAdministrator
                        ? AdminRunner::runCommand({"timeshift_list", {}}, tools)
                        : Shell::run(Shell::CommandLine{timeshift, {"--list"}}, parsed());
    if (asAdministrator && r.outcome() == RunOutcome::cancelled) {
        listing.cancelled = true;
        return listing;
    }
    const std::string all = r.out + "\n" + r.err;
    if (!asAdministrator && mentionsPermission(all)) {
        listing.needsAdministrator = true;
        return listing;
    }
    // Timeshift ends with status 1 when there is simply nothing to list.
    if (all.find("No snapshots found") != std::string::npos) return listing;
    if (r.status != 0) {
        listing.problems.push_back("timeshift: " + firstLine(r.err.empty() ? r.out : r.err));
        return listing;
    }
    listing.snapshots = ToolOutput::timeshiftSnapshots(r.out, &listing.problems);
    return listing;
}

}  // namespace

std::string installedTool(const ToolConfig& tools) {
    if (ProgramFinder::find("snapper", tools)) return "snapper";
    if (ProgramFinder::find("timeshift", tools)) return "timeshift";
    return {};
}

FsSnapshotListing list(bool asAdministrator, const ToolConfig& tools) {
    const RunAs as = asAdministrator ? RunAs::administrator : RunAs::user;
    if (auto snapper = ProgramFinder::find("snapper", tools, as))
        return listSnapper(*snapper, asAdministrator, tools);
    if (auto timeshift = ProgramFinder::find("timeshift", tools, as))
        return listTimeshift(*timeshift, asAdministrator, tools);
    return {};
}

std::vector<AdminProtocol::CommandItem> deleteCommands(const std::vector<FsSnapshot>& snapshots) {
    std::vector<AdminProtocol::CommandItem> out;
    // Snapper: one delete per configuration, numbers in the order given.
    std::vector<std::string> configs;
    std::map<std::string, std::vector<std::string>> numbers;
    for (const auto& s : snapshots) {
        if (s.tool == "snapper" && ToolOutput::isDecimalNumber(s.id) && !s.config.empty()) {
            if (!numbers.count(s.config)) configs.push_back(s.config);
            numbers[s.config].push_back(s.id);
        }
    }
    for (const auto& c : configs) {
        AdminProtocol::CommandItem item{"snapper_delete", {c}};
        for (const auto& n : numbers[c]) item.args.push_back(n);
        out.push_back(std::move(item));
    }
    for (const auto& s : snapshots)
        if (s.tool == "timeshift" && !s.id.empty()) out.push_back({"timeshift_delete", {s.id}});
    return out;
}

std::string deleteCommandLine(const std::vector<FsSnapshot>& snapshots, const ToolConfig& tools) {
    std::string text;
    for (const auto& item : deleteCommands(snapshots)) {
        auto line = AdminRunner::commandLineFor(item, tools);
        if (!line) return {};
        if (!text.empty()) text += "\n";
        text += line->text();
    }
    return text;
}

ShellResult deleteSnapshots(const std::vector<FsSnapshot>& snapshots, const ToolConfig& tools) {
    if (snapshots.empty()) return ShellResult{0, "", ""};
    const auto commands = deleteCommands(snapshots);
    if (commands.empty() || deleteCommandLine(snapshots, tools).empty())
        return ShellResult{-1, "", "snapshot tool is not installed"};
    // One after the other under one prompt, each with its own status.
    return AdminRunner::combined(AdminRunner::runCommands(commands, tools));
}

}  // namespace FsSnapshots
}  // namespace kelvara
