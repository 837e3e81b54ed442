// SPDX-License-Identifier: GPL-3.0-or-later
// The "trash" category as the freedesktop Trash: over the fixture's home
// trash and a tmpfs volume's trash (mounted in a private mount namespace),
// with trash-cli's trash-list as the independent reader. Moves appear in it,
// its rows are the trashed items, and emptying it empties every trash.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "fixtures/child_process.h"
#include "fixtures/pending_action.h"
#include "fixtures/private_mounts.h"
#include "fixtures/trash_list.h"
#include "fixtures/volume_trash.h"
#include "model_support.h"
#include "platform/mounts.h"
#include "platform/path_text.h"
#include "platform/trash.h"
#include "tools/cleaner.h"

namespace kelvara {
namespace {

using namespace fixtures;

// Before any thread exists: the namespace must hold the whole program.
const bool kPrivateMounts = enterPrivateMountNamespace();

class TrashCategory : public FlavouredModelTest {
  public:
    std::unique_ptr<TmpfsMount> volume;
    std::string vol;
    std::string data;
    std::string homeTrash;
    std::string volTrash;

    void SetUp() override {
        ModelTest::SetUp();
        data = root.sub("home/.local/share");
        makeDirs(data);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        homeTrash = data + "/Trash";
        makeDirs(root.sub("vol"));
        volume = std::make_unique<TmpfsMount>(root.sub("vol"));
        if (!volume->mounted()) GTEST_SKIP() << volume->error();
        vol = root.sub("vol");
        volTrash = fixtures::ownVolumeTrash(vol);
        // Only the fixture's trashes: the machine may have others.
        trashFolders = [this] {
            Platform::MountTable ours;
            for (auto& m : Platform::readMountTable())
                if (m.path.rfind(root.path() + "/", 0) == 0) ours.push_back(m);
            return Platform::trashFolders(ours);
        };
        // The Linux catalog's row: the home trash and the volumes' trashes.
        CleanCategory trash = folderCategory("trash", {homeTrash}, false);
        trash.name = "ゴミ箱";
        categories = {trash};
    }
    void TearDown() override {
        ModelTest::TearDown();
        volume.reset();
    }

    void accept() {
        ASSERT_TRUE(fixtures::acceptPending(*model));
        ASSERT_TRUE(waitIdle());
    }

    // trash-list's lines about the fixture, as "date original-path".
    std::vector<std::string> trashList() const {
        auto lines =
            trashListedUnder(root.path() + "/", {.env = {{"HOME", home}, {"XDG_DATA_HOME", data}}})
                .lines;
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    static std::string shownDate(Date d) {
        std::time_t t = static_cast<std::time_t>(d);
        std::tm local{};
        localtime_r(&t, &local);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
        return buf;
    }
};

TEST_P(TrashCategory, MovesShowInItAndEmptyingEmptiesEveryTrash) {
    if (access("/usr/bin/trash-list", X_OK) != 0) GTEST_SKIP() << "trash-cli is not installed";
    writeText(home + "/report.txt", std::string(10000, 'r'));
    makeDirs(home + "/project/build");
    writeText(home + "/project/build/out.o", std::string(20000, 'o'));
    makeDirs(vol + "/photos");
    writeText(vol + "/photos/big.raw", std::string(50000, 'p'));
    makeModel();

    // Nothing trashed yet: the category has no trash to show.
    model->scan(cat("trash"));
    ASSERT_TRUE(fixtures::waitFor([&] { return !model->findingRoots("trash"); }));
    EXPECT_EQ(model->state("trash").status, CategoryState::Status::missing);

    model->confirmDelete({home + "/report.txt", home + "/project", vol + "/photos"}, false);
    EXPECT_TRUE(fixtures::waitForConfirmation(*model));
    ASSERT_TRUE(model->pendingAction());
    EXPECT_EQ(model->pendingAction()->destructiveLabel, "ゴミ箱へ入れる");
    accept();
    // The rescan after the move covers the volume's trash made by the move.
    ASSERT_TRUE(waitStatus("trash", CategoryState::Status::done));
    const CategoryState st = model->state("trash");
    EXPECT_EQ(st.roots, (std::vector<std::string>{homeTrash, volTrash}));
    EXPECT_EQ(st.bytes, allocatedSize(homeTrash) + allocatedSize(volTrash));

    // The rows are the trashed items under their own names, dated by their
    // deletion, exactly as trash-list shows them.
    model->setSelectedID(std::string("trash"));
    ASSERT_TRUE(waitFor([&] { return !model->entriesLoading() && !model->hasRunningTasks(); }));
    EXPECT_FALSE(model->browserPath());
    std::vector<std::string> rows;
    std::vector<std::string> origins;
    for (const auto& e : model->entries()) {
        ASSERT_TRUE(e.modified) << e.path;
        ASSERT_TRUE(e.size) << e.path;
        rows.push_back(shownDate(*e.modified) + " " + e.name);
        origins.push_back(e.name + " from " + e.trashedFrom + " on " + e.trashedVolume);
    }
    // Each says where it came from, and the volume when not the home's.
    std::sort(origins.begin(), origins.end());
    EXPECT_EQ(origins, (std::vector<std::string>{"photos from " + vol + " on " + vol,
                                                 "project from " + home + " on ",
                                                 "report.txt from " + home + " on "}));
    std::vector<std::string> listed;
    for (const auto& line : trashList())
        listed.push_back(line.substr(0, 20) + std::string(PathText::lastComponent(line)));
    std::sort(rows.begin(), rows.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(rows, listed);
    ASSERT_EQ(rows.size(), 3u);

    // Deleting one trashed item deletes it for good, with its info file.
    const std::string photos = volTrash + "/files/photos";
    model->confirmDelete({photos}, false);
    EXPECT_TRUE(fixtures::waitForConfirmation(*model));
    ASSERT_TRUE(model->pendingAction());
    EXPECT_EQ(model->pendingAction()->destructiveLabel, "完全に削除");
    accept();
    EXPECT_FALSE(exists(photos));
    EXPECT_FALSE(exists(volTrash + "/info/photos.trashinfo"));
    EXPECT_EQ(trashList().size(), 2u);
    EXPECT_EQ(model->entries().size(), 2u);

    // Emptying the category empties every trash, for good; a folder's
    // directorysizes line goes with it, an info file without its item too.
    writeText(homeTrash + "/directorysizes", "20480 1767322000 project\n");
    writeText(homeTrash + "/info/left-behind.trashinfo", "[Trash Info]\nPath=/x\n");
    model->confirmCleanCategory(cat("trash"), false);
    EXPECT_TRUE(fixtures::waitForConfirmation(*model));
    ASSERT_TRUE(model->pendingAction());
    EXPECT_EQ(model->pendingAction()->destructiveLabel, "完全に削除");
    EXPECT_EQ(model->pendingAction()->message.rfind("3 項目", 0), 0u)
        << model->pendingAction()->message;
    accept();
    for (const std::string& t : {homeTrash, volTrash}) {
        EXPECT_TRUE(Cleaner::contents(t + "/files").empty()) << t;
        EXPECT_TRUE(Cleaner::contents(t + "/info").empty()) << t;
    }
    EXPECT_EQ(readText(homeTrash + "/directorysizes"), "");
    EXPECT_TRUE(trashList().empty());
    EXPECT_TRUE(model->entries().empty());
}

TEST_P(TrashCategory, ATrashedFolderIsBrowsedFromItsRowAndUpLeadsBackToTheRows) {
    makeDirs(home + "/old project/src");
    writeText(home + "/old project/src/main.c", "int main;");
    makeModel();
    ASSERT_EQ(Cleaner::deleteItems({home + "/old project"}, false, {}).deleted.size(), 1u);
    model->setSelectedID(std::string("trash"));
    ASSERT_TRUE(waitFor([&] { return !model->entriesLoading() && !model->hasRunningTasks(); }));
    ASSERT_EQ(model->entries().size(), 1u);
    const Entry row = model->entries()[0];
    EXPECT_EQ(row.name, "old project");
    ASSERT_TRUE(row.isDir);

    model->setBrowserPath(row.path + "/src");
    model->loadEntries();
    ASSERT_TRUE(waitFor([&] { return !model->entriesLoading() && !model->hasRunningTasks(); }));
    ASSERT_EQ(model->entries().size(), 1u);
    EXPECT_EQ(model->entries()[0].name, "main.c");
    // The path bar: the trash, the trashed folder, its sub-folder; no files/.
    std::vector<std::string> labels;
    for (const auto& c : model->crumbs()) labels.push_back(c.label);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[1], "old project");
    EXPECT_EQ(labels[2], "src");

    model->goUp();
    EXPECT_EQ(model->browserPath(), row.path);
    model->goUp();
    // Only the home trash exists: its items, never its files/ folder.
    EXPECT_EQ(model->browserPath(), homeTrash);
    ASSERT_TRUE(waitFor([&] { return !model->entriesLoading() && !model->hasRunningTasks(); }));
    ASSERT_EQ(model->entries().size(), 1u);
    EXPECT_EQ(model->entries()[0].path, row.path);
    EXPECT_FALSE(model->canGoUp());
}

TEST_P(TrashCategory, WhatIsInATrashIsDeletedForGoodNeverMovedAgain) {
    writeText(home + "/a", "a");
    writeText(vol + "/b", "b");
    writeText(home + "/c", "c");
    makeModel();
    ASSERT_EQ(Cleaner::deleteItems({home + "/a", vol + "/b"}, false, {}).deleted.size(), 2u);
    // Everything inside a trash, at any depth, asks for good and deletes for good.
    model->confirmDelete({homeTrash + "/files/a", volTrash + "/files/b"}, false);
    EXPECT_TRUE(fixtures::waitForConfirmation(*model));
    ASSERT_TRUE(model->pendingAction());
    EXPECT_NE(model->pendingAction()->title.find("完全に削除しますか"), std::string::npos);
    accept();
    EXPECT_TRUE(Cleaner::contents(homeTrash + "/files").empty());
    EXPECT_TRUE(Cleaner::contents(volTrash + "/info").empty());

    // Mixed with an ordinary item, the trashed one stays where it is, with
    // its info file, and the failure says why.
    ASSERT_EQ(Cleaner::deleteItems({vol + "/b2"}, false, {}).failed.size(), 1u);
    writeText(vol + "/b2", "b2");
    ASSERT_EQ(Cleaner::deleteItems({vol + "/b2"}, false, {}).deleted.size(), 1u);
    model->confirmDelete({home + "/c", volTrash + "/files/b2"}, false);
    EXPECT_TRUE(fixtures::waitForConfirmation(*model));
    accept();
    ASSERT_TRUE(model->notice());
    EXPECT_NE(model->notice()->find("already in the Trash"), std::string::npos) << *model->notice();
    EXPECT_TRUE(exists(volTrash + "/files/b2"));
    EXPECT_EQ(Cleaner::contents(volTrash + "/files").size(), 1u);
    EXPECT_EQ(Cleaner::contents(volTrash + "/info").size(), 1u);
    EXPECT_TRUE(exists(homeTrash + "/files/c"));
}

KELVARA_FOR_BOTH_FLAVOURS(TrashCategory);

}  // namespace
}  // namespace kelvara
