// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the part of YAML that Lutris writes for its game and runner
// configurations (PyYAML's block style): nested mappings of plain or quoted
// scalars. Lists, flow collections and block scalars are read past.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kelvara::SimpleYaml {

// Every scalar of the nested mappings under its dotted key ("wine.version").
// Never fails: what cannot be read is left out.
std::map<std::string, std::string> scalars(std::string_view text);

// The same for a file; an unreadable or oversized file gives nothing.
std::map<std::string, std::string> readScalars(const std::string& path);

}  // namespace kelvara::SimpleYaml
