// SPDX-License-Identifier: GPL-3.0-or-later
// Removal for good of trees the user owns but cannot write: Go's module
// cache is read-only by design (folders 0555, files 0444), and `go clean
// -modcache` like `rm -rf` of an owner removes it without administrator
// rights. A read-only folder of someone else stays a permission failure.
#include "tools/remove_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/private_mounts.h"
#include "fixtures/temp_dir.h"
#include "scan/freed_bytes.h"
#include "scan/long_path.h"
#include "scan/scanner.h"
#include "scan/size_store.h"
#include "tools/cleaner.h"

namespace kelvara {
namespace {

using fixtures::exists;
using fixtures::makeDirs;
using fixtures::writeText;

// A module cache as `go mod download` leaves it: every module folder and
// everything in it read-only, the download cache beside it writable.
std::string makeModuleCache(const std::string& root) {
    const std::string mod = root + "/pkg/mod";
    const std::string m1 = mod + "/github.com/example/lib@v1.2.3";
    const std::string m2 = mod + "/golang.org/x/text@v0.14.0";
    for (const std::string& m : {m1, m2}) {
        makeDirs(m + "/internal/deep/er");
        writeText(m + "/go.mod", "module example\n", 0444);
        writeText(m + "/internal/deep/er/x.go", "package er\n", 0444);
        writeText(m + "/internal/deep/er/y.go", "package er\n", 0444);
    }
    makeDirs(mod + "/cache/download/github.com/example/lib/@v");
    writeText(mod + "/cache/download/github.com/example/lib/@v/v1.2.3.zip", "zip");
    std::string cmd = "chmod -R a-w '" + m1 + "' '" + m2 + "' && chmod a-w '" + mod +
                      "/github.com/example' '" + mod + "/golang.org/x'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return root;
}

TEST(RemoveTree, ReadOnlyModuleCacheOfTheUserIsRemovedWithoutAdministratorRights) {
    if (!fixtures::canDropPrivileges()) GTEST_SKIP() << "needs root to switch to nobody";
    fixtures::TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string go = makeModuleCache(dir.sub("home/go"));
    ASSERT_TRUE(fixtures::chownTree(dir.sub("home"), fixtures::kNobodyUid, fixtures::kNobodyGid));
    // Both ways in: the whole cache, and one module inside the read-only folders.
    const std::string one = go + "/pkg/mod/golang.org/x/text@v0.14.0";
    int rc = fixtures::runAsUser(fixtures::kNobodyUid, fixtures::kNobodyGid, [&] {
        DeleteOutcome first = Cleaner::deleteItems({one}, true, {});
        if (first.deleted.size() != 1) return 10;
        if (exists(one)) return 11;
        DeleteOutcome all = Cleaner::deleteItems({go}, true, {});
        if (!all.failed.empty()) {
            std::fprintf(stderr, "%s\n", all.failed[0].error.description.c_str());
            return 12;
        }
        return all.deleted.size() == 1 ? 0 : 13;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(exists(go));
}

TEST(RemoveTree, ReadOnlyFolderOfAnotherUserStaysAPermissionFailure) {
    if (!fixtures::canDropPrivileges()) GTEST_SKIP() << "needs root to switch to nobody";
    fixtures::TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string top = dir.sub("top");
    makeDirs(top + "/roots");
    writeText(top + "/roots/kept", "k");
    writeText(top + "/mine", "m");
    ASSERT_EQ(chown(top.c_str(), fixtures::kNobodyUid, fixtures::kNobodyGid), 0);
    ASSERT_EQ(chown((top + "/mine").c_str(), fixtures::kNobodyUid, fixtures::kNobodyGid), 0);
    ASSERT_EQ(chmod((top + "/roots").c_str(), 0555), 0);  // root's, read-only to nobody
    int rc = fixtures::runAsUser(fixtures::kNobodyUid, fixtures::kNobodyGid, [&] {
        DeleteOutcome o = Cleaner::deleteItems({top}, true, {});
        if (o.failed.size() != 1) return 10;
        return o.permissionDenied() == std::vector<std::string>{top} ? 0 : 11;
    });
    EXPECT_EQ(rc, 0);
    struct stat st {};
    ASSERT_EQ(stat((top + "/roots").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0555u);  // not someone else's to change
    EXPECT_TRUE(exists(top + "/roots/kept"));
    EXPECT_FALSE(exists(top + "/mine"));
}

// An item deep in a tree, named by a path longer than the kernel takes at
// once (as the browser of a deep chain hands it over).
TEST(RemoveTree, ItemBeyondPathMaxIsRemoved) {
    fixtures::TempDir dir;
    std::string path = dir.sub("top");
    makeDirs(path);
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(mkdirat(fd, "dd", 0755), 0);
        int next = openat(fd, "dd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        path += "/dd";
    }
    ASSERT_EQ(mkdirat(fd, "inner", 0755), 0);
    close(fd);
    ASSERT_GT(path.size(), 8000u);
    DeleteOutcome o = Cleaner::deleteItems({path}, true, {});
    ASSERT_EQ(o.deleted.size(), 1u) << o.failed[0].error.description;
    struct stat st {};
    EXPECT_NE(LongPath::stat(path, &st, false), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(LongPath::stat(path.substr(0, path.size() - 3), &st, false), 0);
}

// Deleting for good counts what it frees as it goes. That must be what a
// walk beforehand says the items free (hard-linked files once, and only when
// every link goes), large folders included, whose files go in batches shared
// by two threads.
TEST(RemoveTree, WhatRemovalCountsIsWhatAWalkSaysTheItemsFree) {
    using Make = std::function<std::vector<std::string>(const std::string&)>;
    auto files = [](const std::string& folder, int n, std::int64_t unit) {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(fixtures::writeFile(folder + "/f" + std::to_string(i), (i % 7) * unit, i));
    };
    auto link = [](const std::string& from, const std::string& to) {
        ASSERT_EQ(::link(from.c_str(), to.c_str()), 0) << to << ": " << std::strerror(errno);
    };
    const std::vector<std::pair<const char*, Make>> cases = {
        {"a large folder of files of many sizes, with a folder inside",
         [&](const std::string& d) -> std::vector<std::string> {
             makeDirs(d + "/big/sub");
             files(d + "/big", 1500, 3000);
             files(d + "/big/sub", 100, 9000);
             return {d + "/big"};
         }},
        {"a file also linked from outside the item",
         [&](const std::string& d) -> std::vector<std::string> {
             makeDirs(d + "/item");
             files(d + "/item", 300, 5000);
             fixtures::writeFile(d + "/item/shared", 1 << 20);
             link(d + "/item/shared", d + "/outside");
             return {d + "/item"};
         }},
        {"a file linked twice inside one large folder",
         [&](const std::string& d) -> std::vector<std::string> {
             makeDirs(d + "/item");
             files(d + "/item", 800, 5000);
             fixtures::writeFile(d + "/item/a", 1 << 20);
             link(d + "/item/a", d + "/item/b");
             return {d + "/item"};
         }},
        {"a file linked from two items",
         [&](const std::string& d) -> std::vector<std::string> {
             makeDirs(d + "/one");
             makeDirs(d + "/two");
             files(d + "/two", 200, 5000);
             fixtures::writeFile(d + "/one/a", 1 << 20);
             link(d + "/one/a", d + "/two/b");
             return {d + "/one", d + "/two"};
         }},
        {"a file and a symbolic link given themselves",
         [&](const std::string& d) -> std::vector<std::string> {
             fixtures::writeFile(d + "/file", 20000);
             EXPECT_EQ(::symlink("file", (d + "/link").c_str()), 0);
             return {d + "/file", d + "/link"};
         }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        fixtures::TempDir dir;
        const std::vector<std::string> paths = make(dir.path());
        SizeStore store;
        for (const auto& p : paths) {
            struct stat st {};
            if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Scanner::scan(p, store);
        }
        std::int64_t expected = 0;
        for (auto share : FreedBytes::shares(paths, store)) expected += share;
        const DeleteOutcome out = Cleaner::deleteForGoodCounting(paths);
        ASSERT_EQ(out.deleted.size(), paths.size())
            << (out.failed.empty() ? "" : out.failed[0].error.description);
        std::int64_t counted = 0;
        for (const auto& d : out.deleted) {
            EXPECT_FALSE(exists(d.path));
            counted += d.size;
        }
        EXPECT_GT(counted, 0);
        EXPECT_EQ(counted, expected);
    }
}

// Files of a large folder that cannot be unlinked (here: files with another
// file mounted over them) are each looked at again after their batch,
// reported, and kept with what is mounted there; every other file goes.
TEST(RemoveTree, FilesOfALargeFolderThatCannotGoAreReportedAndTheRestGo) {
    if (!fixtures::enterPrivateMountNamespace()) GTEST_SKIP() << "no private mount namespace";
    fixtures::TempDir dir;
    const std::string big = dir.sub("big");
    makeDirs(big);
    for (int i = 0; i < 1200; ++i) ASSERT_TRUE(writeText(big + "/f" + std::to_string(i), "x"));
    ASSERT_TRUE(writeText(dir.sub("precious"), "keep me"));
    const std::vector<std::string> mounted = {big + "/f7", big + "/f600", big + "/f1199"};
    for (const auto& m : mounted)
        if (::mount(dir.sub("precious").c_str(), m.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "cannot bind-mount a file: " << std::strerror(errno);
    const RemoveTree::Result r = RemoveTree::remove(big);
    for (const auto& m : mounted) ::umount2(m.c_str(), MNT_DETACH);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, EBUSY);
    EXPECT_NE(std::find(mounted.begin(), mounted.end(), r.errorPath), mounted.end()) << r.errorPath;
    int left = 0;
    for (int i = 0; i < 1200; ++i) left += exists(big + "/f" + std::to_string(i));
    EXPECT_EQ(left, 3);
    for (const auto& m : mounted) EXPECT_TRUE(exists(m)) << m;
    EXPECT_EQ(fixtures::readText(dir.sub("precious")), "keep me");
}

// A file of a large folder that is a folder by the time its batch is
// unlinked (swapped in after the listing) is emptied and removed the careful
// way, never left behind or unlinked as a file.
TEST(RemoveTree, FilesSwappedForFoldersWhileTheirBatchWaitsAreRemovedTheCarefulWay) {
    fixtures::TempDir dir;
    const std::string big = dir.sub("big");
    makeDirs(big);
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i) ASSERT_TRUE(writeText(big + "/f" + std::to_string(i), "x"));
    // Entering any of these subfolders, the listing has (almost surely) been
    // read past some files not yet unlinked: each still there becomes a
    // folder holding a file.
    for (int i = 0; i < 4; ++i) makeDirs(big + "/sub" + std::to_string(i));
    int swapped = 0;
    const RemoveTree::Result r = RemoveTree::remove(big, [&](const std::string& path) {
        if (path.rfind(big + "/sub", 0) != 0) return;
        for (int i = 0; i < kFiles; ++i) {
            const std::string f = big + "/f" + std::to_string(i);
            struct stat st {};
            if (::lstat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            ASSERT_EQ(::unlink(f.c_str()), 0);
            ASSERT_TRUE(makeDirs(f));
            ASSERT_TRUE(writeText(f + "/inner", "y"));
            ++swapped;
        }
    });
    EXPECT_GT(swapped, 0);
    EXPECT_TRUE(r.ok) << r.errorPath << ": " << std::strerror(r.error);
    EXPECT_FALSE(exists(big));
}

}  // namespace
}  // namespace kelvara
