// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the line and field readers every tool's reader is built on, and the
// texts made of a run's output: any bytes, never a crash; lines hold no line
// feed, trimmed pieces start and end with something other than a blank,
// fields hold no separator, and the last lines are lines of the output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/tool_output.h"

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvara;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t total = 0;
    for (std::string_view line : ToolOutput::lines(text)) {
        if (line.find('\n') != std::string_view::npos) std::abort();
        total += line.size();
        for (const std::string& f : ToolOutput::fields(line))
            if (f.empty() || f.find_first_of(" \t\r") != std::string::npos) std::abort();
        if (ToolOutput::fields(line, 2).size() > 2) std::abort();
    }
    if (total > text.size()) std::abort();
    for (std::string_view line : ToolOutput::nonBlankLines(text))
        if (line.empty() || blank(line.front()) || blank(line.back()) ||
            line.find_first_of("\r\n") != std::string_view::npos)
            std::abort();
    const std::string_view t = ToolOutput::trimmed(text);
    if (!t.empty() && (blank(t.front()) || blank(t.back()))) std::abort();
    const std::string first = ToolOutput::firstLine(text);
    if (first.find_first_of("\r\n") != std::string::npos) std::abort();
    if (!first.empty() && text.find(first) == std::string::npos) std::abort();
    // The same bytes as a run's output and as its errors.
    const std::size_t half = size / 2;
    const ShellResult run{1, text.substr(0, half), text.substr(half)};
    const std::string last = ToolOutput::lastLines(run, 3);
    std::size_t breaks = 0;
    for (char c : last) breaks += c == '\n';
    if (breaks > 2) std::abort();
    for (std::string_view line : ToolOutput::lines(last))
        if (run.out.find(line) == std::string::npos && run.err.find(line) == std::string::npos)
            std::abort();
    const std::string both = ToolOutput::outputText(run);
    if (!both.empty() && (blank(both.front()) || blank(both.back()))) std::abort();
    (void)ToolOutput::mentionsPermission(text);
    if (ToolOutput::refusedRemovals(text) > static_cast<int>(ToolOutput::lines(text).size()))
        std::abort();
    return 0;
}
