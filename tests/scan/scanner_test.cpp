// SPDX-License-Identifier: GPL-3.0-or-later
// The tree walker against GNU du on real trees, for one, two and the default
// number of workers: totals, counts, every stored folder size, hard links,
// links, other file systems, unreadable folders, deep chains, cancellation.
#include "scan/scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "scan/long_path.h"
#include "scan/walk_pool.h"

namespace kelvara {
namespace {

using fixtures::TempDir;

const std::vector<int> kWorkerCounts = {1, 2, 0};

std::string workersName(int w) {
    return w == 0 ? "default" : std::to_string(w);
}

// A reproducible tree with the usual hard cases (no hard links, so every
// folder's total is comparable with du's own per-folder figures).
void buildMixedTree(const std::string& top, unsigned seed, int folders) {
    std::mt19937 rng(seed);
    std::vector<std::string> dirs{top};
    for (int i = 0; i < folders; ++i) {
        const std::string& parent = dirs[rng() % dirs.size()];
        std::string d = parent + "/d" + std::to_string(i);
        ASSERT_TRUE(fixtures::makeDirs(d));
        dirs.push_back(d);
    }
    const std::size_t sizes[] = {0, 1, 4095, 4097, 70000};
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        int files = static_cast<int>(rng() % 6);
        for (int f = 0; f < files; ++f)
            ASSERT_TRUE(fixtures::writeFile(dirs[i] + "/f" + std::to_string(f), sizes[rng() % 5]));
    }
    ASSERT_TRUE(fixtures::writeSparse(dirs[1] + "/sparse", 50 * 1000 * 1000));
    ASSERT_TRUE(fixtures::writeFile(dirs[2] + "/\xff\xfe-not-utf8", 9000));
    ASSERT_TRUE(fixtures::makeDirs(dirs[3] + "/\xc0\xaf folder"));
    ASSERT_TRUE(fixtures::writeFile(dirs[3] + "/\xc0\xaf folder/inside", 5000));
    ASSERT_TRUE(fixtures::writeFile(dirs[4] + "/.hidden", 3000));
    ASSERT_TRUE(fixtures::writeFile(dirs[4] + "/with\nnewline", 100));
    ::symlink(dirs[5].c_str(), (dirs[6] + "/link-to-folder").c_str());
    ::symlink("/nowhere/at/all", (dirs[7] + "/dangling").c_str());
    ::mkfifo((dirs[8] + "/fifo").c_str(), 0644);
    // A big folder behind a link: only the link counts.
    ASSERT_TRUE(fixtures::makeDirs(top + "/../outside"));
    ASSERT_TRUE(fixtures::writeFile(top + "/../outside/big", 300000));
    ::symlink((top + "/../outside").c_str(), (top + "/link-outside").c_str());
}

// Checks a completed walk against du: the total, and every folder's size in
// the store against du's per-folder figure, with nothing else stored.
void expectMatchesDu(const std::string& root, const ScanStats& st, const SizeStore& store) {
    auto folders = fixtures::allocatedSizes(root);
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(st.bytes, fixtures::allocatedSize(root));
    EXPECT_EQ(st.bytes, store.get(root));
    EXPECT_EQ(store.count(), folders.size());
    int mismatches = 0;
    for (const auto& [path, bytes] : folders) {
        auto got = store.get(path);
        if (got != bytes && ++mismatches <= 5)
            ADD_FAILURE() << "folder " << path << ": stored "
                          << (got ? std::to_string(*got) : "nothing") << ", du " << bytes;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(st.dirs, static_cast<std::int64_t>(folders.size()));
}

TEST(Scanner, MixedTreeMatchesDuForEveryWorkerCount) {
    TempDir t;
    std::string root = t / "root";
    ASSERT_TRUE(fixtures::makeDirs(root));
    buildMixedTree(root, 42, 400);
    std::optional<ScanStats> first;
    for (int w : kWorkerCounts) {
        SCOPED_TRACE("workers " + workersName(w));
        SizeStore store;
        ScanStats st = Scanner::scan(root, store, {}, {}, {.workers = w});
        expectMatchesDu(root, st, store);
        EXPECT_EQ(st.unreadable, 0);
        if (first)
            EXPECT_EQ(st, *first);
        else
            first = st;
    }
    // Every regular file, link and fifo is a file.
    std::string count = fixtures::runProgram({"find", root, "!", "-type", "d", "-printf", "x"}).out;
    EXPECT_EQ(first->files, static_cast<std::int64_t>(count.size()));
}

TEST(Scanner, OneSmallFileInAFolder) {
    TempDir t;
    ASSERT_TRUE(fixtures::writeFile(t / "one", 1));
    SizeStore store;
    ScanStats st = Scanner::scan(t.path(), store);
    EXPECT_EQ(st.files, 1);
    EXPECT_EQ(st.dirs, 1);
    EXPECT_EQ(st.bytes, fixtures::allocatedOf(t.path()) + fixtures::allocatedOf(t / "one"));
    EXPECT_GE(fixtures::allocatedOf(t / "one"), 512);
}

TEST(Scanner, HardLinksCountOncePerWalk) {
    TempDir t;
    std::string root = t / "root";
    ASSERT_TRUE(fixtures::makeDirs(root));
    ASSERT_TRUE(fixtures::makeDirs(root + "/a"));
    ASSERT_TRUE(fixtures::makeDirs(root + "/b"));
    ASSERT_TRUE(fixtures::makeDirs(root + "/b/c"));
    ASSERT_TRUE(fixtures::writeFile(root + "/a/big", 1 << 20));
    ASSERT_EQ(::link((root + "/a/big").c_str(), (root + "/b/big2").c_str()), 0);
    ASSERT_EQ(::link((root + "/a/big").c_str(), (root + "/b/c/big3").c_str()), 0);
    // Many linked pairs spread over folders, so that threads meet on them.
    for (int i = 0; i < 200; ++i) {
        std::string d = root + "/many" + std::to_string(i % 20);
        ASSERT_TRUE(fixtures::makeDirs(d));
        std::string f = d + "/f" + std::to_string(i);
        ASSERT_TRUE(fixtures::writeFile(f, 5000));
        std::string other =
            root + "/many" + std::to_string((i + 7) % 20) + "/g" + std::to_string(i);
        ASSERT_TRUE(fixtures::makeDirs(root + "/many" + std::to_string((i + 7) % 20)));
        ASSERT_EQ(::link(f.c_str(), other.c_str()), 0);
    }
    for (int w : kWorkerCounts) {
        SCOPED_TRACE("workers " + workersName(w));
        SizeStore store;
        ScanStats st = Scanner::scan(root, store, {}, {}, {.workers = w});
        EXPECT_EQ(st.bytes, fixtures::allocatedSize(root));
        EXPECT_EQ(st.files, 1 + 200);
        EXPECT_EQ(st.bytes, store.get(root));
        // A separate walk counts the file again.
        SizeStore other;
        EXPECT_EQ(Scanner::scan(root + "/b", other, {}, {}, {.workers = w}).files, 1);
        EXPECT_EQ(Scanner::scan(root + "/b", other, {}, {}, {.workers = w}).bytes,
                  fixtures::allocatedSize(root + "/b"));
    }
}

TEST(Scanner, RootLinkIsFollowedLinksBelowAreNot) {
    TempDir t;
    ASSERT_TRUE(fixtures::makeDirs(t / "big"));
    ASSERT_TRUE(fixtures::writeFile(t / "big/data", 200000));
    ASSERT_TRUE(fixtures::makeDirs(t / "root"));
    ASSERT_EQ(::symlink((t / "big").c_str(), (t / "root/link").c_str()), 0);
    ASSERT_EQ(::symlink((t / "big").c_str(), (t / "rootlink").c_str()), 0);
    ASSERT_EQ(::symlink((t / "big/data").c_str(), (t / "filelink").c_str()), 0);
    ASSERT_EQ(::symlink("/no/such", (t / "dangling").c_str()), 0);
    for (int w : kWorkerCounts) {
        SCOPED_TRACE("workers " + workersName(w));
        SizeStore store;
        ScanStats below = Scanner::scan(t / "root", store, {}, {}, {.workers = w});
        EXPECT_EQ(below.files, 1);
        EXPECT_EQ(below.bytes,
                  fixtures::allocatedOf(t / "root") + fixtures::allocatedOf(t / "root/link"));
        ScanStats followed = Scanner::scan(t / "rootlink", store, {}, {}, {.workers = w});
        EXPECT_EQ(followed.files, 1);
        EXPECT_EQ(followed.bytes, fixtures::allocatedSize(t / "big"));
        // Keys start with the root as given, not with the link's target.
        EXPECT_EQ(store.get(t / "rootlink"), followed.bytes);
        EXPECT_FALSE(store.get(t / "big"));
        // A root that is a file (through a link too) is measured, not stored.
        std::size_t before = store.count();
        ScanStats file = Scanner::scan(t / "filelink", store, {}, {}, {.workers = w});
        EXPECT_EQ(file, (ScanStats{fixtures::allocatedOf(t / "big/data"), 1, 0, 0}));
        ScanStats dangling = Scanner::scan(t / "dangling", store, {}, {}, {.workers = w});
        EXPECT_EQ(dangling, (ScanStats{fixtures::allocatedOf(t / "dangling"), 1, 0, 0}));
        EXPECT_EQ(store.count(), before);
    }
}

TEST(Scanner, MissingRootIsOneUnreadablePlace) {
    SizeStore store;
    EXPECT_EQ(Scanner::scan("/no/such/kelvara/root", store), (ScanStats{0, 0, 0, 1}));
    EXPECT_EQ(Scanner::scan("", store), (ScanStats{0, 0, 0, 1}));
    EXPECT_EQ(store.count(), 0u);
}

TEST(Scanner, StoreKeysJoinTheRootAsGivenWithSingleSeparators) {
    TempDir t;
    ASSERT_TRUE(fixtures::makeDirs(t / "r"));
    ASSERT_TRUE(fixtures::makeDirs(t / "r/sub"));
    SizeStore store;
    Scanner::scan(t.path() + "/r/", store);
    EXPECT_TRUE(store.get(t.path() + "/r/"));
    EXPECT_TRUE(store.get(t.path() + "/r/sub"));
    EXPECT_FALSE(store.get(t.path() + "/r//sub"));
}

TEST(Scanner, ChainOfTenThousandLevels) {
    TempDir t;
    std::string root = t / "chain";
    ASSERT_TRUE(fixtures::makeDirs(root));
    std::string deepest = fixtures::makeChain(root, 10000);
    ASSERT_GT(deepest.size(), 20000u);
    std::int64_t du = fixtures::allocatedSize(root);
    int fdsBefore = fixtures::openDescriptors();
    for (int w : kWorkerCounts) {
        SCOPED_TRACE("workers " + workersName(w));
        SizeStore store;
        ScanStats st = Scanner::scan(root, store, {}, {}, {.workers = w});
        EXPECT_EQ(st.bytes, du);
        EXPECT_EQ(st.dirs, 10001);
        EXPECT_EQ(st.files, 1);
        EXPECT_EQ(st.unreadable, 0);
        EXPECT_EQ(store.count(), 10001u);
        EXPECT_EQ(store.get(root), du);
        struct stat dst {
        }, lst{};
        ASSERT_EQ(LongPath::stat(deepest, &dst, false), 0);
        ASSERT_EQ(LongPath::stat(deepest + "/leaf", &lst, false), 0);
        EXPECT_EQ(store.get(deepest), (dst.st_blocks + lst.st_blocks) * 512);
        EXPECT_EQ(WalkPool::openFoldersHeld(), 0);
    }
    // Nothing stays open.
    EXPECT_EQ(fixtures::openDescriptors(), fdsBefore);
}

// Folders with several subfolders at every level of a deep chain make a walk
// keep many descriptors; with a tiny budget it must reopen from ancestors.
TEST(Scanner, DescriptorBudgetForcesReopeningAndKeepsResults) {
    TempDir t;
    std::string root = t / "comb";
    ASSERT_TRUE(fixtures::makeDirs(root));
    std::string cur = root;
    for (int level = 0; level < 60; ++level) {
        for (int s = 0; s < 3; ++s) {
            ASSERT_TRUE(fixtures::makeDirs(cur + "/s" + std::to_string(s)));
            ASSERT_TRUE(fixtures::writeFile(cur + "/s" + std::to_string(s) + "/f", 100 * (s + 1)));
        }
        cur += "/s1";
    }
    auto folders = fixtures::allocatedSizes(root);
    int saved = WalkPool::openFolderBudget();
    for (int budget : {1, 3}) {
        WalkPool::setOpenFolderBudget(budget);
        for (int w : kWorkerCounts) {
            SCOPED_TRACE("budget " + std::to_string(budget) + " workers " + workersName(w));
            SizeStore store;
            ScanStats st = Scanner::scan(root, store, {}, {}, {.workers = w});
            expectMatchesDu(root, st, store);
            EXPECT_EQ(WalkPool::openFoldersHeld(), 0);
        }
    }
    WalkPool::setOpenFolderBudget(saved);
}

class TmpfsBelowRoot : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = t_ / "root";
        ASSERT_TRUE(fixtures::makeDirs(root_));
        ASSERT_TRUE(fixtures::makeDirs(root_ + "/mnt"));
        ASSERT_TRUE(fixtures::writeFile(root_ + "/here", 10000));
        if (::mount("tmpfs", (root_ + "/mnt").c_str(), "tmpfs", 0, "size=4m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                         << "); needs root with CAP_SYS_ADMIN";
        mounted_ = true;
        ASSERT_TRUE(fixtures::makeDirs(root_ + "/mnt/inner"));
        ASSERT_TRUE(fixtures::writeFile(root_ + "/mnt/inner/file", 100000));
    }
    void TearDown() override {
        if (mounted_) ::umount2((root_ + "/mnt").c_str(), MNT_DETACH);
    }
    TempDir t_;
    std::string root_;
    bool mounted_ = false;
};

TEST_F(TmpfsBelowRoot, OtherFileSystemCountsWithItsOwnSizeOnly) {
    std::int64_t mountOwn = fixtures::allocatedOf(root_ + "/mnt");
    for (int w : kWorkerCounts) {
        SCOPED_TRACE("workers " + workersName(w));
        SizeStore store;
        ScanStats st = Scanner::scan(root_, store, {}, {}, {.workers = w});
        // du -x leaves the mount point out; we count it as a folder of its own size.
        EXPECT_EQ(st.bytes, fixtures::allocatedSize(root_) + mountOwn);
        EXPECT_EQ(st.dirs, 2);
        EXPECT_EQ(st.files, 1);
        EXPECT_EQ(store.get(root_ + "/mnt"), mountOwn);
        EXPECT_FALSE(store.get(root_ + "/mnt/inner"));
        EXPECT_EQ(store.get(root_), st.bytes);
    }
}

// Unreadable folders: root reads everything, so the walk runs in a child
// process as nobody, over a tree owned by nobody with some folders mode 000.
// The child re-executes this test program with the DISABLED_ case below.
TEST(Scanner, UnreadableFoldersAsUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to the nobody user";
    TempDir t;
    std::string root = t / "root";
    ASSERT_TRUE(fixtures::makeDirs(root));
    buildMixedTree(root, 7, 60);
    ASSERT_TRUE(fixtures::makeDirs(root + "/closed"));
    ASSERT_TRUE(fixtures::writeFile(root + "/closed/secret", 50000));
    ASSERT_TRUE(fixtures::makeDirs(root + "/d0/closed2"));
    ASSERT_TRUE(fixtures::makeDirs(root + "/d0/closed2/deeper"));
    ASSERT_TRUE(fixtures::chownTree(t.path(), fixtures::kNobodyUid, fixtures::kNobodyGid));
    ASSERT_EQ(::chmod((root + "/closed").c_str(), 0), 0);
    ASSERT_EQ(::chmod((root + "/d0/closed2").c_str(), 0), 0);

    fixtures::ProgramOptions asNobody;
    asNobody.asNobody = true;
    asNobody.env["KELVARA_UNREADABLE_ROOT"] = root;
    fixtures::ProgramResult child =
        fixtures::runProgram({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                              "--gtest_filter=ScannerAsNobody.DISABLED_UnreadableChild"},
                             asNobody);
    EXPECT_EQ(child.status, 0) << "the unprivileged walk failed:\n" << child.out << child.err;
}

TEST(ScannerAsNobody, DISABLED_UnreadableChild) {
    const char* r = std::getenv("KELVARA_UNREADABLE_ROOT");
    ASSERT_TRUE(r);
    ASSERT_NE(::geteuid(), 0u);
    std::string root = r;
    for (int w : kWorkerCounts) {
        SCOPED_TRACE("workers " + workersName(w));
        SizeStore store;
        ScanStats st = Scanner::scan(root, store, {}, {}, {.workers = w});
        expectMatchesDu(root, st, store);
        EXPECT_EQ(st.unreadable, 2);
        // Entered, counted, stored with its own size, included in its parent.
        EXPECT_EQ(store.get(root + "/closed"), fixtures::allocatedOf(root + "/closed"));
        EXPECT_FALSE(store.get(root + "/closed/secret"));
        EXPECT_FALSE(store.get(root + "/d0/closed2/deeper"));
        // A root that cannot be listed.
        SizeStore single;
        ScanStats closed = Scanner::scan(root + "/closed", single, {}, {}, {.workers = w});
        EXPECT_EQ(closed, (ScanStats{fixtures::allocatedOf(root + "/closed"), 0, 1, 1}));
        EXPECT_EQ(single.get(root + "/closed"), closed.bytes);
    }
}

class FlatTree : public ::testing::Test {
  protected:
    // A root folder with `files` empty files.
    std::string make(int files) {
        std::string root = t_ / ("flat" + std::to_string(files));
        EXPECT_TRUE(fixtures::makeDirs(root));
        for (int i = 0; i < files; ++i) {
            int fd = ::open((root + "/" + std::to_string(i)).c_str(),
                            O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ::close(fd);
        }
        return root;
    }
    TempDir t_;
};

TEST_F(FlatTree, FewerThan4000EntriesNeverReportOrAsk) {
    std::string root = make(3998);  // 3999 entries with the root
    for (int w : kWorkerCounts) {
        int calls = 0;
        SizeStore store;
        ScanStats st = Scanner::scan(
            root, store, [&](std::int64_t) { ++calls; }, [&] { return ++calls > 0; },
            {.workers = w});
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(st.files, 3998);
    }
}

TEST_F(FlatTree, OneWorkerStopsExactlyAfterThe4000thEntry) {
    std::string root = make(9999);  // 10,000 entries
    SizeStore store;
    int asked = 0, reported = 0;
    ScanStats st = Scanner::scan(
        root, store, [&](std::int64_t) { ++reported; },
        [&] {
            ++asked;
            return true;
        },
        {.workers = 1});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(st.dirs, 1);
    EXPECT_EQ(st.files, 3999);
    EXPECT_EQ(st.unreadable, 0);
    EXPECT_EQ(st.bytes, fixtures::allocatedOf(root));  // everything counted so far
    EXPECT_FALSE(store.get(root));                     // still open: not stored
}

TEST_F(FlatTree, ProgressAndCancellationRunOnTheCallersThread) {
    std::string root = make(9999);
    for (int w : kWorkerCounts) {
        SCOPED_TRACE("workers " + workersName(w));
        SizeStore store;
        std::thread::id caller = std::this_thread::get_id();
        int asked = 0;
        std::vector<std::int64_t> reports;
        bool elsewhere = false;
        ScanStats st = Scanner::scan(
            root, store,
            [&](std::int64_t b) {
                elsewhere |= std::this_thread::get_id() != caller;
                reports.push_back(b);
            },
            [&] {
                elsewhere |= std::this_thread::get_id() != caller;
                ++asked;
                return false;
            },
            {.workers = w});
        EXPECT_FALSE(elsewhere);
        EXPECT_EQ(st.files, 9999);
        EXPECT_LE(asked, 2);  // at most once per 4000 entries
        EXPECT_EQ(reports.size(), static_cast<std::size_t>(asked));
        if (w == 1) {
            EXPECT_EQ(asked, 2);
        }
        for (std::int64_t b : reports) EXPECT_LE(b, st.bytes);
        EXPECT_EQ(store.get(root), st.bytes);
    }
}

TEST(Scanner, CancelledPooledWalkStopsSoonAndStoresOnlyFinishedFolders) {
    TempDir t;
    std::string root = t / "wide";
    ASSERT_TRUE(fixtures::makeDirs(root));
    // 200 folders of 200 empty files: 40,201 entries.
    for (int d = 0; d < 200; ++d) {
        std::string dir = root + "/d" + std::to_string(d);
        ASSERT_TRUE(fixtures::makeDirs(dir));
        for (int f = 0; f < 200; ++f) {
            int fd = ::open((dir + "/" + std::to_string(f)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC,
                            0644);
            ::close(fd);
        }
    }
    SizeStore full;
    ScanStats all = Scanner::scan(root, full, {}, {}, {.workers = 1});
    for (int w : {2, 0}) {
        SCOPED_TRACE("workers " + workersName(w));
        SizeStore store;
        int asked = 0;
        ScanStats st = Scanner::scan(root, store, {},
                                     [&] {
                                         ++asked;
                                         return true;
                                     },
                                     {.workers = w});
        EXPECT_EQ(asked, 1);
        std::int64_t entries = st.files + st.dirs + st.unreadable;
        RecordProperty("entriesCountedWorkers" + workersName(w), std::to_string(entries));
        EXPECT_GE(entries, 4000);
        EXPECT_LT(entries, all.files + all.dirs);
        EXPECT_FALSE(store.get(root));
        // What was stored is a finished folder's true total.
        for (int d = 0; d < 200; ++d) {
            std::string dir = root + "/d" + std::to_string(d);
            if (auto got = store.get(dir)) {
                EXPECT_EQ(got, full.get(dir)) << dir;
            }
        }
        EXPECT_EQ(WalkPool::openFoldersHeld(), 0);
    }
}

// Several walks at once share the pool and one store (run under TSan too).
TEST(Scanner, ConcurrentWalksShareThePoolAndTheStore) {
    TempDir t;
    std::vector<std::string> roots;
    for (int i = 0; i < 6; ++i) {
        roots.push_back(t / ("tree" + std::to_string(i)));
        ASSERT_TRUE(fixtures::makeDirs(roots.back()));
        buildMixedTree(roots.back(), 100 + i, 150);
    }
    std::vector<std::int64_t> expected;
    for (const auto& r : roots) expected.push_back(fixtures::allocatedSize(r));
    SizeStore store;
    std::vector<ScanStats> got(roots.size());
    std::vector<std::thread> threads;
    std::atomic<int> progressCalls{0};
    for (std::size_t i = 0; i < roots.size(); ++i)
        threads.emplace_back([&, i] {
            got[i] = Scanner::scan(
                roots[i], store, [&](std::int64_t) { progressCalls++; }, [] { return false; },
                {.workers = static_cast<int>(i % 3)});
            // Readers and removals interleave with the other walks' writes.
            EXPECT_EQ(store.get(roots[i]), got[i].bytes);
        });
    for (auto& th : threads) th.join();
    for (std::size_t i = 0; i < roots.size(); ++i) {
        EXPECT_EQ(got[i].bytes, expected[i]) << roots[i];
        EXPECT_EQ(store.removeSubtree(roots[i]), expected[i]);
    }
    EXPECT_EQ(store.count(), 0u);
    EXPECT_GE(WalkPool::threadCount(), 1);
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

// More pooled walks than pool threads, on trees big enough that threads
// yield to other walks mid-way: every walk still finishes with exact results.
TEST(Scanner, ManyPooledWalksTakeTurnsOnThePool) {
    TempDir t;
    std::string root = t / "shared";
    ASSERT_TRUE(fixtures::makeDirs(root));
    for (int a = 0; a < 40; ++a) {
        std::string da = root + "/a" + std::to_string(a);
        ASSERT_TRUE(fixtures::makeDirs(da));
        for (int b = 0; b < 40; ++b) {
            ASSERT_TRUE(fixtures::makeDirs(da + "/b" + std::to_string(b)));
            ASSERT_TRUE(
                fixtures::writeFile(da + "/b" + std::to_string(b) + "/f", 1 + (a * b) % 9000));
        }
    }
    // The files' blocks are allocated before anything is measured: on a busy
    // machine writeback may otherwise start during the walks, and a file's
    // block count read while its delayed allocation is being made can be
    // briefly short, so du and each walk would not agree for reasons of the
    // file system's own.
    {
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::syncfs(fd), 0);
        ::close(fd);
    }
    std::int64_t expected = fixtures::allocatedSize(root);
    int walks = WalkPool::threadCount() + 4;
    SizeStore store;
    std::vector<std::thread> threads;
    std::vector<ScanStats> got(walks);
    for (int i = 0; i < walks; ++i)
        threads.emplace_back(
            [&, i] { got[i] = Scanner::scan(root, store, {}, {}, {.workers = 0}); });
    for (auto& th : threads) th.join();
    for (const ScanStats& s : got) {
        EXPECT_EQ(s.bytes, expected);
        EXPECT_EQ(s.dirs, 1 + 40 + 1600);
        EXPECT_EQ(s.files, 1600);
    }
    EXPECT_EQ(store.get(root), expected);
    EXPECT_EQ(WalkPool::openFoldersHeld(), 0);
}

}  // namespace
}  // namespace kelvara
