// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the readers of `flatpak list` (runtimes and applications) and the
// usage marking: any bytes, never a crash; every ref piece is a plain
// identifier that a command line cannot take for an option.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/flatpak_tools.h"
#include "tools/tool_output.h"

namespace {
bool plain(const std::string& s) {
    if (s.empty() || s[0] == '-') return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-')) return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto runtimes = kelvara::ToolOutput::flatpakRuntimes(text);
    for (const auto& r : runtimes)
        if (!plain(r.installation) || !plain(r.id) || !plain(r.arch) || !plain(r.branch))
            std::abort();
    auto apps = kelvara::ToolOutput::flatpakApps(text);
    for (const auto& [app, runtime] : apps)
        if (!plain(app)) std::abort();
    kelvara::FlatpakTools::markUsage(runtimes, apps);
    for (const auto& r : runtimes)
        if (r.usedBy.size() > apps.size()) std::abort();
    return 0;
}
