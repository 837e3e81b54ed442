// SPDX-License-Identifier: GPL-3.0-or-later
// The shared fixtures' own promises that the other tests lean on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Opening a fixture's folder to other users only adds rights on the way up:
// a shared sticky folder above it (as /tmp is) keeps its mode.
TEST(Fixtures, OpeningAFolderToEveryoneTakesNoRightAway) {
    fixtures::TempDir dir;
    const std::string shared = dir / "shared", inner = shared + "/private/deep";
    ASSERT_TRUE(fixtures::makeDirs(inner, 0700));
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    const mode_t tmp = modeOf("/tmp");

    fixtures::openToEveryone(inner);
    EXPECT_EQ(modeOf(inner), 0755u);
    EXPECT_EQ(modeOf(shared + "/private"), 0755u);
    EXPECT_EQ(modeOf(shared), 01777u);
    EXPECT_EQ(modeOf(dir.path()), 0755u);
    EXPECT_EQ(modeOf("/tmp"), tmp);
}

}  // namespace
}  // namespace kelvara
