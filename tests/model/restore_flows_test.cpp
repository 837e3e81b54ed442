// SPDX-License-Identifier: GPL-3.0-or-later
// Restoring from the Trash through the model: the Trash category's rows put
// back with the sizes corrected, the one question for a batch whose places
// are taken, refusals reported, and the moves of a session taken back in
// turn, each by the places its items got in the Trash.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fixtures/pending_action.h"
#include "fixtures/private_mounts.h"
#include "fixtures/trash_list.h"
#include "model_support.h"
#include "platform/mounts.h"
#include "platform/trash.h"

namespace kelvara {
namespace {

using namespace fixtures;

class RestoreFlows : public ModelTest {
  public:
    std::string data;
    std::string homeTrash;
    std::string docs;

    void SetUp() override {
        ModelTest::SetUp();
        data = root.sub("home/.local/share");
        makeDirs(data);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        homeTrash = data + "/Trash";
        docs = home + "/docs";
        makeDirs(docs);
        // Only the fixture's trashes: the machine may have others.
        trashFolders = [this] {
            Platform::MountTable ours;
            for (auto& m : Platform::readMountTable())
                if (m.path.rfind(root.path() + "/", 0) == 0) ours.push_back(m);
            return Platform::trashFolders(ours);
        };
        CleanCategory trash = folderCategory("trash", {homeTrash}, false);
        trash.name = "ゴミ箱";
        categories = {folderCategory("docs", {docs}, false), trash};
    }

    // Moves the paths to the Trash as the window does.
    void trashThrough(const std::vector<std::string>& paths) {
        model->confirmDelete(paths, false);
        ASSERT_TRUE(acceptPending(*model));
        ASSERT_TRUE(waitIdle());
    }
    std::string trashed(const std::string& name) const { return homeTrash + "/files/" + name; }
    bool logHas(const std::string& text) const {
        const auto& log = model->log();
        return std::any_of(log.begin(), log.end(), [&](const LogEntry& e) {
            return e.message.find(text) != std::string::npos;
        });
    }
};

TEST_F(RestoreFlows, RowsGoBackAndBothCategoriesAreMeasuredAgain) {
    writeText(docs + "/a.txt", std::string(40000, 'a'));
    writeText(docs + "/b.txt", std::string(20000, 'b'));
    makeModel();
    model->scan(cat("docs"));
    ASSERT_TRUE(waitIdle());
    const std::int64_t before = model->state("docs").bytes;
    trashThrough({docs + "/a.txt", docs + "/b.txt"});
    ASSERT_TRUE(waitIdle());
    EXPECT_LT(model->state("docs").bytes, before);

    model->setSelectedID(std::string("trash"));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(model->showsTrashedItems());
    EXPECT_TRUE(model->canRestore({trashed("a.txt")}));
    EXPECT_FALSE(model->canRestore({docs + "/b.txt"}));

    model->restoreFromTrash({trashed("a.txt")});
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(model->pendingAction());
    EXPECT_EQ(readText(docs + "/a.txt"), std::string(40000, 'a'));
    EXPECT_FALSE(exists(homeTrash + "/info/a.txt.trashinfo"));
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(*model->notice(), "1 項目をゴミ箱から元に戻しました。");
    EXPECT_TRUE(logHas("1 項目をゴミ箱から元に戻しました"));
    EXPECT_EQ(model->state("trash").bytes, allocatedSize(homeTrash));
    EXPECT_EQ(model->state("docs").bytes, allocatedSize(docs));
    // The remaining row is what trash-list sees as well.
    std::vector<std::string> rows;
    for (const auto& e : model->entries()) rows.push_back(e.path);
    EXPECT_EQ(rows, (std::vector<std::string>{trashed("b.txt")}));
    if (access("/usr/bin/trash-list", X_OK) == 0) {
        const auto lines =
            trashListedUnder(root.path() + "/", {.env = {{"HOME", home}, {"XDG_DATA_HOME", data}}})
                .lines;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(" " + docs + "/b.txt"), std::string::npos) << lines[0];
    }
}

TEST_F(RestoreFlows, TakenPlacesAreAskedOnceForTheBatch) {
    enum class Answer { keepBoth, skip, cancel };
    for (Answer answer : {Answer::keepBoth, Answer::skip, Answer::cancel}) {
        SCOPED_TRACE(static_cast<int>(answer));
        writeText(docs + "/a.txt", "old a");
        writeText(docs + "/b", "old b");
        writeText(docs + "/c", "old c");
        makeModel();
        trashThrough({docs + "/a.txt", docs + "/b", docs + "/c"});
        writeText(docs + "/a.txt", "new a");
        writeText(docs + "/b", "new b");

        model->restoreFromTrash({trashed("a.txt"), trashed("b"), trashed("c")});
        ASSERT_TRUE(waitForConfirmation(*model));
        ASSERT_TRUE(model->pendingAction());
        PendingAction a = *model->pendingAction();
        EXPECT_EQ(a.title, "2 項目の元の場所に同じ名前の項目があります");
        EXPECT_EQ(a.destructiveLabel, "両方残す");
        EXPECT_FALSE(a.destructive);
        EXPECT_EQ(a.alternativeLabel, "スキップ");
        model->setPendingAction(std::nullopt);
        if (answer == Answer::keepBoth) a.perform();
        if (answer == Answer::skip) a.alternative();
        ASSERT_TRUE(waitIdle());

        // Never an overwrite.
        EXPECT_EQ(readText(docs + "/a.txt"), "new a");
        EXPECT_EQ(readText(docs + "/b"), "new b");
        EXPECT_EQ(exists(docs + "/c"), answer != Answer::cancel);
        EXPECT_EQ(exists(docs + "/a (2).txt"), answer == Answer::keepBoth);
        EXPECT_EQ(exists(docs + "/b (2)"), answer == Answer::keepBoth);
        EXPECT_EQ(exists(trashed("a.txt")), answer != Answer::keepBoth);
        if (answer == Answer::skip) {
            ASSERT_TRUE(model->notice());
            EXPECT_NE(model->notice()->find(
                          "2 項目は元の場所に同じ名前の項目があるためスキップしました。"),
                      std::string::npos)
                << *model->notice();
        }
        model.reset();
        ASSERT_TRUE(AppModel::waitForBackgroundTasks(20000));
        removeTree(docs);
        removeTree(homeTrash);
        makeDirs(docs);
    }
}

// Three moves of one session are taken back most recent first, each by the
// places its items got in the Trash: a later item of the same name stays.
TEST_F(RestoreFlows, TheMovesOfASessionAreTakenBackInTurn) {
    makeDirs(docs + "/one");
    makeDirs(docs + "/two");
    writeText(docs + "/one/same", "first move");
    writeText(docs + "/two/same", "second move");
    writeText(docs + "/third", "third move");
    makeDirs(home + "/other");
    writeText(home + "/other/same", "trashed elsewhere");
    makeModel();

    std::vector<Uuid> moves;
    for (const std::string& path : {docs + "/one/same", docs + "/two/same", docs + "/third"}) {
        trashThrough({path});
        const auto move = model->undoableMove();
        ASSERT_TRUE(move);
        moves.push_back(*move);
        // The notice and the history line carry the undo.
        EXPECT_EQ(model->noticeMove(), move);
        const auto line = model->undoableMoveLogId();
        ASSERT_TRUE(line);
        const auto& log = model->log();
        const auto it =
            std::find_if(log.begin(), log.end(), [&](const LogEntry& e) { return e.id == *line; });
        ASSERT_NE(it, log.end());
        EXPECT_NE(it->message.find("ゴミ箱に入れました"), std::string::npos) << it->message;
    }
    // Trashed behind the model's back, under the same name as the second move's.
    ASSERT_TRUE(Platform::moveToTrash(home + "/other/same").ok);

    // An older move is not taken back before the newer ones.
    model->undoMove(moves[0]);
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(exists(docs + "/one/same"));

    model->undoMove(moves[2]);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(readText(docs + "/third"), "third move");
    EXPECT_EQ(model->undoableMove(), moves[1]);
    EXPECT_FALSE(model->noticeMove());

    model->undoMove(moves[1]);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(readText(docs + "/two/same"), "second move");
    EXPECT_FALSE(exists(docs + "/one/same"));
    EXPECT_FALSE(exists(home + "/other/same"));

    model->undoMove(moves[0]);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(readText(docs + "/one/same"), "first move");
    EXPECT_FALSE(model->undoableMove());
    EXPECT_FALSE(model->undoableMoveLogId());
    // Only the item trashed elsewhere is left.
    const auto left = Platform::trashedItems(homeTrash);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].originalPath, home + "/other/same");
}

TEST_F(RestoreFlows, AMoveWhoseItemsLeftTheTrashLeavesTheList) {
    writeText(docs + "/gone", "g");
    makeModel();
    trashThrough({docs + "/gone"});
    const auto move = model->undoableMove();
    ASSERT_TRUE(move);
    ASSERT_TRUE(removeTree(homeTrash + "/files/gone"));
    model->undoMove(*move);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(*model->notice(), "ゴミ箱にもう残っていないため、元に戻せる項目がありません。");
    EXPECT_FALSE(model->undoableMove());
}

TEST_F(RestoreFlows, DeletingForGoodOffersNoUndo) {
    writeText(docs + "/f", "f");
    makeModel();
    model->confirmDelete({docs + "/f"}, true);
    ASSERT_TRUE(waitForConfirmation(*model));
    ASSERT_TRUE(model->pendingAction());
    EXPECT_NE(model->pendingAction()->message.find("この操作は取り消せません。"),
              std::string::npos);
    ASSERT_TRUE(acceptPending(*model));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(model->undoableMove());
    EXPECT_FALSE(model->noticeMove());
}

TEST_F(RestoreFlows, ARefusedRestoreIsReportedWithItsReason) {
    const std::string vol = root.sub("vol");
    makeDirs(vol);
    TmpfsMount volume(vol);
    if (!volume.mounted()) GTEST_SKIP() << volume.error();
    writeText(vol + "/kept", "k");
    makeModel();
    trashThrough({vol + "/kept"});
    const auto move = model->undoableMove();
    ASSERT_TRUE(move);
    ASSERT_EQ(mount(nullptr, vol.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    model->undoMove(*move);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(model->notice());
    EXPECT_NE(
        model->notice()->find(
            "1 項目はアクセス権が無いか書き込めない場所のため元に戻せませんでした。\n・kept: "),
        std::string::npos)
        << *model->notice();
    EXPECT_TRUE(logHas("1 項目を元に戻せませんでした"));
    EXPECT_FALSE(exists(vol + "/kept"));
}

}  // namespace
}  // namespace kelvara
