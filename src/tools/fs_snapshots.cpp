// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/fs_snapshots.h"

#include <algorithm>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "tools/admin_runner.h"
#include "tools/program_finder.h"
#include "tools/shell.h"
#include "tools/tool_output.h"

namespace kelvara {

std::string FsSnapshot::key() const {
    if (tool == "snapper") return config + " #" + id;
    return id;
}

namespace FsSnapshots {

namespace {

using nlohmann::json;
using RunAs = ProgramFinder::RunAs;
using ToolOutput::firstLine;
using ToolOutput::lines;
using ToolOutput::note;

bool allDigits(const std::string& s) {
    return !s.empty() && s.size() <= 18 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hasControl(const std::string& s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// A JSON value Snapper prints as a number, a string of digits or null.
std::optional<std::int64_t> integerValue(const json& v) {
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_string() && allDigits(v.get<std::string>())) return std::stoll(v.get<std::string>());
    return std::nullopt;
}

bool truthy(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_string()) return v.get<std::string>() == "yes" || v.get<std::string>() == "true";
    return false;
}

std::string stringValue(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return {};
}

bool mentionsPermission(const std::string& text) {
    for (const char* needle : {"No permissions", "ermission denied", "not permitted",
                               "needs admin access", "Access denied", "AccessDenied"})
        if (text.find(needle) != std::string::npos) return true;
    return false;
}

// "2019-03-04_11-00-01" as "2019-03-04 11:00:01"; other names unchanged.
std::string timeshiftDate(const std::string& name) {
    if (name.size() != 19 || name[4] != '-' || name[7] != '-' || name[10] != '_' ||
        name[13] != '-' || name[16] != '-')
        return name;
    std::string d = name;
    d[10] = ' ';
    d[13] = ':';
    d[16] = ':';
    return d;
}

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
        listing.snapshots = parseSnapperList(r.out, &listing.problems);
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
    const auto names = parseSnapperConfigs(configs.out, &listing.problems);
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
    listing.snapshots = parseSnapperList(r.out, &listing.problems);
    // --all-configs lists only the configurations this user may read.
    const auto readable = snapperListConfigs(r.out);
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
    listing.snapshots = parseTimeshiftList(r.out, &listing.problems);
    return listing;
}

}  // namespace

std::optional<std::vector<std::vector<std::string>>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, fieldStarted = false, afterQuote = false;
    auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
        fieldStarted = afterQuote = false;
    };
    auto endRow = [&] {
        endField();
        if (!(row.size() == 1 && row[0].empty())) rows.push_back(std::move(row));
        row.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
                afterQuote = true;
            }
            continue;
        }
        if (c == ',') {
            endField();
        } else if (c == '\n') {
            endRow();
        } else if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            endRow();
        } else if (c == '"') {
            if (fieldStarted || afterQuote) return std::nullopt;  // a quote inside a bare field
            quoted = true;
            fieldStarted = true;
        } else {
            if (afterQuote) return std::nullopt;  // text after a closing quote
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) return std::nullopt;
    if (fieldStarted || afterQuote || !row.empty()) endRow();
    return rows;
}

std::vector<std::string> parseSnapperConfigs(const std::string& csv,
                                             std::vector<std::string>* problems) {
    auto rows = parseCsv(csv);
    if (!rows || rows->empty()) {
        note(problems, "snapper list-configs の出力を読み取れませんでした");
        return {};
    }
    const auto& header = rows->front();
    auto col = std::find(header.begin(), header.end(), "config");
    if (col == header.end()) {
        note(problems, "snapper list-configs の出力に config 列がありません");
        return {};
    }
    const auto index = static_cast<std::size_t>(col - header.begin());
    std::vector<std::string> names;
    for (std::size_t i = 1; i < rows->size(); ++i) {
        const auto& r = (*rows)[i];
        if (index < r.size() && !r[index].empty() && !hasControl(r[index]))
            names.push_back(r[index]);
    }
    return names;
}

std::vector<std::string> snapperListConfigs(const std::string& text) {
    json doc = json::parse(text, nullptr, false);
    std::vector<std::string> names;
    if (doc.is_discarded() || !doc.is_object()) return names;
    for (const auto& [key, value] : doc.items())
        if (value.is_array()) names.push_back(key);
    return names;
}

std::vector<FsSnapshot> parseSnapperList(const std::string& text,
                                         std::vector<std::string>* problems) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        note(problems, "snapper list の出力を読み取れませんでした");
        return {};
    }
    std::vector<FsSnapshot> out;
    std::size_t skipped = 0;
    for (const auto& [config, list] : doc.items()) {
        if (!list.is_array() || config.empty() || hasControl(config)) {
            ++skipped;
            continue;
        }
        for (const auto& item : list) {
            if (!item.is_object()) {
                ++skipped;
                continue;
            }
            auto number = item.find("number");
            auto n = number == item.end() ? std::nullopt : integerValue(*number);
            if (!n || *n < 0) {
                ++skipped;
                continue;
            }
            if (*n == 0) continue;  // "current": the live file system itself
            FsSnapshot s;
            s.tool = "snapper";
            s.config = config;
            s.id = std::to_string(*n);
            s.date = stringValue(item, "date");
            s.description = stringValue(item, "description");
            auto def = item.find("default");
            auto act = item.find("active");
            // Snapper refuses to delete the default and the mounted snapshot.
            s.deletable =
                !((def != item.end() && truthy(*def)) || (act != item.end() && truthy(*act)));
            if (auto used = item.find("used-space"); used != item.end())
                s.usedBytes = integerValue(*used);
            out.push_back(std::move(s));
        }
    }
    ToolOutput::noteSkippedItems(problems, "snapper list", skipped);
    return out;
}

std::vector<FsSnapshot> parseTimeshiftList(const std::string& text,
                                           std::vector<std::string>* problems) {
    const auto all = lines(text);
    std::size_t header = all.size();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string_view t = ToolOutput::trimmed(all[i]);
        if (t.rfind("Num", 0) == 0 && t.find("Name") != std::string::npos) {
            header = i;
            break;
        }
    }
    if (header == all.size()) {
        note(problems, "timeshift --list の出力に一覧がありません");
        return {};
    }
    const std::string_view head = all[header];
    const std::size_t descCol = head.find("Description");
    std::vector<FsSnapshot> out;
    std::size_t skipped = 0;
    for (std::size_t i = header + 1; i < all.size(); ++i) {
        const std::string_view line = all[i];
        const std::string_view t = ToolOutput::trimmed(line);
        if (t.empty() || t.find_first_not_of('-') == std::string::npos) continue;
        // "0    >  2019-03-04_11-00-01  D     after update"
        const std::vector<std::string> tokens = ToolOutput::fields(t, 3, " \t");
        if (tokens.size() < 3 || !allDigits(tokens[0]) || tokens[1] != ">" ||
            hasControl(tokens[2])) {
            ++skipped;
            continue;
        }
        FsSnapshot s;
        s.tool = "timeshift";
        s.id = tokens[2];
        s.date = timeshiftDate(s.id);
        if (descCol != std::string_view::npos && line.size() > descCol)
            s.description = ToolOutput::trimmed(line.substr(descCol));
        out.push_back(std::move(s));
    }
    ToolOutput::noteSkipped(problems, "timeshift --list", skipped);
    return out;
}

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
        if (s.tool == "snapper" && allDigits(s.id) && !s.config.empty()) {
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
