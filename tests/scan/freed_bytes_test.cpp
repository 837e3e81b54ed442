// SPDX-License-Identifier: GPL-3.0-or-later
// Hard links and what deleting frees: the walk records the links it meets,
// a set of paths frees a linked file only when it holds every link, and the
// store forgets and adjusts the records with the folders.
#include "scan/freed_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>

#include "fixtures/temp_dir.h"
#include "scan/scanner.h"

namespace kelvara {
namespace {

using V = std::vector<std::string>;

class FreedBytesTest : public ::testing::Test {
  protected:
    fixtures::TempDir d{"kelvara-freed"};
    std::string r = d.sub("r");
    std::int64_t one = 0;  // the allocation of one linked file

    void SetUp() override {
        // r/store/{in,out,both}: "in" is also linked from r/other, "out" from
        // outside r, "both" twice inside r/store itself.
        ASSERT_TRUE(fixtures::writeFile(r + "/store/in", 40000));
        ASSERT_TRUE(fixtures::writeFile(r + "/store/out", 40000));
        ASSERT_TRUE(fixtures::writeFile(r + "/store/both", 40000));
        ASSERT_TRUE(fixtures::writeFile(r + "/store/plain", 40000));
        ASSERT_TRUE(fixtures::makeDirs(r + "/other"));
        ASSERT_TRUE(fixtures::makeDirs(d.sub("outside")));
        ASSERT_EQ(::link((r + "/store/in").c_str(), (r + "/other/in").c_str()), 0);
        ASSERT_EQ(::link((r + "/store/out").c_str(), d.sub("outside/out").c_str()), 0);
        ASSERT_EQ(::link((r + "/store/both").c_str(), (r + "/store/both2").c_str()), 0);
        one = fixtures::allocatedSize(r + "/store/plain");
    }

    static std::int64_t ownBlocks(const std::string& folder) {
        struct stat st {};
        return ::lstat(folder.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512
                                                 : -1;
    }

    std::int64_t sum(const V& paths, const SizeStore& store) {
        const auto s = FreedBytes::shares(paths, store);
        return std::accumulate(s.begin(), s.end(), std::int64_t{0});
    }
};

TEST_F(FreedBytesTest, AFileIsFreedOnlyWithEveryLinkToIt) {
    for (int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        SizeStore store;
        Scanner::scan(r, store, {}, {}, {.workers = workers});
        // Which link a walk counts first depends on its order; what deleting
        // frees does not.
        const std::int64_t storeDir = ownBlocks(r + "/store"), otherDir = ownBlocks(r + "/other");
        // The store folder alone: "plain" and "both" (both links inside).
        EXPECT_EQ(sum({r + "/store"}, store), storeDir + 2 * one);
        // With r/other, "in" goes too; "out" never does.
        EXPECT_EQ(sum({r + "/store", r + "/other"}, store), storeDir + otherDir + 3 * one);
        EXPECT_EQ(FreedBytes::pinned({r + "/store"}, store),
                  *store.get(r + "/store") - storeDir - 2 * one);
        // Files chosen one by one: a linked file alone frees nothing, with
        // its other link it is counted once.
        EXPECT_EQ(sum({r + "/store/both"}, store), 0);
        EXPECT_EQ(FreedBytes::shares({r + "/store/both", r + "/store/both2"}, store),
                  (std::vector<std::int64_t>{one, 0}));
        EXPECT_EQ(sum({r + "/store/plain"}, store), one);
    }
}

TEST_F(FreedBytesTest, TheStoreForgetsAndAdjustsLinksWithTheFolders) {
    SizeStore store;
    Scanner::scan(r, store, {}, {}, {.workers = 1});
    const std::int64_t counted = store.linkedBytes(r);
    EXPECT_EQ(counted, 3 * one);  // in, out, both: each counted once
    std::vector<SizeStore::LinkedFile> links;
    store.collectLinks(r, links);
    EXPECT_EQ(links.size(), 5u);  // in twice, out once, both twice
    store.adjust(r + "/store", -100, -one);
    EXPECT_EQ(store.linkedBytes(r), 2 * one);
    store.removeSubtree(r + "/store");
    EXPECT_EQ(store.linkedBytes(r + "/store"), 0);
    links.clear();
    store.collectLinks(r, links);
    EXPECT_EQ(links.size(), 1u);  // r/other/in
}

}  // namespace
}  // namespace kelvara
