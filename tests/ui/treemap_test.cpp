// SPDX-License-Identifier: GPL-3.0-or-later
// The category screen's map over real fixture trees: switching views and
// keeping the choice, one selection shared with the list and the footer,
// entering folders and going up, children listed below the rows as they
// arrive, the hover text, the list's context menu, and screenshots of a
// realistic category in a light and a dark palette.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "catalog/fmt.h"
#include "fixtures/fake_home.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "platform/path_text.h"
#include "ui/browser/breadcrumb_bar.h"
#include "ui/browser/entry_list_view.h"
#include "ui/browser/treemap_view.h"
#include "ui/browser/view_switch.h"
#include "ui/category_detail_view.h"
#include "ui/detail_router.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using fixtures::TempDir;
using Status = CategoryState::Status;

CleanCategory folderCategory(const std::string& id, std::vector<std::string> patterns) {
    CleanCategory c;
    c.id = id;
    c.group = "テスト";
    c.name = "テスト " + id;
    c.icon = "archivebox";
    c.detail = "テスト用のフォルダです。";
    c.risk = Risk::caution;
    c.kind = CategoryKind::folders;
    c.patterns = std::move(patterns);
    return c;
}

struct MapScreen {
    TempDir dir{"kelvara-map"};
    std::unique_ptr<AppModel> model;

    explicit MapScreen(std::vector<CleanCategory> categories, std::string home = {}) {
        if (home.empty()) {
            home = dir.sub("home");
            fixtures::makeDirs(home);
        }
        AppModel::Config config;
        config.home = home;
        config.categories = std::move(categories);
        config.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{100, 50, 50}); };
        config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
        config.openSettings = [] {};
        model = std::make_unique<AppModel>(std::move(config));
    }
    ~MapScreen() {
        model.reset();
        AppModel::waitForBackgroundTasks(10000);
    }
    void select(const std::string& id) { fixtures::selectCategory(*model, id); }
    bool settle(int ms = fixtures::kWaitMs) { return fixtures::waitSettled(*model, ms); }
    // Until the map is laid out and every folder it asked for arrived.
    static bool filled(TreemapCanvas* canvas) {
        return fixtures::waitFor([canvas] {
            QCoreApplication::processEvents();
            return !canvas->layoutPending() && canvas->childrenAsked() == 0;
        });
    }
};

// A folder of a few files and folders of distinct sizes, each folder
// holding files only (so its rectangle's middle enters it).
struct Tree {
    TempDir dir{"kelvara-map-tree"};
    std::string root = dir.path() + "/root";
    Tree() {
        fixtures::makeDirs(root + "/projects");
        fixtures::makeDirs(root + "/photos");
        fixtures::writeFile(root + "/backup.zip", 900'000);
        fixtures::writeFile(root + "/projects/build.o", 500'000);
        fixtures::writeFile(root + "/projects/main.cpp", 120'000);
        fixtures::writeFile(root + "/photos/a.jpg", 300'000);
        fixtures::writeFile(root + "/photos/b.png", 200'000);
        fixtures::writeFile(root + "/notes.txt", 100'000);
        fixtures::writeFile(root + "/empty", 0);
    }
};

int rowOf(const AppModel& m, const std::string& path) {
    const auto& e = m.entries();
    for (std::size_t i = 0; i < e.size(); ++i)
        if (e[i].path == path) return static_cast<int>(i);
    return -1;
}

struct Shown {
    MapScreen& s;
    CleanCategory cat;
    CategoryDetailView view;
    TreemapCanvas* canvas;
    Shown(MapScreen& screen, const CleanCategory& c, const std::string& folder)
        : s(screen), cat(c), view(screen.model.get(), c), canvas(view.treemap()->canvas()) {
        view.resize(900, 640);
        view.setShowsMap(true);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        s.select(c.id);
        EXPECT_TRUE(s.settle());
        s.model->openFolder(folder);
        EXPECT_TRUE(s.settle());
        EXPECT_TRUE(MapScreen::filled(canvas));
    }
};

TEST(Treemap, SwitchingShowsTheMapAndTheChoiceStaysForTheWindow) {
    Tree t;
    const CleanCategory a = folderCategory("a", {t.root});
    const CleanCategory b = folderCategory("b", {t.root + "/photos"});
    MapScreen s({a, b});
    DetailRouter router(s.model.get());
    router.resize(900, 600);
    router.show();
    s.model->setSelectedID(std::string("a"));
    auto* first = qobject_cast<CategoryDetailView*>(router.currentScreen());
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->showsMap());
    EXPECT_TRUE(first->entryList()->isVisible());
    ASSERT_TRUE(first->toolbarActions().contains(first->viewSwitch()));
    // The segmented control's buttons, as a toolbar makes them.
    QToolBar bar;
    bar.addAction(first->viewSwitch());
    auto* mapButton = bar.findChild<QToolButton*>("mapViewButton");
    auto* listButton = bar.findChild<QToolButton*>("listViewButton");
    ASSERT_NE(mapButton, nullptr);
    ASSERT_NE(listButton, nullptr);
    EXPECT_EQ(mapButton->text(), QStringLiteral("マップ"));
    EXPECT_EQ(listButton->text(), QStringLiteral("リスト"));
    EXPECT_TRUE(listButton->isChecked());
    mapButton->click();
    EXPECT_TRUE(first->showsMap());
    EXPECT_TRUE(first->treemap()->isVisible());
    EXPECT_FALSE(first->entryList()->isVisible());
    bar.clear();

    // Another category builds another screen: it opens on the map too.
    s.model->setSelectedID(std::string("b"));
    auto* second = qobject_cast<CategoryDetailView*>(router.currentScreen());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    EXPECT_TRUE(second->showsMap());
    second->setShowsMap(false);
    s.model->setSelectedID(std::string("a"));
    auto* third = qobject_cast<CategoryDetailView*>(router.currentScreen());
    ASSERT_NE(third, nullptr);
    EXPECT_FALSE(third->showsMap());
}

TEST(Treemap, ClicksSelectTheRowsTheListAndFooterShow) {
    Tree t;
    const CleanCategory cat = folderCategory("one", {t.root});
    MapScreen s({cat});
    Shown m(s, cat, t.root);
    ASSERT_EQ(s.model->entries().size(), 5u);
    // Largest first: the archive's rectangle is the first and the largest.
    const int zip = rowOf(*s.model, t.root + "/backup.zip");
    const int photos = rowOf(*s.model, t.root + "/photos");
    const int notes = rowOf(*s.model, t.root + "/notes.txt");
    ASSERT_EQ(zip, 0);
    const auto at = [&](int row) { return m.canvas->centreOfRow(row); };
    // The empty file takes no area: it has no middle to click.
    EXPECT_EQ(at(rowOf(*s.model, t.root + "/empty")), QPoint(-1, -1));

    QTest::mouseClick(m.canvas, Qt::LeftButton, {}, at(zip));
    EXPECT_EQ(s.model->entrySelectionList(), std::vector<std::string>{t.root + "/backup.zip"});
    QTest::mouseClick(m.canvas, Qt::LeftButton, Qt::ControlModifier, at(notes));
    ASSERT_EQ(s.model->entrySelectionList().size(), 2u);
    EXPECT_EQ(m.canvas->selectedRows(), (std::vector<int>{zip, notes}));
    // The list shows the same two rows selected, the footer sums them, the
    // buttons act on them.
    auto* sel = m.view.entryList()->selectionModel();
    EXPECT_TRUE(sel->isRowSelected(zip, {}));
    EXPECT_TRUE(sel->isRowSelected(notes, {}));
    EXPECT_EQ(sel->selectedRows().size(), 2);
    auto* summary = m.view.findChild<QLabel*>("selectionSummary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(), QStringLiteral("選択: 2 項目 / ") +
                                   QString::fromStdString(Fmt::bytes(s.model->selectedBytes())));
    ASSERT_TRUE(m.view.trashButton()->isEnabled());
    QTest::mouseClick(m.view.trashButton(), Qt::LeftButton);
    ASSERT_TRUE(fixtures::waitForConfirmation(*s.model));
    ASSERT_TRUE(s.model->pendingAction().has_value());
    EXPECT_EQ(s.model->pendingAction()->title, "2 項目をゴミ箱に入れますか？");
    s.model->setPendingAction(std::nullopt);

    // Ctrl-click again takes a row out; Shift extends from the last click.
    QTest::mouseClick(m.canvas, Qt::LeftButton, Qt::ControlModifier, at(notes));
    EXPECT_EQ(s.model->entrySelectionList(), std::vector<std::string>{t.root + "/backup.zip"});
    QTest::mouseClick(m.canvas, Qt::LeftButton, {}, at(zip));
    QTest::mouseClick(m.canvas, Qt::LeftButton, Qt::ShiftModifier, at(photos));
    ASSERT_GT(photos, zip + 1);
    EXPECT_EQ(s.model->entrySelectionList().size(), static_cast<std::size_t>(photos - zip + 1));

    // A selection made in the list is the map's too.
    m.view.entryList()->selectionModel()->select(m.view.entryList()->model()->index(notes, 0),
                                                 QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(s.model->entrySelectionList(), std::vector<std::string>{t.root + "/notes.txt"});
    EXPECT_EQ(m.canvas->selectedRows(), std::vector<int>{notes});
    // A click beside every rectangle (there is none) clears it.
    s.model->setEntrySelection({});
    EXPECT_TRUE(m.canvas->selectedRows().empty());
}

// The map hands its rows to the model as the list does, by row numbers:
// every row at once, a row put in or taken out, in the rows' order, and a
// nested item picked alone gives way to rows, as it does in the list.
TEST(Treemap, KeysAndControlClicksSelectRowsAsTheListDoes) {
    Tree t;
    const CleanCategory cat = folderCategory("one", {t.root});
    MapScreen s({cat});
    Shown m(s, cat, t.root);
    const auto& rows = s.model->entries();
    ASSERT_EQ(rows.size(), 5u);
    std::int64_t total = 0;
    for (const Entry& e : rows) total += e.size.value_or(0);
    m.canvas->setFocus();
    QTest::keyClick(m.canvas, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(s.model->entrySelectionList().size(), rows.size());
    EXPECT_EQ(m.view.entryList()->selectionModel()->selectedRows().size(), 5);
    EXPECT_EQ(s.model->selectedBytes(), total);
    QTest::keyClick(m.canvas, Qt::Key_Escape);
    EXPECT_TRUE(s.model->entrySelectionList().empty());

    const int zip = rowOf(*s.model, t.root + "/backup.zip");
    const int notes = rowOf(*s.model, t.root + "/notes.txt");
    const int photos = rowOf(*s.model, t.root + "/photos");
    const auto& folder = m.canvas->layout().tiles()[static_cast<std::size_t>(photos)];
    ASSERT_EQ(folder.childCount, 2);
    const auto& child = m.canvas->layout().tiles()[static_cast<std::size_t>(folder.firstChild)];
    const QPoint inside(static_cast<int>(child.rect.x + child.rect.w / 2),
                        static_cast<int>(child.rect.y + child.rect.h / 2));
    QTest::mouseClick(m.canvas, Qt::LeftButton, {}, inside);
    ASSERT_EQ(s.model->entrySelectionList(), std::vector<std::string>{child.entry->path});
    QTest::mouseClick(m.canvas, Qt::LeftButton, Qt::ControlModifier, m.canvas->centreOfRow(notes));
    EXPECT_EQ(s.model->entrySelectionList(), std::vector<std::string>{t.root + "/notes.txt"});
    QTest::mouseClick(m.canvas, Qt::LeftButton, Qt::ControlModifier, m.canvas->centreOfRow(zip));
    EXPECT_EQ(s.model->entrySelectionList(),
              (std::vector<std::string>{t.root + "/backup.zip", t.root + "/notes.txt"}));
    EXPECT_EQ(s.model->selectedBytes(), rows[static_cast<std::size_t>(zip)].size.value_or(0) +
                                            rows[static_cast<std::size_t>(notes)].size.value_or(0));
    QTest::mouseClick(m.canvas, Qt::LeftButton, Qt::ControlModifier, m.canvas->centreOfRow(notes));
    EXPECT_EQ(s.model->entrySelectionList(), std::vector<std::string>{t.root + "/backup.zip"});
    // Ctrl+Shift adds the run from the last click to the rows selected.
    QTest::mouseClick(m.canvas, Qt::LeftButton, Qt::ControlModifier, m.canvas->centreOfRow(notes));
    QTest::mouseClick(m.canvas, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier,
                      m.canvas->centreOfRow(photos));
    std::vector<std::string> expected;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row)
        if (row == zip || (row >= std::min(photos, notes) && row <= std::max(photos, notes)))
            expected.push_back(rows[static_cast<std::size_t>(row)].path);
    std::vector<std::string> got = s.model->entrySelectionList();
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

TEST(Treemap, DoubleClickEntersAFolderAndBackspaceGoesUp) {
    Tree t;
    const CleanCategory cat = folderCategory("one", {t.root});
    MapScreen s({cat});
    Shown m(s, cat, t.root);
    const int projects = rowOf(*s.model, t.root + "/projects");
    ASSERT_GE(projects, 0);
    QTest::mouseDClick(m.canvas, Qt::LeftButton, {}, m.canvas->centreOfRow(projects));
    ASSERT_EQ(s.model->browserPath(), t.root + "/projects");
    EXPECT_TRUE(s.model->entrySelectionList().empty());
    ASSERT_TRUE(s.settle());
    ASSERT_TRUE(MapScreen::filled(m.canvas));
    EXPECT_EQ(m.canvas->layout().topCount(), 2);
    // The path bar follows.
    const std::vector<Crumb> crumbs = s.model->crumbs();
    ASSERT_FALSE(crumbs.empty());
    EXPECT_EQ(crumbs.back().label, "projects");
    // A file is not entered.
    QTest::mouseDClick(m.canvas, Qt::LeftButton, {}, m.canvas->centreOfRow(0));
    EXPECT_EQ(s.model->browserPath(), t.root + "/projects");

    m.canvas->setFocus();
    QTest::keyClick(m.canvas, Qt::Key_Backspace);
    EXPECT_EQ(s.model->browserPath(), t.root);
    ASSERT_TRUE(s.settle());
    ASSERT_TRUE(MapScreen::filled(m.canvas));
    // The keyboard alone: the arrows walk the rows, Enter enters a folder.
    s.model->setEntrySelection({});
    QTest::keyClick(m.canvas, Qt::Key_Right);
    EXPECT_EQ(m.canvas->selectedRows(), std::vector<int>{0});
    const int back = rowOf(*s.model, t.root + "/projects");
    while (m.canvas->selectedRows() != std::vector<int>{back} &&
           m.canvas->selectedRows().front() < back)
        QTest::keyClick(m.canvas, Qt::Key_Down);
    EXPECT_EQ(m.canvas->selectedRows(), std::vector<int>{back});
    QTest::keyClick(m.canvas, Qt::Key_Left);
    EXPECT_EQ(m.canvas->selectedRows(), std::vector<int>{back - 1});
    QTest::keyClick(m.canvas, Qt::Key_Right);
    QTest::keyClick(m.canvas, Qt::Key_Return);
    EXPECT_EQ(s.model->browserPath(), t.root + "/projects");
    QTest::keyClick(m.canvas, Qt::Key_Backspace);
    EXPECT_EQ(s.model->browserPath(), t.root);
    ASSERT_TRUE(s.settle());
    // At the category's single root there is no higher level.
    QTest::keyClick(m.canvas, Qt::Key_Backspace);
    EXPECT_EQ(s.model->browserPath(), t.root);
}

TEST(Treemap, ChildrenOfFoldersArriveAndTheHoverNamesThem) {
    Tree t;
    const CleanCategory cat = folderCategory("one", {t.root});
    MapScreen s({cat});
    Shown m(s, cat, t.root);
    const auto& tiles = m.canvas->layout().tiles();
    const int photos = rowOf(*s.model, t.root + "/photos");
    const auto& folder = tiles[static_cast<std::size_t>(photos)];
    ASSERT_TRUE(folder.header);
    ASSERT_EQ(folder.childCount, 2);
    const auto& child = tiles[static_cast<std::size_t>(folder.firstChild)];
    EXPECT_EQ(child.entry->path, t.root + "/photos/a.jpg");
    const QPoint inside(static_cast<int>(child.rect.x + child.rect.w / 2),
                        static_cast<int>(child.rect.y + child.rect.h / 2));
    EXPECT_EQ(m.canvas->tileAt(inside), folder.firstChild);
    // A click on the nested file selects that file, not the row it lies in:
    // the selection's total, the trash button's confirmation and the
    // context menu name it alone.
    const std::string file = t.root + "/photos/a.jpg";
    QTest::mouseClick(m.canvas, Qt::LeftButton, {}, inside);
    EXPECT_EQ(s.model->entrySelectionList(), std::vector<std::string>{file});
    EXPECT_EQ(s.model->selectedBytes(), child.entry->size.value_or(-1));
    ASSERT_TRUE(m.view.trashButton()->isEnabled());
    QTest::mouseClick(m.view.trashButton(), Qt::LeftButton);
    ASSERT_TRUE(fixtures::waitForConfirmation(*s.model));
    ASSERT_TRUE(s.model->pendingAction().has_value());
    EXPECT_EQ(s.model->pendingAction()->title, "1 項目をゴミ箱に入れますか？");
    EXPECT_EQ(s.model->pendingAction()->message,
              "合計 " + Fmt::bytes(fixtures::allocatedSize(file)) + "\n\na.jpg");
    s.model->setPendingAction(std::nullopt);
    // Right-clicking the other nested file acts on exactly it.
    const auto& other = tiles[static_cast<std::size_t>(folder.firstChild + 1)];
    const QPoint second(static_cast<int>(other.rect.x + other.rect.w / 2),
                        static_cast<int>(other.rect.y + other.rect.h / 2));
    QContextMenuEvent event(QContextMenuEvent::Mouse, second, m.canvas->mapToGlobal(second));
    QCoreApplication::sendEvent(m.canvas, &event);
    QMenu* menu = nullptr;
    ASSERT_TRUE(fixtures::waitFor([&] {
        menu = m.canvas->findChild<QMenu*>();
        return menu && menu->isVisible();
    }));
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("ゴミ箱へ入れる")) a->trigger();
    menu->close();
    ASSERT_TRUE(fixtures::waitForConfirmation(*s.model));
    ASSERT_TRUE(s.model->pendingAction().has_value());
    EXPECT_EQ(s.model->pendingAction()->message,
              "合計 " + Fmt::bytes(fixtures::allocatedSize(other.entry->path)) + "\n\n" +
                  std::string(PathText::lastComponent(other.entry->path)));
    EXPECT_EQ(s.model->entrySelectionList(), std::vector<std::string>{other.entry->path});
    s.model->setPendingAction(std::nullopt);
    // The hover names the nested file, its size and its place.
    QTest::mouseMove(m.canvas, QPoint(1, 1));
    QTest::mouseMove(m.canvas, inside);
    const QString expected =
        QStringLiteral("a.jpg  ·  ") +
        QString::fromStdString(Fmt::bytes(fixtures::allocatedSize(t.root + "/photos/a.jpg"))) +
        QStringLiteral("  ·  ") + QString::fromStdString(t.root + "/photos/a.jpg");
    EXPECT_EQ(m.canvas->hoverText(), expected);
    EXPECT_TRUE(
        fixtures::waitFor([&] { return m.view.treemap()->statusLine()->toolTip() == expected; }));
}

// A name with a line break is shown on one line on the map too: in the
// tile's text, the hover text and the status line below the map.
TEST(Treemap, ControlCharactersInNamesStayOnOneLine) {
    Tree t;
    const std::string odd = t.root + "/two\nlines\x1b.bin";
    ASSERT_TRUE(fixtures::writeFile(odd, 2'000'000));
    const CleanCategory cat = folderCategory("one", {t.root});
    MapScreen s({cat});
    Shown m(s, cat, t.root);
    const int row = rowOf(*s.model, odd);
    ASSERT_GE(row, 0);
    const QString described = m.canvas->describe(row);
    EXPECT_TRUE(described.startsWith(QStringLiteral("two\u240Alines\u241B.bin  ·  ")))
        << described.toStdString();
    EXPECT_TRUE(described.endsWith(QStringLiteral("/two\u240Alines\u241B.bin")));
    const QPoint inside = m.canvas->centreOfRow(row);
    QTest::mouseMove(m.canvas, QPoint(1, 1));
    QTest::mouseMove(m.canvas, inside);
    EXPECT_EQ(m.canvas->hoverText(), described);
    ASSERT_TRUE(
        fixtures::waitFor([&] { return m.view.treemap()->statusLine()->toolTip() == described; }));
    for (const QChar ch : m.view.treemap()->statusLine()->text())
        EXPECT_TRUE(ch.unicode() >= 0x20 && ch.unicode() != 0x7F) << int(ch.unicode());
}

TEST(Treemap, TheContextMenuIsTheLists) {
    Tree t;
    const CleanCategory cat = folderCategory("one", {t.root});
    MapScreen s({cat});
    Shown m(s, cat, t.root);
    const int photos = rowOf(*s.model, t.root + "/photos");
    const int zip = rowOf(*s.model, t.root + "/backup.zip");
    s.model->setEntrySelection({t.root + "/backup.zip"});
    // The folder's own tile: its name strip (its middle holds its files).
    const auto& folder = m.canvas->layout().tiles()[static_cast<std::size_t>(photos)];
    ASSERT_TRUE(folder.header);
    const QPoint at(static_cast<int>(folder.rect.x + folder.rect.w / 2),
                    static_cast<int>(folder.rect.y + 5));
    ASSERT_EQ(m.canvas->tileAt(at), photos);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, m.canvas->mapToGlobal(at));
    QCoreApplication::sendEvent(m.canvas, &event);
    QMenu* menu = nullptr;
    ASSERT_TRUE(fixtures::waitFor([&] {
        menu = m.canvas->findChild<QMenu*>();
        return menu && menu->isVisible();
    }));
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts,
              (QStringList{"開く", QString::fromStdString(s.model->profile().words.revealLabel),
                           "ゴミ箱へ入れる", "完全に削除…"}));
    // An unselected row's menu acts on that row alone and keeps the selection.
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("ゴミ箱へ入れる")) a->trigger();
    menu->close();
    ASSERT_TRUE(fixtures::waitForConfirmation(*s.model));
    ASSERT_TRUE(s.model->pendingAction().has_value());
    EXPECT_EQ(s.model->pendingAction()->title, "1 項目をゴミ箱に入れますか？");
    EXPECT_NE(s.model->pendingAction()->message.find("photos"), std::string::npos);
    EXPECT_EQ(s.model->entrySelectionList(), std::vector<std::string>{t.root + "/backup.zip"});
    (void)zip;
}

TEST(Treemap, ADeletionRedrawsTheRowsThatAreLeft) {
    Tree t;
    const CleanCategory cat = folderCategory("one", {t.root});
    MapScreen s({cat});
    Shown m(s, cat, t.root);
    const std::string photos = t.root + "/photos";
    s.model->setEntrySelection({t.root + "/backup.zip"});
    s.model->confirmDelete(s.model->entrySelectionList(), true);
    EXPECT_TRUE(fixtures::waitForConfirmation(*s.model));
    ASSERT_TRUE(s.model->pendingAction().has_value());
    auto action = *s.model->pendingAction();
    s.model->setPendingAction(std::nullopt);
    action.perform();
    ASSERT_TRUE(s.settle());
    ASSERT_TRUE(MapScreen::filled(m.canvas));
    EXPECT_FALSE(fixtures::exists(t.root + "/backup.zip"));
    // The map holds what the list holds, in its order, and the folder that
    // stayed keeps the children it had listed.
    ASSERT_EQ(m.canvas->layout().topCount(), static_cast<int>(s.model->entries().size()));
    for (int i = 0; i < m.canvas->layout().topCount(); ++i)
        EXPECT_EQ(m.canvas->layout().tiles()[static_cast<std::size_t>(i)].entry->path,
                  s.model->entries()[static_cast<std::size_t>(i)].path);
    const int row = rowOf(*s.model, photos);
    EXPECT_EQ(m.canvas->layout().tiles()[static_cast<std::size_t>(row)].childCount, 2);
    EXPECT_TRUE(m.canvas->selectedRows().empty());
}

void shootInPalette(const char* file, bool dark) {
    TempDir root{"kelvara-map-shot"};
    fixtures::FakeHomeOptions options;
    options.maxFileSize = 2 * 1024 * 1024;
    const fixtures::FakeHome fake = fixtures::makeFakeHome(root.path(), options);
    MapScreen s(fake.categories(), fake.home);
    CleanCategory caches;
    for (const CleanCategory& c : s.model->categories())
        if (c.id == "user_caches") caches = c;
    ASSERT_EQ(caches.id, "user_caches");
    // The whole program in a dark palette, as a dark desktop gives it; the
    // screen takes its colours when it is made.
    const QPalette before = QApplication::palette();
    struct Restore {
        QPalette palette;
        ~Restore() { QApplication::setPalette(palette); }
    } restore{before};
    if (dark) {
        QPalette p = before;
        p.setColor(QPalette::Window, QColor(38, 38, 41));
        p.setColor(QPalette::WindowText, QColor(232, 232, 236));
        p.setColor(QPalette::Base, QColor(30, 30, 33));
        p.setColor(QPalette::AlternateBase, QColor(44, 44, 48));
        p.setColor(QPalette::Text, QColor(232, 232, 236));
        p.setColor(QPalette::Button, QColor(56, 56, 60));
        p.setColor(QPalette::ButtonText, QColor(232, 232, 236));
        QApplication::setPalette(p);
    }
    CategoryDetailView view(s.model.get(), caches);
    view.resize(1000, 700);
    view.setShowsMap(true);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    s.select("user_caches");
    ASSERT_TRUE(s.settle(60000));
    s.model->openFolder(fake.home + "/Library/Caches");
    ASSERT_TRUE(s.settle());
    TreemapCanvas* canvas = view.treemap()->canvas();
    ASSERT_TRUE(MapScreen::filled(canvas));
    ASSERT_GE(s.model->entries().size(), 3u);
    // Two of the biggest rows selected, the pointer over the first.
    s.model->setEntrySelection({s.model->entries()[0].path, s.model->entries()[2].path});
    QTest::mouseMove(canvas, QPoint(1, 1));
    QTest::mouseMove(canvas, canvas->centreOfRow(0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(canvas->hoverText().isEmpty());
    const QString dir = QStringLiteral(KELVARA_SOURCE_DIR "/build/screenshots");
    QDir().mkpath(dir);
    ASSERT_TRUE(view.grab().save(dir + "/" + file));
}

TEST(Treemap, ScreenshotLight) {
    shootInPalette("treemap_light.png", false);
}

TEST(Treemap, ScreenshotDark) {
    shootInPalette("treemap_dark.png", true);
}

}  // namespace
}  // namespace kelvara
