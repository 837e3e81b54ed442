// SPDX-License-Identifier: GPL-3.0-or-later
// Faults met by the scan engine and the deletion: odd roots, files that
// vanish or change type while they are walked, listed or deleted, a folder
// swapped for a link between listing and deletion, permission-denied folders
// at every depth, a 10,000-level chain and a folder of 200,000 entries. Every
// case checks that a sentinel folder outside the fixture is left untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "fixtures/child_process.h"
#include "fixtures/fake_home.h"
#include "fixtures/sentinel.h"
#include "fixtures/shell_text.h"
#include "fixtures/temp_dir.h"
#include "platform/trash.h"
#include "scan/entry_lister.h"
#include "scan/scanner.h"
#include "scan/size_store.h"
#include "tools/cleaner.h"

namespace kelvara {
namespace {

using fixtures::allocatedSize;
using fixtures::exists;
using fixtures::makeDirs;
using fixtures::writeFile;

std::int64_t lstatSize(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : 0;
}

class EngineFaults : public ::testing::Test {
  public:
    fixtures::Sentinel sentinel;
    fixtures::TempDir dir{"kelvara-faults"};
    SizeStore store;

    void SetUp() override {
        // Trash moves land in this test's own data folder.
        setenv("XDG_DATA_HOME", dir.sub("data").c_str(), 1);
    }
    void TearDown() override { EXPECT_EQ(sentinel.changes(), ""); }
};

// --- Odd roots ------------------------------------------------------------

struct RootCase {
    const char* name;
    std::function<std::string(EngineFaults&)> make;  // returns the root
    bool listable;
    std::int64_t unreadable;  // the walk's unreadable count
};

class RootKinds : public EngineFaults, public ::testing::WithParamInterface<RootCase> {};

TEST_P(RootKinds, ScanListAndDeleteAnOddRoot) {
    const std::string root = GetParam().make(*this);
    // The walk: a followed root link measures what it points at, and it never
    // counts anything of the sentinel unless the root is a link to it.
    ScanStats s = Scanner::scan(root, store);
    EXPECT_EQ(s.unreadable, GetParam().unreadable);
    EXPECT_GE(s.bytes, 0);
    auto rows = EntryLister::list(root, store);
    EXPECT_EQ(rows.has_value(), GetParam().listable);
    // Deleting the root removes the item itself (a link, not its target).
    DeleteOutcome out = Cleaner::deleteItems({root}, true, lstatSize);
    EXPECT_EQ(out.deleted.size() + out.failed.size(), 1u);
    if (!out.deleted.empty()) {
        EXPECT_FALSE(exists(root));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RootKinds,
    ::testing::Values(
        RootCase{"file",
                 [](EngineFaults& t) {
                     writeFile(t.dir.sub("root-file"), 5000);
                     return t.dir.sub("root-file");
                 },
                 false, 0},
        RootCase{"missing", [](EngineFaults& t) { return t.dir.sub("does/not/exist"); }, false, 1},
        RootCase{"linkToSentinel",
                 [](EngineFaults& t) {
                     symlink(t.sentinel.path().c_str(), t.dir.sub("root-link").c_str());
                     return t.dir.sub("root-link");
                 },
                 true, 0},
        RootCase{"danglingLink",
                 [](EngineFaults& t) {
                     symlink("/nonexistent/kelvara", t.dir.sub("dangling").c_str());
                     return t.dir.sub("dangling");
                 },
                 false, 0},  // measured as the link itself, like fts's FTS_SLNONE
        RootCase{"emptyFolder",
                 [](EngineFaults& t) {
                     makeDirs(t.dir.sub("empty"));
                     return t.dir.sub("empty");
                 },
                 true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineFaults, RootLinkIsFollowedForMeasuringOnly) {
    const std::string link = dir.sub("root-link");
    ASSERT_EQ(symlink(sentinel.path().c_str(), link.c_str()), 0);
    ScanStats s = Scanner::scan(link, store);
    EXPECT_GT(s.files, 3);
    EXPECT_GT(s.bytes, 70000);
    DeleteOutcome trashed = Cleaner::deleteItems({link}, false, lstatSize);
    EXPECT_EQ(trashed.deleted.size(), 1u);
    EXPECT_FALSE(exists(link));
    EXPECT_TRUE(fixtures::isSymlink(Platform::homeTrash() + "/files/root-link"));
}

// --- Items that vanish or change type while they are walked --------------

// A thread that keeps replacing a file by a folder, a folder by a link and
// removing them again, below `where`, until stopped.
class Churn {
  public:
    explicit Churn(std::string where, std::string outside) : where_(std::move(where)) {
        thread_ = std::thread([this, outside] {
            int i = 0;
            while (!stop_) {
                const std::string p = where_ + "/churn" + std::to_string(i % 50);
                const std::string q = where_ + "/sub/churn" + std::to_string(i % 37);
                switch (i % 5) {
                    case 0:
                        writeFile(p, 9000);
                        break;
                    case 1:
                        fixtures::removeTree(p);
                        makeDirs(p + "/x/y");
                        break;
                    case 2:
                        fixtures::removeTree(p);
                        symlink(outside.c_str(), p.c_str());
                        break;
                    case 3:
                        fixtures::removeTree(p);
                        mkfifo(p.c_str(), 0644);
                        break;
                    default:
                        fixtures::removeTree(p);
                        writeFile(q, 100);
                        fixtures::removeTree(q);
                }
                ++i;
                ++rounds_;
            }
        });
    }
    ~Churn() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int rounds() const { return rounds_; }

  private:
    std::string where_;
    std::atomic<bool> stop_{false};
    std::atomic<int> rounds_{0};
    std::thread thread_;
};

TEST_F(EngineFaults, ScanAndListWhileItemsVanishAndChangeType) {
    const std::string root = dir.sub("busy");
    for (int i = 0; i < 300; ++i) writeFile(root + "/stay/f" + std::to_string(i), 1000);
    makeDirs(root + "/sub");
    Churn churn(root, sentinel.path());
    int passes = 0;
    while (churn.rounds() < 3000 && passes < 2000) {
        ScanStats s = Scanner::scan(root, store);
        EXPECT_GE(s.files, 300);
        auto rows = EntryLister::list(root, store);
        ASSERT_TRUE(rows.has_value());
        for (const auto& e : *rows) EXPECT_EQ(e.path.rfind(root + "/", 0), 0u) << e.path;
        ++passes;
    }
    churn.stop();
    // Once quiet, the walk agrees with an independent count.
    SizeStore quiet;
    EXPECT_EQ(Scanner::scan(root, quiet).bytes, allocatedSize(root));
}

TEST_F(EngineFaults, DeleteWhileItemsAppearAndChangeType) {
    for (bool permanent : {true, false}) {
        const std::string root = dir.sub(permanent ? "gone-for-good" : "gone-to-trash");
        for (int i = 0; i < 500; ++i)
            writeFile(root + "/d" + std::to_string(i % 20) + "/f" + std::to_string(i), 500);
        makeDirs(root + "/sub");
        Churn churn(root, sentinel.path());
        while (churn.rounds() < 50) std::this_thread::yield();
        DeleteOutcome out = Cleaner::deleteItems({root}, permanent, lstatSize);
        churn.stop();
        // Either it went, or it failed with an error; never both, never silently.
        EXPECT_EQ(out.deleted.size() + out.failed.size(), 1u);
        if (!out.failed.empty()) {
            EXPECT_FALSE(out.failed[0].error.description.empty());
        }
    }
}

// --- A folder swapped for a link between listing and deletion -------------

TEST_F(EngineFaults, FolderReplacedByLinkBeforeDeletionKeepsTheTarget) {
    for (bool permanent : {true, false}) {
        const std::string parent = dir.sub(permanent ? "swap-rm" : "swap-trash");
        writeFile(parent + "/victim/inner/file", 4000);
        auto rows = EntryLister::list(parent, store);
        ASSERT_TRUE(rows && rows->size() == 1u);
        const std::string victim = (*rows)[0].path;
        ASSERT_TRUE((*rows)[0].isDir);
        ASSERT_TRUE(fixtures::removeTree(victim));
        ASSERT_EQ(symlink(sentinel.path().c_str(), victim.c_str()), 0);
        DeleteOutcome out = Cleaner::deleteItems({victim}, permanent, lstatSize);
        EXPECT_EQ(out.deleted.size(), 1u);
        EXPECT_FALSE(exists(victim));
        EXPECT_EQ(sentinel.changes(), "");
    }
}

TEST_F(EngineFaults, LinkSwappedInDeepInsideTheDeletedTree) {
    // A folder two levels down turns into a link to the sentinel while the
    // removal runs: the removal must unlink the link, never enter it.
    const std::string root = dir.sub("deep-swap");
    for (int i = 0; i < 2000; ++i)
        writeFile(root + "/a" + std::to_string(i % 40) + "/f" + std::to_string(i), 100);
    writeFile(root + "/zz/inner/f", 100);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) {
            fixtures::removeTree(root + "/zz/inner");
            symlink(sentinel.path().c_str(), (root + "/zz/inner").c_str());
            unlink((root + "/zz/inner").c_str());
            makeDirs(root + "/zz/inner");
        }
    });
    DeleteOutcome out = Cleaner::deleteItems({root}, true, lstatSize);
    stop = true;
    swapper.join();
    EXPECT_EQ(out.deleted.size() + out.failed.size(), 1u);
}

// --- Permission denied at every depth -------------------------------------

TEST_F(EngineFaults, PermissionDeniedAtEveryDepth) {
    if (!fixtures::canDropPrivileges())
        GTEST_SKIP() << "needs root to switch to an unprivileged user";
    chmod(dir.path().c_str(), 0755);
    for (int depth = 0; depth <= 4; ++depth) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        const std::string root = dir.sub("denied" + std::to_string(depth));
        std::string locked = root;
        for (int d = 0; d < depth; ++d) {
            writeFile(locked + "/side" + std::to_string(d), 3000);
            locked += "/level" + std::to_string(d);
        }
        writeFile(locked + "/hidden/secret", 8000);
        ASSERT_TRUE(fixtures::chownTree(root, fixtures::kNobodyUid, fixtures::kNobodyGid));
        // Unreadable and unsearchable to its owner; its parent stays writable.
        ASSERT_EQ(chmod(locked.c_str(), 0), 0);
        int rc = fixtures::runAsUser(fixtures::kNobodyUid, fixtures::kNobodyGid, [&] {
            SizeStore s;
            // The walk pool's threads do not exist in a forked child: walk here.
            ScanOptions alone;
            alone.workers = 1;
            ScanStats st = Scanner::scan(root, s, {}, {}, alone);
            if (st.unreadable != 1) return 10;
            if (depth > 0 && st.files != depth) return 11;
            auto rows = EntryLister::list(locked, s);
            if (rows.has_value()) return 12;
            DeleteOutcome out = Cleaner::deleteItems({root}, true, lstatSize);
            if (out.failed.size() != 1 || !out.deleted.empty()) return 13;
            if (out.permissionDenied() != std::vector<std::string>{root}) return 14;
            if (!exists(locked)) return 15;
            return 0;
        });
        EXPECT_EQ(rc, 0)
            << "10 walk count, 11 files, 12 listing, 13 outcome, 14 classification, 15 removed";
        chmod(locked.c_str(), 0755);
    }
}

// --- Depth and width ------------------------------------------------------

TEST_F(EngineFaults, TenThousandLevelChain) {
    for (bool permanent : {true, false}) {
        SCOPED_TRACE(permanent ? "for good" : "to the Trash");
        const std::string root = dir.sub(permanent ? "chain-rm" : "chain-trash");
        ASSERT_TRUE(makeDirs(root));
        ASSERT_FALSE(fixtures::makeChain(root, 10000).empty());
        SizeStore s;
        ScanStats st = Scanner::scan(root, s);
        EXPECT_EQ(st.dirs, 10001);
        EXPECT_EQ(st.files, 1);
        EXPECT_EQ(st.unreadable, 0);
        EXPECT_EQ(st.bytes, allocatedSize(root));
        auto rows = EntryLister::list(root, s);
        ASSERT_TRUE(rows.has_value());
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_EQ((*rows)[0].size, st.bytes - lstatSize(root));
        DeleteOutcome out = Cleaner::deleteItems({root}, permanent, lstatSize);
        ASSERT_EQ(out.deleted.size(), 1u)
            << (out.failed.empty() ? "" : out.failed[0].error.description);
        EXPECT_FALSE(exists(root));
    }
}

TEST_F(EngineFaults, FolderWithTwoHundredThousandEntries) {
    const std::string root = dir.sub("wide");
    makeDirs(root);
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 200000; ++i) {
        std::string name = "entry-" + std::to_string(i);
        if (i % 10 == 0) {
            mkdirat(fd, name.c_str(), 0755);
        } else {
            int f = openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644);
            close(f);
        }
    }
    close(fd);
    ScanStats st = Scanner::scan(root, store);
    EXPECT_EQ(st.files, 180000);
    EXPECT_EQ(st.dirs, 20001);
    EXPECT_EQ(st.bytes, allocatedSize(root));
    auto rows = EntryLister::list(root, store);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 200000u);
    auto children = Cleaner::contents(root);
    EXPECT_EQ(children.size(), 200000u);
    DeleteOutcome out = Cleaner::deleteItems({root}, true, lstatSize);
    ASSERT_EQ(out.deleted.size(), 1u);
    EXPECT_FALSE(exists(root));
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

std::string percentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Every odd name goes to the Trash with an info file whose Path= gives back
// exactly the original bytes; the items keep their content.
TEST_F(EngineFaults, TrashInfoKeepsHostileNamesByteForByte) {
    const std::string folder = dir.sub("hostile");
    std::vector<std::string> paths;
    for (const auto& name : fixtures::hostileNameList()) {
        paths.push_back(folder + "/" + name);
        ASSERT_TRUE(writeFile(paths.back(), 777));
    }
    DeleteOutcome out = Cleaner::deleteItems(paths, false, lstatSize);
    ASSERT_EQ(out.deleted.size(), paths.size());
    const std::string info = Platform::homeTrash() + "/info";
    std::set<std::string> recorded;
    for (const auto& p : Cleaner::contents(info)) {
        const std::string text = fixtures::readText(p);
        const auto at = text.find("\nPath=");
        ASSERT_NE(at, std::string::npos) << text;
        const auto end = text.find('\n', at + 6);
        const std::string value = text.substr(at + 6, end - at - 6);
        // The value itself is plain ASCII with no line break or space.
        for (unsigned char c : value) EXPECT_TRUE(c > 0x20 && c < 0x7f) << fixtures::escaped(value);
        recorded.insert(percentDecode(value));
    }
    for (const auto& p : paths) EXPECT_TRUE(recorded.count(p)) << fixtures::escaped(p);
}

}  // namespace
}  // namespace kelvara
