// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/cleaner.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/child_process.h"
#include "fixtures/sandbox_env.h"
#include "fixtures/temp_dir.h"
#include "platform/path_text.h"
#include "platform/trash.h"
#include "tools/remove_tree.h"
#include "tools/shell.h"

namespace kelvara {
namespace {

using fixtures::exists;
using fixtures::makeDirs;
using fixtures::readText;
using fixtures::ScopedEnv;
using fixtures::TempDir;
using fixtures::writeScript;
using fixtures::writeText;

std::vector<std::string> deletedPaths(const DeleteOutcome& o) {
    std::vector<std::string> v;
    for (const auto& d : o.deleted) v.push_back(d.path);
    return v;
}
std::vector<std::string> failedPaths(const DeleteOutcome& o) {
    std::vector<std::string> v;
    for (const auto& f : o.failed) v.push_back(f.path);
    return v;
}

// Keeps the real Trash out of reach: every test here trashes into its own folder.
class CleanerTest : public ::testing::Test {
  protected:
    TempDir dir;
    ScopedEnv home{"HOME", dir / "home"};
    ScopedEnv dataHome{"XDG_DATA_HOME", dir / "home/.local/share"};
    void SetUp() override { ASSERT_TRUE(makeDirs(dir / "home")); }
};

TEST_F(CleanerTest, EmptyListMeasuresNothing) {
    int calls = 0;
    DeleteOutcome o = Cleaner::deleteItems({}, true, [&](const std::string&) {
        ++calls;
        return std::int64_t{1};
    });
    EXPECT_TRUE(o.deleted.empty());
    EXPECT_TRUE(o.failed.empty());
    EXPECT_EQ(calls, 0);
}

TEST_F(CleanerTest, SizeIsTakenBeforeRemovalAndAFailureDoesNotStopTheLoop) {
    writeText(dir / "a", "1");
    writeText(dir / "c", "3");
    std::vector<std::string> measured;
    auto sizeOf = [&](const std::string& p) {
        measured.push_back(p);
        EXPECT_TRUE(exists(p) || p == dir / "b");  // still there when measured
        return static_cast<std::int64_t>(p.size());
    };
    for (bool permanent : {true, false}) {
        SCOPED_TRACE(permanent);
        writeText(dir / "a", "1");
        writeText(dir / "c", "3");
        measured.clear();
        DeleteOutcome o =
            Cleaner::deleteItems({dir / "a", dir / "b", dir / "c"}, permanent, sizeOf);
        EXPECT_EQ(deletedPaths(o), (std::vector<std::string>{dir / "a", dir / "c"}));
        ASSERT_EQ(failedPaths(o), (std::vector<std::string>{dir / "b"}));
        EXPECT_EQ(o.deleted[0].size, static_cast<std::int64_t>((dir / "a").size()));
        EXPECT_EQ(measured.size(), 3u);
        EXPECT_FALSE(exists(dir / "a"));
        EXPECT_FALSE(exists(dir / "c"));
        // A missing item is neither protected nor a permission problem.
        const DeleteError& e = o.failed[0].error;
        EXPECT_EQ(e.domain, DeleteError::kCocoaDomain);
        EXPECT_EQ(e.code, DeleteError::kFileNoSuchFile);
        EXPECT_EQ(Cleaner::underlyingErrno(e), ENOENT);
        EXPECT_NE(e.description.find(dir / "b"), std::string::npos);
        EXPECT_TRUE(o.protectedPaths().empty());
        EXPECT_TRUE(o.permissionDenied().empty());
    }
}

TEST_F(CleanerTest, TrashMovesIntoTheTrashAndPermanentRemoves) {
    makeDirs(dir / "f");
    writeText(dir / "f/inner", "x");
    DeleteOutcome t = Cleaner::deleteItems({dir / "f"}, false, {});
    ASSERT_EQ(t.deleted.size(), 1u);
    EXPECT_FALSE(exists(dir / "f"));
    std::string trash = Platform::homeTrash();
    EXPECT_EQ(trash, dir / "home/.local/share/Trash");
    EXPECT_EQ(fixtures::readText(trash + "/files/f/inner"), "x");
    EXPECT_TRUE(exists(trash + "/info/f.trashinfo"));

    makeDirs(dir / "g");
    writeText(dir / "g/inner", "x");
    DeleteOutcome p = Cleaner::deleteItems({dir / "g"}, true, {});
    ASSERT_EQ(p.deleted.size(), 1u);
    EXPECT_FALSE(exists(dir / "g"));
    EXPECT_FALSE(exists(trash + "/files/g"));
}

TEST_F(CleanerTest, RelativePathsFailAsItemsAndNothingIsRemoved) {
    makeDirs(dir / "cwd");
    makeDirs(dir / "cwd/rel");
    writeText(dir / "cwd/rel/x", "x");
    writeText(dir / "cwd/y", "y");
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir((dir / "cwd").c_str()), 0);
    int calls = 0;
    auto sizeOf = [&](const std::string&) { return ++calls, std::int64_t{0}; };
    for (bool permanent : {true, false}) {
        DeleteOutcome o =
            Cleaner::deleteItems({"rel/x", "rel", "./y", "y", "", "~/y"}, permanent, sizeOf);
        EXPECT_TRUE(o.deleted.empty());
        ASSERT_EQ(o.failed.size(), 6u);
        for (const auto& f : o.failed) {
            EXPECT_NE(f.error.description.find("absolute"), std::string::npos);
            EXPECT_EQ(Cleaner::underlyingErrno(f.error), EINVAL);
        }
    }
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(exists(dir / "cwd/rel/x"));
    EXPECT_TRUE(exists(dir / "cwd/y"));
}

TEST_F(CleanerTest, DotAndDotDotAreRefused) {
    makeDirs(dir / "keep");
    makeDirs(dir / "keep/sub");
    writeText(dir / "keep/file", "x");
    DeleteOutcome o = Cleaner::deleteItems({dir / "keep/sub/..", dir / "keep/."}, true, {});
    EXPECT_EQ(o.failed.size(), 2u);
    EXPECT_TRUE(exists(dir / "keep/file"));
}

// The outside folder a link inside the deleted folder points to.
struct OutsideFixture {
    std::string outside, victim;
    explicit OutsideFixture(const TempDir& dir) {
        outside = dir / "outside";
        victim = dir / "victim";
        makeDirs(outside);
        writeText(outside + "/precious", "keep me");
        makeDirs(victim);
        makeDirs(victim + "/sub");
        writeText(victim + "/sub/file", "x");
        symlink(outside.c_str(), (victim + "/link").c_str());
        symlink(outside.c_str(), (victim + "/sub/link2").c_str());
        symlink((outside + "/precious").c_str(), (victim + "/filelink").c_str());
    }
};

TEST_F(CleanerTest, LinkToAnOutsideFolderSurvivesForGoodAndToTheTrash) {
    for (bool permanent : {true, false}) {
        SCOPED_TRACE(permanent);
        OutsideFixture f(dir);
        DeleteOutcome o = Cleaner::deleteItems({f.victim}, permanent, {});
        ASSERT_EQ(o.deleted.size(), 1u) << (o.failed.empty() ? "" : o.failed[0].error.description);
        EXPECT_FALSE(exists(f.victim));
        EXPECT_EQ(fixtures::readText(f.outside + "/precious"), "keep me");
        if (!permanent) {
            // The links went to the Trash as links.
            struct stat st {};
            ASSERT_EQ(lstat((Platform::homeTrash() + "/files/victim/link").c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
    }
}

TEST_F(CleanerTest, ALinkGivenItselfIsRemovedAndItsTargetKept) {
    OutsideFixture f(dir);
    std::string link = dir / "toplink";
    symlink(f.outside.c_str(), link.c_str());
    DeleteOutcome o = Cleaner::deleteItems({link}, true, {});
    EXPECT_EQ(o.deleted.size(), 1u);
    EXPECT_FALSE(exists(link));
    EXPECT_TRUE(exists(f.outside + "/precious"));
    // With a trailing slash too: the link is meant, not its target's contents.
    symlink(f.outside.c_str(), link.c_str());
    o = Cleaner::deleteItems({link + "/"}, true, {});
    EXPECT_EQ(o.deleted.size(), 1u);
    EXPECT_FALSE(exists(link));
    EXPECT_TRUE(exists(f.outside + "/precious"));
}

TEST_F(CleanerTest, FolderSwappedForALinkDuringRemovalIsNotFollowed) {
    // Right before each folder is entered, swap it for a link to the outside.
    for (const char* swapped : {"/victim/sub", "/victim"}) {
        SCOPED_TRACE(swapped);
        OutsideFixture f(dir);
        std::string target = dir.path() + swapped;
        int swaps = 0;
        auto hook = [&](const std::string& path) {
            if (path != target) return;
            ++swaps;
            std::string cmd = "rm -rf '" + path + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            ASSERT_EQ(symlink(f.outside.c_str(), path.c_str()), 0);
        };
        RemoveTree::Result r = RemoveTree::remove(f.victim, hook);
        EXPECT_EQ(swaps, 1);
        EXPECT_TRUE(r.ok) << r.errorPath << ": " << r.error;
        EXPECT_FALSE(exists(f.victim));
        EXPECT_EQ(fixtures::readText(f.outside + "/precious"), "keep me");
    }
}

TEST_F(CleanerTest, AVolumeMountedInsideIsNotEntered) {
    makeDirs(dir / "victim");
    makeDirs(dir / "victim/mnt");
    writeText(dir / "victim/file", "x");
    if (mount("kelvara-test", (dir / "victim/mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    writeText(dir / "victim/mnt/other volume", "stay");
    DeleteOutcome o = Cleaner::deleteItems({dir / "victim"}, true, {});
    // The mount point itself is refused before anything in it is touched.
    DeleteOutcome itself = Cleaner::deleteItems({dir / "victim/mnt"}, true, {});
    bool stillThere = exists(dir / "victim/mnt/other volume");
    umount2((dir / "victim/mnt").c_str(), MNT_DETACH);
    EXPECT_TRUE(stillThere);
    EXPECT_FALSE(exists(dir / "victim/file"));
    ASSERT_EQ(o.failed.size(), 1u);
    EXPECT_EQ(Cleaner::underlyingErrno(o.failed[0].error), EXDEV);
    EXPECT_NE(o.failed[0].error.description.find(dir / "victim/mnt"), std::string::npos);
    ASSERT_EQ(itself.failed.size(), 1u);
    EXPECT_EQ(Cleaner::underlyingErrno(itself.failed[0].error), EBUSY);
}

TEST_F(CleanerTest, ABindMountInsideIsNotEntered) {
    makeDirs(dir / "elsewhere");
    writeText(dir / "elsewhere/precious", "keep me");
    makeDirs(dir / "victim");
    makeDirs(dir / "victim/bound");
    if (mount((dir / "elsewhere").c_str(), (dir / "victim/bound").c_str(), nullptr, MS_BIND,
              nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount: " << std::strerror(errno);
    DeleteOutcome o = Cleaner::deleteItems({dir / "victim"}, true, {});
    umount2((dir / "victim/bound").c_str(), MNT_DETACH);
    EXPECT_EQ(fixtures::readText(dir / "elsewhere/precious"), "keep me");
    ASSERT_EQ(o.failed.size(), 1u);
    EXPECT_EQ(Cleaner::underlyingErrno(o.failed[0].error), EXDEV);
}

TEST_F(CleanerTest, VeryDeepTreeIsRemoved) {
    // Deeper than PATH_MAX and than the descriptors kept open at once.
    makeDirs(dir / "deep");
    int fd = open((dir / "deep").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(mkdirat(fd, "dd", 0755), 0);
        int f = openat(fd, "x", O_WRONLY | O_CREAT, 0644);
        close(f);
        int next = openat(fd, "dd", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    close(fd);
    DeleteOutcome o = Cleaner::deleteItems({dir / "deep"}, true, {});
    EXPECT_EQ(o.deleted.size(), 1u) << (o.failed.empty() ? "" : o.failed[0].error.description);
    EXPECT_FALSE(exists(dir / "deep"));
}

// Fixture owned by nobody with parts nobody may not remove; the deletion runs
// as nobody in a forked child (root ignores permissions).
TEST_F(CleanerTest, KeepsGoingAfterAFailureInsideAndClassifiesIt) {
    std::string top = dir / "perm";
    makeDirs(top);
    makeDirs(top + "/a");
    writeText(top + "/a/one", "1");
    makeDirs(top + "/locked");  // root-owned: nobody cannot empty it
    writeText(top + "/locked/kept", "k");
    makeDirs(top + "/z");
    writeText(top + "/z/two", "2");
    chmod(dir.path().c_str(), 0755);
    for (const char* p : {"", "/a", "/a/one", "/z", "/z/two"})
        ASSERT_EQ(chown((top + p).c_str(), fixtures::kNobodyUid, fixtures::kNobodyGid), 0);
    // A sticky folder: nobody may not remove root's file in it (EPERM, "protected").
    std::string sticky = dir / "sticky";
    makeDirs(sticky);
    chmod(sticky.c_str(), 01777);
    writeText(sticky + "/roots", "r");

    int code = fixtures::runAsUser(fixtures::kNobodyUid, fixtures::kNobodyGid, [&] {
        DeleteOutcome o = Cleaner::deleteItems({top, sticky + "/roots"}, true, {});
        if (o.failed.size() != 2) return 10;
        if (o.permissionDenied() != std::vector<std::string>{top}) return 11;
        if (o.protectedPaths() != std::vector<std::string>{sticky + "/roots"}) return 12;
        if (o.failed[0].error.code != DeleteError::kFileWriteNoPermission) return 13;
        if (o.failed[0].error.description.find(top + "/locked") == std::string::npos) return 14;
        return 0;
    });
    if (code == fixtures::kCannotDrop)
        GTEST_SKIP() << "cannot drop privileges to nobody (not root?)";
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(exists(top + "/a"));
    EXPECT_FALSE(exists(top + "/z"));  // after the failure, still removed
    EXPECT_TRUE(exists(top + "/locked/kept"));
    EXPECT_TRUE(exists(sticky + "/roots"));
}

TEST_F(CleanerTest, ParentNeedsNoReadPermission) {
    // Like rm: write and search permission on the parent suffice.
    std::string parent = dir / "wx";
    makeDirs(parent);
    makeDirs(parent + "/sub");
    writeText(parent + "/sub/f", "f");
    chmod(dir.path().c_str(), 0755);
    std::string cmd = "chown -R 65534:65534 '" + parent + "' && chmod 0333 '" + parent + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    int code = fixtures::runAsUser(fixtures::kNobodyUid, fixtures::kNobodyGid, [&] {
        DeleteOutcome o = Cleaner::deleteItems({parent + "/sub"}, true, {});
        return o.deleted.size() == 1 ? 0 : 1;
    });
    if (code == fixtures::kCannotDrop)
        GTEST_SKIP() << "cannot drop privileges to nobody (not root?)";
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(exists(parent + "/sub"));
}

// Failures deep down, in folders that were closed and reopened on the way
// back up, are neither retried forever nor allowed to stop the rest.
TEST_F(CleanerTest, FailuresInADeepTreeAreSkippedOnTheWayBack) {
    std::string top = dir / "deep";
    makeDirs(top);
    chmod(dir.path().c_str(), 0755);
    std::string level = top;
    std::vector<std::string> levels;
    for (int i = 0; i < 150; ++i) {
        level += "/d";
        ASSERT_TRUE(makeDirs(level));
        writeText(level + "/f", "f");
        levels.push_back(level);
    }
    std::string cmd = "chown -R 65534:65534 '" + top + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Root-owned folders with a file each, near the top and deep down.
    for (int at : {5, 120}) {
        ASSERT_TRUE(makeDirs(levels[at] + "/locked"));
        writeText(levels[at] + "/locked/kept", "k");
    }
    int code = fixtures::runAsUser(fixtures::kNobodyUid, fixtures::kNobodyGid, [&] {
        DeleteOutcome o = Cleaner::deleteItems({top}, true, {});
        return o.failed.size() == 1 && o.permissionDenied().size() == 1 ? 0 : 1;
    });
    if (code == fixtures::kCannotDrop)
        GTEST_SKIP() << "cannot drop privileges to nobody (not root?)";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(exists(levels[5] + "/locked/kept"));
    EXPECT_TRUE(exists(levels[120] + "/locked/kept"));
    EXPECT_FALSE(exists(levels[5] + "/f"));
    EXPECT_FALSE(exists(levels[121]));
    EXPECT_FALSE(exists(levels[60] + "/f"));
    EXPECT_FALSE(exists(levels[120] + "/f"));
}

TEST(DeleteOutcomeTest, ClassificationFollowsTheUnderlyingErrno) {
    auto cocoa = [](int code, std::optional<int> err) {
        DeleteError e;
        e.domain = DeleteError::kCocoaDomain;
        e.code = code;
        if (err) e.underlying = std::make_shared<const DeleteError>(DeleteError::posix(*err));
        return e;
    };
    struct Case {
        const char* name;
        DeleteError error;
        bool isProtected, denied;
    } cases[] = {
        {"513+EPERM", cocoa(513, EPERM), true, false},
        {"513+EACCES", cocoa(513, EACCES), false, true},
        {"642 alone", cocoa(642, std::nullopt), false, true},
        {"257 alone", cocoa(257, std::nullopt), false, true},
        {"513 alone", cocoa(513, std::nullopt), false, true},
        {"4 alone", cocoa(4, std::nullopt), false, false},
        {"513+EBUSY", cocoa(513, EBUSY), false, false},
        {"posix EPERM", DeleteError::posix(EPERM), true, false},
        {"other domain 513", DeleteError{"Other", 513, "", nullptr}, false, false},
    };
    DeleteOutcome o;
    for (const auto& c : cases) o.failed.push_back({c.name, c.error});
    std::vector<std::string> wantProtected, wantDenied;
    for (const auto& c : cases) {
        if (c.isProtected) wantProtected.push_back(c.name);
        if (c.denied) wantDenied.push_back(c.name);
    }
    EXPECT_EQ(o.protectedPaths(), wantProtected);
    EXPECT_EQ(o.permissionDenied(), wantDenied);
}

TEST(CleanerUnderlyingErrno, FollowsTheChain) {
    DeleteError posix = DeleteError::posix(EPERM);
    posix.underlying = std::make_shared<const DeleteError>(DeleteError::posix(EACCES));
    EXPECT_EQ(Cleaner::underlyingErrno(posix), EPERM);  // its own code, userInfo not looked at

    DeleteError deep{"A", 1, "", nullptr};
    auto mid = std::make_shared<DeleteError>(DeleteError{"B", 2, "", nullptr});
    mid->underlying = std::make_shared<const DeleteError>(DeleteError::posix(ENOSPC));
    deep.underlying = mid;
    EXPECT_EQ(Cleaner::underlyingErrno(deep), ENOSPC);
    EXPECT_EQ(Cleaner::underlyingErrno(DeleteError{"A", 1, "", nullptr}), std::nullopt);
}

TEST(CleanerContents, JoinsWithOneSlash) {
    auto root = Cleaner::contents("/");
    ASSERT_FALSE(root.empty());
    for (const auto& p : root) {
        EXPECT_EQ(p[0], '/');
        EXPECT_NE(p[1], '/');
    }
    EXPECT_NE(std::find(root.begin(), root.end(), "/tmp"), root.end());

    TempDir dir;
    writeText(dir / ".hidden", "");
    writeText(dir / "b\xFF", "");
    auto c = Cleaner::contents(dir.path());
    std::sort(c.begin(), c.end());
    EXPECT_EQ(c, (std::vector<std::string>{dir / ".hidden", dir / "b\xFF"}));
    EXPECT_TRUE(Cleaner::contents(dir / "missing").empty());
}

TEST(CleanerContents, AFolderThatCannotBeReadIsAFailureNotAnEmptyFolder) {
    TempDir dir;
    writeText(dir / "x", "");
    EXPECT_EQ(Cleaner::listContents(dir.path()).error, 0);
    EXPECT_EQ(Cleaner::listContents(dir / "missing").error, ENOENT);
    EXPECT_EQ(Cleaner::listContents(dir / "x").error, ENOTDIR);
    // A folder its reader may enter but not read.
    ASSERT_TRUE(fixtures::makeDirs(dir / "closed"));
    writeText(dir / "closed/inside", "");
    ASSERT_EQ(::chmod((dir / "closed").c_str(), 0311), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    if (!fixtures::canDropPrivileges()) GTEST_SKIP() << "cannot drop privileges here";
    const int code = fixtures::runAsUser(fixtures::kNobodyUid, fixtures::kNobodyGid, [&] {
        const Cleaner::Contents c = Cleaner::listContents(dir / "closed");
        return c.error == EACCES && c.paths.empty() && Cleaner::contents(dir / "closed").empty()
                   ? 0
                   : 1;
    });
    EXPECT_EQ(code, 0);
}

TEST(CleanerAdmin, CommandLineQuotesEveryPathAsOneWord) {
    EXPECT_EQ(Cleaner::adminCommandLine({"/a b", "/it's"}), "/bin/rm -rf '/a b' '/it'\\''s'");
}

TEST(CleanerAdmin, EmptyListRunsNothing) {
    TempDir dir;
    ToolConfig tools;
    tools.adminViaOsascript = false;
    tools.pkexec = writeScript(dir / "pkexec", "touch \"$0.ran\"\nexit 1\n");
    EXPECT_EQ(Cleaner::deleteAsAdmin({}, tools), (ShellResult{0, "", ""}));
    EXPECT_FALSE(exists(dir / "pkexec.ran"));
}

// Names meant to break out of the quoting; none of the commands in them may
// run. The commands touch files in the working folder, which the tests set to
// a markers folder that must stay empty.
std::vector<std::string> hostileNames() {
    return {
        "with space",     "single'quote",        "double\"quote",
        "back\\slash",    "dollar$(touch m1)",   "tick`touch m2`",
        "semi; touch m3", "new\nline; touch m4", "bytes\xFF\xFE",
        "'$(touch m5)'",  "\"; touch m6; \"",    "-rf",
        "star*",
    };
}

// Runs the test body with the working folder set to `dir` and back.
class InFolder {
  public:
    explicit InFolder(const std::string& dir) {
        if (!getcwd(old_, sizeof old_)) old_[0] = 0;
        ok_ = chdir(dir.c_str()) == 0;
    }
    ~InFolder() {
        if (old_[0] && chdir(old_) != 0) {
        }
    }
    bool ok() const { return ok_; }

  private:
    char old_[4096];
    bool ok_ = false;
};

TEST(CleanerAdmin, ShellPassesEveryHostilePathToRmExactly) {
    TempDir dir;
    makeDirs(dir / "markers");
    // Stand-in rm: writes each argument NUL-terminated.
    ToolConfig tools;
    tools.rm = writeScript(dir / "rm", "for a in \"$@\"; do printf '%s\\0' \"$a\"; done\n");
    std::vector<std::string> paths;
    for (const auto& n : hostileNames()) paths.push_back(dir / n);
    InFolder inMarkers(dir / "markers");
    ASSERT_TRUE(inMarkers.ok());

    std::string line = Cleaner::adminCommandLine(paths, tools);
    ShellResult r = Shell::run("/bin/sh", {"-c", line});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = std::string("-rf") + '\0';
    for (const auto& p : paths) expected += p + '\0';
    // Output passes through the UTF-8 repair; compare with the same repair.
    EXPECT_EQ(r.out, PathText::repairUtf8(expected));
    EXPECT_TRUE(Cleaner::contents(dir / "markers").empty());

    // The whole privileged path: a pkexec stand-in that grants at once,
    // running Kelvara's helper on real files with those names.
    ToolConfig real;
    real.adminViaOsascript = false;
    real.runningAsRoot = false;
    real.adminHelper = KELVARA_ADMIN_HELPER;
    real.pkexec = writeScript(dir / "pkexec", "exec \"$@\"\n");
    makeDirs(dir / "victims");
    std::vector<std::string> victims;
    for (const auto& n : hostileNames()) {
        victims.push_back(dir / "victims/" + n);
        ASSERT_TRUE(writeText(victims.back(), "x"));
    }
    writeText(dir / "victims/bystander", "stay");
    ShellResult del = Cleaner::deleteAsAdmin(victims, real);
    EXPECT_EQ(del.status, 0) << del.err;
    EXPECT_EQ(Cleaner::contents(dir / "victims"),
              std::vector<std::string>{dir / "victims/bystander"});
    EXPECT_TRUE(Cleaner::contents(dir / "markers").empty());
}

// 100,000 paths make a command line of megabytes, far past what one
// argument or one program start may carry: the script runner's shell (the
// macOS retry) still gets every path, in order, and a failing part fails the
// whole without stopping the rest.
TEST(CleanerAdmin, ManyPathsAllReachRmThroughOneScript) {
    TempDir dir;
    ToolConfig tools;
    tools.adminViaOsascript = false;
    tools.rm = writeScript(dir / "rm", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> " +
                                           dir / "seen" +
                                           "\ncase \" $* \" in *\" /fails \"*) exit 1;; esac\n");
    std::vector<std::string> paths;
    const std::string name(40, 'n');
    for (int i = 0; i < 100'000; ++i)
        paths.push_back("/folder 'a'/" + name + std::to_string(i) + (i % 7 == 0 ? "\nx" : ""));
    paths.insert(paths.begin() + 500, "/fails");

    auto runScript = [&](const std::vector<std::string>& all) {
        return Shell::runWithInput("/bin/sh", {"-s"}, Cleaner::adminCommandLine(all, tools) + "\n");
    };
    const ShellResult r = runScript(paths);
    EXPECT_EQ(r.status, 1) << r.err;
    std::string expected;
    std::size_t lines = 0;
    for (const auto& p : paths) expected += p + "\n";
    const std::string seen = readText(dir / "seen");
    for (char c : seen) lines += c == '\n';
    // Each rm starts with "-rf"; those lines aside, the paths come in order.
    std::string withoutFlags;
    std::size_t rmRuns = 0;
    for (std::size_t at = 0; at < seen.size();) {
        const std::size_t end = seen.find('\n', at);
        const std::string line = seen.substr(at, end - at + 1);
        if (line == "-rf\n")
            ++rmRuns;
        else
            withoutFlags += line;
        at = end + 1;
    }
    EXPECT_GT(rmRuns, 1u);
    EXPECT_TRUE(withoutFlags == expected) << lines << " lines seen";

    // Without the failing path everything succeeds.
    paths.erase(paths.begin() + 500);
    EXPECT_EQ(runScript(paths).status, 0);
    // A short list keeps the one plain line.
    EXPECT_EQ(Cleaner::adminCommandLine({"/a", "/b"}, tools).find('\n'), std::string::npos);
}

}  // namespace
}  // namespace kelvara
