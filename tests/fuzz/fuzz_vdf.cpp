// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the reader of Valve's KeyValues text and what is read from it (the
// libraries, the apps listed for them, the tool mapping): any bytes, never
// a crash; every library found is an absolute path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scan/game_launchers.h"
#include "scan/vdf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const kelvara::Vdf::Node n = kelvara::Vdf::parse(text);
    for (const auto& p : kelvara::GameLaunchers::libraryPaths(n))
        if (p.empty() || p[0] != '/') std::abort();
    for (const auto& id : kelvara::GameLaunchers::listedApps(n))
        if (!kelvara::GameLaunchers::isSteamAppId(id)) std::abort();
    (void)kelvara::GameLaunchers::compatToolNames(n);
    (void)n.path({"InstallConfigStore", "Software", "Valve", "Steam", "CompatToolMapping"});
    return 0;
}
