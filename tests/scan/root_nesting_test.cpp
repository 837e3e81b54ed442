// SPDX-License-Identifier: GPL-3.0-or-later
// What a category leaves out of itself: which paths are inside which, totals
// that subtract nested places once, rows that hide them, and emptying that
// goes around them (never through a link).
#include "scan/root_nesting.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "fixtures/temp_dir.h"
#include "platform/path_text.h"

namespace kelvara {
namespace {

using V = std::vector<std::string>;

V children(const std::string& folder) {
    V out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.push_back(folder + "/" + e->d_name);
        ::closedir(d);
    }
    return out;
}

TEST(RootNesting, InsideAndOutermost) {
    EXPECT_EQ(RootNesting::inside({"/r/a", "/r", "/rb/c", "/s/x", "/r/a"}, {"/r", "/s"}),
              (V{"/r/a", "/s/x"}));
    EXPECT_EQ(RootNesting::outermost({"/r/a/b", "/r/a", "/q", "/r/a", "/r/ab"}),
              (V{"/r/a", "/q", "/r/ab"}));
}

TEST(RootNesting, APatternMayMeetRootsAboveOrBelowItsFixedPart) {
    struct Case {
        const char* pattern;
        bool meets;
    } cases[] = {
        {"/h/.cache/thumbnails", true},        // below the root
        {"/h/.cache/mozilla/*/cache2", true},  // fixed part below the root
        {"/h", true},                          // holds the root
        {"/h/*/cache", true},                  // a wildcard may reach into it
        {"/h/.cachex/y", false},               // only shares a beginning
        {"/var/cache/apt", false},
        {"/*/x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RootNesting::mayMeet(c.pattern, {"/h/.cache"}), c.meets) << c.pattern;
}

TEST(RootNesting, TotalsSubtractEachOutermostPlaceOnce) {
    SizeStore store;
    store.set("/r", 1000);
    store.set("/r/a", 300);
    store.set("/r/a/b", 100);
    store.set("/s", 500);
    store.set("/s/c", 50);
    // /r/a/b lies in /r/a: subtracted with it. A place outside every root
    // and one the store has no size for change nothing.
    const V excluded{"/r/a/b", "/r/a", "/s/c", "/elsewhere", "/s/unmeasured"};
    EXPECT_EQ(RootNesting::total({"/r", "/s"}, excluded, store), 1000 - 300 + 500 - 50);
    EXPECT_EQ(RootNesting::excludedBytesBelow("/r", excluded, store), 300);
    EXPECT_EQ(RootNesting::excludedBytesBelow("/r/a", excluded, store), 100);
    // Never below zero.
    store.set("/r/a", 5000);
    EXPECT_EQ(RootNesting::total({"/r"}, excluded, store), 0);
}

TEST(RootNesting, RowsHideExcludedPlacesAndHoldersShowTheRest) {
    SizeStore store;
    store.set("/r/deep/inner", 700);
    auto row = [](std::string path, bool dir, std::optional<std::int64_t> size) {
        Entry e;
        e.name = std::string(PathText::lastComponent(path));
        e.path = std::move(path);
        e.isDir = dir;
        e.size = size;
        return e;
    };
    std::vector<Entry> rows{row("/r/inner", true, 400), row("/r/deep", true, 1000),
                            row("/r/file", false, 10), row("/r/other", true, 20),
                            row("/r/deepx", true, 30)};
    RootNesting::applyToRows(rows, {"/r/inner", "/r/deep/inner", "/q/x"}, store);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].path, "/r/deep");
    EXPECT_EQ(rows[0].size, std::optional<std::int64_t>(300));
    EXPECT_EQ(rows[1].size, std::optional<std::int64_t>(10));
    EXPECT_EQ(rows[2].size, std::optional<std::int64_t>(20));
    EXPECT_EQ(rows[3].size, std::optional<std::int64_t>(30));
}

TEST(RootNesting, EmptyingGoesAroundExcludedPlacesButNeverThroughALink) {
    fixtures::TempDir d{"kelvara-nesting"};
    const std::string r = d.sub("r");
    ASSERT_TRUE(fixtures::writeText(r + "/loose", "x"));
    ASSERT_TRUE(fixtures::writeText(r + "/inner/a", "x"));
    ASSERT_TRUE(fixtures::writeText(r + "/deep/mine", "x"));
    ASSERT_TRUE(fixtures::writeText(r + "/deep/er/inner2/y", "x"));
    ASSERT_TRUE(fixtures::writeText(r + "/deep/er/also", "x"));
    ASSERT_TRUE(fixtures::writeText(d.sub("elsewhere/z/k"), "x"));
    ASSERT_EQ(::symlink(d.sub("elsewhere").c_str(), (r + "/link").c_str()), 0);
    const V excluded{r + "/inner", r + "/deep/er/inner2", r + "/link/z"};

    V got = RootNesting::emptyingTargets({r}, excluded, children);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (V{r + "/deep/er/also", r + "/deep/mine", r + "/link", r + "/loose"}));

    V chosen =
        RootNesting::deletionTargets({r + "/deep", r + "/loose", r + "/inner"}, excluded, children);
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, (V{r + "/deep/er/also", r + "/deep/mine", r + "/loose"}));
}

}  // namespace
}  // namespace kelvara
