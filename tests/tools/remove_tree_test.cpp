// SPDX-License-Identifier: GPL-3.0-or-later
// Removal for good of trees the user owns but cannot write: Go's module
// cache is read-only by design (folders 0555, files 0444), and `go clean
// -modcache` like `rm -rf` of an owner removes it without administrator
// rights. A read-only folder of someone else stays a permission failure.
#include "tools/remove_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "scan/long_path.h"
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

}  // namespace
}  // namespace kelvara
