// SPDX-License-Identifier: GPL-3.0-or-later
// The size store: exact keys, subtree removal, ancestor adjustment, memory,
// and many threads at once.
#include "scan/size_store.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kelvara {
namespace {

TEST(SizeStore, GetSetAndReplace) {
    SizeStore s;
    EXPECT_FALSE(s.get("/a"));
    s.set("/a", 10);
    s.set("/a", 12);
    EXPECT_EQ(s.get("/a"), 12);
    EXPECT_EQ(s.count(), 1u);
    // Keys are exact strings: separators are not normalised.
    EXPECT_FALSE(s.get("/a/"));
    EXPECT_FALSE(s.get("//a"));
    EXPECT_FALSE(s.get("a"));
    s.set("/", 7);
    s.set("/a/", 3);
    s.set("a", 4);
    s.set("", 5);
    EXPECT_EQ(s.get("/"), 7);
    EXPECT_EQ(s.get("/a/"), 3);
    EXPECT_EQ(s.get("a"), 4);
    EXPECT_EQ(s.get(""), 5);
    EXPECT_EQ(s.get("/a"), 12);
    EXPECT_EQ(s.count(), 5u);
}

TEST(SizeStore, NamesAreBytes) {
    SizeStore s;
    std::string odd = std::string("/x/\xff\xfe") + "\n" + std::string(1, '\0') + "z";
    s.set(odd, 9);
    EXPECT_EQ(s.get(odd), 9);
    EXPECT_FALSE(s.get("/x/\xff\xfe\n"));
}

TEST(SizeStore, RemoveSubtreeKeepsNamesThatOnlyShareABeginning) {
    SizeStore s;
    s.set("/a", 1);
    s.set("/a/b", 2);
    s.set("/a/b/c", 3);
    s.set("/a/bc", 4);
    s.set("/a/b/c/d/e", 5);
    EXPECT_EQ(s.removeSubtree("/a/b"), 2);
    EXPECT_EQ(s.get("/a"), 1);
    EXPECT_EQ(s.get("/a/bc"), 4);
    EXPECT_FALSE(s.get("/a/b"));
    EXPECT_FALSE(s.get("/a/b/c"));
    EXPECT_FALSE(s.get("/a/b/c/d/e"));
    EXPECT_EQ(s.count(), 2u);
}

TEST(SizeStore, RemoveSubtreeOfUnstoredPathStillRemovesDescendants) {
    SizeStore s;
    s.set("/a/b/c", 3);
    s.set("/a/b/d", 4);
    s.set("/a", 1);
    EXPECT_FALSE(s.removeSubtree("/a/b"));
    EXPECT_FALSE(s.get("/a/b/c"));
    EXPECT_FALSE(s.get("/a/b/d"));
    EXPECT_EQ(s.get("/a"), 1);
    EXPECT_EQ(s.count(), 1u);
    EXPECT_FALSE(s.removeSubtree("/nothing/here"));
    EXPECT_EQ(s.count(), 1u);
}

TEST(SizeStore, RemoveSubtreeWithTrailingSeparatorAndRoot) {
    SizeStore s;
    s.set("/a", 1);
    s.set("/a/", 2);
    s.set("/a/x", 3);
    s.set("/ab", 4);
    // "/a/" removes itself and what begins with "/a/", not "/a".
    EXPECT_EQ(s.removeSubtree("/a/"), 2);
    EXPECT_EQ(s.get("/a"), 1);
    EXPECT_FALSE(s.get("/a/x"));
    EXPECT_EQ(s.get("/ab"), 4);
    s.set("rel/x", 5);
    EXPECT_EQ(s.removeSubtree("/"), std::nullopt);
    EXPECT_EQ(s.count(), 1u);  // only the relative key is left
    EXPECT_EQ(s.get("rel/x"), 5);
}

TEST(SizeStore, RemovedPathsCanBeStoredAgain) {
    SizeStore s;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i) s.set("/r/d" + std::to_string(i) + "/e", i);
        s.set("/r", 1000);
        EXPECT_EQ(s.removeSubtree("/r"), 1000);
        EXPECT_EQ(s.count(), 0u);
    }
    s.set("/r/d5/e", 5);
    EXPECT_EQ(s.get("/r/d5/e"), 5);
}

TEST(SizeStore, AdjustAncestorsClampsAndSkipsMissing) {
    SizeStore s;
    s.set("/a", 100);
    s.set("/a/b/c", 50);
    s.set("/a/b/c/d", 20);
    s.adjust("/a/b/c/d", -70);
    EXPECT_EQ(s.get("/a/b/c"), 0);
    EXPECT_FALSE(s.get("/a/b"));
    EXPECT_EQ(s.get("/a"), 30);
    EXPECT_EQ(s.get("/a/b/c/d"), 20);  // the path itself is untouched
}

TEST(SizeStore, AdjustReachesTheRootFolderAndIgnoresRelativeNames) {
    SizeStore s;
    s.set("/", 10);
    s.set("/a", 10);
    s.set("x", 10);
    s.adjust("/a/b/", 5);  // trailing separator dropped first
    EXPECT_EQ(s.get("/a"), 15);
    EXPECT_EQ(s.get("/"), 15);
    s.adjust("x", 5);
    EXPECT_EQ(s.get("x"), 10);
    s.adjust("/", 5);  // "/" has no ancestor but itself
    EXPECT_EQ(s.get("/"), 20);
    s.set("x/y", 1);
    s.adjust("x/y/z", 2);
    EXPECT_EQ(s.get("x/y"), 3);
    EXPECT_EQ(s.get("x"), 12);
}

// A category root's own size outlives an enclosing walk: the walk forgets
// everything else below its root and cannot replace it; a removal from disk
// or the root's own next walk forgets it. Changes below a root on another
// file system stop at it.
TEST(SizeStore, PinnedRootsOutliveEnclosingWalks) {
    SizeStore s;
    s.set("/v", 900);
    s.set("/v/cache", 300);
    s.set("/v/cache/old", 100);
    s.pin("/v/log/syslog.1", 40, false);  // a file: no walk stores it
    s.pin("/v/tmp", 500, true);           // another file system
    s.set("/v/tmp/build", 200);
    s.forgetForWalk("/v");
    EXPECT_FALSE(s.get("/v"));
    EXPECT_FALSE(s.get("/v/cache"));
    EXPECT_FALSE(s.get("/v/cache/old"));
    EXPECT_FALSE(s.get("/v/log"));
    EXPECT_EQ(s.get("/v/log/syslog.1"), 40);
    EXPECT_EQ(s.get("/v/tmp"), 500);
    EXPECT_EQ(s.get("/v/tmp/build"), 200);                   // with its subtree
    s.setMany({{"/v/tmp", 4}, {"/v/log", 60}, {"/v", 64}});  // the walk's figures
    EXPECT_EQ(s.get("/v/tmp"), 500);
    EXPECT_EQ(s.get("/v/log"), 60);
    s.adjust("/v/tmp/build", -200);  // stops at the other file system
    EXPECT_EQ(s.get("/v/tmp"), 300);
    EXPECT_EQ(s.get("/v"), 64);
    s.adjust("/v/log/syslog.1", -40);
    EXPECT_EQ(s.get("/v/log"), 20);
    EXPECT_EQ(s.get("/v"), 24);
    s.forgetForWalk("/v/tmp");  // its own walk again
    EXPECT_FALSE(s.get("/v/tmp"));
    s.set("/v/tmp", 7);
    EXPECT_EQ(s.get("/v/tmp"), 7);
    s.removeSubtree("/v/log");  // gone from disk
    EXPECT_FALSE(s.get("/v/log/syslog.1"));
}

// A root's walk passes its change up into the folders above, except into a
// folder measured by a walk asked for together with it (the rescans after one
// deletion) or later: that walk counts the change itself, and so do the
// folders above it once it passes its own change up. Whichever walk starts
// first, the root's running walk keeps the root through the enclosing one.
TEST(SizeStore, ARootsChangeStopsAtFoldersMeasuredByWalksAskedForWithIt) {
    struct Case {
        const char* name;
        std::uint64_t home;   // request of a new walk of /h; 0: measured long ago
        std::uint64_t share;  // likewise for the row /h/s
        bool rootFirst;       // the root's walk starts before the enclosing one
        std::int64_t shareAfter, homeAfter;
    };
    const std::vector<Case> cases = {
        {"folders above measured earlier", 0, 0, false, 350, 1050},
        {"home asked for with the change", 3, 0, false, 350, 1000},
        {"home asked for with it, the root's walk first", 3, 0, true, 350, 1000},
        {"home asked for later", 4, 0, true, 350, 1000},
        {"the row between asked for with it", 0, 3, false, 330, 1000},
        {"home asked for before the change", 2, 0, true, 350, 1050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SizeStore s;
        s.set("/h", 1000);
        s.pin("/h/s", 300, false, 1);
        s.pin("/h/s/T", 100, false, 1);
        const auto rootWalk = [&] { s.forgetForWalk("/h/s/T", 3); };
        if (c.rootFirst) rootWalk();
        if (c.home) {
            s.forgetForWalk("/h", c.home);
            s.setMany({{"/h/s", 9}, {"/h", 1000}});
        }
        if (c.share) {
            s.forgetForWalk("/h/s", c.share);
            s.pin("/h/s", 330, false, c.share);
        }
        if (!c.rootFirst) rootWalk();
        s.setMany({{"/h/s/T", 150}});
        s.pin("/h/s/T", 150, false, 3);
        s.adjust("/h/s/T", 50, 0, 3);
        EXPECT_EQ(s.get("/h/s/T"), 150);
        EXPECT_EQ(s.get("/h/s"), c.shareAfter);
        EXPECT_EQ(s.get("/h"), c.homeAfter);
    }
    // The way down to a running walk's root is kept through an enclosing
    // walk and marked with that walk's request.
    SizeStore s;
    s.set("/h", 1000);
    s.set("/h/d", 300);
    s.pin("/h/d/T", 100, false, 1);
    s.forgetForWalk("/h/d/T", 3);
    s.set("/h/d/T/x", 20);
    s.forgetForWalk("/h", 3);
    EXPECT_EQ(s.get("/h/d/T/x"), 20);
    s.setMany({{"/h/d", 350}, {"/h", 1050}});
    s.pin("/h/d/T", 150, false, 3);
    s.adjust("/h/d/T", 50, 0, 3);
    EXPECT_EQ(s.get("/h/d"), 350);
    EXPECT_EQ(s.get("/h"), 1050);
}

// A root's counted hard-linked bytes are its own walk's (each linked file
// below it once), even when an enclosing walk that met a file first elsewhere
// recorded less for the root between the root's walk and its pin.
TEST(SizeStore, APinnedRootCountsTheLinkedFilesBelowItOnce) {
    SizeStore s;
    s.forgetForWalk("/h/T", 2);
    std::vector<SizeStore::FolderLinks> own = {
        {"/h/T/a", 14, {{1, 5, 2, 10}, {1, 7, 2, 4}}},
        {"/h/T/b", 0, {{1, 7, 2, 4}}},
        {"/h/T", 14, {}},
    };
    s.setLinks(own);
    std::vector<SizeStore::FolderLinks> enclosing = {{"/h/T", 0, {}}, {"/h", 14, {}}};
    s.setLinks(enclosing);
    EXPECT_EQ(s.linkedBytes("/h/T"), 0);
    s.pin("/h/T", 60, false, 2);
    EXPECT_EQ(s.linkedBytes("/h/T"), 14);
    // Once pinned, enclosing walks leave it.
    std::vector<SizeStore::FolderLinks> later = {{"/h/T", 4, {}}};
    s.setLinks(later);
    EXPECT_EQ(s.linkedBytes("/h/T"), 14);
}

TEST(SizeStore, SetManyMatchesSetForSharedAndUnrelatedBeginnings) {
    // Keys in walk order (children before parents), then unrelated ones:
    // the batch path must resolve them exactly as single sets do.
    std::vector<std::pair<std::string, std::int64_t>> batch = {
        {"/t/a/b/c", 1}, {"/t/a/b", 2}, {"/t/a/bb", 3}, {"/t/a", 4},     {"/t/ab", 5},
        {"/t", 6},       {"/t/", 7},    {"/u", 8},      {"/t/a/b/c", 9}, {"rel", 10},
        {"rel/x", 11},   {"/t//a", 12}, {"/", 13},      {"", 14}};
    SizeStore many, single;
    many.setMany(batch);
    for (const auto& [k, v] : batch) single.set(k, v);
    EXPECT_EQ(many.count(), single.count());
    for (const auto& [k, v] : batch) EXPECT_EQ(many.get(k), single.get(k)) << k;
}

TEST(SizeStore, MemoryPerFolderIsSmall) {
    SizeStore s;
    std::vector<std::pair<std::string, std::int64_t>> batch;
    // 50,000 folders in a realistic shape: /home/user/project/dirNNN/subNN.
    for (int i = 0; i < 1000; ++i)
        for (int j = 0; j < 50; ++j)
            batch.emplace_back("/home/someone/projects/source-tree/dir" + std::to_string(i) +
                                   "/subfolder-" + std::to_string(j),
                               i * j);
    s.setMany(batch);
    ASSERT_EQ(s.count(), 50000u);
    double perFolder = static_cast<double>(s.memoryBytes()) / 50000.0;
    RecordProperty("bytesPerFolder", std::to_string(perFolder));
    EXPECT_LT(perFolder, 100.0);
    EXPECT_GT(perFolder, 16.0);  // an estimate that counts something
}

TEST(SizeStore, ConcurrentWritersReadersAndRemovals) {
    SizeStore s;
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&s, t] {
            std::string base = "/c/t" + std::to_string(t);
            for (int round = 0; round < 50; ++round) {
                std::vector<std::pair<std::string, std::int64_t>> batch;
                for (int i = 0; i < 40; ++i) batch.emplace_back(base + "/f" + std::to_string(i), i);
                s.setMany(batch);
                s.adjust(base + "/f1/x", -1);
                s.set(base, 1000);
                EXPECT_EQ(s.get(base + "/f3"), 3);
                (void)s.get("/c");
                (void)s.memoryBytes();
                if (round % 2 == 0) {
                    EXPECT_EQ(s.removeSubtree(base), 1000);
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    // The last round (odd) kept its keys: 8 × (40 + 1).
    EXPECT_EQ(s.count(), static_cast<std::size_t>(kThreads * 41));
    EXPECT_EQ(s.get("/c/t3"), 1000);
}

}  // namespace
}  // namespace kelvara
