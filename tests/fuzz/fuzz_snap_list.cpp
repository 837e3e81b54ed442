// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the reader of `snap list --all`: any bytes, never a crash; every
// disabled revision it returns is a snap name and a revision that go into
// an administrator command line only as plain words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/tool_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto found = kelvara::ToolOutput::disabledSnapRevisions(text);
    for (const auto& [name, rev] : found) {
        if (name.empty() || rev.empty() || name[0] == '-') std::abort();
        if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_") != std::string::npos)
            std::abort();
        if (rev.find_first_not_of("0123456789x") != std::string::npos) std::abort();
    }
    return 0;
}
