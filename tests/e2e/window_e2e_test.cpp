// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program over the realistic fake home, driven as a user would:
// through the window's widgets, the mouse and the keyboard, with stand-in
// tools. Every step leaves a screenshot in build/screenshots/e2e/.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cerrno>

#include "catalog/catalog.h"
#include "catalog/fmt.h"
#include "fixtures/child_process.h"
#include "fixtures/fake_home.h"
#include "fixtures/flavours.h"
#include "fixtures/linux_stand_ins.h"
#include "fixtures/sentinel.h"
#include "fixtures/stand_ins.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "platform/trash.h"
#include "tools/cleaner.h"
#include "ui/browser/entry_list_model.h"
#include "ui/browser/treemap_view.h"
#include "ui/kelvara_app.h"
#include "ui/main_window.h"
#include "ui/sidebar_model.h"

namespace kelvara {
namespace {

using fixtures::waitFor;

// The whole window over a realistic home: slower than the other tests'
// waits, above all under a sanitizer.
constexpr int kWindowMs = 60000;

// The session runs under each flavour: its snapshot and runtime tools are
// the flavour's stand-ins (Time Machine and simctl, or Snapper and Flatpak);
// the folders are the fake home's under either table.
class WindowEndToEnd : public ::testing::TestWithParam<Flavour> {
  protected:
    fixtures::Sentinel sentinel;
    fixtures::TempDir dir{"kelvara-e2e"};
    fixtures::FakeHome fh;
    fixtures::StandIns tools;
    fixtures::LinuxStandIns linuxTools{tools};
    std::unique_ptr<KelvaraApp> app;
    int shot = 0;
    std::string lockedPath;

    void SetUp() override {
        fixtures::FakeHomeOptions o;
        o.maxFileSize = 256 * 1024;
        o.outsideTarget = sentinel.path();
        fh = fixtures::makeFakeHome(dir.path(), o);
        sentinel.record();
        setenv("XDG_DATA_HOME", fh.dataHome.c_str(), 1);
        lockedPath = fh.unreadable;
        AppModel::Config c;
        c.home = fh.home;
        for (auto& cat : fh.categories()) {
            bool inside = true;
            for (const auto& p : cat.patterns) inside = inside && p.rfind(fh.root + "/", 0) == 0;
            if (inside) c.categories.push_back(cat);
        }
        c.services = FlavourServices::of(GetParam());
        if (GetParam() == Flavour::macos) {
            c.tools = tools.toolConfig();
        } else {
            // Three snapshots, and three runtimes of which one no app uses.
            linuxTools.setSnapperSnapshots({"root|3|2026-12-15 09:00:00|before upgrade|",
                                            "root|4|2026-12-16 09:00:00|timeline|",
                                            "root|5|2026-12-17 09:00:00|timeline|"});
            const std::string user = dir.sub("flatpak-user"), system = dir.sub("flatpak-system");
            fixtures::writeFile(user + "/runtime/org.gnome.Platform/x86_64/46/active/lib.so",
                                512 * 1024);
            fixtures::writeFile(user + "/runtime/org.kde.Platform/x86_64/5.15/active/lib.so",
                                256 * 1024);
            fixtures::writeFile(system + "/runtime/org.freedesktop.Platform/x86_64/23.08/active/a",
                                128 * 1024);
            linuxTools.setFlatpak(
                {"user\torg.gnome.Platform\tx86_64\t46", "user\torg.kde.Platform\tx86_64\t5.15",
                 "system\torg.freedesktop.Platform\tx86_64\t23.08"},
                {"org.gnome.Maps\torg.gnome.Platform/x86_64/46",
                 "com.valvesoftware.Steam\torg.freedesktop.Platform/x86_64/23.08"},
                user, system);
            c.tools = linuxTools.toolConfig();
            c.tools.flatpakUserDir = user;
            c.tools.flatpakSystemDir = system;
            // The Linux table's runtime screen beside the fake home's rows.
            for (const CleanCategory& cat : Catalog::buildLinux({.home = fh.home}))
                if (cat.kind == CategoryKind::runtimes) c.categories.push_back(cat);
        }
        c.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
        c.openSettings = [] {};
        // The fixture's home trash only: the trashes of this machine's
        // volumes are never measured, nor emptied.
        c.trashFolders = [] { return Platform::trashFolders(Platform::MountTable{}); };
        // We run as root, which no permission stops: the locked folder is
        // refused here as the system would refuse it to the user.
        c.deleter = [locked = lockedPath](const std::vector<std::string>& paths, bool permanent,
                                          const Cleaner::SizeFn& sizeOf) {
            std::vector<std::string> rest;
            DeleteOutcome denied;
            for (const auto& p : paths) {
                if (p == locked) {
                    DeleteError e;
                    e.domain = DeleteError::kCocoaDomain;
                    e.code = DeleteError::kFileWriteNoPermission;
                    e.description = "Permission denied";
                    e.underlying = std::make_shared<const DeleteError>(DeleteError::posix(EACCES));
                    denied.failed.push_back({p, e});
                } else {
                    rest.push_back(p);
                }
            }
            DeleteOutcome out = Cleaner::deleteItems(rest, permanent, sizeOf);
            for (auto& f : denied.failed) out.failed.push_back(f);
            return out;
        };
        app = std::make_unique<KelvaraApp>(std::move(c));
        app->window().resize(1200, 760);
    }
    void TearDown() override {
        app.reset();
        EXPECT_TRUE(AppModel::waitForBackgroundTasks(60000));
        EXPECT_EQ(sentinel.changes(), "");
    }

    AppModel& model() { return app->model(); }
    MainWindow& window() { return app->window(); }

    void screenshot(const std::string& name) {
        // A freshly built screen settles its layout over a few event-loop
        // turns; the picture is for people, so let it settle (no result is
        // awaited here).
        QTest::qWait(350);
        const std::string folder = std::string(KELVARA_SOURCE_DIR) + "/build/screenshots/e2e" +
                                   (GetParam() == Flavour::macos ? "" : "-linux");
        fixtures::makeDirs(folder);
        char num[16];
        std::snprintf(num, sizeof num, "%02d", ++shot);
        QWidget* top =
            QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &window();
        window().grab().save(QString::fromStdString(folder + "/" + num + "-" + name + ".png"));
        if (top != &window())
            top->grab().save(
                QString::fromStdString(folder + "/" + num + "-" + name + "-dialog.png"));
    }

    bool idle() {
        return waitFor([&] { return !model().hasRunningTasks() && !model().busyMessage(); },
                       kWindowMs);
    }

    template <class T>
    T* find(const char* name) {
        return window().findChild<T*>(QString::fromLatin1(name));
    }

    QMessageBox* dialog(const char* name) {
        QMessageBox* box = nullptr;
        waitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == name && w->isVisible())
                        box = qobject_cast<QMessageBox*>(w);
                if (!box)
                    if (auto* b = window().findChild<QMessageBox*>(QString::fromLatin1(name));
                        b && b->isVisible())
                        box = b;
                return box != nullptr;
            },
            20000);
        return box;
    }

    // Presses the confirmation's destructive button.
    void confirm(const std::string& shotName) {
        QMessageBox* box = dialog("confirmDialog");
        ASSERT_NE(box, nullptr) << "no confirmation shown";
        screenshot(shotName);
        auto* yes = box->findChild<QAbstractButton*>("confirmDestructive");
        ASSERT_NE(yes, nullptr);
        QTest::mouseClick(yes, Qt::LeftButton);
    }

    // Reads and closes the notice; returns its text.
    std::string notice(const std::string& shotName) {
        QMessageBox* box = dialog("noticeDialog");
        if (!box) return "";
        screenshot(shotName);
        std::string text = box->text().toStdString();
        if (auto* ok = box->findChild<QAbstractButton*>("noticeOk"))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->accept();
        waitFor([&] { return !box->isVisible(); });
        return text;
    }

    // Clicks the sidebar row of a category.
    void selectInSidebar(const std::string& id) {
        auto* list = find<QListView>("sidebarList");
        ASSERT_NE(list, nullptr);
        auto* m = list->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QModelIndex i = m->index(r, 0);
            if (i.data(SidebarModel::IdRole).toByteArray().toStdString() != id) continue;
            list->scrollTo(i);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(i).center());
            ASSERT_TRUE(waitFor([&] { return model().selectedID() == id; })) << id;
            return;
        }
        FAIL() << "no sidebar row " << id;
    }

    QListView* entryList() { return find<QListView>("entryList"); }

    // Double-clicks the row of a folder and waits until it is shown.
    void enter(const std::string& path) {
        int r = rowOf(path);
        ASSERT_GE(r, 0) << path;
        QModelIndex i = entryList()->model()->index(r, 0);
        entryList()->scrollTo(i);
        openRow(i);
        ASSERT_TRUE(waitFor([&] { return model().browserPath() == path; })) << path;
        ASSERT_TRUE(idle());
    }

    // Clicks the path bar's element with this label.
    void clickCrumb(const QString& label) {
        auto* bar = find<QWidget>("breadcrumbBar");
        ASSERT_NE(bar, nullptr);
        for (auto* b : bar->findChildren<QToolButton*>()) {
            if (b->text() != label) continue;
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
        FAIL() << "no crumb " << label.toStdString();
    }

    // Opens a folder row as a user does: a click, then a double click.
    void openRow(const QModelIndex& i) {
        QListView* list = entryList();
        const QPoint at = list->visualRect(i).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    int rowOf(const std::string& path) {
        const auto& e = model().entries();
        for (std::size_t i = 0; i < e.size(); ++i)
            if (e[i].path == path) return static_cast<int>(i);
        return -1;
    }

    std::int64_t shared() const {
        std::int64_t n = 0;
        for (const auto& [a, b] : fh.hardLinks) n += fixtures::allocatedSize(a);
        return n;
    }
};

TEST_P(WindowEndToEnd, AUsersSession) {
    // 1. Start: the start-up scans run and every size agrees with du.
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    ASSERT_TRUE(waitFor([&] { return model().scanningCount() == 0 && !model().hasRunningTasks(); },
                        kWindowMs));
    screenshot("start");
    auto* sidebar = find<QListView>("sidebarList");
    ASSERT_NE(sidebar, nullptr);
    for (const auto& c : model().categories()) {
        CategoryState s = model().state(c.id);
        if (s.status != CategoryState::Status::done) continue;
        std::int64_t du = 0;
        for (const auto& r : s.roots) du += fixtures::allocatedSize(r);
        EXPECT_LE(s.bytes, du) << c.id;
        EXPECT_GE(s.bytes, du - shared()) << c.id;
        // The sidebar row shows that size.
        for (int r = 0; r < sidebar->model()->rowCount(); ++r) {
            QModelIndex i = sidebar->model()->index(r, 0);
            if (i.data(SidebarModel::IdRole).toByteArray().toStdString() == c.id) {
                EXPECT_EQ(i.data(SidebarModel::TrailingTextRole).toString().toStdString(),
                          Fmt::bytes(s.bytes))
                    << c.id;
            }
        }
    }
    auto* footer = find<QLabel>("safeTotal");
    ASSERT_NE(footer, nullptr);
    const QString footerBefore = footer->text();

    // 2. Open the user caches, then go into Chrome's folder.
    selectInSidebar("user_caches");
    ASSERT_TRUE(idle());
    screenshot("user-caches");
    const std::int64_t categoryBefore = model().state("user_caches").bytes;
    const std::string chrome = fh.home + "/Library/Caches/com.google.Chrome";
    if (!model().browserPath()) {
        // Several roots: the root list first.
        int r = rowOf(fh.home + "/Library/Caches");
        ASSERT_GE(r, 0);
        QModelIndex i = entryList()->model()->index(r, 0);
        openRow(i);
        ASSERT_TRUE(idle());
    }
    {
        int r = rowOf(chrome);
        ASSERT_GE(r, 0);
        QModelIndex i = entryList()->model()->index(r, 0);
        entryList()->scrollTo(i);
        openRow(i);
        ASSERT_TRUE(waitFor([&] { return model().browserPath() == chrome; }));
        ASSERT_TRUE(idle());
    }
    // Down to a folder of many files, row by row.
    for (const char* sub : {"/Default", "/Default/Cache", "/Default/Cache/Cache_Data"})
        ASSERT_NO_FATAL_FAILURE(enter(chrome + sub));
    screenshot("cache-data");

    // 3. Select three rows with the keyboard and move them to the Trash.
    QListView* list = entryList();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return model().entrySelectionList().size() == 3; }))
        << model().entrySelectionList().size();
    const std::vector<std::string> chosen = model().entrySelectionList();
    std::int64_t chosenBytes = model().selectedBytes();
    screenshot("three-selected");
    auto* trashButton = window().findChild<QAbstractButton*>("trashButton");
    ASSERT_NE(trashButton, nullptr);
    QTest::mouseClick(trashButton, Qt::LeftButton);
    confirm("confirm-trash");
    ASSERT_TRUE(idle());
    const std::string trashed = notice("trashed");
    const std::string expected =
        "3 項目 (約 " + Fmt::bytes(chosenBytes) +
        ") をゴミ箱に入れました。容量を解放するにはゴミ箱を空にしてください。";
    EXPECT_EQ(trashed, expected);
    ASSERT_FALSE(model().log().empty());
    EXPECT_EQ(model().log().back().message, expected);
    for (const auto& p : chosen) EXPECT_FALSE(fixtures::exists(p)) << p;
    auto listed = fixtures::runProgram({"trash-list"}, {.env = fh.env()});
    for (const auto& p : chosen) EXPECT_NE(listed.out.find(p), std::string::npos) << p;
    EXPECT_LT(model().state("user_caches").bytes, categoryBefore);
    EXPECT_NE(footer->text(), footerBefore);
    for (const auto& e : model().entries()) EXPECT_EQ(rowOf(e.path) >= 0, true);

    // 4. Delete one row for good.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Home);
    ASSERT_TRUE(waitFor([&] { return model().entrySelectionList().size() == 1; }));
    const std::string victim = model().entrySelectionList()[0];
    chosenBytes = model().selectedBytes();
    auto* deleteButton = window().findChild<QAbstractButton*>("deleteButton");
    ASSERT_NE(deleteButton, nullptr);
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    confirm("confirm-delete");
    ASSERT_TRUE(idle());
    EXPECT_EQ(notice("deleted"),
              "1 項目を削除し、約 " + Fmt::bytes(chosenBytes) + " を解放しました。");
    EXPECT_FALSE(fixtures::exists(victim));

    // 5. The locked folder is refused; the administrator retry removes it
    // through the stand-in runner.
    clickCrumb(QStringLiteral("~/Library/Caches"));
    ASSERT_TRUE(waitFor([&] { return model().browserPath() == fh.home + "/Library/Caches"; }));
    ASSERT_TRUE(idle());
    {
        int r = rowOf(lockedPath);
        ASSERT_GE(r, 0);
        QModelIndex i = list->model()->index(r, 0);
        list->scrollTo(i);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(i).center());
    }
    ASSERT_TRUE(waitFor(
        [&] { return model().entrySelectionList() == std::vector<std::string>{lockedPath}; },
        5000));
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    confirm("confirm-locked");
    ASSERT_TRUE(idle());
    QMessageBox* retry = dialog("confirmDialog");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text().toStdString(), "管理者権限で削除しますか？");
    EXPECT_EQ(retry->informativeText().toStdString().rfind(
                  "1 項目はアクセス権が無いため削除できませんでした。", 0),
              0u)
        << retry->informativeText().toStdString();
    confirm("admin-retry");
    ASSERT_TRUE(idle());
    EXPECT_EQ(notice("admin-deleted"), "1 項目を削除しました。");
    EXPECT_FALSE(fixtures::exists(lockedPath));
    ASSERT_EQ(tools.calls("pkexec").size(), 1u);

    // 6. Empty a whole category (the logs) into the Trash from its menu.
    selectInSidebar("user_logs");
    ASSERT_TRUE(idle());
    auto* menuButton = window().findChild<QToolButton*>("cleanMenuButton");
    ASSERT_NE(menuButton, nullptr);
    ASSERT_NE(menuButton->menu(), nullptr);
    QAction* toTrash = nullptr;
    for (QAction* a : menuButton->menu()->actions())
        if (a->text() == QStringLiteral("中身をすべてゴミ箱へ")) toTrash = a;
    ASSERT_NE(toTrash, nullptr);
    toTrash->trigger();
    confirm("confirm-empty-logs");
    ASSERT_TRUE(idle());
    notice("logs-emptied");
    EXPECT_TRUE(
        fixtures::runProgram({"find", fh.home + "/Library/Logs", "-mindepth", "1"}).out.empty());

    // 7. The quick clean from the overview.
    selectInSidebar(AppModel::kOverviewId);
    auto* quick = window().findChild<QAbstractButton*>("quickCleanButton");
    ASSERT_NE(quick, nullptr);
    ASSERT_TRUE(waitFor([&] { return quick->isEnabled(); }, 20000));
    screenshot("overview-before-quick-clean");
    QTest::mouseClick(quick, Qt::LeftButton);
    confirm("confirm-quick-clean");
    ASSERT_TRUE(idle());
    EXPECT_NE(notice("quick-cleaned"), "");
    EXPECT_TRUE(
        fixtures::runProgram({"find", fh.home + "/.npm/_cacache", "-mindepth", "1"}).out.empty());

    // 8. Snapshots with the stand-in tool: three listed, one deleted.
    selectInSidebar("snapshots");
    ASSERT_TRUE(
        waitFor([&] { return window().findChildren<QWidget*>("snapshotRow").size() == 3; }, 20000));
    screenshot("snapshots");
    auto rowButtons = window().findChildren<QAbstractButton*>("rowDeleteButton");
    ASSERT_FALSE(rowButtons.isEmpty());
    QTest::mouseClick(rowButtons.first(), Qt::LeftButton);
    confirm("confirm-snapshot");
    ASSERT_TRUE(
        waitFor([&] { return window().findChildren<QWidget*>("snapshotRow").size() == 2; }, 20000));
    EXPECT_EQ(GetParam() == Flavour::macos ? tools.snapshots().size()
                                           : linuxTools.snapperSnapshots().size(),
              2u);
    screenshot("snapshots-after");

    // 9. Runtimes: listed largest first; what nothing uses removed
    // (unavailable simulator devices, unused Flatpak runtimes).
    selectInSidebar(model().profile().runtimesId);
    ASSERT_TRUE(
        waitFor([&] { return window().findChildren<QWidget*>("runtimeRow").size() == 3; }, 20000));
    screenshot("runtimes");
    auto* unavailable = window().findChild<QAbstractButton*>("removeUnavailableButton");
    ASSERT_NE(unavailable, nullptr);
    QTest::mouseClick(unavailable, Qt::LeftButton);
    confirm("confirm-unavailable");
    ASSERT_TRUE(waitFor(
        [&] {
            return GetParam() == Flavour::macos ? tools.unavailableDeleted()
                                                : linuxTools.flatpakRuntimes().size() == 2;
        },
        20000));
    ASSERT_TRUE(idle());
    notice("unavailable-removed");

    // 10. Add a custom folder, see it measured, remove it.
    const std::string custom = fh.home + "/.gradle";
    window().setFolderChooser([custom] { return std::optional<std::string>(custom); });
    QAction* add = nullptr;
    for (QAction* a : window().findChildren<QAction*>())
        if (a->objectName() == "addFolderAction") add = a;
    ASSERT_NE(add, nullptr);
    add->trigger();
    ASSERT_TRUE(waitFor(
        [&] { return model().state("custom:" + custom).status == CategoryState::Status::done; },
        kWindowMs));
    ASSERT_TRUE(idle());
    EXPECT_EQ(model().state("custom:" + custom).bytes, fixtures::allocatedSize(custom));
    screenshot("custom-folder");
    // Removed from the sidebar's context menu.
    {
        auto* sidebarList = find<QListView>("sidebarList");
        QModelIndex row;
        for (int r = 0; r < sidebarList->model()->rowCount(); ++r) {
            QModelIndex i = sidebarList->model()->index(r, 0);
            if (i.data(SidebarModel::IdRole).toByteArray().toStdString() == "custom:" + custom)
                row = i;
        }
        ASSERT_TRUE(row.isValid());
        sidebarList->scrollTo(row);
        emit sidebarList->customContextMenuRequested(sidebarList->visualRect(row).center());
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->objectName() == "sidebarContextMenu" && w->isVisible())
                        menu = qobject_cast<QMenu*>(w);
                return menu != nullptr;
            },
            5000));
        screenshot("custom-context-menu");
        QAction* remove = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("一覧から削除")) remove = a;
        ASSERT_NE(remove, nullptr);
        remove->trigger();
        menu->close();
    }
    ASSERT_TRUE(idle());
    for (const auto& c : model().categories()) EXPECT_NE(c.id, "custom:" + custom);
    screenshot("custom-removed");
}

// The keyboard alone: the sidebar's arrows and Enter, Enter into folders,
// Backspace and Alt+Left up, F5 to rescan, Ctrl+A, Tab to the buttons,
// Delete to the Trash and Shift+Delete for good, each through the usual
// confirmation.
TEST_P(WindowEndToEnd, TheKeyboardAlone) {
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().activateWindow();
    ASSERT_TRUE(waitFor([&] { return model().scanningCount() == 0 && !model().hasRunningTasks(); },
                        kWindowMs));
    auto press = [](QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, key, mods);
    };

    // The sidebar: arrows down to the user caches, Enter into its screen.
    auto* sidebar = find<QListView>("sidebarList");
    ASSERT_NE(sidebar, nullptr);
    sidebar->setFocus();
    for (int i = 0; i < 80 && model().selectedID() != std::optional<std::string>("user_caches");
         ++i)
        press(sidebar, Qt::Key_Down);
    ASSERT_EQ(model().selectedID(), std::optional<std::string>("user_caches"));
    ASSERT_TRUE(idle());
    press(sidebar, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == entryList(); }));
    QListView* list = entryList();

    // Enter opens the focused folder (from the roots' list when there are several).
    auto enterByKey = [&](const std::string& path) {
        const int r = rowOf(path);
        ASSERT_GE(r, 0) << path;
        list->setCurrentIndex(list->model()->index(r, 0));
        press(list, Qt::Key_Enter);
        ASSERT_TRUE(waitFor([&] { return model().browserPath() == path; })) << path;
        ASSERT_TRUE(idle());
    };
    const std::string caches = fh.home + "/Library/Caches";
    const std::string chrome = caches + "/com.google.Chrome";
    if (!model().browserPath()) {
        ASSERT_NO_FATAL_FAILURE(enterByKey(caches));
    }
    ASSERT_NO_FATAL_FAILURE(enterByKey(chrome));
    ASSERT_NO_FATAL_FAILURE(enterByKey(chrome + "/Default"));
    screenshot("keys-entered");

    // Backspace and Alt+Left go up.
    press(list, Qt::Key_Backspace);
    ASSERT_TRUE(waitFor([&] { return model().browserPath() == chrome; }));
    press(list, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return model().browserPath() == caches; }));
    ASSERT_TRUE(idle());

    // F5 rescans the category.
    press(list, Qt::Key_F5);
    EXPECT_EQ(model().state("user_caches").status, CategoryState::Status::scanning);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(
        waitFor([&] { return model().state("user_caches").status == CategoryState::Status::done; },
                kWindowMs));

    // Ctrl+A selects every row.
    ASSERT_NO_FATAL_FAILURE(enterByKey(chrome));
    ASSERT_NO_FATAL_FAILURE(enterByKey(chrome + "/Default"));
    ASSERT_NO_FATAL_FAILURE(enterByKey(chrome + "/Default/Cache"));
    ASSERT_NO_FATAL_FAILURE(enterByKey(chrome + "/Default/Cache/Cache_Data"));
    list->setFocus();
    press(list, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(
        waitFor([&] { return model().entrySelectionList().size() == model().entries().size(); }));
    ASSERT_GE(model().entries().size(), 3u);
    screenshot("keys-all-selected");

    // Two rows, then Delete: the Trash's confirmation.
    press(list, Qt::Key_Home);
    press(list, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return model().entrySelectionList().size() == 2; }));
    const std::vector<std::string> two = model().entrySelectionList();
    // Tab leaves the list for the footer's buttons, in order.
    press(list, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window().findChild<QWidget*>("trashButton"));
    press(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window().findChild<QWidget*>("deleteButton"));
    list->setFocus();
    press(list, Qt::Key_Delete);
    confirm("keys-confirm-trash");
    ASSERT_TRUE(idle());
    EXPECT_NE(notice("keys-trashed").find("ゴミ箱に入れました"), std::string::npos);
    for (const auto& p : two) EXPECT_FALSE(fixtures::exists(p)) << p;
    const auto listed = fixtures::runProgram({"trash-list"}, {.env = fh.env()});
    for (const auto& p : two) EXPECT_NE(listed.out.find(p), std::string::npos) << p;

    // One row, then Shift+Delete: deleted for good. The notice's dialog
    // took the focus; the window gets it back as on a desktop.
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    list->setFocus();
    press(list, Qt::Key_End);
    press(list, Qt::Key_Home);
    ASSERT_TRUE(waitFor([&] { return model().entrySelectionList().size() == 1; }));
    const std::string victim = model().entrySelectionList()[0];
    press(list, Qt::Key_Delete, Qt::ShiftModifier);
    confirm("keys-confirm-delete");
    ASSERT_TRUE(idle());
    EXPECT_NE(notice("keys-deleted").find("を削除し"), std::string::npos);
    EXPECT_FALSE(fixtures::exists(victim));
    EXPECT_EQ(fixtures::runProgram({"trash-list"}, {.env = fh.env()}).out.find(victim),
              std::string::npos);
}

TEST_P(WindowEndToEnd, TheMapSelectsTwoRectanglesAndMovesThemToTheTrash) {
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    ASSERT_TRUE(waitFor([&] { return model().scanningCount() == 0 && !model().hasRunningTasks(); },
                        kWindowMs));
    selectInSidebar("user_caches");
    ASSERT_TRUE(idle());

    // The map, from the toolbar's segmented control.
    auto* mapButton = find<QToolButton>("mapViewButton");
    ASSERT_NE(mapButton, nullptr);
    QTest::mouseClick(mapButton, Qt::LeftButton);
    auto* canvas = find<TreemapCanvas>("treemapCanvas");
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(waitFor([&] { return canvas->isVisible(); }));
    EXPECT_FALSE(entryList()->isVisible());
    auto filled = [&] {
        return waitFor(
            [&] {
                return !model().hasRunningTasks() && !model().entriesLoading() &&
                       !canvas->layoutPending() && canvas->childrenAsked() == 0;
            },
            kWindowMs);
    };
    ASSERT_TRUE(filled());
    const std::string caches = fh.home + "/Library/Caches";
    if (model().browserPath() != caches) {
        // Several roots: the caches folder is one rectangle of the root list.
        const int r = rowOf(caches);
        ASSERT_GE(r, 0);
        QTest::mouseDClick(canvas, Qt::LeftButton, {}, canvas->centreOfRow(r));
        ASSERT_TRUE(waitFor([&] { return model().browserPath() == caches; }));
    }
    ASSERT_TRUE(filled());
    screenshot("map");

    // The biggest items at once: the first rectangles are the largest rows.
    std::vector<int> rows;
    for (int r = 0; r < static_cast<int>(model().entries().size()) && rows.size() < 2; ++r)
        if (model().entries()[static_cast<std::size_t>(r)].path != lockedPath) rows.push_back(r);
    ASSERT_EQ(rows.size(), 2u);
    // Ctrl picks rows of the folder shown (a plain click would take the
    // file under the pointer inside a folder's rectangle).
    model().setEntrySelection({});
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ControlModifier, canvas->centreOfRow(rows[0]));
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ControlModifier, canvas->centreOfRow(rows[1]));
    std::vector<std::string> chosen;
    for (int r : rows) chosen.push_back(model().entries()[static_cast<std::size_t>(r)].path);
    ASSERT_EQ(model().entrySelectionList(), chosen);
    EXPECT_EQ(canvas->selectedRows(), rows);
    EXPECT_EQ(entryList()->selectionModel()->selectedRows().size(), 2);
    const std::int64_t chosenBytes = model().selectedBytes();
    EXPECT_GT(chosenBytes, 0);
    screenshot("map-two-selected");

    auto* trashButton = window().findChild<QAbstractButton*>("trashButton");
    ASSERT_NE(trashButton, nullptr);
    QTest::mouseClick(trashButton, Qt::LeftButton);
    confirm("map-confirm-trash");
    ASSERT_TRUE(idle());
    EXPECT_EQ(notice("map-trashed"),
              "2 項目 (約 " + Fmt::bytes(chosenBytes) +
                  ") をゴミ箱に入れました。容量を解放するにはゴミ箱を空にしてください。");
    for (const auto& p : chosen) EXPECT_FALSE(fixtures::exists(p)) << p;
    // Into the fixture's own Trash.
    auto listed = fixtures::runProgram({"trash-list"}, {.env = fh.env()});
    for (const auto& p : chosen) EXPECT_NE(listed.out.find(p), std::string::npos) << p;

    // The map and the list agree: the same rows in the same order, none of
    // the trashed ones, nothing selected.
    ASSERT_TRUE(filled());
    ASSERT_TRUE(waitFor([&] { return model().entrySelectionList().empty(); }));
    screenshot("map-after-trash");
    const auto& entries = model().entries();
    ASSERT_EQ(canvas->layout().topCount(), static_cast<int>(entries.size()));
    ASSERT_EQ(entryList()->model()->rowCount(), static_cast<int>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry* tile = canvas->layout().tiles()[i].entry;
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->path, entries[i].path);
        EXPECT_EQ(entryList()
                      ->model()
                      ->index(static_cast<int>(i), 0)
                      .data(EntryListModel::PathRole)
                      .toByteArray()
                      .toStdString(),
                  entries[i].path);
        for (const auto& p : chosen) EXPECT_NE(entries[i].path, p);
    }
    EXPECT_TRUE(canvas->selectedRows().empty());
}

KELVARA_FOR_BOTH_FLAVOURS(WindowEndToEnd);

}  // namespace
}  // namespace kelvara
