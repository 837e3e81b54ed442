// SPDX-License-Identifier: GPL-3.0-or-later
// JSON documents of kelvara-cli: nlohmann-json builds the tree, this writes
// it with every string through the one lossless encoder of path bytes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kelvara::cli {

// The document indented by `indent` spaces per level, laid out as
// nlohmann::json::dump(indent) lays it out; strings are written with
// PathText::jsonString, so bytes that are not UTF-8 survive as \udcXX.
std::string jsonText(const nlohmann::json& value, int indent = 2);

}  // namespace kelvara::cli
