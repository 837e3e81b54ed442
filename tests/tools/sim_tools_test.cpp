// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sim_tools.h"

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

using fixtures::TempDir;
using fixtures::writeScript;

TEST(SimList, RunsSimctlAndRefusesAFailedRun) {
    TempDir dir;
    ToolConfig tools;
    std::string json = R"({"k": {"identifier": "X", "sizeBytes": 1}})";
    tools.xcrun = writeScript(dir / "xcrun",
                              "[ \"$*\" = 'simctl runtime list -j' ] || exit 9\n"
                              "printf '%s' '" +
                                  json + "'\nexit \"$(cat \"$0.status\")\"\n");
    fixtures::writeText(dir / "xcrun.status", "0");
    auto ok = SimTools::listRuntimes(tools);
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].id, "X");
    fixtures::writeText(dir / "xcrun.status", "1");
    EXPECT_TRUE(SimTools::listRuntimes(tools).empty());
    tools.xcrun = dir / "missing";
    EXPECT_TRUE(SimTools::listRuntimes(tools).empty());
}

TEST(SimDelete, Commands) {
    TempDir dir;
    ToolConfig tools;
    tools.xcrun = writeScript(dir / "xcrun", "printf '%s|' \"$@\"\necho 'bad thing' >&2\nexit 2\n");
    ShellResult r = SimTools::deleteRuntime("ID with space", tools);
    EXPECT_EQ(r.out, "simctl|runtime|delete|ID with space|");
    EXPECT_EQ(SimTools::deleteUnavailable(tools).out, "simctl|delete|unavailable|");
}

}  // namespace
}  // namespace kelvara
