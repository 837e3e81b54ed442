// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tool_output.h"

namespace kelvara::ToolOutput {

namespace {
constexpr std::string_view kBlanks = " \t\r\n";
}  // namespace

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

std::vector<std::string_view> nonBlankLines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        if (!line.empty()) out.push_back(line);
        start = end + 1;
    }
    return out;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::vector<std::string> fields(std::string_view line, std::size_t most,
                                std::string_view separators) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < line.size() && out.size() < most) {
        const auto s = line.find_first_not_of(separators, p);
        if (s == std::string_view::npos) break;
        auto e = line.find_first_of(separators, s);
        if (e == std::string_view::npos) e = line.size();
        out.emplace_back(line.substr(s, e - s));
        p = e;
    }
    return out;
}

std::string firstLine(std::string_view text) {
    const auto all = nonBlankLines(text);
    return all.empty() ? std::string() : std::string(all.front());
}

std::string outputText(const ShellResult& result) {
    return std::string(trimmed(result.out + "\n" + result.err));
}

void note(std::vector<std::string>* problems, std::string text) {
    if (problems) problems->push_back(std::move(text));
}

void noteSkipped(std::vector<std::string>* problems, std::string_view what, std::size_t skipped) {
    if (skipped == 0) return;
    note(problems, std::string(what) + ": 読み取れない行を " + std::to_string(skipped) +
                       " 行読み飛ばしました");
}

void noteSkippedItems(std::vector<std::string>* problems, std::string_view what,
                      std::size_t skipped) {
    if (skipped == 0) return;
    note(problems, std::string(what) + ": 読み取れない項目を " + std::to_string(skipped) +
                       " 件読み飛ばしました");
}

}  // namespace kelvara::ToolOutput
