// SPDX-License-Identifier: GPL-3.0-or-later
// Finds the external programs of Linux's own cleaning tools by name: a path
// the tool configuration names, else the user's PATH and the usual per-user
// install folders (for programs run as the user), else the fixed system
// folders. A program that will run as root (through the helper, or because
// Kelvara itself runs as root) is taken only when it and every folder on
// its resolved path, the targets of its links included, are owned by root
// and writable by nobody else, so that nothing the user (or a program
// running as the user) can write is ever run as root. The helper's programs
// come from the system folders alone.
#pragma once

#include <optional>
#include <string>

#include "tools/tool_config.h"

namespace kelvara::ProgramFinder {

enum class RunAs { user, administrator };

// The absolute path of an executable regular file named `name`, or nothing.
std::optional<std::string> find(const std::string& name, const ToolConfig& tools,
                                RunAs runAs = RunAs::user);

// Whether a path may be run as root: the file and every folder on the way
// to it, each link's target walked the same way, are owned by root and not
// writable by group or others (a root-owned sticky folder may be passed).
bool safeForAdministrator(const std::string& path);

}  // namespace kelvara::ProgramFinder
