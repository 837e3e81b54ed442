// SPDX-License-Identifier: GPL-3.0-or-later
// kelvara-cli help speaks of the tools of the flavour it runs as, and of no
// other's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/child_process.h"

namespace kelvara {
namespace {

TEST(CliHelp, NamesOnlyTheToolsOfItsFlavour) {
    struct Case {
        const char* flavour;
        std::vector<std::string> lines;  // their ends
        std::vector<std::string> absent;
    } cases[] = {
        {"linux",
         {"list the file-system snapshots (Snapper or Timeshift)",
          "list the installed runtimes (Flatpak)"},
         {"Time Machine", "simulator", "macOS", "Linux"}},
        {"macos",
         {"list the file-system snapshots (Time Machine's local snapshots)",
          "list the installed runtimes (simulator runtimes)"},
         {"Snapper", "Timeshift", "Flatpak", "macOS", "Linux"}},
    };
    for (const auto& c : cases) {
        fixtures::ProgramOptions o;
        o.env["KELVARA_PLATFORM"] = c.flavour;
        const auto help = fixtures::runProgram({KELVARA_CLI, "help"}, o);
        ASSERT_EQ(help.status, 0) << help.err;
        if (help.out.find("  snapshots") == std::string::npos)
            GTEST_SKIP() << "kelvara-cli was built without the model";
        for (const auto& line : c.lines)
            EXPECT_NE(help.out.find(line + "\n"), std::string::npos) << c.flavour << ": " << line;
        for (const auto& word : c.absent)
            EXPECT_EQ(help.out.find(word), std::string::npos) << c.flavour << ": " << word;
    }
}

}  // namespace
}  // namespace kelvara
