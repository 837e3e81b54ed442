// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/trash.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/child_process.h"
#include "fixtures/sandbox_env.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trash_list.h"
#include "fixtures/volume_trash.h"
#include "platform/path_text.h"
#include "tools/shell.h"

namespace kelvara {
namespace {

using fixtures::exists;
using fixtures::makeDirs;
using fixtures::ownVolumeTrash;
using fixtures::readText;
using fixtures::ScopedEnv;
using fixtures::sharedVolumeTrash;
using fixtures::TempDir;
using fixtures::writeText;

// Every test trashes into a home of its own, never the real one.
class TrashTest : public ::testing::Test {
  protected:
    TempDir dir;
    ScopedEnv home{"HOME", dir / "home"};
    ScopedEnv dataHome{"XDG_DATA_HOME", std::nullopt};
    std::string trash() const { return dir / "home/.local/share/Trash"; }
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(makeDirs(dir / "home"));
    }
};

TEST_F(TrashTest, HomeTrashFollowsXdgDataHome) {
    EXPECT_EQ(Platform::homeTrash(), trash());
    {
        ScopedEnv x("XDG_DATA_HOME", dir / "data/");
        EXPECT_EQ(Platform::homeTrash(), dir / "data/Trash");
    }
    {
        ScopedEnv x("XDG_DATA_HOME", std::string("relative/data"));  // not absolute: ignored
        EXPECT_EQ(Platform::homeTrash(), trash());
    }
}

TEST_F(TrashTest, CreatesPrivateFoldersAndWritesTheInfoFile) {
    std::string name = "odd name 100% \xFF\xFE.txt";
    writeText(dir / name, "data");
    Platform::TrashResult r = Platform::moveToTrash(dir / name);
    ASSERT_TRUE(r.ok) << r.description;
    EXPECT_EQ(r.trashedPath, trash() + "/files/" + name);
    EXPECT_EQ(fixtures::readText(r.trashedPath), "data");
    EXPECT_FALSE(exists(dir / name));
    for (const char* sub : {"", "/files", "/info"}) {
        struct stat st {};
        ASSERT_EQ(stat((trash() + sub).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << sub;
    }
    std::string info = fixtures::readText(trash() + "/info/" + name + ".trashinfo");
    // Byte by byte: the two bytes that are not UTF-8 stay two escapes.
    std::string encoded = dir.path() + "/odd%20name%20100%25%20%FF%FE.txt";
    std::regex shape(
        "\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(info, m, shape)) << info;
    EXPECT_EQ(m[1].str(), encoded);
}

TEST_F(TrashTest, SameNameTwiceGetsTwoEntries) {
    makeDirs(dir / "a");
    makeDirs(dir / "b");
    writeText(dir / "a/same", "A");
    writeText(dir / "b/same", "B");
    auto first = Platform::moveToTrash(dir / "a/same");
    auto second = Platform::moveToTrash(dir / "b/same");
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_NE(first.trashedPath, second.trashedPath);
    EXPECT_EQ(fixtures::readText(first.trashedPath), "A");
    EXPECT_EQ(fixtures::readText(second.trashedPath), "B");
    std::string secondName(PathText::lastComponent(second.trashedPath));
    std::string info = fixtures::readText(trash() + "/info/" + secondName + ".trashinfo");
    EXPECT_NE(info.find("Path=" + dir.path() + "/b/same\n"), std::string::npos) << info;
}

TEST_F(TrashTest, RefusesWhatItCannotTrash) {
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    writeText(dir / "rel", "x");
    auto relative = Platform::moveToTrash("rel");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_FALSE(relative.ok);
    EXPECT_EQ(relative.error, EINVAL);
    EXPECT_TRUE(exists(dir / "rel"));

    auto missing = Platform::moveToTrash(dir / "missing");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(missing.description.empty());
}

TEST_F(TrashTest, ALinkIsTrashedAsALink) {
    makeDirs(dir / "target");
    writeText(dir / "target/keep", "k");
    symlink((dir / "target").c_str(), (dir / "link").c_str());
    auto r = Platform::moveToTrash(dir / "link");
    ASSERT_TRUE(r.ok) << r.description;
    struct stat st {};
    ASSERT_EQ(lstat(r.trashedPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(exists(dir / "target/keep"));
}

TEST_F(TrashTest, FailedMoveLeavesNoInfoFileAndKeepsErrno) {
    // Nobody owns the home (so the trash can be made) but not the item's folder.
    ASSERT_EQ(chown((dir / "home").c_str(), fixtures::kNobodyUid, fixtures::kNobodyGid), 0);
    chmod(dir.path().c_str(), 0755);
    makeDirs(dir / "roots");
    writeText(dir / "roots/item", "x");
    int code = fixtures::runAsUser(fixtures::kNobodyUid, fixtures::kNobodyGid, [&] {
        auto r = Platform::moveToTrash(dir / "roots/item");
        if (r.ok) return 1;
        if (r.error != EACCES) return 2;
        return 0;
    });
    if (code == fixtures::kCannotDrop)
        GTEST_SKIP() << "cannot drop privileges to nobody (not root?)";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(exists(dir / "roots/item"));
    EXPECT_TRUE(exists(trash() + "/info"));
    EXPECT_FALSE(exists(trash() + "/info/item.trashinfo"));
}

bool haveTrashCli() {
    return access("/usr/bin/trash-list", X_OK) == 0 && access("/usr/bin/trash-restore", X_OK) == 0;
}

// The trash-list lines about paths under `prefix`.
std::vector<std::string> listedUnder(const std::string& prefix) {
    return fixtures::trashListedUnder(prefix).lines;
}

// trash-restore asks which entry to restore; answer 0 from the given folder.
ShellResult restoreFirstFrom(const std::string& folder) {
    return Shell::run("/bin/sh",
                      {"-c", "cd \"$1\" && echo 0 | /usr/bin/trash-restore", "sh", folder});
}

TEST_F(TrashTest, TrashCliListsAndRestoresWhatWasTrashed) {
    if (!haveTrashCli()) GTEST_SKIP() << "trash-cli (trash-list, trash-restore) is not installed";
    for (const char* rawName : {"with space.txt", "100% sure", "plain"}) {
        std::string name = rawName;
        SCOPED_TRACE(name);
        std::string folder = dir / ("from-" + name);
        makeDirs(folder);
        writeText(folder + "/" + name, "content of " + name);
        auto r = Platform::moveToTrash(folder + "/" + name);
        ASSERT_TRUE(r.ok) << r.description;

        auto lines = listedUnder(folder + "/");
        ASSERT_EQ(lines.size(), 1u);
        std::regex entry("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (.*)");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[0], m, entry)) << lines[0];
        EXPECT_EQ(m[1].str(), folder + "/" + name);

        ShellResult restored = restoreFirstFrom(folder);
        EXPECT_EQ(restored.status, 0) << restored.out << restored.err;
        EXPECT_EQ(fixtures::readText(folder + "/" + name), "content of " + name);
        EXPECT_TRUE(listedUnder(folder + "/").empty());
    }
}

TEST_F(TrashTest, TrashCliListsANameThatIsNotUtf8) {
    if (!haveTrashCli()) GTEST_SKIP() << "trash-cli (trash-list) is not installed";
    // trash-cli decodes Path= as UTF-8, so it shows U+FFFD where the byte was
    // (and would restore to that name): its limit, the .trashinfo is exact.
    writeText(dir /
                  "b\xFF"
                  "c",
              "x");
    ASSERT_TRUE(Platform::moveToTrash(dir / "b\xFF"
                                            "c")
                    .ok);
    auto lines = listedUnder(dir.path() + "/");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(dir / "b\xEF\xBF\xBD"
                                  "c"),
              std::string::npos)
        << lines[0];
}

// A second volume: a tmpfs mounted inside the fixture (needs root).
class SecondVolume : public TrashTest {
  protected:
    std::string mnt;
    bool mounted = false;
    void SetUp() override {
        TrashTest::SetUp();
        mnt = dir / "vol";
        ASSERT_TRUE(makeDirs(mnt));
        if (mount("kelvara-test", mnt.c_str(), "tmpfs", 0, "size=16m,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs for a second volume: " << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        if (mounted) umount2(mnt.c_str(), MNT_DETACH);
    }
};

TEST_F(SecondVolume, ItemGoesToThatVolumesOwnTrash) {
    makeDirs(mnt + "/sub dir");
    writeText(mnt + "/sub dir/file 1", "on tmpfs");
    auto r = Platform::moveToTrash(mnt + "/sub dir/file 1");
    ASSERT_TRUE(r.ok) << r.description;
    EXPECT_EQ(r.trashedPath, ownVolumeTrash(mnt) + "/files/file 1");
    EXPECT_EQ(fixtures::readText(r.trashedPath), "on tmpfs");
    struct stat st {};
    ASSERT_EQ(lstat((ownVolumeTrash(mnt)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Relative to the volume's top folder; nothing went to the home trash.
    std::string info = fixtures::readText(ownVolumeTrash(mnt) + "/info/file 1.trashinfo");
    EXPECT_NE(info.find("\nPath=sub%20dir/file%201\n"), std::string::npos) << info;
    EXPECT_FALSE(exists(trash() + "/files/file 1"));

    if (!haveTrashCli())
        GTEST_SKIP() << "trash-cli is not installed; the tool round trip is skipped";
    auto lines = listedUnder(mnt + "/");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(" " + mnt + "/sub dir/file 1"), std::string::npos) << lines[0];
    ShellResult restored = restoreFirstFrom(mnt + "/sub dir");
    EXPECT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_EQ(fixtures::readText(mnt + "/sub dir/file 1"), "on tmpfs");
}

TEST_F(SecondVolume, TheMountPointItselfIsRefusedWithoutSideEffects) {
    writeText(mnt + "/kept", "k");
    auto r = Platform::moveToTrash(mnt);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, EBUSY);
    EXPECT_TRUE(exists(mnt + "/kept"));
    EXPECT_EQ(Shell::run("/bin/ls", {"-A", dir.path()}).out, "home\nvol\n");
    EXPECT_FALSE(exists(trash()));
}

TEST_F(SecondVolume, SharedTrashIsUsedOnlyWhenSticky) {
    // Not sticky: not to be trusted, the per-user folder is used instead.
    makeDirs(mnt + "/.Trash", 0777);
    chmod((mnt + "/.Trash").c_str(), 0777);
    writeText(mnt + "/a", "a");
    auto r = Platform::moveToTrash(mnt + "/a");
    ASSERT_TRUE(r.ok) << r.description;
    EXPECT_EQ(r.trashedPath, ownVolumeTrash(mnt) + "/files/a");

    chmod((mnt + "/.Trash").c_str(), 01777);
    writeText(mnt + "/b", "b");
    r = Platform::moveToTrash(mnt + "/b");
    ASSERT_TRUE(r.ok) << r.description;
    EXPECT_EQ(r.trashedPath, sharedVolumeTrash(mnt) + "/files/b");

    // A link named .Trash is never followed.
    std::string elsewhere = dir / "elsewhere";
    makeDirs(elsewhere);
    chmod(elsewhere.c_str(), 01777);
    std::string cmd = "rm -rf '" + mnt + "/.Trash'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    symlink(elsewhere.c_str(), (mnt + "/.Trash").c_str());
    writeText(mnt + "/c", "c");
    r = Platform::moveToTrash(mnt + "/c");
    ASSERT_TRUE(r.ok) << r.description;
    EXPECT_EQ(r.trashedPath, ownVolumeTrash(mnt) + "/files/c");
    EXPECT_TRUE(Shell::run("/bin/ls", {"-A", elsewhere}).out.empty());
}

// A bind mount shares the device number of the home volume, but rename()
// across it fails: it counts as a volume of its own.
TEST_F(TrashTest, BindMountIsAVolumeOfItsOwn) {
    makeDirs(dir / "src");
    makeDirs(dir / "bound");
    if (mount((dir / "src").c_str(), (dir / "bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "cannot bind-mount: " << std::strerror(errno);
    writeText(dir / "bound/file", "b");
    auto r = Platform::moveToTrash(dir / "bound/file");
    std::vector<std::string> lines;
    if (haveTrashCli()) lines = listedUnder(dir / "bound/");
    umount2((dir / "bound").c_str(), MNT_DETACH);
    ASSERT_TRUE(r.ok) << r.description;
    EXPECT_EQ(r.trashedPath, ownVolumeTrash(dir / "bound") + "/files/file");
    EXPECT_EQ(fixtures::readText(ownVolumeTrash(dir / "src") + "/files/file"), "b");
    if (haveTrashCli()) {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(" " + dir / "bound/file"), std::string::npos) << lines[0];
    }
}

}  // namespace
}  // namespace kelvara
