// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "catalog/records.h"
#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "tools/access_probe.h"

namespace kelvara {
namespace {

using fixtures::TempDir;

TEST(AccessProbeTest, CannotTellWithoutAProbeFolder) {
    TempDir home;
    EXPECT_EQ(AccessProbe::probeFolder(home.path()), home.path() + "/Library/Safari");
    EXPECT_EQ(AccessProbe::check(home.path()), AccessProbeResult::cannotTell);
    fixtures::makeDirs(home / "Library");
    fixtures::writeText(home / "Library/Safari", "a file, not a folder");
    EXPECT_EQ(AccessProbe::check(home.path()), AccessProbeResult::cannotTell);
}

TEST(AccessProbeTest, GrantedWhenListableDeniedWhenNot) {
    TempDir home;
    fixtures::makeDirs(home / "Library");
    fixtures::makeDirs(home / "Library/Safari", 0700);  // root's, closed to others
    fixtures::writeText(home / "Library/Safari/History.db", "");
    chmod(home.path().c_str(), 0755);
    EXPECT_EQ(AccessProbe::check(home.path()), AccessProbeResult::granted);
    int code = fixtures::runAsUser(fixtures::kNobodyUid, fixtures::kNobodyGid, [&] {
        return AccessProbe::check(home.path()) == AccessProbeResult::denied ? 0 : 1;
    });
    if (code == fixtures::kCannotDrop)
        GTEST_SKIP() << "cannot drop privileges to nobody (not root?)";
    EXPECT_EQ(code, 0);
    // Granting (here: opening the folder up) turns the answer around.
    chmod((home / "Library/Safari").c_str(), 0755);
    code = fixtures::runAsUser(fixtures::kNobodyUid, fixtures::kNobodyGid, [&] {
        return AccessProbe::check(home.path()) == AccessProbeResult::granted ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

TEST(DiskInfoTest, RootVolumeHasConsistentCapacities) {
    auto info = DiskInfo::current("/");
    ASSERT_TRUE(info.has_value());
    EXPECT_GT(info->total, 0);
    EXPECT_GE(info->available, 0);
    EXPECT_LE(info->available, info->total);
    // Linux has no figure for important usage: it is the available one.
    EXPECT_EQ(info->availableForImportant, info->available);
    EXPECT_EQ(DiskInfo::current("/nonexistent/volume"), std::nullopt);
}

TEST(AccessProbeTest, UnreadablePlacesAreTheFoldersThisUserCannotList) {
    if (!fixtures::canDropPrivileges()) GTEST_SKIP() << "needs root to drop to nobody";
    TempDir top;
    ::chmod(top.path().c_str(), 0755);
    const std::string closed = top.sub("closed"), open = top.sub("open"), file = top.sub("file");
    ::mkdir(closed.c_str(), 0700);
    ::mkdir(open.c_str(), 0755);
    fixtures::writeText(file, "x");
    const std::vector<std::string> places = {open, closed, file, top.sub("missing")};
    EXPECT_TRUE(AccessProbe::unreadablePlaces(places).empty());  // root reads everything
    const int code = fixtures::runAsUser(fixtures::kNobodyUid, fixtures::kNobodyGid, [&] {
        return AccessProbe::unreadablePlaces(places) == std::vector<std::string>{closed} ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace kelvara
