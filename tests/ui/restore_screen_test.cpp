// SPDX-License-Identifier: GPL-3.0-or-later
// "元に戻す" in the window: the Trash category's footer button, toolbar
// action and row menu put items back; the notice after a move to the Trash
// and its history line take the move back. Pictures of both go to
// build/screenshots/.
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "fixtures/sandbox_env.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "ui/browser/entry_list_view.h"
#include "ui/category_detail_view.h"
#include "ui/detail_router.h"
#include "ui/dialog_presenter.h"
#include "ui/main_window.h"
#include "ui_look.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using fixtures::exists;
using fixtures::readText;
using fixtures::shotPath;
using fixtures::waitFor;
using fixtures::writeText;

struct RestoreWindow {
    fixtures::TempDir dir{"kelvara-restore-ui"};
    std::string home = dir.sub("home");
    std::string data = dir.sub("home/.local/share");
    std::string trash = data + "/Trash";
    std::string docs = home + "/書類";
    fixtures::ScopedEnv env{"XDG_DATA_HOME", data};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;

    RestoreWindow() {
        fixtures::makeDirs(docs);
        writeText(docs + "/見積書 2026.pdf", std::string(300000, 'p'));
        writeText(docs + "/議事録.txt", std::string(40000, 't'));
        fixtures::makeDirs(docs + "/写真");
        writeText(docs + "/写真/夏.jpg", std::string(900000, 'j'));
        AppModel::Config config;
        config.services = FlavourServices::of(Flavour::gnuLinux);
        config.home = home;
        auto docsCategory = fixtures::category("docs", "ユーザーデータ", "書類",
                                               CategoryKind::folders, Risk::safe, {docs});
        auto trashCategory = fixtures::category("trash", "アプリ / ユーザーデータ", "ゴミ箱",
                                                CategoryKind::folders, Risk::safe, {trash});
        trashCategory.icon = "trash";
        config.categories = {docsCategory, trashCategory};
        config.trashFolders = [t = trash] { return std::vector<std::string>{t}; };
        config.accessProbePlaces = std::vector<std::string>{};
        config.diskProbe = [] {
            return std::optional<DiskInfo>(
                DiskInfo{511'705'088'000, 187'904'819'200, 187'904'819'200});
        };
        config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
        config.openSettings = [] {};
        model = std::make_unique<AppModel>(std::move(config));
        window = std::make_unique<MainWindow>(model.get());
        window->resize(1180, 760);
        window->show();
    }
    ~RestoreWindow() {
        window.reset();
        model.reset();
        AppModel::waitForBackgroundTasks(10000);
    }
    bool idle() {
        return waitFor([&] { return !model->hasRunningTasks() && !model->entriesLoading(); },
                       30000);
    }
    // Moves the paths to the Trash through the confirmation, as the user does.
    bool trashThroughWindow(const std::vector<std::string>& paths) {
        model->confirmDelete(paths, false);
        if (!waitFor([&] { return window->dialogs()->confirmation() != nullptr; })) return false;
        window->dialogs()->destructiveButton()->click();
        return idle() && waitFor([&] { return window->dialogs()->noticeBox() != nullptr; });
    }
    CategoryDetailView* screen() {
        return dynamic_cast<CategoryDetailView*>(window->router()->currentScreen());
    }
};

TEST(RestoreScreen, TheTrashCategoryPutsSelectedItemsBack) {
    RestoreWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    ASSERT_TRUE(w.trashThroughWindow(
        {w.docs + "/見積書 2026.pdf", w.docs + "/議事録.txt", w.docs + "/写真"}));
    w.window->dialogs()->noticeBox()->buttons().first()->click();

    fixtures::selectCategory(*w.model, "trash");
    ASSERT_TRUE(w.idle());
    ASSERT_TRUE(waitFor([&] { return w.model->entries().size() == 3; }));
    CategoryDetailView* screen = w.screen();
    ASSERT_NE(screen, nullptr);
    QPushButton* button = screen->restoreButton();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("元に戻す"));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(w.window->toolbar()->actions().contains(screen->restoreAction()));

    const std::string pdf = w.trash + "/files/見積書 2026.pdf";
    const std::string photos = w.trash + "/files/写真";
    w.model->setEntrySelection({pdf, photos});
    ASSERT_TRUE(waitFor([&] { return button->isEnabled(); }));
    EXPECT_TRUE(screen->restoreAction()->isEnabled());
    // The row menu offers it too.
    const int row = w.model->rowOfEntry(pdf);
    ASSERT_GE(row, 0);
    std::unique_ptr<QMenu> menu(
        EntryListView::contextMenuFor(w.model.get(), w.model->entries()[row], nullptr));
    QStringList labels;
    for (QAction* a : menu->actions()) labels << a->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("元に戻す"))) << labels.join(",").toStdString();
    QApplication::processEvents();
    ASSERT_TRUE(w.window->grab().save(shotPath("trash_restore.png")));

    button->click();
    ASSERT_TRUE(w.idle());
    ASSERT_TRUE(waitFor([&] { return w.window->dialogs()->noticeBox() != nullptr; }));
    EXPECT_EQ(w.window->dialogs()->noticeBox()->text(),
              QStringLiteral("2 項目をゴミ箱から元に戻しました。"));
    EXPECT_EQ(readText(w.docs + "/写真/夏.jpg"), std::string(900000, 'j'));
    EXPECT_TRUE(exists(w.docs + "/見積書 2026.pdf"));
    EXPECT_FALSE(exists(pdf));
    ASSERT_TRUE(waitFor([&] { return w.model->entries().size() == 1; }));

    // Inside a trashed folder the rows are not trashed items: nothing to restore.
    EXPECT_FALSE(w.model->canRestore({w.trash + "/files/写真/夏.jpg"}));
}

TEST(RestoreScreen, TheNoticeAndTheHistoryLineTakeTheMoveBack) {
    RestoreWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    ASSERT_TRUE(w.trashThroughWindow({w.docs + "/議事録.txt"}));
    ASSERT_TRUE(w.trashThroughWindow({w.docs + "/見積書 2026.pdf"}));
    QMessageBox* notice = w.window->dialogs()->noticeBox();
    ASSERT_TRUE(waitFor([&] { return notice->isVisible(); }));
    QPushButton* undo = w.window->dialogs()->noticeUndoButton();
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), QStringLiteral("元に戻す(&U)"));
    ASSERT_TRUE(notice->grab().save(shotPath("notice_undo.png")));

    undo->click();
    ASSERT_TRUE(w.idle());
    EXPECT_TRUE(exists(w.docs + "/見積書 2026.pdf"));
    EXPECT_FALSE(exists(w.docs + "/議事録.txt"));
    ASSERT_TRUE(waitFor([&] { return w.window->dialogs()->noticeBox() != nullptr; }));
    // The restore's own notice offers nothing to take back.
    EXPECT_EQ(w.window->dialogs()->noticeUndoButton(), nullptr);
    w.window->dialogs()->noticeBox()->buttons().first()->click();

    // The earlier move is next, from its history line on the overview.
    fixtures::selectCategory(*w.model, AppModel::kOverviewId);
    ASSERT_TRUE(
        waitFor([&] { return !w.window->findChildren<QPushButton*>("logUndo").isEmpty(); }));
    const auto buttons = w.window->findChildren<QPushButton*>("logUndo");
    ASSERT_EQ(buttons.size(), 1);
    buttons.first()->click();
    ASSERT_TRUE(w.idle());
    EXPECT_TRUE(exists(w.docs + "/議事録.txt"));
    fixtures::flushDeletes();
    ASSERT_TRUE(waitFor([&] {
        fixtures::flushDeletes();
        return w.window->findChildren<QPushButton*>("logUndo").isEmpty();
    }));
}

TEST(RestoreScreen, ATakenPlaceIsAskedWithThreeChoices) {
    RestoreWindow w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    ASSERT_TRUE(w.trashThroughWindow({w.docs + "/議事録.txt", w.docs + "/見積書 2026.pdf"}));
    w.window->dialogs()->noticeBox()->buttons().first()->click();
    writeText(w.docs + "/議事録.txt", "新しい議事録");

    fixtures::selectCategory(*w.model, "trash");
    ASSERT_TRUE(w.idle());
    ASSERT_TRUE(waitFor([&] { return w.model->entries().size() == 2; }));
    w.model->setEntrySelection({w.trash + "/files/議事録.txt", w.trash + "/files/見積書 2026.pdf"});
    ASSERT_TRUE(waitFor([&] { return w.screen()->restoreButton()->isEnabled(); }));
    w.screen()->restoreButton()->click();
    ASSERT_TRUE(waitFor([&] { return w.window->dialogs()->confirmation() != nullptr; }));
    QMessageBox* box = w.window->dialogs()->confirmation();
    ASSERT_TRUE(waitFor([&] { return box->isVisible(); }));
    EXPECT_EQ(w.window->dialogs()->destructiveButton()->text(), QStringLiteral("両方残す(&K)"));
    ASSERT_NE(w.window->dialogs()->alternativeButton(), nullptr);
    EXPECT_EQ(w.window->dialogs()->alternativeButton()->text(), QStringLiteral("スキップ(&S)"));
    // Linux dialogs' buttons have access keys.
    EXPECT_EQ(w.window->dialogs()->cancelButton()->text(), QStringLiteral("キャンセル(&C)"));
    ASSERT_TRUE(box->grab().save(shotPath("restore_conflict.png")));

    w.window->dialogs()->alternativeButton()->click();
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(readText(w.docs + "/議事録.txt"), "新しい議事録");
    EXPECT_TRUE(exists(w.docs + "/見積書 2026.pdf"));
    EXPECT_TRUE(exists(w.trash + "/files/議事録.txt"));
    ASSERT_TRUE(waitFor([&] { return w.window->dialogs()->noticeBox() != nullptr; }));
    EXPECT_TRUE(w.window->dialogs()->noticeBox()->text().contains(
        QStringLiteral("1 項目は元の場所に同じ名前の項目があるためスキップしました。")));
}

}  // namespace
}  // namespace kelvara
