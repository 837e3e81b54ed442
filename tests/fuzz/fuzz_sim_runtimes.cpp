// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the runtime JSON reader: any bytes, never a crash or an exception;
// what it returns is sorted largest first and names are platform + " " + version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/tool_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string json(reinterpret_cast<const char*>(data), size);
    auto runtimes = kelvara::ToolOutput::simulatorRuntimes(json);
    for (std::size_t i = 0; i < runtimes.size(); ++i) {
        const auto& r = runtimes[i];
        if (r.name != r.platform + " " + r.version) std::abort();
        if (r.platform.find('-') != std::string::npos) std::abort();
        if (i > 0 && runtimes[i - 1].sizeBytes < r.sizeBytes) std::abort();
    }
    return 0;
}
