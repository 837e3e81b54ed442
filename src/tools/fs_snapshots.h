// SPDX-License-Identifier: GPL-3.0-or-later
// File-system snapshots on Linux, listed and deleted through the tool that
// made them: Snapper (btrfs and LVM thin volumes; its machine-readable CSV
// and JSON output) or Timeshift (its --list table). Listing may need
// administrator rights (Timeshift always, Snapper unless the configuration
// allows the user); deleting always runs through the administrator prompt.
// Their output is read by ToolOutput's readers: output they cannot read
// gives an empty list and a problem line for the activity log.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "tools/tool_config.h"
#include "tools/tool_output.h"

namespace kelvara {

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

}  // namespace FsSnapshots
}  // namespace kelvara
