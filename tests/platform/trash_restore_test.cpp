// SPDX-License-Identifier: GPL-3.0-or-later
// Restoring from the Trash: items of every kind and name back in their
// places, the conflict choices, missing and blocked folders on the way, a
// second volume (a tmpfs in a private mount namespace), and trash-cli as the
// independent writer and reader of the same trash.
#include "platform/trash_restore.h"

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
#include "fixtures/private_mounts.h"
#include "fixtures/sandbox_env.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trash_list.h"
#include "fixtures/volume_trash.h"
#include "platform/path_text.h"

namespace kelvara {
namespace {

using fixtures::exists;
using fixtures::makeDirs;
using fixtures::ownVolumeTrash;
using fixtures::readText;
using fixtures::ScopedEnv;
using fixtures::TempDir;
using fixtures::writeText;
using Platform::RestoreConflict;
using Platform::RestoreResult;

std::string everyByteName() {
    std::string name;
    for (int b = 1; b < 256; ++b)
        if (b != '/') name += static_cast<char>(b);
    return name;
}

class TrashRestore : public ::testing::Test {
  protected:
    TempDir dir;
    ScopedEnv env{{{"HOME", dir / "home"}, {"XDG_DATA_HOME", dir / "home/data"}}};
    std::string trash() const { return dir / "home/data/Trash"; }
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(makeDirs(dir / "home/data"));
    }
    // Moves path to the Trash and gives its item there.
    Platform::TrashedItem trashed(const std::string& path) {
        auto r = Platform::moveToTrash(path);
        EXPECT_TRUE(r.ok) << r.description;
        auto item = Platform::trashedItemAt(r.trashedPath);
        EXPECT_TRUE(item.has_value()) << r.trashedPath;
        return item.value_or(Platform::TrashedItem{});
    }
    std::vector<std::string> trashNames(const std::string& sub) const {
        std::vector<std::string> names;
        const auto out = fixtures::runProgram({"/bin/ls", "-A", trash() + "/" + sub}).out;
        for (std::size_t s = 0; s < out.size();) {
            std::size_t e = out.find('\n', s);
            if (e == std::string::npos) e = out.size();
            names.push_back(out.substr(s, e - s));
            s = e + 1;
        }
        return names;
    }
};

struct NameCase {
    const char* label;
    std::string name;
    bool folder;
};

TEST_F(TrashRestore, PutsItemsBackUnderTheirExactNames) {
    const std::vector<NameCase> cases = {
        {"plain file", "report.txt", false},
        {"folder", "photos", true},
        {"every byte but the slash", everyByteName(), false},
        {"not UTF-8",
         "b\xFF\xFE"
         "c",
         true},
        {"newlines", "line\nbreak\n", false},
        {"percent and spaces", "100% sure ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string place = dir / ("docs/" + c.name);
        ASSERT_TRUE(makeDirs(dir / "docs"));
        if (c.folder) {
            ASSERT_TRUE(makeDirs(place + "/inner"));
            ASSERT_TRUE(writeText(place + "/inner/leaf", "leaf"));
        } else {
            ASSERT_TRUE(writeText(place, "content"));
        }
        const auto item = trashed(place);
        ASSERT_FALSE(exists(place));
        EXPECT_EQ(item.originalPath, place);

        const RestoreResult r = Platform::restoreFromTrash(item, RestoreConflict::fail);
        ASSERT_TRUE(r.restored()) << r.description;
        EXPECT_EQ(r.restoredPath, place);
        EXPECT_EQ(readText(c.folder ? place + "/inner/leaf" : place),
                  c.folder ? "leaf" : "content");
        EXPECT_FALSE(exists(item.file));
        EXPECT_FALSE(exists(item.infoFile));
        EXPECT_TRUE(Platform::trashedItems(trash()).empty());
        ASSERT_TRUE(fixtures::removeTree(dir / "docs"));
    }
}

TEST_F(TrashRestore, DropsTheFoldersDirectorySizesLineOnly) {
    makeDirs(dir / "a");
    makeDirs(dir / "b");
    writeText(dir / "a/f", "x");
    writeText(dir / "b/f", "y");
    const auto a = trashed(dir / "a");
    const auto b = trashed(dir / "b");
    writeText(trash() + "/directorysizes", "4096 1700000000 a\n4096 1700000000 b\n");
    ASSERT_TRUE(Platform::restoreFromTrash(a, RestoreConflict::fail).restored());
    EXPECT_EQ(readText(trash() + "/directorysizes"), "4096 1700000000 b\n");
    EXPECT_TRUE(exists(b.file));
}

// Something now stands at the original place: each choice, and never an overwrite.
TEST_F(TrashRestore, ConflictChoices) {
    struct Case {
        RestoreConflict choice;
        RestoreResult::Status status;
        const char* restoredAs;  // empty: stays in the Trash
    };
    const Case cases[] = {
        {RestoreConflict::fail, RestoreResult::Status::failed, ""},
        {RestoreConflict::skip, RestoreResult::Status::skipped, ""},
        {RestoreConflict::keepBoth, RestoreResult::Status::restored, "a (2).txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.restoredAs);
        makeDirs(dir / "w");
        writeText(dir / "w/a.txt", "old");
        const auto item = trashed(dir / "w/a.txt");
        writeText(dir / "w/a.txt", "new");
        EXPECT_TRUE(Platform::originalPlaceTaken(item));
        const RestoreResult r = Platform::restoreFromTrash(item, c.choice);
        EXPECT_EQ(r.status, c.status) << r.description;
        EXPECT_EQ(readText(dir / "w/a.txt"), "new");
        if (*c.restoredAs) {
            EXPECT_EQ(r.restoredPath, dir / (std::string("w/") + c.restoredAs));
            EXPECT_EQ(readText(r.restoredPath), "old");
            EXPECT_FALSE(exists(item.infoFile));
        } else {
            if (c.status == RestoreResult::Status::failed) {
                EXPECT_EQ(r.error, EEXIST);
            }
            EXPECT_EQ(readText(item.file), "old");
            EXPECT_TRUE(exists(item.infoFile));
        }
        fixtures::removeTree(dir / "w");
        fixtures::removeTree(trash());
    }
}

TEST_F(TrashRestore, KeepBothCountsOnAndKeepsFoldersWhole) {
    makeDirs(dir / "w/shots.d");
    const auto first = trashed(dir / "w/shots.d");
    makeDirs(dir / "w/shots.d");
    makeDirs(dir / "w/shots.d (2)");
    const RestoreResult r = Platform::restoreFromTrash(first, RestoreConflict::keepBoth);
    ASSERT_TRUE(r.restored()) << r.description;
    // A folder's name has no extension.
    EXPECT_EQ(r.restoredPath, dir / "w/shots.d (3)");
    EXPECT_EQ(Platform::numberedName(".bashrc", 2, false), ".bashrc (2)");
    EXPECT_EQ(Platform::numberedName("a.tar.gz", 2, false), "a.tar (2).gz");
    const std::string longName = std::string(250, 'x') + ".txt";
    EXPECT_EQ(Platform::numberedName(longName, 12, false).size(), 255u);
}

TEST_F(TrashRestore, AMissingFolderIsMadeWithTheDefaultRights) {
    makeDirs(dir / "gone/deeper");
    writeText(dir / "gone/deeper/file", "f");
    const auto item = trashed(dir / "gone/deeper/file");
    ASSERT_TRUE(fixtures::removeTree(dir / "gone"));
    const mode_t old = umask(027);
    const RestoreResult r = Platform::restoreFromTrash(item, RestoreConflict::fail);
    umask(old);
    ASSERT_TRUE(r.restored()) << r.description;
    EXPECT_EQ(readText(dir / "gone/deeper/file"), "f");
    for (const char* folder : {"gone", "gone/deeper"}) {
        struct stat st {};
        ASSERT_EQ(lstat((dir / folder).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u) << folder;
    }
}

TEST_F(TrashRestore, AFolderOnTheWayThatIsAFileOrALinkFailsTheItem) {
    struct Case {
        const char* label;
        void (*block)(const std::string& folder, const std::string& elsewhere);
        const char* reason;
    };
    const Case cases[] = {
        {"file", [](const std::string& f, const std::string&) { writeText(f, "not a folder"); },
         "is a file, not a folder"},
        {"link",
         [](const std::string& f, const std::string& elsewhere) {
             ASSERT_EQ(symlink(elsewhere.c_str(), f.c_str()), 0);
         },
         "is a symbolic link, not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        makeDirs(dir / "p/q");
        makeDirs(dir / "elsewhere/q");
        writeText(dir / "p/q/item", "i");
        const auto item = trashed(dir / "p/q/item");
        fixtures::removeTree(dir / "p");
        c.block(dir / "p", dir / "elsewhere");
        const RestoreResult r = Platform::restoreFromTrash(item, RestoreConflict::keepBoth);
        EXPECT_EQ(r.status, RestoreResult::Status::failed);
        EXPECT_EQ(r.error, ENOTDIR);
        EXPECT_NE(r.description.find(dir / "p " + c.reason), std::string::npos) << r.description;
        // Nothing went through the link, the item waits in the Trash.
        EXPECT_FALSE(exists(dir / "elsewhere/q/item"));
        EXPECT_TRUE(exists(item.file));
        EXPECT_TRUE(exists(item.infoFile));
        fixtures::removeTree(dir / "p");
        fixtures::removeTree(dir / "elsewhere");
        fixtures::removeTree(trash());
    }
}

TEST_F(TrashRestore, AnInfoFileNamingAnOddPlaceIsRefused) {
    makeDirs(trash() + "/files");
    makeDirs(trash() + "/info");
    writeText(trash() + "/files/x", "x");
    for (const char* path : {"relative/x", "/tmp/../x", "/"}) {
        SCOPED_TRACE(path);
        writeText(trash() + "/info/x.trashinfo", std::string("[Trash Info]\nPath=") + path +
                                                     "\nDeletionDate=2026-01-01T00:00:00\n");
        auto item = Platform::trashedItemAt(trash() + "/files/x");
        ASSERT_TRUE(item);
        // The home trash reads a relative path as its own; force the raw one.
        item->originalPath = path;
        const RestoreResult r = Platform::restoreFromTrash(*item, RestoreConflict::fail);
        EXPECT_EQ(r.status, RestoreResult::Status::failed);
        EXPECT_EQ(r.error, EINVAL);
        EXPECT_TRUE(exists(trash() + "/files/x"));
    }
}

TEST_F(TrashRestore, NewestTrashedItemOfAnOriginalPath) {
    makeDirs(dir / "n");
    writeText(dir / "n/f", "one");
    const auto older = trashed(dir / "n/f");
    writeText(dir / "n/f", "two");
    const auto newer = trashed(dir / "n/f");
    // Deletion dates have seconds; make the order unmistakable.
    std::string info = readText(older.infoFile);
    const auto at = info.find("DeletionDate=");
    info.replace(at + 13, 4, "2001");
    writeText(older.infoFile, info);
    const auto found = Platform::newestTrashedAt(dir / "n/f", {trash()});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->file, newer.file);
    EXPECT_FALSE(Platform::newestTrashedAt(dir / "n/other", {trash()}));
}

// A folder the user may not write refuses the restore with EACCES; the item
// and its info file stay.
TEST_F(TrashRestore, AFolderWithoutWriteRightsRefusesWithEacces) {
    if (!fixtures::canDropPrivileges()) GTEST_SKIP() << "cannot drop privileges (not root?)";
    fixtures::openToEveryone(dir.path());
    makeDirs(dir / "home/data/Trash/files");
    makeDirs(dir / "home/data/Trash/info");
    makeDirs(dir / "home/locked");
    writeText(trash() + "/files/item", "i");
    writeText(trash() + "/info/item.trashinfo",
              "[Trash Info]\nPath=" + dir.path() +
                  "/home/locked/item\nDeletionDate=2026-01-01T00:00:00\n");
    ASSERT_TRUE(fixtures::chownTree(dir / "home", fixtures::kNobodyUid, fixtures::kNobodyGid));
    ASSERT_EQ(chmod((dir / "home/locked").c_str(), 0555), 0);
    const int code = fixtures::runAsUser(fixtures::kNobodyUid, fixtures::kNobodyGid, [&] {
        const auto item = Platform::trashedItemAt(trash() + "/files/item");
        if (!item) return 3;
        const RestoreResult r = Platform::restoreFromTrash(*item, RestoreConflict::fail);
        if (r.restored()) return 1;
        return r.error == EACCES ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(exists(dir / "home/locked/item"));
    EXPECT_TRUE(exists(trash() + "/files/item"));
    EXPECT_TRUE(exists(trash() + "/info/item.trashinfo"));
}

// A second volume: a tmpfs in this program's private mount namespace.
class TrashRestoreVolume : public TrashRestore {
  protected:
    std::unique_ptr<fixtures::TmpfsMount> volume;
    std::string vol() const { return dir / "vol"; }
    void SetUp() override {
        TrashRestore::SetUp();
        ASSERT_TRUE(makeDirs(vol()));
        volume = std::make_unique<fixtures::TmpfsMount>(vol());
        if (!volume->mounted()) GTEST_SKIP() << volume->error();
    }
};

TEST_F(TrashRestoreVolume, ItemGoesBackOnItsOwnVolume) {
    makeDirs(vol() + "/sub dir");
    writeText(vol() + "/sub dir/f\xFF", "v");
    const auto item = trashed(vol() + "/sub dir/f\xFF");
    EXPECT_EQ(item.file, ownVolumeTrash(vol()) + "/files/f\xFF");
    const RestoreResult r = Platform::restoreFromTrash(item, RestoreConflict::fail);
    ASSERT_TRUE(r.restored()) << r.description;
    EXPECT_EQ(readText(vol() + "/sub dir/f\xFF"), "v");
    EXPECT_FALSE(exists(item.infoFile));
}

TEST_F(TrashRestoreVolume, AnotherVolumeIsRefusedWithoutCopyingOrMakingFolders) {
    // An info file of the volume's trash that names a place on the home volume.
    const std::string t = ownVolumeTrash(vol());
    ASSERT_TRUE(fixtures::makeFolderWithMode(t + "/files", 0700));
    ASSERT_TRUE(fixtures::makeFolderWithMode(t + "/info", 0700));
    writeText(t + "/files/x", "x");
    writeText(t + "/info/x.trashinfo",
              "[Trash Info]\nPath=" + dir.path() + "/made/x\nDeletionDate=2026-01-01T00:00:00\n");
    const auto item = Platform::trashedItemAt(t + "/files/x");
    ASSERT_TRUE(item);
    const RestoreResult r = Platform::restoreFromTrash(*item, RestoreConflict::fail);
    EXPECT_EQ(r.status, RestoreResult::Status::failed);
    EXPECT_EQ(r.error, EXDEV);
    EXPECT_FALSE(exists(dir / "made"));
    EXPECT_TRUE(exists(t + "/files/x"));
    EXPECT_TRUE(exists(t + "/info/x.trashinfo"));

    // The same with the folder there: the rename itself says EXDEV.
    makeDirs(dir / "made");
    const RestoreResult again = Platform::restoreFromTrash(*item, RestoreConflict::fail);
    EXPECT_EQ(again.error, EXDEV) << again.description;
    EXPECT_FALSE(exists(dir / "made/x"));
}

TEST_F(TrashRestoreVolume, AReadOnlyVolumeRefusesWithItsReason) {
    writeText(vol() + "/f", "f");
    const auto item = trashed(vol() + "/f");
    ASSERT_EQ(mount(nullptr, vol().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    const RestoreResult r = Platform::restoreFromTrash(item, RestoreConflict::fail);
    EXPECT_EQ(r.status, RestoreResult::Status::failed);
    EXPECT_EQ(r.error, EROFS) << r.description;
    EXPECT_TRUE(exists(item.file));
}

// trash-cli works on the same trash: what one writes the other restores,
// and both list the same items afterwards.
bool haveTrashCli() {
    return access("/usr/bin/trash-put", X_OK) == 0 && access("/usr/bin/trash-list", X_OK) == 0 &&
           access("/usr/bin/trash-restore", X_OK) == 0;
}

TEST_F(TrashRestore, AgreesWithTrashCli) {
    if (!haveTrashCli()) GTEST_SKIP() << "trash-cli is not installed";
    const std::string from = dir / "from";
    makeDirs(from);
    for (const char* n :
         {"kept by trash-put", "put back by kelvara", "kelvara kept", "put back by trash-restore"})
        writeText(from + "/" + n, n);
    // trash-put trashes two, Kelvara two.
    auto put = fixtures::runProgram(
        {"trash-put", from + "/kept by trash-put", from + "/put back by kelvara"});
    ASSERT_EQ(put.status, 0) << put.err;
    trashed(from + "/kelvara kept");
    trashed(from + "/put back by trash-restore");

    // Kelvara restores one that trash-put trashed, found by its original path.
    const auto ours = Platform::newestTrashedAt(from + "/put back by kelvara", {trash()});
    ASSERT_TRUE(ours);
    ASSERT_TRUE(Platform::restoreFromTrash(*ours, RestoreConflict::fail).restored());
    EXPECT_EQ(readText(from + "/put back by kelvara"), "put back by kelvara");

    // trash-restore restores one that Kelvara trashed: it lists the items
    // trashed from the working folder by original path, in its own order,
    // and reads the number to restore.
    auto list = fixtures::runProgram({"trash-restore"}, {.input = "", .workingDir = from});
    const auto at = list.out.find("put back by trash-restore");
    ASSERT_NE(at, std::string::npos) << list.out;
    const auto lineStart = list.out.rfind('\n', at);
    std::string line = list.out.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
    line.erase(0, line.find_first_not_of(' '));
    const std::string number = line.substr(0, line.find(' '));
    auto restored =
        fixtures::runProgram({"trash-restore"}, {.input = number + "\n", .workingDir = from});
    EXPECT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_EQ(readText(from + "/put back by trash-restore"), "put back by trash-restore");

    // Both list the same two items.
    std::vector<std::string> mine;
    for (const auto& item : Platform::trashedItems(trash())) mine.push_back(item.originalPath);
    std::vector<std::string> theirs;
    for (const auto& line : fixtures::trashListedUnder(from + "/").lines)
        theirs.push_back(line.substr(line.find(' ', line.find(' ') + 1) + 1));
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(mine,
              (std::vector<std::string>{from + "/kelvara kept", from + "/kept by trash-put"}));
    EXPECT_EQ(theirs, mine);
    EXPECT_FALSE(exists(from + "/kept by trash-put"));
}

}  // namespace
}  // namespace kelvara
