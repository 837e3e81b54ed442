// SPDX-License-Identifier: GPL-3.0-or-later
// The flat path table behind the browser's row index and selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/path_table.h"

using namespace kelvara;

TEST(PathTable, FirstNumberStaysAndLookupsAnswer) {
    const std::vector<std::string> paths = {"/a", "/a/b", "", "/a", "/x\xff", "/a/b "};
    PathTable t;
    std::vector<bool> inserted;
    for (std::size_t i = 0; i < paths.size(); ++i)
        inserted.push_back(t.insert(paths[i], static_cast<int>(i)));
    EXPECT_EQ(inserted, (std::vector<bool>{true, true, true, false, true, true}));
    EXPECT_EQ(t.size(), 5u);
    EXPECT_EQ(t.find("/a"), 0);      // the duplicate kept the first row
    EXPECT_EQ(t.find(paths[2]), 2);  // the empty path is a path like any other
    EXPECT_EQ(t.find("/x\xff"), 4);
    EXPECT_EQ(t.find("/a/"), -1);
    EXPECT_FALSE(t.contains("/a/b/"));
    EXPECT_EQ(t.count("/a/b "), 1u);
}

TEST(PathTable, GrowsAndComparesAsSets) {
    std::vector<std::string> paths;
    for (int i = 0; i < 5000; ++i) paths.push_back("/folder/" + std::to_string(i));
    PathTable forward, backward;
    for (std::size_t i = 0; i < paths.size(); ++i) forward.insert(paths[i], static_cast<int>(i));
    backward.reserve(paths.size());
    for (std::size_t i = paths.size(); i-- > 0;) backward.insert(paths[i], -1);
    EXPECT_EQ(forward.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); i += 499) EXPECT_EQ(forward.find(paths[i]), int(i));
    EXPECT_TRUE(forward == backward);  // numbers are not compared
    PathTable fewer;
    for (std::size_t i = 1; i < paths.size(); ++i) fewer.insert(paths[i]);
    EXPECT_FALSE(forward == fewer);
    EXPECT_TRUE(PathTable{} == PathTable{});
    EXPECT_TRUE(PathTable{}.empty());
}
