// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the reader of `timeshift --list`: any bytes, never a crash; every
// snapshot name is one token of one input line, without control characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/tool_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    auto list = kelvara::ToolOutput::timeshiftSnapshots(text, &problems);
    if (list.empty() && problems.empty() && text.find("Num") == std::string::npos) std::abort();
    for (const auto& s : list) {
        if (s.id.empty() || s.id.find_first_of(" \t\r\n") != std::string::npos) std::abort();
        for (unsigned char c : s.id)
            if (c < 0x20 || c == 0x7F) std::abort();
        if (text.find(s.id) == std::string::npos) std::abort();
    }
    return 0;
}
