// SPDX-License-Identifier: GPL-3.0-or-later
// File-system snapshots on Linux, listed and deleted through the tool that
// made them: Snapper (btrfs and LVM thin volumes; its machine-readable CSV
// and JSON output) or Timeshift (its --list table). Listing may need
// administrator rights (Timeshift always, Snapper unless the configuration
// allows the user); deleting always runs through the administrator prompt.
// Parsers never fail loudly: output they cannot read gives an empty list
// and a problem line for the activity log.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "tools/tool_config.h"

namespace kelvara {

struct FsSnapshot {
    std::string tool;                       // "snapper" or "timeshift"
    std::string config;                     // Snapper's configuration ("root"); empty for Timeshift
    std::string id;                         // Snapper's number, Timeshift's snapshot name
    std::string date;                       // as the tool prints it
    std::string description;                // may be empty
    bool deletable = true;                  // false for the running system and the default snapshot
    std::optional<std::int64_t> usedBytes;  // what Snapper says deleting would free

    // One text that names the snapshot everywhere (rows, selections,
    // confirmations): "root #42", or Timeshift's name.
    std::string key() const;
    bool operator==(const FsSnapshot&) const = default;
};

struct FsSnapshotListing {
    std::string tool;  // the tool that answered; empty: neither is installed
    std::vector<FsSnapshot> snapshots;
    // The tool refused to list for this user: listing again with
    // administrator rights would show them.
    bool needsAdministrator = false;
    // What went wrong, for the activity log (unreadable output, a failing tool).
    std::vector<std::string> problems;
    // The administrator listing's password prompt was dismissed.
    bool cancelled = false;
};

namespace FsSnapshots {

// The columns asked of Snapper: stable names its JSON output keys by.
inline constexpr const char* kSnapperColumns = "number,default,active,date,description,used-space";

// Which tool is installed: "snapper", else "timeshift", else empty.
std::string installedTool(const ToolConfig& tools = {});

// Lists with the installed tool as the user, or with administrator rights.
// An administrator listing that is dismissed gives an empty listing marked
// cancelled.
FsSnapshotListing list(bool asAdministrator, const ToolConfig& tools = {});

// Deletes them with the administrator helper's commands, one after the
// other under one prompt (Snapper: one delete per configuration; Timeshift:
// one --delete per snapshot), each with its own status; the first failure
// decides the result. An empty list runs nothing and gives status 0.
ShellResult deleteSnapshots(const std::vector<FsSnapshot>& snapshots, const ToolConfig& tools = {});
// The command lines deleteSnapshots has the helper run, one a line; empty
// when the tools are not installed or nothing is to be deleted.
std::string deleteCommandLine(const std::vector<FsSnapshot>& snapshots,
                              const ToolConfig& tools = {});

// --- Parsers (plain functions of the tools' output, fuzzed) ---

// `snapper --csvout list-configs`: the configuration names.
std::vector<std::string> parseSnapperConfigs(const std::string& csv,
                                             std::vector<std::string>* problems = nullptr);
// `snapper --jsonout list --all-configs --columns ...`: the snapshots of
// every configuration, snapshot 0 ("current", the live system) left out.
std::vector<FsSnapshot> parseSnapperList(const std::string& json,
                                         std::vector<std::string>* problems = nullptr);
// The configurations named in that JSON document (also those without snapshots).
std::vector<std::string> snapperListConfigs(const std::string& json);
// `timeshift --list`: the snapshot table below its status lines.
std::vector<FsSnapshot> parseTimeshiftList(const std::string& text,
                                           std::vector<std::string>* problems = nullptr);
// One CSV record set (RFC 4180 quoting, "," separator) as rows of fields;
// nothing when the text is not well-formed CSV.
std::optional<std::vector<std::vector<std::string>>> parseCsv(const std::string& text);

}  // namespace FsSnapshots
}  // namespace kelvara
