// SPDX-License-Identifier: GPL-3.0-or-later
// The mount table, the list of trash folders, what a trash holds, and the
// removal of trashed items: over a fixture home and tmpfs volumes mounted in
// a private mount namespace, with trash-cli as the independent reader.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/child_process.h"
#include "fixtures/private_mounts.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trash_list.h"
#include "fixtures/volume_trash.h"
#include "platform/desktop.h"
#include "platform/mounts.h"
#include "platform/trash.h"
#include "tools/cleaner.h"

namespace kelvara {
namespace {

using fixtures::exists;
using fixtures::makeDirs;
using fixtures::makeFolderWithMode;
using fixtures::ownVolumeTrash;
using fixtures::readText;
using fixtures::sharedVolumeTrash;
using fixtures::writeText;

// Before any thread exists: the namespace must hold the whole program.
const bool kPrivateMounts = fixtures::enterPrivateMountNamespace();

struct MountInfoCase {
    const char* name;
    const char* text;
    Platform::MountTable expected;
};

class MountInfoParsing : public ::testing::TestWithParam<MountInfoCase> {};

TEST_P(MountInfoParsing, GivesDecodedMountPointsAndTypes) {
    EXPECT_EQ(Platform::parseMountInfo(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MountInfoParsing,
    ::testing::Values(
        MountInfoCase{
            "plain", "22 28 0:21 / /proc rw,relatime - proc proc rw\n", {{"/proc", "proc"}}},
        MountInfoCase{"optionalFields",
                      "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 shared:7 - ext3 /dev/root "
                      "rw,errors=continue\n",
                      {{"/mnt/parent", "ext3"}}},
        MountInfoCase{"escapes",
                      "40 28 0:50 / /media/USB\\040Stick\\011tab\\012nl\\134bs rw - vfat /dev/sdb1 "
                      "rw\n",
                      {{"/media/USB Stick\ttab\nnl\\bs", "vfat"}}},
        MountInfoCase{
            "bytesNotUtf8", "41 28 0:51 / /mnt/\\377x rw - tmpfs t rw", {{"/mnt/\xFFx", "tmpfs"}}},
        MountInfoCase{
            "notEscapes", "42 28 0:52 / /a\\9b\\04 rw - tmpfs t rw\n", {{"/a\\9b\\04", "tmpfs"}}},
        MountInfoCase{"brokenLinesSkipped",
                      "garbage\n43 28 0:53 / relative rw - tmpfs t rw\n44 28 0:54 / /ok rw - "
                      "tmpfs t rw\n45 28 0:55 / /nodash rw tmpfs t rw\n",
                      {{"/ok", "tmpfs"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MountsBelow, OnlyStrictlyBelowAndWholeComponents) {
    Platform::MountTable t = {{"/", "ext4"},
                              {"/data", "ext4"},
                              {"/data/x/vol", "tmpfs"},
                              {"/data-2", "tmpfs"},
                              {"/data/y", "tmpfs"}};
    EXPECT_EQ(Platform::mountsBelow("/data", t),
              (std::vector<std::string>{"/data/x/vol", "/data/y"}));
    EXPECT_EQ(Platform::mountsBelow("/data/x", t), (std::vector<std::string>{"/data/x/vol"}));
    EXPECT_TRUE(Platform::mountsBelow("/data/x/vol", t).empty());
}

TEST(IsInTrash, ByPlace) {
    fixtures::TempDir dir;
    setenv("XDG_DATA_HOME", dir.sub("data").c_str(), 1);
    const std::string home = dir.sub("data/Trash");
    const std::string usb = "/media/usb";
    struct Case {
        std::string path;
        bool inTrash;
        bool isTrash;
    };
    for (const Case& c : std::vector<Case>{
             {home, true, true},
             {home + "/files/x", true, false},
             {home + "/", true, true},
             {dir.sub("data/Trash-old"), false, false},
             {ownVolumeTrash(usb), true, true},
             {ownVolumeTrash(usb) + "/files/a/b", true, false},
             {"/media/usb/.Trash-1234/files/a", true, false},
             {sharedVolumeTrash(usb), true, true},
             {sharedVolumeTrash(usb) + "/info/a.trashinfo", true, false},
             {"/media/usb/.Trash-x/a", false, false},
             {"/media/usb/.Trashy/a", false, false},
             {"/media/usb/my.Trash-1/a", false, false},
             {"/home/u/.Trash/a", true, false},
         }) {
        EXPECT_EQ(Platform::isInTrash(c.path), c.inTrash) << c.path;
        EXPECT_EQ(Platform::isTrashFolder(c.path), c.isTrash) << c.path;
    }
    unsetenv("XDG_DATA_HOME");
}

// A fixture home and its trash, with volumes mounted below the fixture.
class Trashes : public ::testing::Test {
  protected:
    fixtures::TempDir dir{"kelvara-trashes"};
    std::vector<std::unique_ptr<fixtures::TmpfsMount>> volumes;

    void SetUp() override {
        setenv("HOME", dir.sub("home").c_str(), 1);
        setenv("XDG_DATA_HOME", dir.sub("home/.local/share").c_str(), 1);
        makeDirs(dir.sub("home/.local/share"));
    }
    void TearDown() override {
        volumes.clear();
        unsetenv("XDG_DATA_HOME");
    }
    std::string homeTrash() const { return dir.sub("home/.local/share/Trash"); }
    // Mounts a tmpfs at dir/name; skips the test when that is not possible.
    std::string volume(const std::string& name) {
        const std::string where = dir.sub(name);
        makeDirs(where);
        volumes.push_back(std::make_unique<fixtures::TmpfsMount>(where));
        if (!volumes.back()->mounted()) return {};
        return where;
    }
    // The mount table as far as it concerns this fixture.
    Platform::MountTable fixtureMounts() const {
        Platform::MountTable out;
        for (auto& m : Platform::readMountTable())
            if (m.path.rfind(dir.path() + "/", 0) == 0) out.push_back(m);
        return out;
    }
    // trash-list's lines about paths under the fixture (it reads every
    // trash of the machine; only the fixture's concern us).
    std::vector<std::string> trashListLines() const {
        auto lines =
            fixtures::trashListedUnder(dir.path() + "/",
                                       {.env = {{"HOME", dir.sub("home")},
                                                {"XDG_DATA_HOME", dir.sub("home/.local/share")}}})
                .lines;
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

#define NEED_VOLUME(v) \
    if ((v).empty()) GTEST_SKIP() << "cannot mount a tmpfs: " << volumes.back()->error()

TEST_F(Trashes, MountTableShowsAVolumeWhoseNameNeedsEscapes) {
    const std::string v = volume("vol with space\tand tab");
    NEED_VOLUME(v);
    const auto mounts = fixtureMounts();
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(mounts[0].path, v);
    EXPECT_EQ(mounts[0].fsType, "tmpfs");
}

TEST_F(Trashes, ListsEveryUsableTrashOnceAndNoOther) {
    const std::string own = volume("own"), shared = volume("shared"), bad = volume("bad"),
                      lent = volume("lent"), loose = volume("loose");
    NEED_VOLUME(loose);
    makeDirs(homeTrash() + "/files");
    makeDirs(ownVolumeTrash(own) + "/files");
    chmod(ownVolumeTrash(own).c_str(), 0700);
    // The administrator's shared trash, sticky, with ours inside; and a
    // per-user one beside it (both are trashes that exist).
    makeFolderWithMode(shared + "/.Trash", 01777);
    makeFolderWithMode(sharedVolumeTrash(shared), 0700);
    makeFolderWithMode(ownVolumeTrash(shared), 0700);
    // Not to be used: writable by everyone; belonging to someone else; under
    // a .Trash that is not sticky.
    makeFolderWithMode(ownVolumeTrash(bad), 0777);
    makeFolderWithMode(ownVolumeTrash(lent), 0700);
    ASSERT_EQ(chown(ownVolumeTrash(lent).c_str(), fixtures::kNobodyUid, fixtures::kNobodyGid), 0);
    makeFolderWithMode(loose + "/.Trash", 0777);
    makeFolderWithMode(sharedVolumeTrash(loose), 0700);
    // The same volume seen a second time through a bind mount.
    makeDirs(dir.sub("again"));
    ASSERT_EQ(mount(own.c_str(), dir.sub("again").c_str(), nullptr, MS_BIND, nullptr), 0);

    auto folders = Platform::trashFolders(fixtureMounts());
    umount2(dir.sub("again").c_str(), MNT_DETACH);
    EXPECT_EQ(folders,
              (std::vector<std::string>{homeTrash(), ownVolumeTrash(own), sharedVolumeTrash(shared),
                                        ownVolumeTrash(shared)}));
    // Without a home trash, only the volumes'.
    fixtures::removeTree(homeTrash());
    folders = Platform::trashFolders(fixtureMounts());
    EXPECT_EQ(folders.front(), ownVolumeTrash(own));
}

// Moves in at a given deletion time, as another tool would have.
void plantTrashed(const std::string& trash, const std::string& name, const std::string& pathValue,
                  const std::string& date, bool folder = false) {
    makeDirs(trash + "/files");
    makeDirs(trash + "/info");
    if (folder)
        makeDirs(trash + "/files/" + name + "/inner");
    else
        writeText(trash + "/files/" + name, "x");
    writeText(trash + "/info/" + name + ".trashinfo",
              "[Trash Info]\nPath=" + pathValue + "\nDeletionDate=" + date + "\n");
}

TEST_F(Trashes, ItemsCarryTheirOriginalPlaceAndDateAndAgreeWithTrashList) {
    const std::string v = volume("vol");
    NEED_VOLUME(v);
    // Two real moves (home and volume), one planted with a relative path, a
    // date and a name that needs escapes, and an info file without its item.
    writeText(dir.sub("home/notes.txt"), "n");
    makeDirs(v + "/sub dir");
    writeText(v + "/sub dir/a b", "v");
    ASSERT_TRUE(Platform::moveToTrash(dir.sub("home/notes.txt")).ok);
    ASSERT_TRUE(Platform::moveToTrash(v + "/sub dir/a b").ok);
    const std::string volTrash = ownVolumeTrash(v);
    plantTrashed(volTrash, "100% x", "old/100%25%20x", "2026-01-02T03:04:05");
    writeText(volTrash + "/info/gone.trashinfo",
              "[Trash Info]\nPath=gone\nDeletionDate=2026-01-02T03:04:05\n");

    std::vector<std::string> ours;
    for (const auto& trash : Platform::trashFolders(fixtureMounts())) {
        for (const auto& item : Platform::trashedItems(trash)) {
            ASSERT_TRUE(item.deletionTime.has_value()) << item.file;
            ASSERT_FALSE(item.infoFile.empty()) << item.file;
            EXPECT_TRUE(exists(item.file));
            std::time_t t = static_cast<std::time_t>(*item.deletionTime);
            std::tm local{};
            localtime_r(&t, &local);
            char buf[32];
            std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
            ours.push_back(std::string(buf) + " " + item.originalPath);
        }
    }
    std::sort(ours.begin(), ours.end());
    ASSERT_EQ(ours.size(), 3u);
    EXPECT_NE(ours[0].find("2026-01-02 03:04:05 " + v + "/old/100% x"), std::string::npos)
        << ours[0];
    if (access("/usr/bin/trash-list", X_OK) != 0) GTEST_SKIP() << "trash-cli is not installed";
    // trash-cli lists the info file without its item too (the item cannot
    // be restored or measured; we leave it out).
    auto listed = trashListLines();
    const std::string orphan = "2026-01-02 03:04:05 " + v + "/gone";
    ASSERT_NE(std::find(listed.begin(), listed.end(), orphan), listed.end());
    listed.erase(std::find(listed.begin(), listed.end(), orphan));
    EXPECT_EQ(listed, ours);
}

TEST_F(Trashes, AnItemAlreadyInATrashIsNeverMovedAgain) {
    const std::string v = volume("vol");
    NEED_VOLUME(v);
    writeText(dir.sub("home/a"), "a");
    writeText(v + "/b", "b");
    auto a = Platform::moveToTrash(dir.sub("home/a"));
    auto b = Platform::moveToTrash(v + "/b");
    ASSERT_TRUE(a.ok && b.ok);
    for (const std::string& trashed : {a.trashedPath, b.trashedPath}) {
        auto again = Platform::moveToTrash(trashed);
        EXPECT_FALSE(again.ok) << trashed;
        EXPECT_NE(again.description.find("already in the Trash"), std::string::npos)
            << again.description;
        EXPECT_TRUE(exists(trashed));
    }
    // Every trash still holds exactly one item with its info file.
    for (const auto& trash : Platform::trashFolders(fixtureMounts())) {
        auto items = Platform::trashedItems(trash);
        ASSERT_EQ(items.size(), 1u) << trash;
        EXPECT_FALSE(items[0].infoFile.empty());
        EXPECT_EQ(Cleaner::contents(trash + "/info").size(), 1u) << trash;
    }
}

TEST_F(Trashes, AFolderHoldingTheHomeTrashIsNotMovedIntoIt) {
    writeText(dir.sub("home/.local/share/app/data"), "d");
    ASSERT_TRUE(Platform::moveToTrash(dir.sub("home/.local/share/app")).ok);
    for (const std::string& holder : {dir.sub("home/.local/share"), dir.sub("home/.local")}) {
        auto r = Platform::moveToTrash(holder);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.description.find("holds the Trash itself"), std::string::npos) << r.description;
        EXPECT_TRUE(exists(holder));
    }
    EXPECT_EQ(Platform::trashedItems(homeTrash()).size(), 1u);
}

TEST_F(Trashes, RemovingTrashedItemsTakesTheirInfoAndDirectorySizesAlong) {
    const std::string v = volume("vol");
    NEED_VOLUME(v);
    const std::string trash = ownVolumeTrash(v);
    plantTrashed(trash, "keep", "keep", "2026-01-02T03:04:05", true);
    plantTrashed(trash, "drop", "drop", "2026-01-02T03:04:05", true);
    plantTrashed(trash, "file", "file", "2026-01-02T03:04:05");
    writeText(trash + "/directorysizes", "4096 1767322000 keep\n8192 1767322000 drop\n");
    // Not a trash: a folder named files elsewhere keeps the info beside it.
    plantTrashed(dir.sub("elsewhere"), "x", "x", "2026-01-02T03:04:05");

    DeleteOutcome out = Cleaner::deleteItems(
        {trash + "/files/drop", trash + "/files/file", dir.sub("elsewhere/files/x")}, true, {});
    ASSERT_EQ(out.deleted.size(), 3u);
    EXPECT_FALSE(exists(trash + "/info/drop.trashinfo"));
    EXPECT_FALSE(exists(trash + "/info/file.trashinfo"));
    EXPECT_TRUE(exists(trash + "/info/keep.trashinfo"));
    EXPECT_TRUE(exists(dir.sub("elsewhere/info/x.trashinfo")));
    EXPECT_EQ(readText(trash + "/directorysizes"), "4096 1767322000 keep\n");

    // Emptying: the items, the info files left without one and expunged/
    // go; files/ and info/ stay.
    writeText(trash + "/info/orphan.trashinfo", "[Trash Info]\nPath=orphan\n");
    makeDirs(trash + "/expunged/half-removed/x");
    auto targets = Cleaner::contentsToEmpty(trash);
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets,
              (std::vector<std::string>{trash + "/expunged/half-removed", trash + "/files/keep",
                                        trash + "/info/orphan.trashinfo"}));
    out = Cleaner::deleteItems(targets, true, {});
    EXPECT_EQ(out.deleted.size(), 3u);
    // What a move killed while writing its info file left is no item, and
    // emptying removes it too.
    writeText(trash + "/info/.kelvara-123-1.partial", "[Trash Info]\nPa");
    EXPECT_TRUE(Platform::trashedItems(trash).empty());
    EXPECT_EQ(Cleaner::contentsToEmpty(trash),
              std::vector<std::string>{trash + "/info/.kelvara-123-1.partial"});
    Cleaner::deleteItems(Cleaner::contentsToEmpty(trash), true, {});
    EXPECT_TRUE(Cleaner::contents(trash + "/files").empty());
    EXPECT_TRUE(Cleaner::contents(trash + "/info").empty());
    EXPECT_EQ(readText(trash + "/directorysizes"), "");
    // A plain folder is emptied as before.
    EXPECT_EQ(Cleaner::contentsToEmpty(dir.sub("elsewhere")).size(), 2u);
}

}  // namespace
}  // namespace kelvara
