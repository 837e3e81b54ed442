// SPDX-License-Identifier: GPL-3.0-or-later
// The main window over a real model: which screen the detail column shows,
// the confirmation and notice dialogs, the busy overlay, the size limits,
// the rescan command and button, adding a folder, and the selection handler.
#include <QAction>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>

#include "fixtures/stand_ins.h"
#include "ui/busy_overlay.h"
#include "ui/category_detail_view.h"
#include "ui/detail_router.h"
#include "ui/detail_screen.h"
#include "ui/dialog_presenter.h"
#include "ui/kelvara_app.h"
#include "ui/main_window.h"
#include "ui/overview_view.h"
#include "ui/sidebar_view.h"
#include "ui/tool_screens.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using fixtures::category;
using fixtures::waitFor;

struct Shell : ::testing::Test {
    fixtures::ModelFixture fx;
    std::unique_ptr<MainWindow> window;

    std::vector<CleanCategory> categories() {
        return {
            category("caches_a", "キャッシュ", "キャッシュ A", CategoryKind::folders, Risk::safe,
                     {fx.folder("a")}, true, true),
            category("caches_b", "キャッシュ", "キャッシュ B", CategoryKind::folders, Risk::caution,
                     {fx.folder("b")}, false, true),
            category("snapshots", "システム", "スナップショット", CategoryKind::snapshots),
            category("sim_runtimes", "Xcode / シミュレータ", "ランタイム", CategoryKind::runtimes),
        };
    }

    void open(const std::function<void(AppModel::Config&)>& adjust = {}) {
        fx.make(categories(), adjust);
        window = std::make_unique<MainWindow>(fx.model.get());
        window->resize(1100, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    ~Shell() override { window.reset(); }

    AppModel& model() { return *fx.model; }
};

TEST_F(Shell, RouterShowsTheScreenOfTheSelectedCategoryKind) {
    open();
    struct Case {
        std::string id;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"caches_a", "folders"},      {AppModel::kOverviewId, "overview"},
        {"snapshots", "snapshots"},   {"no_such_category", "overview"},
        {"sim_runtimes", "runtimes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        model().setSelectedID(c.id);
        DetailScreen* screen = window->router()->currentScreen();
        ASSERT_NE(screen, nullptr);
        const std::string expected = c.expected;
        if (expected == "overview") {
            EXPECT_NE(qobject_cast<OverviewView*>(screen), nullptr);
        } else if (expected == "folders") {
            EXPECT_NE(qobject_cast<CategoryDetailView*>(screen), nullptr);
            EXPECT_EQ(window->router()->currentCategoryId(), std::optional<std::string>(c.id));
        } else if (expected == "snapshots") {
            EXPECT_NE(qobject_cast<SnapshotsView*>(screen), nullptr);
            EXPECT_EQ(window->router()->currentCategoryId(), std::optional<std::string>(c.id));
        } else {
            EXPECT_NE(qobject_cast<RuntimesView*>(screen), nullptr);
            EXPECT_EQ(window->router()->currentCategoryId(), std::optional<std::string>(c.id));
        }
        EXPECT_TRUE(screen->isVisible());
    }
}

TEST_F(Shell, EachFolderCategoryGetsAFreshScreen) {
    open();
    model().setSelectedID(std::string("caches_a"));
    QPointer<DetailScreen> first = window->router()->currentScreen();
    model().setSelectedID(std::string("caches_b"));
    DetailScreen* second = window->router()->currentScreen();
    EXPECT_NE(first.data(), second);
    // The old screen goes away once the event loop runs.
    EXPECT_TRUE(waitFor([&] { return first.isNull(); }));
    // Coming back to the overview builds a new overview too, seeded afresh.
    model().setSelectedID(std::string(AppModel::kOverviewId));
    auto* overview = qobject_cast<OverviewView*>(window->router()->currentScreen());
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(overview->quickSelection(), std::set<std::string>{"caches_a"});
}

// At a scale of 2 the ideal size passes a small screen: the first size fits
// the screen's free area, and never goes below the window's minimum.
TEST(FirstSize, FitsTheScreensAvailableArea) {
    const struct {
        QSize hint, minimum, available, expected;
    } cases[] = {
        {{1200, 800}, {700, 450}, {1920, 1040}, {1200, 800}},
        {{2400, 1600}, {1400, 900}, {1920, 1040}, {1920, 1040}},
        {{2400, 1600}, {1400, 900}, {1280, 760}, {1400, 900}},
        {{1200, 800}, {700, 450}, {}, {1200, 800}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KelvaraApp::firstSize(c.hint, c.minimum, c.available), c.expected)
            << c.available.width() << "x" << c.available.height();
}

// The Menu key over the window (the toolbar included) opens no menu of
// toolbars, whose only entry would be the untitled toolbar's blank line.
TEST_F(Shell, TheMenuKeyOverTheWindowShowsNoBlankMenu) {
    open();
    EXPECT_EQ(window->createPopupMenu(), nullptr);
    // (QMainWindow shows the menu it makes over a toolbar modally, so the
    // key itself is not pressed here: a menu would hold the test.)
}

TEST_F(Shell, WindowKeepsItsMinimumSizeAndTheSidebarWidth) {
    open();
    EXPECT_EQ(window->minimumSize(), QSize(980, 640));
    window->resize(400, 300);
    QApplication::processEvents();
    EXPECT_GE(window->width(), 980);
    EXPECT_GE(window->height(), 640);
    window->resize(1400, 900);
    QApplication::processEvents();
    const int sidebar = window->sidebar()->width();
    EXPECT_GE(sidebar, 250);
    EXPECT_LE(sidebar, 360);
    EXPECT_EQ(window->sidebar()->minimumWidth(), 250);
    EXPECT_EQ(window->sidebar()->maximumWidth(), 360);
}

TEST_F(Shell, OverviewFitsTheNarrowestWindow) {
    // Long names in the quick-clean card, and enough rows to scroll.
    std::vector<CleanCategory> list;
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        list.push_back(category("quick" + n, "キャッシュ",
                                "サンドボックスアプリのとても長い名前のキャッシュ " + n,
                                CategoryKind::folders, Risk::safe, {fx.folder("q" + n)}, true));
    }
    fx.make(list);
    window = std::make_unique<MainWindow>(fx.model.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->resize(window->minimumSize());
    QApplication::processEvents();
    auto* scroll = window->findChild<QScrollArea*>("overviewScroll");
    ASSERT_NE(scroll, nullptr);
    // Nothing of the cards lies beyond the right edge, where no horizontal
    // scroll bar could reach it.
    const int visible = scroll->viewport()->width();
    EXPECT_LE(scroll->widget()->width(), visible);
    for (const char* name : {"diskCard", "quickCleanCard", "toolsCard", "biggestCard", "logCard"}) {
        auto* card = scroll->widget()->findChild<QWidget*>(name);
        ASSERT_NE(card, nullptr) << name;
        const QRect r(card->mapTo(scroll->widget(), QPoint(0, 0)), card->size());
        EXPECT_LE(r.right(), visible) << name;
    }
}

TEST_F(Shell, ToolbarAndMenuOfferTheWindowCommands) {
    fx.flavour = Flavour::macos;  // its menus carry no access keys
    open();
    EXPECT_EQ(window->addFolderAction()->text(), QStringLiteral("フォルダを追加"));
    EXPECT_EQ(window->addFolderAction()->toolTip(),
              QStringLiteral("任意のフォルダのサイズを調べる"));
    EXPECT_EQ(window->rescanAllAction()->text(), QStringLiteral("すべて再スキャン"));
    EXPECT_EQ(window->rescanAllAction()->toolTip(), QStringLiteral("すべて再スキャン (Ctrl+R)"));
    EXPECT_EQ(window->rescanMenuAction()->text(), QStringLiteral("すべて再スキャン"));
    EXPECT_EQ(window->rescanMenuAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    const QList<QAction*> bar = window->toolbar()->actions();
    ASSERT_GE(bar.size(), 2);
    EXPECT_EQ(bar[0], window->addFolderAction());
    EXPECT_EQ(bar[1], window->rescanAllAction());
    // No command anywhere opens a second window.
    for (QAction* menu : window->menuBar()->actions()) {
        ASSERT_NE(menu->menu(), nullptr);
        for (QAction* a : menu->menu()->actions()) {
            EXPECT_NE(a->shortcut(), QKeySequence(QKeySequence::New)) << a->text().toStdString();
            EXPECT_FALSE(a->text().contains(QStringLiteral("ウインドウ")));
            EXPECT_FALSE(a->text().contains(QStringLiteral("新規")));
        }
    }
}

TEST_F(Shell, ShortcutAndToolbarButtonBothRescanEverything) {
    open();
    ASSERT_TRUE(waitFor(
        [&] { return model().state("caches_a").status == CategoryState::Status::scanning; }));
    fx.gate->openAll();
    ASSERT_TRUE(waitFor([&] { return !model().hasRunningTasks(); }));
    const int before = *fx.diskProbes;

    // scanAll re-reads the volume once per call: the count tells the calls.
    auto* button =
        qobject_cast<QToolButton*>(window->toolbar()->widgetForAction(window->rescanAllAction()));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return *fx.diskProbes == before + 1; }));
    ASSERT_TRUE(waitFor([&] { return !model().hasRunningTasks(); }));

    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return *fx.diskProbes == before + 2; }));
}

TEST_F(Shell, StartUpScanBeginsWhenTheWindowIsShown) {
    fx.make(categories());
    window = std::make_unique<MainWindow>(fx.model.get());
    QApplication::processEvents();
    EXPECT_EQ(model().state("caches_a").status, CategoryState::Status::idle);
    window->show();
    EXPECT_TRUE(waitFor(
        [&] { return model().state("caches_a").status == CategoryState::Status::scanning; }));
    EXPECT_EQ(model().state("caches_b").status, CategoryState::Status::scanning);
}

QMessageBox* confirmation(MainWindow& w) {
    return w.dialogs()->confirmation();
}

PendingAction action(const std::shared_ptr<int>& runs) {
    PendingAction a;
    a.title = "テストを削除しますか?";
    a.message = "3 項目を削除します。";
    a.destructiveLabel = "完全に削除";
    a.perform = [runs] { ++*runs; };
    return a;
}

TEST_F(Shell, ConfirmationShowsTheActionAndCancelDropsIt) {
    open();
    auto runs = std::make_shared<int>(0);
    model().setPendingAction(action(runs));
    ASSERT_TRUE(
        waitFor([&] { return confirmation(*window) && confirmation(*window)->isVisible(); }));
    QMessageBox* box = confirmation(*window);
    EXPECT_EQ(box->objectName(), QStringLiteral("confirmDialog"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("テストを削除しますか?"));
    EXPECT_EQ(box->text(), QStringLiteral("テストを削除しますか?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("3 項目を削除します。"));
    ASSERT_NE(window->dialogs()->destructiveButton(), nullptr);
    // Linux dialogs' buttons carry access keys.
    EXPECT_EQ(window->dialogs()->destructiveButton()->text(), QStringLiteral("完全に削除(&D)"));
    EXPECT_EQ(box->buttonRole(window->dialogs()->destructiveButton()),
              QMessageBox::DestructiveRole);
    EXPECT_EQ(window->dialogs()->cancelButton()->text(), QStringLiteral("キャンセル(&C)"));

    window->dialogs()->cancelButton()->click();
    EXPECT_TRUE(waitFor([&] { return !model().pendingAction().has_value(); }));
    EXPECT_EQ(confirmation(*window), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(*runs, 0);
}

TEST_F(Shell, ConfirmationTextIsNeverReadAsMarkup) {
    open();
    auto runs = std::make_shared<int>(0);
    PendingAction a = action(runs);
    a.title = "<b>x</b> を削除しますか?";
    a.message = "対象: <img src=x>\n2 行目";
    model().setPendingAction(std::move(a));
    ASSERT_TRUE(waitFor([&] { return confirmation(*window) != nullptr; }));
    EXPECT_EQ(confirmation(*window)->textFormat(), Qt::PlainText);
    EXPECT_EQ(confirmation(*window)->informativeText(),
              QStringLiteral("対象: <img src=x>\n2 行目"));
}

TEST_F(Shell, ConfirmingRunsTheActionExactlyOnce) {
    open();
    auto runs = std::make_shared<int>(0);
    model().setPendingAction(action(runs));
    ASSERT_TRUE(waitFor([&] { return confirmation(*window) != nullptr; }));
    window->dialogs()->destructiveButton()->click();
    EXPECT_TRUE(waitFor([&] { return *runs == 1; }));
    EXPECT_FALSE(model().pendingAction().has_value());
    EXPECT_EQ(confirmation(*window), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(*runs, 1);
}

TEST_F(Shell, DismissingTheConfirmationOtherwiseAlsoClearsIt) {
    open();
    auto runs = std::make_shared<int>(0);
    model().setPendingAction(action(runs));
    ASSERT_TRUE(waitFor([&] { return confirmation(*window) != nullptr; }));
    confirmation(*window)->reject();  // Escape, or the window's close button
    EXPECT_TRUE(waitFor([&] { return !model().pendingAction().has_value(); }));
    EXPECT_EQ(*runs, 0);
}

TEST_F(Shell, AnActionThatAsksAgainGetsASecondConfirmation) {
    open();
    auto runs = std::make_shared<int>(0);
    PendingAction first = action(runs);
    AppModel* m = fx.model.get();
    first.perform = [m, runs] {
        ++*runs;
        PendingAction retry = action(runs);
        retry.title = "管理者として削除しますか?";
        m->setPendingAction(std::move(retry));
    };
    model().setPendingAction(std::move(first));
    ASSERT_TRUE(waitFor([&] { return confirmation(*window) != nullptr; }));
    window->dialogs()->destructiveButton()->click();
    ASSERT_TRUE(waitFor([&] {
        return confirmation(*window) &&
               confirmation(*window)->windowTitle() == QStringLiteral("管理者として削除しますか?");
    }));
    EXPECT_EQ(*runs, 1);
    ASSERT_TRUE(model().pendingAction().has_value());
    window->dialogs()->destructiveButton()->click();
    EXPECT_TRUE(waitFor([&] { return *runs == 2 && !model().pendingAction().has_value(); }));
}

TEST_F(Shell, NoticeIsShownUnderTheProgramNameAndOkClearsIt) {
    open();
    model().setNotice(std::string("3 項目をゴミ箱へ移動しました"));
    ASSERT_TRUE(waitFor([&] { return window->dialogs()->noticeBox() != nullptr; }));
    QMessageBox* box = window->dialogs()->noticeBox();
    EXPECT_EQ(box->objectName(), QStringLiteral("noticeDialog"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Kelvara"));
    EXPECT_EQ(box->text(), QStringLiteral("3 項目をゴミ箱へ移動しました"));
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    // A notice of what failed carries the warning icon.
    model().setNotice(std::string("削除に失敗しました:\nPermission denied"));
    ASSERT_TRUE(waitFor([&] { return box->icon() == QMessageBox::Warning; }));
    model().setNotice(std::string("3 項目をゴミ箱へ移動しました"));
    ASSERT_TRUE(waitFor([&] { return box->icon() == QMessageBox::Information; }));
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().first()->text(), QStringLiteral("&OK"));
    box->buttons().first()->click();
    EXPECT_TRUE(waitFor([&] { return !model().notice().has_value(); }));
    EXPECT_EQ(window->dialogs()->noticeBox(), nullptr);
}

TEST_F(Shell, BusyOverlayCoversTheWindowAndSwallowsInputWhileWorkRuns) {
    auto deleteGate = std::make_shared<fixtures::ScanGate>();
    open([deleteGate](AppModel::Config& c) {
        c.deleter = [deleteGate](const std::vector<std::string>&, bool, const Cleaner::SizeFn&) {
            deleteGate->holdUntilOpen();
            return DeleteOutcome{};
        };
    });
    fx.gate->openAll();
    ASSERT_TRUE(waitFor([&] { return !model().hasRunningTasks(); }));
    BusyOverlay* overlay = window->overlay();
    EXPECT_FALSE(overlay->isVisible());

    const std::string victim = fx.folder("a/victim");
    model().confirmDelete({victim}, true);
    EXPECT_TRUE(fixtures::waitForConfirmation(model()));
    ASSERT_TRUE(waitFor([&] { return confirmation(*window) != nullptr; }));
    window->dialogs()->destructiveButton()->click();
    ASSERT_TRUE(waitFor([&] { return overlay->isVisible(); }));
    ASSERT_TRUE(model().busyMessage().has_value());
    EXPECT_EQ(overlay->geometry(), window->rect());
    EXPECT_EQ(overlay->messageLabel()->text(), QString::fromStdString(*model().busyMessage()));
    EXPECT_NE(overlay->findChild<QWidget*>("busySpinner"), nullptr);
    EXPECT_TRUE(overlay->panel()->isVisible());
    // A deletion of Kelvara's own is not an external command: nothing to stop.
    EXPECT_FALSE(overlay->stopButton()->isVisible());

    // Neither the shortcut nor the toolbar nor the menu bar reaches the
    // model meanwhile: both bars are disabled, and look it.
    const int before = *fx.diskProbes;
    QApplication::setActiveWindow(window.get());
    EXPECT_FALSE(window->toolbar()->isEnabled());
    EXPECT_FALSE(window->menuBar()->isEnabled());
    for (QAction* a : window->toolbar()->actions()) {
        if (QWidget* w = window->toolbar()->widgetForAction(a)) {
            EXPECT_FALSE(w->isEnabled());
        }
    }
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    auto* button = window->toolbar()->widgetForAction(window->rescanAllAction());
    QTest::mouseClick(button, Qt::LeftButton);
    auto* viewMenu = window->findChild<QMenu*>("viewMenu");
    ASSERT_NE(viewMenu, nullptr);
    const QRect viewTitle = window->menuBar()->actionGeometry(viewMenu->menuAction());
    QTest::mouseClick(window->menuBar(), Qt::LeftButton, {}, viewTitle.center());
    EXPECT_FALSE(viewMenu->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(*fx.diskProbes, before);

    deleteGate->openAll();
    EXPECT_TRUE(waitFor([&] { return !overlay->isVisible(); }));
    EXPECT_FALSE(model().busyMessage().has_value());
    // Afterwards both bars work again.
    EXPECT_TRUE(window->toolbar()->isEnabled());
    EXPECT_TRUE(window->menuBar()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !model().hasRunningTasks(); }));
    const int idle = *fx.diskProbes;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return *fx.diskProbes > idle; }));
    QTest::mouseClick(window->menuBar(), Qt::LeftButton, {}, viewTitle.center());
    EXPECT_TRUE(waitFor([&] { return viewMenu->isVisible(); }));
    viewMenu->close();
}

// The screen's reveal with a desktop where no file manager answers (the
// bus client fails, the opener hangs): the window says so in a notice, and
// nothing the reveal started is left running.
TEST_F(Shell, ARevealThatNobodyAnswersShowsANoticeAndLeavesNothingRunning) {
    fixtures::TempDir tools{"kelvara-reveal"};
    Platform::RevealTools reveal;
    const std::string pids = tools.sub("pids");
    reveal.dbusSend = fixtures::writeScript(tools.sub("dbus-send"), "exit 1\n");
    reveal.gdbus = tools.sub("gdbus");
    reveal.opener = fixtures::writeScript(tools.sub("xdg-open"),
                                          "echo $$ >> '" + pids + "'\nsleep 100000 &\nwait\n");
    reveal.busSeconds = 1;
    reveal.openerSeconds = 1;
    open([reveal](AppModel::Config& c) {
        c.reveal = [reveal](const std::vector<std::string>& paths) {
            return Platform::reveal(paths, reveal);
        };
    });
    fx.gate->openAll();
    model().setSelectedID(std::string("caches_a"));
    ASSERT_TRUE(
        waitFor([&] { return !model().hasRunningTasks() && model().browserPath().has_value(); }));
    auto* screen = qobject_cast<CategoryDetailView*>(window->router()->currentScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->revealAction()->isEnabled());
    screen->revealAction()->trigger();
    ASSERT_TRUE(waitFor([&] { return window->dialogs()->noticeBox() != nullptr; }));
    const QString text = window->dialogs()->noticeBox()->text();
    EXPECT_TRUE(text.startsWith(QString::fromStdString(model().profile().words.revealFailed)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("xdg-open"))) << text.toStdString();
    const std::string started = fixtures::readText(pids);
    ASSERT_FALSE(started.empty());
    const pid_t opener = static_cast<pid_t>(std::stol(started));
    EXPECT_TRUE(kill(opener, 0) != 0 && errno == ESRCH);  // ended and reaped
    window->dialogs()->noticeBox()->buttons().first()->click();
}

TEST_F(Shell, AddFolderAsksTheChooserAndSelectsTheNewCategory) {
    open();
    const std::string chosen = fx.folder("Projects/大きい \xff folder");
    int asked = 0;
    window->setFolderChooser([&]() -> std::optional<std::string> {
        ++asked;
        return chosen;
    });
    window->addFolderAction()->trigger();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(waitFor(
        [&] { return model().selectedID() == std::optional<std::string>("custom:" + chosen); }));
    EXPECT_EQ(window->router()->currentCategoryId(),
              std::optional<std::string>("custom:" + chosen));

    window->setFolderChooser([&]() -> std::optional<std::string> {
        ++asked;
        return std::nullopt;
    });
    const std::size_t count = model().categories().size();
    window->addFolderAction()->trigger();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(model().categories().size(), count);
}

TEST_F(Shell, TheFolderChooserOffersOneFolderWithHiddenOnes) {
    open();
    const std::string chosen = fx.folder(".hidden place");
    QString title, accept, start;
    bool dirsOnly = false, hidden = false;
    // The chooser is modal: look at it from inside its own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = window->findChild<QFileDialog*>(QStringLiteral("folderChooser"));
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        accept = dialog->labelText(QFileDialog::Accept);
        dirsOnly = dialog->fileMode() == QFileDialog::Directory &&
                   dialog->testOption(QFileDialog::ShowDirsOnly);
        hidden = dialog->filter().testFlag(QDir::Hidden);
        start = dialog->directory().absolutePath();
        dialog->selectFile(QString::fromStdString(chosen));
        static_cast<QDialog*>(dialog)->accept();  // public there, the chooser's own accept runs
    });
    window->addFolderAction()->trigger();
    EXPECT_EQ(title, QStringLiteral("サイズを調べたいフォルダを選択"));
    EXPECT_EQ(accept, QStringLiteral("調べる"));
    EXPECT_TRUE(dirsOnly);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(start, QString::fromStdString(model().home()));
    EXPECT_TRUE(waitFor(
        [&] { return model().selectedID() == std::optional<std::string>("custom:" + chosen); }));
}

TEST_F(Shell, MenusCarryAccessKeysOnlyWherePlatformMenusHaveThem) {
    struct Case {
        Flavour flavour;
        const char* file;
        const char* view;
        const char* quit;
        const char* rescan;
    };
    const Case cases[] = {
        {Flavour::macos, "ファイル", "表示", "終了", "すべて再スキャン"},
        {Flavour::gnuLinux, "ファイル(&F)", "表示(&V)", "終了(&Q)", "すべて再スキャン(&R)"},
    };
    for (const Case& c : cases) {
        window.reset();
        open([&](AppModel::Config& config) { config.services = FlavourServices::of(c.flavour); });
        auto text = [&](const char* name) {
            if (auto* m = window->findChild<QMenu*>(QString::fromLatin1(name))) return m->title();
            if (auto* a = window->findChild<QAction*>(QString::fromLatin1(name))) return a->text();
            return QString();
        };
        EXPECT_EQ(text("fileMenu"), QString::fromUtf8(c.file));
        EXPECT_EQ(text("viewMenu"), QString::fromUtf8(c.view));
        EXPECT_EQ(text("quitAction"), QString::fromUtf8(c.quit));
        EXPECT_EQ(text("rescanAllMenuAction"), QString::fromUtf8(c.rescan));
        // Linux's menus also hold the toolbar's "フォルダを追加", with Ctrl+Shift+O.
        auto* add = window->findChild<QAction*>(QStringLiteral("addFolderMenuAction"));
        EXPECT_EQ(add != nullptr, c.flavour == Flavour::gnuLinux);
        if (add) {
            EXPECT_EQ(add->text(), QStringLiteral("フォルダを追加…(&A)"));
            EXPECT_EQ(add->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
        }
    }
}

TEST_F(Shell, DialogButtonsCarryAccessKeysOnlyWherePlatformDialogsHaveThem) {
    struct Case {
        Flavour flavour;
        const char* destructive;
        const char* cancel;
        QKeySequence cancelKey;
    };
    const Case cases[] = {
        {Flavour::macos, "完全に削除", "キャンセル", QKeySequence()},
        {Flavour::gnuLinux, "完全に削除(&D)", "キャンセル(&C)", QKeySequence(Qt::ALT | Qt::Key_C)},
    };
    for (const Case& c : cases) {
        window.reset();
        open([&](AppModel::Config& config) { config.services = FlavourServices::of(c.flavour); });
        auto runs = std::make_shared<int>(0);
        model().setPendingAction(action(runs));
        ASSERT_TRUE(waitFor([&] { return confirmation(*window) != nullptr; }));
        EXPECT_EQ(window->dialogs()->destructiveButton()->text(), QString::fromUtf8(c.destructive));
        EXPECT_EQ(window->dialogs()->cancelButton()->text(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(QKeySequence::mnemonic(window->dialogs()->cancelButton()->text()), c.cancelKey);
        window->dialogs()->cancelButton()->click();
        EXPECT_TRUE(waitFor([&] { return !model().pendingAction().has_value(); }));
        EXPECT_EQ(*runs, 0);
    }
}

TEST_F(Shell, QtsOwnTextsAreJapaneseAndTheWindowHasItsIcon) {
    open();
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("開く"));
    const QIcon icon = window->windowIcon();
    ASSERT_FALSE(icon.isNull());
    // Drawn from our own picture: not blank at the launcher's sizes.
    for (int size : {16, 48}) {
        const QImage image = icon.pixmap(size, size).toImage();
        ASSERT_FALSE(image.isNull()) << size;
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 0) << size;
    }
}

TEST_F(Shell, SelectionHandlerRunsOncePerChangeAndNotAtStart) {
    fixtures::StandIns standIns;
    fx.flavour = Flavour::macos;  // Time Machine's stand-in
    open([&](AppModel::Config& c) { c.tools = standIns.toolConfig(); });
    QApplication::processEvents();
    // Each run of the handler for the snapshot category lists the snapshots
    // once: the stand-in's calls count the runs.
    EXPECT_TRUE(standIns.calls("tmutil").empty());
    model().setSelectedID(std::string("snapshots"));
    ASSERT_TRUE(waitFor(
        [&] { return standIns.calls("tmutil").size() == 1 && !model().snapshotsLoading(); }));
    model().setSelectedID(std::string("snapshots"));  // no change, no run
    model().setSelectedID(std::string(AppModel::kOverviewId));
    model().setSelectedID(std::string("snapshots"));
    ASSERT_TRUE(waitFor(
        [&] { return standIns.calls("tmutil").size() == 2 && !model().snapshotsLoading(); }));
    QApplication::processEvents();
    EXPECT_EQ(standIns.calls("tmutil").size(), 2u);
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

// Tab goes round the whole window in reading order, and Shift+Tab back:
// the sidebar, the screen's header menu (the row's bulk clean and its own
// commands), the list or the map, the footer's buttons, the toolbar's view
// switch, and the sidebar again.
TEST_F(Shell, TabGoesRoundTheWindowInReadingOrder) {
    fx.gated = false;
    fixtures::writeFile(fx.home() + "/a/x", 5000);
    open();
    model().setSelectedID(std::string("caches_a"));
    model().didChangeSelection();
    ASSERT_TRUE(fixtures::waitSettled(model()));
    ASSERT_FALSE(model().entries().empty());
    model().setEntrySelection({model().entries()[0].path});
    auto* screen = qobject_cast<CategoryDetailView*>(window->router()->currentScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->cleanMenuButton()->isEnabled());
    auto named = [&](const char* name) { return window->findChild<QWidget*>(name); };
    for (const bool map : {false, true}) {
        SCOPED_TRACE(map ? "map" : "list");
        screen->setShowsMap(map);
        QWidget* view = map ? named("treemapCanvas") : named("entryList");
        std::vector<QWidget*> expected = {
            named("sidebarList"),  named("cleanMenuButton"),   view,   named("trashButton"),
            named("deleteButton"), named("sortLastUseButton"), nullptr};
        // The toolbar's switch, one stop for its two buttons (the arrow keys
        // move between them, as in any exclusive group).
        for (auto* b : window->findChildren<QToolButton*>("listViewButton"))
            if (b->isVisible()) expected.back() = b;
        for (QWidget* w : expected) ASSERT_NE(w, nullptr);
        named("sidebarList")->setFocus(Qt::OtherFocusReason);
        std::vector<QWidget*> forward, backward;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            forward.push_back(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(QApplication::focusWidget(), expected.front());  // round again
        EXPECT_EQ(forward, expected);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            backward.push_back(QApplication::focusWidget());
        }
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(backward, expected);
    }
    // Focus given to the screen (Enter in the sidebar) lands in the view shown.
    screen->setShowsMap(false);
    named("sidebarList")->setFocus(Qt::OtherFocusReason);
    screen->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), named("entryList"));
}

}  // namespace
}  // namespace kelvara
