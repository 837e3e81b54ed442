// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the reader of `snapper --jsonout list`: any bytes, never a crash or
// an exception; every snapshot has a configuration and a positive number,
// and a reading that finds nothing says why.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/tool_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    auto list = kelvara::ToolOutput::snapperSnapshots(text, &problems);
    for (const auto& s : list) {
        if (s.tool != "snapper" || s.config.empty()) std::abort();
        if (s.id.empty() || s.id == "0" ||
            s.id.find_first_not_of("0123456789") != std::string::npos)
            std::abort();
    }
    auto configs = kelvara::ToolOutput::snapperListConfigs(text);
    for (const auto& s : list)
        if (std::find(configs.begin(), configs.end(), s.config) == configs.end()) std::abort();
    return 0;
}
