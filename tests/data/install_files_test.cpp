// SPDX-License-Identifier: GPL-3.0-or-later
// What an installation holds besides the programs: the launcher entry and the
// AppStream metadata pass their validators, and the manual page documents
// every subcommand kelvara-cli offers (so a new one cannot go undocumented).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/child_process.h"

namespace kelvara {
namespace {

const std::string kData = std::string(KELVARA_SOURCE_DIR) + "/data";

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(InstallFiles, TheValidatorsAcceptTheDesktopEntryAndTheMetadata) {
    struct Case {
        std::vector<std::string> argv;
    };
    const Case cases[] = {
        {{"/usr/bin/desktop-file-validate", "--no-hints", kData + "/kelvara.desktop"}},
        {{"/usr/bin/appstreamcli", "validate", "--no-net", "--pedantic",
          kData + "/org.kelvara.Kelvara.metainfo.xml"}},
    };
    for (const Case& c : cases) {
        const auto r = fixtures::runProgram(c.argv, {});
        EXPECT_EQ(r.status, 0) << c.argv[0] << "\n" << r.out << r.err;
    }
}

TEST(InstallFiles, TheDesktopEntryStartsTheWindowUnderItsOwnName) {
    const std::string entry = readFile(kData + "/kelvara.desktop");
    for (const char* line : {"Exec=kelvara\n", "Icon=kelvara\n",
                             "Categories=System;Utility;Filesystem;\n", "Name[ja]="}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    }
    EXPECT_NE(readFile(kData + "/org.kelvara.Kelvara.metainfo.xml")
                  .find("<launchable type=\"desktop-id\">kelvara.desktop</launchable>"),
              std::string::npos);
}

TEST(InstallFiles, TheManualPageNamesEveryCommand) {
    const auto help = fixtures::runProgram({KELVARA_CLI, "help"}, {});
    ASSERT_EQ(help.status, 0) << help.err;
    const std::string page = readFile(kData + "/man/kelvara-cli.1");
    ASSERT_FALSE(page.empty());
    // Commands are the first word of each indented line of the help.
    const std::regex command(R"(^  ([a-z][a-z-]*))");
    std::istringstream lines(help.out);
    int seen = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, command)) continue;
        ++seen;
        // In roff a hyphen in a name is written "\-".
        std::string name = m[1];
        for (std::size_t at = 0; (at = name.find('-', at)) != std::string::npos; at += 2)
            name.replace(at, 1, "\\-");
        EXPECT_TRUE(page.find(".BR " + name + " ") != std::string::npos ||
                    page.find(".B " + name + "\n") != std::string::npos)
            << m[1] << " is not in kelvara-cli.1";
    }
    EXPECT_GE(seen, 10);
}

}  // namespace
}  // namespace kelvara
