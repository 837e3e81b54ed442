// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of moving to the Trash: a volume mounted inside what is moved (one
// item, a category's contents, the quick clean), volume trashes that others
// planted or may write, and an item already in a trash. Every row checks
// that what was to be protected is intact, that a refusal says why, and
// that nothing outside the fixture changed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "fixtures/child_process.h"
#include "fixtures/pending_action.h"
#include "fixtures/private_mounts.h"
#include "fixtures/sentinel.h"
#include "fixtures/temp_dir.h"
#include "fixtures/volume_trash.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "tools/cleaner.h"

namespace kelvara {
namespace {

using fixtures::exists;
using fixtures::makeDirs;
using fixtures::ownVolumeTrash;
using fixtures::readText;
using fixtures::sharedVolumeTrash;
using fixtures::writeText;

// Before any thread exists: the namespace must hold the whole program.
const bool kPrivateMounts = fixtures::enterPrivateMountNamespace();

class TrashFaultsBase : public ::testing::Test {
  public:
    fixtures::Sentinel sentinel;
    fixtures::TempDir dir{"kelvara-trash-faults"};
    std::vector<std::unique_ptr<fixtures::TmpfsMount>> mounts;
    std::string data;  // XDG_DATA_HOME

    void SetUp() override {
        data = dir.sub("home/.local/share");
        makeDirs(data);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    void TearDown() override {
        mounts.clear();
        EXPECT_EQ(sentinel.changes(), "");
    }
    // A tmpfs at dir/rel; empty when it cannot be mounted.
    std::string mountAt(const std::string& rel) {
        makeDirs(dir.sub(rel));
        mounts.push_back(std::make_unique<fixtures::TmpfsMount>(dir.sub(rel)));
        return mounts.back()->mounted() ? dir.sub(rel) : std::string();
    }
    std::string elsewhere() const { return dir.sub("elsewhere"); }
};

// --- A volume mounted inside what is moved --------------------------------

enum class Way { trashOneItem, cleanCategoryToTrash, quickClean };

const char* wayName(Way w) {
    switch (w) {
        case Way::trashOneItem:
            return "trashOneItem";
        case Way::cleanCategoryToTrash:
            return "cleanCategoryToTrash";
        default:
            return "quickClean";
    }
}

class MountInside : public TrashFaultsBase, public ::testing::WithParamInterface<Way> {};

TEST_P(MountInside, TheMountedVolumeIsNeverMovedOrWiped) {
    // root/victim/deep/mnt is another volume; root/plain is an ordinary folder.
    const std::string root = dir.sub("root");
    makeDirs(root + "/victim/deep");
    writeText(root + "/victim/own-file", "mine");
    writeText(root + "/plain/file", "plain");
    const std::string mnt = mountAt("root/victim/deep/mnt");
    if (mnt.empty()) GTEST_SKIP() << mounts.back()->error();
    writeText(mnt + "/volume-data", "precious");

    std::vector<std::string> failures;
    if (GetParam() == Way::trashOneItem) {
        DeleteOutcome out = Cleaner::deleteItems({root + "/victim", root + "/plain"}, false, {});
        ASSERT_EQ(out.failed.size(), 1u);
        EXPECT_EQ(out.failed[0].path, root + "/victim");
        failures.push_back(out.failed[0].error.description);
        EXPECT_EQ(out.deleted.size(), 1u);
    } else {
        AppModel::Config c;
        c.home = dir.sub("home");
        c.categories = {{"cat",
                         "探索",
                         "cat",
                         "folder",
                         "",
                         Risk::safe,
                         CategoryKind::folders,
                         {root},
                         false,
                         true}};
        c.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{1 << 30, 1 << 29, 1 << 29}); };
        c.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
        c.openSettings = [] {};
        auto model = std::make_unique<AppModel>(std::move(c));
        model->scan(model->categories()[0]);
        ASSERT_TRUE(fixtures::waitFor([&] { return !model->hasRunningTasks(); }));
        if (GetParam() == Way::quickClean)
            model->confirmQuickClean({"cat"});
        else
            model->confirmCleanCategory(model->categories()[0], false);
        ASSERT_TRUE(fixtures::acceptPending(*model));
        ASSERT_TRUE(fixtures::waitFor([&] { return !model->hasRunningTasks(); }));
        ASSERT_TRUE(model->notice())
            << (model->pendingAction() ? model->pendingAction()->message : std::string());
        failures.push_back(*model->notice());
        model.reset();
        EXPECT_TRUE(AppModel::waitForBackgroundTasks(60000));
    }
    // The volume is where it was, with its data; the ordinary folder went.
    EXPECT_EQ(readText(mnt + "/volume-data"), "precious");
    EXPECT_FALSE(exists(root + "/plain"));
    if (GetParam() != Way::quickClean) {
        // A refused move leaves the item whole and writes nothing for it.
        EXPECT_EQ(readText(root + "/victim/own-file"), "mine");
        EXPECT_FALSE(exists(data + "/Trash/info/victim.trashinfo"));
        EXPECT_NE(failures[0].find("mnt"), std::string::npos) << failures[0];
    }
    for (const auto& f : failures) EXPECT_EQ(f.find("File exists"), std::string::npos) << f;
}

INSTANTIATE_TEST_SUITE_P(Faults, MountInside,
                         ::testing::Values(Way::trashOneItem, Way::cleanCategoryToTrash,
                                           Way::quickClean),
                         [](const auto& info) { return std::string(wayName(info.param)); });

// --- Volume trashes that are not safe to use -------------------------------

struct VolumeTrashCase {
    const char* name;
    // Plants the unsafe state on the volume.
    std::function<void(const std::string& vol, const std::string& elsewhere)> plant;
    // Where the item lands when the freedesktop Trash specification's fallback applies
    // (relative to the volume); empty: the move is refused.
    std::string landsIn;
    // What the refusal says (part of it).
    std::string reason;
};

class UnsafeVolumeTrash : public TrashFaultsBase,
                          public ::testing::WithParamInterface<VolumeTrashCase> {};

TEST_P(UnsafeVolumeTrash, IsNeverUsed) {
    const std::string vol = mountAt("vol");
    if (vol.empty()) GTEST_SKIP() << mounts.back()->error();
    fixtures::makeFolderWithMode(elsewhere(), 0777);
    GetParam().plant(vol, elsewhere());
    writeText(vol + "/item", "precious");

    DeleteOutcome out = Cleaner::deleteItems({vol + "/item"}, false, {});
    EXPECT_TRUE(Cleaner::contents(elsewhere()).empty()) << "something was written elsewhere";
    if (GetParam().landsIn.empty()) {
        ASSERT_EQ(out.failed.size(), 1u);
        const std::string& why = out.failed[0].error.description;
        EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
        EXPECT_EQ(why.find("File exists"), std::string::npos) << why;
        EXPECT_EQ(readText(vol + "/item"), "precious");
        // Not a lack of permission: an administrator's rm -rf is no answer.
        EXPECT_TRUE(out.permissionDenied().empty());
    } else {
        ASSERT_EQ(out.deleted.size(), 1u) << out.failed[0].error.description;
        const std::string trash = vol + "/" + GetParam().landsIn;
        EXPECT_EQ(readText(trash + "/files/item"), "precious");
        EXPECT_NE(readText(trash + "/info/item.trashinfo").find("\nPath=item\n"),
                  std::string::npos);
    }
}

void privateFolder(const std::string& p) {
    fixtures::makeFolderWithMode(p, 0700);
}

void sharedTrash(const std::string& vol) {
    fixtures::makeFolderWithMode(vol + "/.Trash", 01777);
}

const std::string kOwn = ".Trash-" + fixtures::uidText();

INSTANTIATE_TEST_SUITE_P(
    Faults, UnsafeVolumeTrash,
    ::testing::Values(
        VolumeTrashCase{"ownTrashWritableByAll",
                        [](const std::string& v, const std::string&) {
                            fixtures::makeFolderWithMode(ownVolumeTrash(v), 0777);
                        },
                        "", "can be written by other users"},
        VolumeTrashCase{"ownTrashOfAnotherUser",
                        [](const std::string& v, const std::string&) {
                            privateFolder(ownVolumeTrash(v));
                            chown(ownVolumeTrash(v).c_str(), fixtures::kNobodyUid,
                                  fixtures::kNobodyGid);
                        },
                        "", "belongs to another user"},
        VolumeTrashCase{"ownTrashIsALink",
                        [](const std::string& v, const std::string& e) {
                            symlink(e.c_str(), ownVolumeTrash(v).c_str());
                        },
                        "", "symbolic link"},
        VolumeTrashCase{
            "ownTrashIsAFile",
            [](const std::string& v, const std::string&) { writeText(ownVolumeTrash(v), ""); }, "",
            "not a folder"},
        VolumeTrashCase{"filesIsALink",
                        [](const std::string& v, const std::string& e) {
                            privateFolder(ownVolumeTrash(v));
                            symlink(e.c_str(), (ownVolumeTrash(v) + "/files").c_str());
                        },
                        "", "files is a symbolic link"},
        VolumeTrashCase{"infoIsALink",
                        [](const std::string& v, const std::string& e) {
                            privateFolder(ownVolumeTrash(v));
                            symlink(e.c_str(), (ownVolumeTrash(v) + "/info").c_str());
                        },
                        "", "info is a symbolic link"},
        VolumeTrashCase{"filesWritableByAll",
                        [](const std::string& v, const std::string&) {
                            privateFolder(ownVolumeTrash(v));
                            fixtures::makeFolderWithMode(ownVolumeTrash(v) + "/files", 0777);
                        },
                        "", "files can be written by other users"},
        VolumeTrashCase{"infoOfAnotherUser",
                        [](const std::string& v, const std::string&) {
                            privateFolder(ownVolumeTrash(v) + "/info");
                            chown((ownVolumeTrash(v) + "/info").c_str(), fixtures::kNobodyUid,
                                  fixtures::kNobodyGid);
                        },
                        "", "info belongs to another user"},
        // The shared .Trash, per the Trash specification: used only when
        // sticky and not a link; otherwise, or when our folder in it cannot
        // be used, the per-user trash of the volume is.
        VolumeTrashCase{"sharedTrashNotSticky",
                        [](const std::string& v, const std::string&) {
                            makeDirs(v + "/.Trash");
                            chmod((v + "/.Trash").c_str(), 0777);
                        },
                        kOwn, ""},
        VolumeTrashCase{"sharedTrashIsALink",
                        [](const std::string& v, const std::string& e) {
                            chmod(e.c_str(), 01777);
                            symlink(e.c_str(), (v + "/.Trash").c_str());
                        },
                        kOwn, ""},
        VolumeTrashCase{"sharedUserFolderIsALink",
                        [](const std::string& v, const std::string& e) {
                            sharedTrash(v);
                            symlink(e.c_str(), sharedVolumeTrash(v).c_str());
                        },
                        kOwn, ""},
        VolumeTrashCase{"sharedUserFolderOfAnotherUser",
                        [](const std::string& v, const std::string&) {
                            sharedTrash(v);
                            privateFolder(sharedVolumeTrash(v));
                            chown(sharedVolumeTrash(v).c_str(), fixtures::kNobodyUid,
                                  fixtures::kNobodyGid);
                        },
                        kOwn, ""},
        VolumeTrashCase{"sharedUserFilesWritableByAll",
                        [](const std::string& v, const std::string&) {
                            sharedTrash(v);
                            privateFolder(sharedVolumeTrash(v));
                            fixtures::makeFolderWithMode(sharedVolumeTrash(v) + "/files", 0777);
                        },
                        kOwn, ""},
        VolumeTrashCase{"sharedTrashUsable",
                        [](const std::string& v, const std::string&) { sharedTrash(v); },
                        ".Trash/" + fixtures::uidText(), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- An item already in a trash ---------------------------------------------

TEST_F(TrashFaultsBase, AnItemInATrashIsNotTrashedASecondTime) {
    const std::string vol = mountAt("vol");
    if (vol.empty()) GTEST_SKIP() << mounts.back()->error();
    writeText(dir.sub("home/x"), "home item");
    writeText(vol + "/y", "volume item");
    DeleteOutcome first = Cleaner::deleteItems({dir.sub("home/x"), vol + "/y"}, false, {});
    ASSERT_EQ(first.deleted.size(), 2u);
    const std::string homeTrash = data + "/Trash", volTrash = ownVolumeTrash(vol);
    DeleteOutcome again =
        Cleaner::deleteItems({homeTrash + "/files/x", volTrash + "/files/y"}, false, {});
    EXPECT_EQ(again.failed.size(), 2u);
    for (const std::string& trash : {homeTrash, volTrash}) {
        // One item, one info file, still saying where it came from.
        EXPECT_EQ(Cleaner::contents(trash + "/files").size(), 1u) << trash;
        EXPECT_EQ(Cleaner::contents(trash + "/info").size(), 1u) << trash;
    }
    EXPECT_NE(readText(homeTrash + "/info/x.trashinfo").find("Path=" + dir.sub("home/x")),
              std::string::npos);
}

// --- A move killed while its info file is written ---------------------------

TEST_F(TrashFaultsBase, AMoveKilledWhileWritingItsInfoLeavesNoBrokenInfoFile) {
    writeText(dir.sub("home/item"), "precious");
    makeDirs(data + "/Trash/files");
    makeDirs(data + "/Trash/info");
    // A file size limit of zero kills the process (SIGXFSZ) at its first
    // write: the moment between creating the info file and moving the item.
    int status = fixtures::runAsUser(getuid(), getgid(), [&] {
        struct rlimit none {
            0, 0
        };
        setrlimit(RLIMIT_FSIZE, &none);
        Cleaner::deleteItems({dir.sub("home/item")}, false, {});
        return 0;
    });
    EXPECT_EQ(status, 128 + SIGXFSZ);
    EXPECT_EQ(readText(dir.sub("home/item")), "precious");
    for (const auto& p : Cleaner::contents(data + "/Trash/info")) {
        if (p.size() < 10 || p.compare(p.size() - 10, 10, ".trashinfo") != 0) continue;
        // Any info file there is a whole one.
        EXPECT_NE(readText(p).find("\nDeletionDate="), std::string::npos) << p;
    }
    // The next move of the same item goes through under its own name.
    DeleteOutcome out = Cleaner::deleteItems({dir.sub("home/item")}, false, {});
    ASSERT_EQ(out.deleted.size(), 1u);
    EXPECT_EQ(readText(data + "/Trash/files/item"), "precious");
    EXPECT_NE(readText(data + "/Trash/info/item.trashinfo").find("Path=" + dir.sub("home/item")),
              std::string::npos);
}

}  // namespace
}  // namespace kelvara
