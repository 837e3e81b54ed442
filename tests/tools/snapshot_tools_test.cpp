// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/snapshot_tools.h"

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"
#include "tools/shell.h"

namespace kelvara {
namespace {

using fixtures::TempDir;
using fixtures::writeScript;

TEST(SnapshotList, RunsTheToolForRootAndIgnoresItsStatus) {
    TempDir dir;
    ToolConfig tools;
    tools.tmutil =
        writeScript(dir / "tmutil",
                    "[ \"$#\" = 2 ] && [ \"$1\" = listlocalsnapshots ] && [ \"$2\" = / ] "
                    "|| exit 9\n"
                    "echo 'Snapshots for disk /:'\necho com.apple.TimeMachine.D1.local\n"
                    "exit 1\n");
    EXPECT_EQ(SnapshotTools::list(tools), std::vector<std::string>{"D1"});
    tools.tmutil = dir / "missing";
    EXPECT_TRUE(SnapshotTools::list(tools).empty());
}

TEST(SnapshotDelete, OneAdminCommandForAllDates) {
    EXPECT_EQ(SnapshotTools::deleteCommandLine({"2024-01-01-000000", "it's"}),
              "/usr/bin/tmutil deletelocalsnapshots '2024-01-01-000000'; "
              "/usr/bin/tmutil deletelocalsnapshots 'it'\\''s'");

    TempDir dir;
    ToolConfig tools;
    tools.adminViaOsascript = false;
    tools.tmutil = writeScript(dir / "tmutil", "printf '%s|' \"$@\"\n");
    // The runner stand-in records how often it was asked and runs the line.
    tools.pkexec =
        writeScript(dir / "pkexec", "echo x >> \"$(dirname \"$0\")/asked\"\nexec \"$@\"\n");
    ShellResult r = SnapshotTools::deleteSnapshots({"A", "B C"}, tools);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "deletelocalsnapshots|A|deletelocalsnapshots|B C|");
    EXPECT_EQ(fixtures::readText(dir / "asked"), "x\n");

    EXPECT_EQ(SnapshotTools::deleteSnapshots({}, tools), (ShellResult{0, "", ""}));
    EXPECT_EQ(fixtures::readText(dir / "asked"), "x\n");
}

}  // namespace
}  // namespace kelvara
