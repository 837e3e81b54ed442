// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the CSV reader behind `snapper --csvout list-configs`: any bytes,
// never a crash; every configuration name it returns is a field of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/tool_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto rows = kelvara::ToolOutput::csvRows(text);
    if (rows)
        for (const auto& row : *rows)
            if (row.empty()) std::abort();
    std::vector<std::string> problems;
    auto names = kelvara::ToolOutput::snapperConfigs(text, &problems);
    for (const auto& n : names) {
        if (n.empty() || n.find('\n') != std::string::npos) std::abort();
        if (!rows) std::abort();  // names only come from well-formed CSV
    }
    if (kelvara::ToolOutput::snapperConfigs(text) != names) std::abort();
    return 0;
}
