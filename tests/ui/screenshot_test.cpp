// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the window over a realistic fake home on the overview, while the
// start-up scan runs and after it ended, and writes the PNGs to
// build/screenshots/ so anyone can look at what the window shows.
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/fake_home.h"
#include "fixtures/linux_stand_ins.h"
#include "fixtures/linux_workstation.h"
#include "fixtures/stand_ins.h"
#include "scan/scanner.h"
#include "ui/busy_overlay.h"
#include "ui/dialog_presenter.h"
#include "ui/main_window.h"
#include "ui/sidebar_footer.h"
#include "ui/sidebar_view.h"
#include "ui_look.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using fixtures::shotPath;
using fixtures::waitFor;

TEST(Screenshot, OverviewDuringAndAfterTheStartUpScan) {
    fixtures::TempDir dir("kelvara-shot");
    fixtures::FakeHomeOptions options;
    options.maxFileSize = 512 * 1024;
    const fixtures::FakeHome fake = fixtures::makeFakeHome(dir.path(), options);

    // The real walk, held at a gate until the "during" picture is taken.
    auto gate = std::make_shared<fixtures::ScanGate>();
    AppModel::Config config;
    config.home = fake.home;
    config.categories = fake.categories();
    config.diskProbe = [] {
        return std::optional<DiskInfo>(DiskInfo{994'662'584'320, 412'316'860'416, 498'216'206'336});
    };
    config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
    config.openSettings = [] {};
    // Deletions wait too, so the busy overlay can be pictured; they delete nothing.
    auto deleteGate = std::make_shared<fixtures::ScanGate>();
    config.deleter = [deleteGate](const std::vector<std::string>&, bool, const Cleaner::SizeFn&) {
        deleteGate->holdUntilOpen();
        return DeleteOutcome{};
    };
    config.scanner = gate->fn([](const std::string& root, SizeStore& store,
                                 const std::function<void(std::int64_t)>& progress,
                                 const std::function<bool()>& cancelled) {
        return Scanner::scan(root, store, progress, cancelled);
    });
    auto model = std::make_unique<AppModel>(std::move(config));
    model->addLog("ゴミ箱を空にしました (1.2 GB)", false);
    model->addLog("3 項目を削除できませんでした (アクセス権)", true);
    {
        MainWindow window(model.get());
        window.resize(1180, 760);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitFor([&] { return SidebarFooter::scanningCountOf(*model) >= 4; }));
        // The footer and rows lay out again as the counts change.
        ASSERT_TRUE(waitFor([&] {
            QLabel* l = window.sidebar()->footer()->scanningLabel();
            return l->isVisible() && l->width() >= l->sizeHint().width();
        }));
        const QString during = shotPath("overview_scanning.png");
        ASSERT_TRUE(window.grab().save(during));

        gate->openAll();
        ASSERT_TRUE(waitFor([&] { return !model->hasRunningTasks(); }, 60000));
        // Let the coalesced redraws land.
        ASSERT_TRUE(waitFor([&] { return window.sidebar()->footer()->scanningCount() == 0; }));
        ASSERT_TRUE(
            waitFor([&] { return !window.findChildren<QWidget*>("biggestRow").isEmpty(); }));
        QApplication::processEvents();
        const QString after = shotPath("overview_done.png");
        ASSERT_TRUE(window.grab().save(after));
        EXPECT_GT(QImage(after).width(), 0);
        // The same at the smallest size the window allows.
        window.resize(window.minimumSize());
        QApplication::processEvents();
        ASSERT_TRUE(window.grab().save(shotPath("overview_minimum.png")));
        window.resize(1180, 760);
        QApplication::processEvents();
        // The same at the smallest size the window allows.
        window.resize(window.minimumSize());
        QApplication::processEvents();
        ASSERT_TRUE(window.grab().save(shotPath("overview_minimum.png")));
        window.resize(1180, 760);
        QApplication::processEvents();

        // The confirmation, then the overlay while the deletion runs.
        model->confirmDelete({fake.home + "/Library/Caches"}, false);
        EXPECT_TRUE(fixtures::waitForConfirmation(*model));
        ASSERT_TRUE(waitFor([&] { return window.dialogs()->confirmation() != nullptr; }));
        QMessageBox* box = window.dialogs()->confirmation();
        ASSERT_TRUE(waitFor([&] { return box->isVisible(); }));
        ASSERT_TRUE(box->grab().save(shotPath("confirmation.png")));
        window.dialogs()->destructiveButton()->click();
        ASSERT_TRUE(waitFor([&] { return window.overlay()->isVisible(); }));
        ASSERT_TRUE(window.grab().save(shotPath("busy_overlay.png")));
        deleteGate->openAll();
        ASSERT_TRUE(waitFor([&] { return !window.overlay()->isVisible(); }));
        ASSERT_TRUE(waitFor([&] { return window.dialogs()->noticeBox() != nullptr; }));
        QMessageBox* notice = window.dialogs()->noticeBox();
        ASSERT_TRUE(waitFor([&] { return notice->isVisible(); }));
        ASSERT_TRUE(notice->grab().save(shotPath("notice.png")));
        notice->buttons().first()->click();
    }
    model.reset();
    AppModel::waitForBackgroundTasks(10000);
}

// The Linux flavour over a developer workstation: the overview after the
// start-up scan, the sidebar with the Linux rows, and the trash category.
TEST(Screenshot, LinuxOverviewSidebarAndTrash) {
    fixtures::TempDir dir("kelvara-shot-linux");
    const fixtures::Workstation ws = fixtures::makeLinuxWorkstation(dir.path(), {.scale = 0.2});
    // The workstation's Trash is the home trash while the pictures are taken.
    const std::string savedData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", ws.bases().data.c_str(), 1);
    struct Restore {
        std::string value;
        ~Restore() {
            if (value.empty())
                unsetenv("XDG_DATA_HOME");
            else
                setenv("XDG_DATA_HOME", value.c_str(), 1);
        }
    } restore{savedData};
    AppModel::Config config;
    config.services = FlavourServices::of(Flavour::gnuLinux);
    config.home = ws.home;
    config.categories = ws.categories();
    config.trashFolders = [trash = ws.bases().trashes] { return trash; };
    config.accessProbePlaces = std::vector<std::string>{};
    config.diskProbe = [] {
        return std::optional<DiskInfo>(DiskInfo{511'705'088'000, 187'904'819'200, 187'904'819'200});
    };
    config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
    config.openSettings = [] {};
    auto model = std::make_unique<AppModel>(std::move(config));
    {
        MainWindow window(model.get());
        window.resize(1180, 760);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        model->startInitialScan();
        ASSERT_TRUE(waitFor([&] { return !model->hasRunningTasks(); }, 60000));
        ASSERT_TRUE(waitFor([&] { return window.sidebar()->footer()->scanningCount() == 0; }));
        ASSERT_TRUE(
            waitFor([&] { return !window.findChildren<QWidget*>("biggestRow").isEmpty(); }));
        QApplication::processEvents();
        ASSERT_TRUE(window.grab().save(shotPath("linux_overview.png")));
        ASSERT_TRUE(window.sidebar()->grab().save(shotPath("linux_sidebar.png")));

        model->setSelectedID(std::string("trash"));
        ASSERT_TRUE(waitFor([&] { return !model->entriesLoading() && !model->entries().empty(); }));
        ASSERT_TRUE(waitFor([&] { return !model->hasRunningTasks(); }, 60000));
        QApplication::processEvents();
        ASSERT_TRUE(window.grab().save(shotPath("linux_trash.png")));
    }
    model.reset();
    AppModel::waitForBackgroundTasks(10000);
}

// The keyboard alone, on the Linux flavour: the sidebar's arrows and Enter
// open the journal's row, Shift+Tab from its list reaches the header's menu,
// Space opens it with the journal's own command, and Tab goes on round the
// window. Pictured in linux_keys_header_menu.png and linux_keys_clean_menu.png.
TEST(Screenshot, LinuxKeyboardReachesTheHeadersMenuAndItsCommand) {
    fixtures::TempDir dir("kelvara-shot-keys");
    const fixtures::Workstation ws = fixtures::makeLinuxWorkstation(dir.path(), {.scale = 0.05});
    fixtures::StandIns standIns;
    fixtures::LinuxStandIns linux{standIns};
    AppModel::Config config;
    config.services = FlavourServices::of(Flavour::gnuLinux);
    config.home = ws.home;
    config.categories = ws.categories();
    config.trashFolders = [trash = ws.bases().trashes] { return trash; };
    config.accessProbePlaces = std::vector<std::string>{};
    config.tools = linux.toolConfigWithout({});
    config.diskProbe = [] {
        return std::optional<DiskInfo>(DiskInfo{511'705'088'000, 187'904'819'200, 187'904'819'200});
    };
    config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
    config.openSettings = [] {};
    auto model = std::make_unique<AppModel>(std::move(config));
    {
        MainWindow window(model.get());
        window.resize(1180, 760);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        model->startInitialScan();
        ASSERT_TRUE(waitFor([&] { return !model->hasRunningTasks(); }, 60000));
        auto* sidebar = window.findChild<QWidget*>("sidebarList");
        ASSERT_NE(sidebar, nullptr);
        sidebar->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 80 && model->selectedID() != std::optional<std::string>("journal"); ++i)
            QTest::keyClick(sidebar, Qt::Key_Down);
        ASSERT_EQ(model->selectedID(), std::optional<std::string>("journal"));
        QTest::keyClick(sidebar, Qt::Key_Return);
        ASSERT_TRUE(
            waitFor([&] { return !model->hasRunningTasks() && !model->entriesLoading(); }, 60000));
        auto* list = window.findChild<QWidget*>("entryList");
        ASSERT_EQ(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Backtab);
        auto* button = window.findChild<QToolButton*>("cleanMenuButton");
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), button);
        QApplication::processEvents();
        ASSERT_TRUE(window.grab().save(shotPath("linux_keys_header_menu.png")));

        // Space opens the menu (it runs its own loop until closed).
        QStringList enabled;
        bool shown = false;
        QTimer::singleShot(300, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            shown = true;
            for (QAction* a : menu->actions())
                if (a->isEnabled() && !a->isSeparator()) enabled << a->text();
            EXPECT_TRUE(menu->grab().save(shotPath("linux_keys_clean_menu.png")));
            menu->close();
        });
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return shown; }));
        EXPECT_TRUE(std::any_of(enabled.begin(), enabled.end(), [](const QString& t) {
            return t.contains(QStringLiteral("journalctl"));
        })) << enabled.join(QStringLiteral(" | ")).toStdString();

        // Tab goes on into the list and round the window back to the sidebar.
        window.activateWindow();
        button->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(button, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), list);
        for (int i = 0; i < 12 && QApplication::focusWidget() != sidebar; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), sidebar);
    }
    model.reset();
    AppModel::waitForBackgroundTasks(10000);
}

}  // namespace
}  // namespace kelvara
