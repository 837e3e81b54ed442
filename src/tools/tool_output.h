// SPDX-License-Identifier: GPL-3.0-or-later
// Reading what the Linux tools print (flatpak, snap, snapper, timeshift,
// tmutil): lines, blank-separated fields, trimming, and the problem notes the
// parsers leave about lines they could not read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/records.h"

namespace kelvara::ToolOutput {

// The views returned point into the argument: keep it alive while using them.

// The text's lines, split at "\n", each without a trailing "\r". No line
// after a final "\n"; none at all for empty text.
std::vector<std::string_view> lines(std::string_view text);

// The lines split at "\r" or "\n", blanks (space, tab) trimmed, blank ones
// left out.
std::vector<std::string_view> nonBlankLines(std::string_view text);

// The text without spaces, tabs, "\r" and "\n" at either end.
std::string_view trimmed(std::string_view text);

// The pieces of a line between runs of the separators, at most `most` of them
// (the rest of the line is then not looked at).
std::vector<std::string> fields(std::string_view line, std::size_t most = std::string_view::npos,
                                std::string_view separators = " \t\r");

// The first line that is not blank, trimmed; "" for blank text. What a
// problem note quotes of a tool's error output.
std::string firstLine(std::string_view text);

// What a run printed, its output then its errors, trimmed at both ends: the
// words a failure is explained with.
std::string outputText(const ShellResult& result);

// Appends a note when problems is given.
void note(std::vector<std::string>* problems, std::string text);

// "WHAT: 読み取れない行を N 行読み飛ばしました" (of lines) or "WHAT: 読み取れない
// 項目を N 件読み飛ばしました" (of items), when N is not 0.
void noteSkipped(std::vector<std::string>* problems, std::string_view what, std::size_t skipped);
void noteSkippedItems(std::vector<std::string>* problems, std::string_view what,
                      std::size_t skipped);

}  // namespace kelvara::ToolOutput
