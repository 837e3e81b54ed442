// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the snapshot listing parser with arbitrary tool output: it must
// never crash and every date it returns must come from one line of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/tool_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string out(reinterpret_cast<const char*>(data), size);
    auto dates = kelvara::ToolOutput::timeMachineSnapshots(out);
    std::size_t lines = 1;
    // A carriage return ends a line too (tools on other systems write "\r\n").
    for (char c : out) lines += c == '\n' || c == '\r';
    if (dates.size() > lines) std::abort();
    for (const auto& d : dates) {
        if (d.find_first_of("\r\n") != std::string::npos) std::abort();
        // Every date is the rest of a line after the fixed prefix.
        if (out.find("com.apple.TimeMachine." + d) == std::string::npos) std::abort();
    }
    if (kelvara::ToolOutput::timeMachineSnapshots(out) != dates) std::abort();
    return 0;
}
