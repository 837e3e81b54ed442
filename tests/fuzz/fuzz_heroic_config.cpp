// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the reader of Heroic's JSON settings and of user-dirs.dirs: any
// bytes, never a crash; a Downloads folder is absolute and never the home.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scan/app_leftovers.h"
#include "scan/game_launchers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)kelvara::GameLaunchers::heroicWineVersions(text);
    const std::string d = kelvara::AppLeftovers::downloadsFolder("/home/u", text);
    if (!d.empty() && (d[0] != '/' || d == "/home/u" || d == "/")) std::abort();
    return 0;
}
