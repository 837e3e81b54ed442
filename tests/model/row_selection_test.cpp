// SPDX-License-Identifier: GPL-3.0-or-later
// The browser's selection on its own: what each way of selecting keeps, when
// a new selection counts as a change, and the sum of the selected sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/row_selection.h"
#include "model/task.h"

using namespace kelvara;

namespace {

struct Rows {
    std::vector<Entry> entries;
    PathTable index;  // first row of each path, as the model keeps it
};

// Rows named by their paths, each of `bytes` (unmeasured when negative).
Rows rowsOf(const std::vector<std::pair<std::string, std::int64_t>>& spec) {
    Rows r;
    for (const auto& [path, bytes] : spec) {
        Entry e;
        e.path = path;
        e.name = path;
        if (bytes >= 0) e.size = bytes;
        r.entries.push_back(std::move(e));
    }
    for (std::size_t i = 0; i < r.entries.size(); ++i)
        r.index.insert(r.entries[i].path, static_cast<int>(i));
    return r;
}

std::vector<std::string> pathsOf(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const Entry& e : entries) out.push_back(e.path);
    return out;
}

}  // namespace

TEST(RowSelection, RangesOfRowsGiveEachRowOnceInTheOrderPicked) {
    const Rows rows = rowsOf({{"/a", 10}, {"/b", 20}, {"/c", -1}, {"/d", 40}, {"/e", 50}});
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> ranges;
        std::vector<std::string> paths;
        std::int64_t bytes;
    };
    const std::vector<Case> cases = {
        {"one range", {{1, 3}}, {"/b", "/c", "/d"}, 60},
        {"ranges apart", {{0, 0}, {3, 4}}, {"/a", "/d", "/e"}, 100},
        {"overlapping ranges", {{2, 4}, {0, 3}}, {"/c", "/d", "/e", "/a", "/b"}, 120},
        {"clipped to the rows", {{-3, 0}, {4, 99}}, {"/a", "/e"}, 60},
        {"an empty range", {{3, 2}, {1, 1}}, {"/b"}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RowSelection s;
        EXPECT_TRUE(s.selectRows(c.ranges, rows.entries, rows.index));
        EXPECT_EQ(s.paths(), c.paths);
        EXPECT_EQ(s.bytesIn(rows.entries, rows.index), c.bytes);
        for (const Entry& e : rows.entries)
            EXPECT_EQ(s.contains(e.path),
                      std::find(c.paths.begin(), c.paths.end(), e.path) != c.paths.end());
        // Picked again, in any order, it is the same selection.
        std::vector<std::pair<int, int>> reversed(c.ranges.rbegin(), c.ranges.rend());
        EXPECT_FALSE(s.selectRows(reversed, rows.entries, rows.index));
        EXPECT_FALSE(s.select(c.paths));
    }
}

TEST(RowSelection, PathsCountOnceAndOnlyAChangeIsOne) {
    RowSelection s;
    EXPECT_FALSE(s.select({}));  // nothing to nothing
    EXPECT_TRUE(s.select({"/x", "/y", "/x", "/z\xff"}));
    EXPECT_EQ(s.paths(), (std::vector<std::string>{"/x", "/y", "/z\xff"}));
    EXPECT_FALSE(s.select({"/z\xff", "/x", "/y"}));  // equal as sets
    EXPECT_EQ(s.paths().front(), "/x");              // and kept as it was
    EXPECT_TRUE(s.select({"/x", "/y"}));             // one fewer
    EXPECT_FALSE(s.contains("/z\xff"));
    EXPECT_TRUE(s.selectRows({}, {}, PathTable{}));  // cleared by no rows
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(s.selectRows({{0, 5}}, {}, PathTable{}));  // no rows to nothing
}

TEST(RowSelection, SumFollowsTheRowsItWasTakenFrom) {
    Rows rows = rowsOf({{"/a", 1}, {"/b", -1}, {"/c", 100}});
    RowSelection s;
    ASSERT_TRUE(s.select({"/c", "/b", "/gone"}));
    EXPECT_EQ(s.bytesIn(rows.entries, rows.index), 100);  // not a row, unmeasured: nothing
    // A row's size arrives: the kept sum takes it, an unselected row's not.
    s.rowResized(rows.entries[1], 7);
    rows.entries[1].size = 7;
    s.rowResized(rows.entries[0], 5);
    rows.entries[0].size = 5;
    EXPECT_EQ(s.bytesIn(rows.entries, rows.index), 107);
    EXPECT_EQ(pathsOf(s.entriesIn(rows.entries)), (std::vector<std::string>{"/b", "/c"}));

    // An item inside a row carries the size its picker knows, until the
    // rows are replaced; then only rows count.
    ASSERT_TRUE(s.selectItem("/c/inner", 42));
    EXPECT_EQ(s.bytesIn(rows.entries, rows.index), 42);
    EXPECT_TRUE(s.entriesIn(rows.entries).empty());
    s.rowsReplaced();
    EXPECT_EQ(s.bytesIn(rows.entries, rows.index), 0);

    // A path on two rows (an opened scan may list one twice): selected once,
    // and every row showing it counts.
    const Rows twice = rowsOf({{"/d", 3}, {"/e", 4}, {"/d", 3}});
    ASSERT_TRUE(s.selectRows({{0, 2}}, twice.entries, twice.index));
    EXPECT_EQ(s.paths(), (std::vector<std::string>{"/d", "/e"}));
    EXPECT_EQ(s.bytesIn(twice.entries, twice.index), 10);
}

TEST(RowSelection, EveryRowOfABigFolderIsSelectedAndAnswered) {
    // Past the size from which the set is built on the pool.
    std::vector<std::pair<std::string, std::int64_t>> spec;
    const int n = 3 * static_cast<int>(kReleaseInBackgroundFrom);
    for (int i = 0; i < n; ++i) spec.emplace_back("/big/" + std::to_string(i), 2);
    const Rows rows = rowsOf(spec);
    RowSelection s;
    ASSERT_TRUE(s.selectRows({{0, n - 1}}, rows.entries, rows.index));
    EXPECT_EQ(s.paths().size(), static_cast<std::size_t>(n));
    EXPECT_TRUE(s.contains("/big/0"));
    EXPECT_TRUE(s.contains("/big/" + std::to_string(n - 1)));
    EXPECT_FALSE(s.contains("/big/" + std::to_string(n)));
    EXPECT_EQ(s.bytesIn(rows.entries, rows.index), 2 * static_cast<std::int64_t>(n));
    EXPECT_FALSE(s.selectRows({{0, n - 1}}, rows.entries, rows.index));
    // One row fewer is another selection, answered at once as well.
    ASSERT_TRUE(s.selectRows({{1, n - 1}}, rows.entries, rows.index));
    EXPECT_FALSE(s.contains("/big/0"));
    EXPECT_TRUE(s.contains("/big/1"));
    EXPECT_EQ(pathsOf(s.entriesIn(rows.entries)).size(), static_cast<std::size_t>(n - 1));
}

TEST(RowSelection, ABigSelectionOfRowsIsCountedAtOnceAndComparedAsASet) {
    std::vector<std::pair<std::string, std::int64_t>> spec;
    const int n = 2 * static_cast<int>(kReleaseInBackgroundFrom);
    for (int i = 0; i < n; ++i) spec.emplace_back("/big/" + std::to_string(i), i % 3);
    Rows rows = rowsOf(spec);
    std::int64_t all = 0;
    for (const Entry& e : rows.entries) all += *e.size;
    RowSelection s;
    ASSERT_TRUE(s.selectRows({{0, n - 1}}, rows.entries, rows.index));
    EXPECT_EQ(s.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(s.bytesIn(rows.entries, rows.index), all);
    EXPECT_TRUE(s.ofRowsShown());
    // The same rows picked in another order are the same selection; as
    // many rows again, but others, another one, in row order.
    EXPECT_FALSE(s.selectRows({{1, n - 1}, {0, 0}}, rows.entries, rows.index));
    EXPECT_EQ(s.paths().front(), "/big/0");
    ASSERT_TRUE(s.selectRows({{1, n - 1}}, rows.entries, rows.index));
    ASSERT_TRUE(s.selectRows({{0, n - 2}}, rows.entries, rows.index));
    EXPECT_EQ(s.paths().front(), "/big/0");
    EXPECT_EQ(s.paths().back(), "/big/" + std::to_string(n - 2));
    EXPECT_FALSE(s.contains("/big/" + std::to_string(n - 1)));
    // The same paths given as paths are the same selection; so are the
    // same rows after the rows were replaced by equal ones.
    std::vector<std::string> same(s.paths().begin(), s.paths().end());
    EXPECT_FALSE(s.select(same));
    EXPECT_TRUE(s.ofRowsShown());
    EXPECT_FALSE(s.selectRows({{0, n - 2}}, rows.entries, rows.index));
    // The rows the copy is taken from change only once it is over: what
    // was selected stays, whatever the rows become.
    ASSERT_TRUE(s.selectRows({{0, n - 1}}, rows.entries, rows.index));
    s.settle();
    for (Entry& e : rows.entries) e.path += "-moved";
    s.rowsReplaced();
    EXPECT_FALSE(s.ofRowsShown());
    EXPECT_EQ(s.paths().size(), static_cast<std::size_t>(n));
    EXPECT_TRUE(s.contains("/big/0"));
    EXPECT_FALSE(s.contains("/big/0-moved"));
}
