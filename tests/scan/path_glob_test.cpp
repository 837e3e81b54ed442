// SPDX-License-Identifier: GPL-3.0-or-later
// Path patterns: listing only at wildcard components, fnmatch with flags 0,
// byte-order results.
#include "scan/path_glob.h"

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

using fixtures::TempDir;

TEST(PathGlob, PatternWithoutWildcardComesBackUnchanged) {
    for (const std::string p : {"/no/such/place/", "relative//x", "", "/"})
        EXPECT_EQ(PathGlob::expand(p), std::vector<std::string>{p});
}

TEST(PathGlob, MiddleWildcardYieldsOnePathPerEntrySorted) {
    TempDir home;
    std::string containers = home / "Library/Containers";
    ASSERT_TRUE(fixtures::makeDirs(home / "Library"));
    ASSERT_TRUE(fixtures::makeDirs(containers));
    for (const char* c : {"B", "A"}) {
        ASSERT_TRUE(fixtures::makeDirs(containers + "/" + c));
        ASSERT_TRUE(fixtures::makeDirs(containers + "/" + c + "/Data"));
        ASSERT_TRUE(fixtures::makeDirs(containers + "/" + c + "/Data/Library"));
        ASSERT_TRUE(fixtures::makeDirs(containers + "/" + c + "/Data/Library/Caches"));
    }
    ASSERT_TRUE(fixtures::writeFile(containers + "/C", 1));
    // Doubled and trailing separators vanish; the result is rooted at "/".
    auto got = PathGlob::expand(home.path() + "//Library/Containers/*/Data/Library/Caches/");
    EXPECT_EQ(got, (std::vector<std::string>{containers + "/A/Data/Library/Caches",
                                             containers + "/B/Data/Library/Caches",
                                             containers + "/C/Data/Library/Caches"}));
}

TEST(PathGlob, MatchingIsCaseSensitiveAndSeesHiddenEntries) {
    TempDir d;
    for (const char* n : {"iOS DeviceSupport", "watchOS DeviceSupport", "DeviceSupport.old",
                          "ios devicesupport", ".Trash", "x1", "x2", "y"})
        ASSERT_TRUE(fixtures::makeDirs(d / n));
    EXPECT_EQ(PathGlob::expand(d.path() + "/*DeviceSupport"),
              (std::vector<std::string>{d / "iOS DeviceSupport", d / "watchOS DeviceSupport"}));
    auto all = PathGlob::expand(d.path() + "/*");
    EXPECT_NE(std::find(all.begin(), all.end(), d / ".Trash"), all.end());
    EXPECT_EQ(all.size(), 8u);
    EXPECT_EQ(PathGlob::expand(d.path() + "/x?"), (std::vector<std::string>{d / "x1", d / "x2"}));
    EXPECT_EQ(PathGlob::expand(d.path() + "/*[2]"), (std::vector<std::string>{d / "x2"}));
    // Brackets alone do not make a wildcard component.
    EXPECT_EQ(PathGlob::expand(d.path() + "/[xy]2"), (std::vector<std::string>{d / "[xy]2"}));
}

TEST(PathGlob, ResultsSortByBytesAndKeepNonUtf8Names) {
    TempDir d;
    for (const std::string n : {"b", "\xff\xfe", "a", "\xc3\xa9", "B"})
        ASSERT_TRUE(fixtures::makeDirs(d / n));
    auto got = PathGlob::expand(d.path() + "/*");
    EXPECT_EQ(
        got, (std::vector<std::string>{d / "B", d / "a", d / "b", d / "\xc3\xa9", d / "\xff\xfe"}));
}

TEST(PathGlob, MissingOrUnlistableFolderContributesNothing) {
    TempDir d;
    EXPECT_TRUE(PathGlob::expand(d.path() + "/missing/*/x").empty());
    ASSERT_TRUE(fixtures::writeFile(d / "file", 1));
    EXPECT_TRUE(PathGlob::expand(d.path() + "/file/*").empty());
    // Later wildcards list only what the earlier ones produced.
    ASSERT_TRUE(fixtures::makeDirs(d / "p"));
    ASSERT_TRUE(fixtures::makeDirs(d / "p/q1"));
    ASSERT_TRUE(fixtures::makeDirs(d / "p/q1/r"));
    ASSERT_TRUE(fixtures::makeDirs(d / "p/q2"));
    EXPECT_EQ(PathGlob::expand(d.path() + "/p/*/*"), std::vector<std::string>{d / "p/q1/r"});
}

}  // namespace
}  // namespace kelvara
