// SPDX-License-Identifier: GPL-3.0-or-later
// The folder browser views over a real model and a fixture tree: the item
// model's notifications, the selection binding, the path bar, the context
// menu's targets, the empty and error states and symbolic links.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <set>

#include "fixtures/reveal_recorder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "ui/browser/breadcrumb_bar.h"
#include "ui/browser/entry_list_model.h"
#include "ui/browser/entry_list_view.h"
#include "ui/browser/entry_row_delegate.h"
#include "ui/components/style.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using fixtures::TempDir;

CleanCategory folderCategory(const std::string& id, std::vector<std::string> patterns) {
    CleanCategory c;
    c.id = id;
    c.group = "テスト";
    c.name = "テスト " + id;
    c.icon = "folder";
    c.detail = "テスト用のフォルダ";
    c.risk = Risk::caution;
    c.kind = CategoryKind::folders;
    c.patterns = std::move(patterns);
    return c;
}

// A model over a temporary home whose categories are the given ones; the
// desktop services are recorded, never called.
struct Browser {
    TempDir dir{"kelvara-browser"};
    fixtures::RevealRecorder revealed;
    std::unique_ptr<AppModel> model;

    // `home`: the model's home folder (default: one of its own).
    // `flavour`: the process's (Linux) unless given.
    explicit Browser(std::vector<CleanCategory> categories, std::string home = {},
                     std::optional<Flavour> flavour = {}) {
        if (home.empty()) home = dir.sub("home");
        fixtures::makeDirs(home);
        AppModel::Config config;
        config.home = home;
        config.categories = std::move(categories);
        config.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{100, 50, 50}); };
        config.reveal = revealed.fn();
        config.openSettings = [] {};
        if (flavour) config.services = FlavourServices::of(*flavour);
        model = std::make_unique<AppModel>(std::move(config));
    }

    // Selects a category the way the window does and waits until it has
    // been measured and its rows are listed.
    void select(const std::string& id) {
        fixtures::selectCategory(*model, id);
        ASSERT_TRUE(settle());
    }
    bool settle(int ms = fixtures::kWaitMs) {
        return fixtures::waitFor(
            [this] {
                return !model->hasRunningTasks() && !model->entriesLoading() &&
                       model->state(*model->selectedID()).status != CategoryState::Status::scanning;
            },
            ms);
    }
    int rowOf(const std::string& path) const {
        const auto& e = model->entries();
        for (std::size_t i = 0; i < e.size(); ++i)
            if (e[i].path == path) return static_cast<int>(i);
        return -1;
    }
};

std::set<std::string> asSet(const std::vector<std::string>& v) {
    return {v.begin(), v.end()};
}

// Shows a widget offscreen at a usable size.
void showSized(QWidget& w) {
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

// The whole gesture as the window system delivers it (QTest's double click
// alone is a single event).
void doubleClick(EntryListView& view, QPoint at) {
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
}

TEST(EntryListModel, SizesRepaintOneRowAndResortKeepsSelection) {
    TempDir tree{"kelvara-tree"};
    const std::string root = tree.path();
    fixtures::writeFile(root + "/small/a.bin", 10'000);
    fixtures::writeFile(root + "/big/b.bin", 400'000);
    fixtures::writeFile(root + "/file.bin", 100'000);
    Browser b({folderCategory("one", {root})});
    b.select("one");
    ASSERT_EQ(b.model->state("one").status, CategoryState::Status::done);

    // Folders made after the scan have no stored size: listing them measures
    // them one by one, and the rows are put in order at the end.
    fixtures::writeFile(root + "/late-huge/c.bin", 900'000);
    fixtures::writeFile(root + "/late-tiny/d.bin", 1'000);

    EntryListView view(b.model.get());
    EntryListModel* items = view.entryModel();
    QAbstractItemModelTester tester(items, QAbstractItemModelTester::FailureReportingMode::Fatal);
    showSized(view);

    QSignalSpy resets(items, &QAbstractItemModel::modelReset);
    QSignalSpy changes(items, &QAbstractItemModel::dataChanged);
    QSignalSpy layouts(items, &QAbstractItemModel::layoutChanged);

    b.model->openFolder(root);
    // Selected before its row exists: the view picks it up when the rows come.
    const std::string tiny = root + "/late-tiny";
    b.model->setEntrySelection({tiny});
    ASSERT_TRUE(b.settle());

    EXPECT_EQ(resets.count(), 1);   // the new listing; sizes never reset the list
    EXPECT_EQ(layouts.count(), 1);  // the one re-sort
    ASSERT_GE(changes.count(), 2);
    for (const QList<QVariant>& args : changes) {
        const auto from = args[0].value<QModelIndex>(), to = args[1].value<QModelIndex>();
        // One row per arriving size (a new largest size also refreshes every bar).
        EXPECT_TRUE(from.row() == to.row() ||
                    (from.row() == 0 && to.row() == items->rowCount() - 1))
            << from.row() << ".." << to.row();
    }

    ASSERT_EQ(items->rowCount(), 5);
    EXPECT_EQ(b.model->entries().front().path, root + "/late-huge");
    for (int row = 0; row < items->rowCount(); ++row) {
        const Entry* e = items->entryAt(row);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(
            items->data(items->index(row, 0), EntryListModel::PathRole).toByteArray().toStdString(),
            e->path);
        EXPECT_TRUE(e->size.has_value()) << e->path;
    }
    // The selection followed its row through the re-sort, in the view and in the model.
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(items->entryAt(selected.front().row())->path, tiny);
    EXPECT_EQ(b.model->entrySelectionList(), std::vector<std::string>{tiny});
    EXPECT_EQ(items->maxSize(), *b.model->entries().front().size);
}

TEST(EntryListView, SelectionIsBoundBothWays) {
    TempDir tree{"kelvara-tree"};
    for (const char* n : {"a", "b", "c", "d"}) fixtures::writeFile(tree.path() + "/" + n, 5'000);
    Browser b({folderCategory("one", {tree.path()})});
    b.select("one");
    b.model->openFolder(tree.path());
    ASSERT_TRUE(b.settle());
    EntryListView view(b.model.get());
    showSized(view);

    // The view's selection gestures write the model's selection.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      view.visualRect(view.model()->index(0, 0)).center());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      view.visualRect(view.model()->index(2, 0)).center());
    const auto& e = b.model->entries();
    EXPECT_EQ(asSet(b.model->entrySelectionList()),
              (std::set<std::string>{e[0].path, e[1].path, e[2].path}));

    // The model's selection shows in the view.
    b.model->setEntrySelection({e[3].path});
    const QModelIndexList rows = view.selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().row(), 3);
    b.model->setEntrySelection({});
    EXPECT_FALSE(view.selectionModel()->hasSelection());
}

TEST(BreadcrumbBar, OneRootShowsNoCrumbAtTheTopLevel) {
    TempDir tree{"kelvara-tree"};
    fixtures::writeFile(tree.path() + "/x", 1000);
    Browser b({folderCategory("one", {tree.path()})});
    BreadcrumbBar bar(b.model.get());
    b.select("one");  // the first visit lists the single root as one row
    EXPECT_FALSE(b.model->browserPath().has_value());
    EXPECT_TRUE(bar.crumbButtons().isEmpty());
    EXPECT_FALSE(bar.upButton()->isEnabled());
    EXPECT_EQ(bar.upButton()->toolTip(), QStringLiteral("上の階層へ"));
}

TEST(BreadcrumbBar, SeveralRootsAndThreeCrumbs) {
    TempDir tree{"kelvara-tree"};
    const std::string r1 = tree.path() + "/r1", r2 = tree.path() + "/r2";
    fixtures::writeFile(r1 + "/sub/f", 1000);
    fixtures::writeFile(r2 + "/g", 1000);
    Browser b({folderCategory("two", {r1, r2})});
    BreadcrumbBar bar(b.model.get());
    b.select("two");

    // Top level: the one crumb "すべての場所", current, and no way up.
    ASSERT_EQ(bar.crumbButtons().size(), 1);
    EXPECT_EQ(bar.crumbButtons()[0]->text(), QStringLiteral("すべての場所"));
    EXPECT_EQ(bar.crumbButtons()[0]->font().weight(), Style::kSemibold);
    EXPECT_EQ(bar.separatorCount(), 0);
    EXPECT_FALSE(bar.upButton()->isEnabled());

    b.model->openFolder(r1 + "/sub");
    ASSERT_TRUE(b.settle());
    const QList<QToolButton*> crumbs = bar.crumbButtons();
    ASSERT_EQ(crumbs.size(), 3);
    EXPECT_EQ(bar.separatorCount(), 2);
    EXPECT_EQ(crumbs[2]->text(), QStringLiteral("sub"));
    EXPECT_EQ(crumbs[2]->font().weight(), Style::kSemibold);
    EXPECT_EQ(crumbs[0]->font().weight(), QFont::Normal);
    EXPECT_EQ(crumbs[1]->font().weight(), QFont::Normal);
    EXPECT_TRUE(bar.upButton()->isEnabled());

    // The last crumb reloads the folder shown, with an empty selection.
    b.model->setEntrySelection({r1 + "/sub/f"});
    QTest::mouseClick(crumbs[2], Qt::LeftButton);
    EXPECT_EQ(b.model->browserPath(), std::optional<std::string>(r1 + "/sub"));
    EXPECT_TRUE(b.model->entrySelectionList().empty());
    EXPECT_TRUE(b.model->entriesLoading());
    ASSERT_TRUE(b.settle());

    // The middle crumb opens the root; its selection starts empty.
    b.model->setEntrySelection({r1 + "/sub/f"});
    QTest::mouseClick(crumbs[1], Qt::LeftButton);
    EXPECT_EQ(b.model->browserPath(), std::optional<std::string>(r1));
    EXPECT_TRUE(b.model->entrySelectionList().empty());
    ASSERT_TRUE(b.settle());

    // "すべての場所" goes back to the root list.
    b.model->setEntrySelection({r1 + "/sub"});
    QTest::mouseClick(bar.crumbButtons()[0], Qt::LeftButton);
    EXPECT_FALSE(b.model->browserPath().has_value());
    EXPECT_TRUE(b.model->entrySelectionList().empty());
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(b.model->entries().size(), 2u);

    // The up button steps from a root back to the root list.
    b.model->openFolder(r2);
    ASSERT_TRUE(b.settle());
    ASSERT_TRUE(bar.upButton()->isEnabled());
    QTest::mouseClick(bar.upButton(), Qt::LeftButton);
    EXPECT_FALSE(b.model->browserPath().has_value());
}

TEST(EntryListView, ContextMenuTargets) {
    TempDir tree{"kelvara-tree"};
    for (const char* n : {"a", "b", "c", "d"}) fixtures::writeFile(tree.path() + "/" + n, 4'000);
    fixtures::writeFile(tree.path() + "/folder/x", 1'000);
    Browser b({folderCategory("one", {tree.path()})}, {}, Flavour::macos);  // the Finder's words
    b.select("one");
    b.model->openFolder(tree.path());
    ASSERT_TRUE(b.settle());
    EntryListView view(b.model.get());
    showSized(view);

    const std::string a = tree.path() + "/a", bb = tree.path() + "/b", c = tree.path() + "/c",
                      d = tree.path() + "/d";
    b.model->setEntrySelection({a, bb, c});

    auto texts = [](QMenu* menu) {
        QStringList t;
        for (QAction* action : menu->actions())
            t << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return t;
    };
    auto trigger = [](QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text) return action->trigger(), true;
        return false;
    };

    // A selected row acts on the whole selection.
    EXPECT_EQ(asSet(view.targetsFor(b.rowOf(bb))), asSet({a, bb, c}));
    std::unique_ptr<QMenu> menu(view.contextMenuFor(b.rowOf(bb), nullptr));
    EXPECT_EQ(texts(menu.get()),
              (QStringList{"Finderで表示", "-", "ゴミ箱へ入れる", "完全に削除…"}));
    ASSERT_TRUE(trigger(menu.get(), QStringLiteral("ゴミ箱へ入れる")));
    ASSERT_TRUE(fixtures::waitForConfirmation(*b.model));
    ASSERT_TRUE(b.model->pendingAction().has_value());
    EXPECT_EQ(b.model->pendingAction()->title, "3 項目をゴミ箱に入れますか？");
    b.model->setPendingAction(std::nullopt);

    // An unselected row acts on itself, and right-clicking it (through the
    // window, as the platform delivers it) opens the menu and leaves the
    // selection alone.
    QSignalSpy asked(&view, &QWidget::customContextMenuRequested);
    const QPoint onD = view.visualRect(view.model()->index(b.rowOf(d), 0)).center();
    QTest::mouseClick(view.window()->windowHandle(), Qt::RightButton, {},
                      view.viewport()->mapTo(view.window(), onD));
    EXPECT_EQ(asSet(b.model->entrySelectionList()), asSet({a, bb, c}));
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(view.indexAt(asked[0][0].toPoint()).row(), b.rowOf(d));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<QMenu*>(w)) popup->close();
    EXPECT_EQ(view.targetsFor(b.rowOf(d)), std::vector<std::string>{d});
    menu.reset(view.contextMenuFor(b.rowOf(d), nullptr));
    ASSERT_TRUE(trigger(menu.get(), QStringLiteral("完全に削除…")));
    ASSERT_TRUE(fixtures::waitForConfirmation(*b.model));
    ASSERT_TRUE(b.model->pendingAction().has_value());
    EXPECT_EQ(b.model->pendingAction()->title, "1 項目を完全に削除しますか？");
    b.model->setPendingAction(std::nullopt);
    ASSERT_TRUE(trigger(menu.get(), QStringLiteral("Finderで表示")));
    ASSERT_TRUE(fixtures::waitFor([&] { return b.revealed.count() == 1; }));
    EXPECT_EQ(b.revealed.calls().back(), std::vector<std::string>{d});
    EXPECT_EQ(asSet(b.model->entrySelectionList()), asSet({a, bb, c}));

    // A folder offers "開く", which goes into it.
    menu.reset(view.contextMenuFor(b.rowOf(tree.path() + "/folder"), nullptr));
    ASSERT_EQ(texts(menu.get()).value(0), QStringLiteral("開く"));
    ASSERT_TRUE(trigger(menu.get(), QStringLiteral("開く")));
    EXPECT_EQ(b.model->browserPath(), std::optional<std::string>(tree.path() + "/folder"));
    EXPECT_TRUE(b.model->entrySelectionList().empty());
}

TEST(EntryListView, EmptyAndErrorStates) {
    TempDir tree{"kelvara-tree"};
    fixtures::makeDirs(tree.path() + "/empty");
    fixtures::writeFile(tree.path() + "/f", 1'000);
    Browser b({folderCategory("one", {tree.path()})}, {}, Flavour::macos);  // its hint's words
    EntryListView view(b.model.get());
    showSized(view);

    // While the first listing loads there are no rows, and no empty state either.
    b.model->setSelectedID("one");
    b.model->didChangeSelection();
    ASSERT_TRUE(b.model->entriesLoading());
    ASSERT_TRUE(b.model->entries().empty());
    EXPECT_FALSE(view.overlayVisible());
    ASSERT_TRUE(b.settle());
    EXPECT_FALSE(view.overlayVisible());  // one row: the root

    b.model->openFolder(tree.path() + "/empty");
    ASSERT_TRUE(b.settle());
    EXPECT_TRUE(view.overlayVisible());
    EXPECT_EQ(view.overlayTitle(), QStringLiteral("空です"));
    EXPECT_EQ(view.overlayDescription(), QStringLiteral("このフォルダにはファイルがありません。"));

    // A folder that cannot be listed (here: it has gone) shows the model's text.
    b.model->openFolder(tree.path() + "/gone");
    ASSERT_TRUE(b.settle());
    ASSERT_TRUE(b.model->entriesError().has_value());
    EXPECT_EQ(view.overlayTitle(),
              QStringLiteral("このフォルダは読み取れません (アクセス権がありません)"));
    EXPECT_EQ(view.overlayDescription(),
              QStringLiteral("フルディスクアクセスを許可するか、管理者権限が必要なフォルダです。"));

    b.model->openFolder(tree.path());
    ASSERT_TRUE(b.settle());
    EXPECT_FALSE(view.overlayVisible());
}

TEST(EntryListView, FoldersOpenOnDoubleClickAndChevronButLinksNever) {
    TempDir tree{"kelvara-tree"};
    fixtures::writeFile(tree.path() + "/real/inside", 50'000);
    fixtures::writeFile(tree.path() + "/plain", 20'000);
    ASSERT_EQ(symlink((tree.path() + "/real").c_str(), (tree.path() + "/link").c_str()), 0);
    Browser b({folderCategory("one", {tree.path()})});
    b.select("one");
    EntryListView view(b.model.get());
    showSized(view);
    auto open = [&] {
        b.model->openFolder(tree.path());
        ASSERT_TRUE(b.settle());
    };
    open();
    auto centre = [&](const std::string& path) {
        return view.visualRect(view.model()->index(b.rowOf(path), 0)).center();
    };
    auto chevron = [&](const std::string& path) {
        const QRect r = view.visualRect(view.model()->index(b.rowOf(path), 0));
        return EntryRowDelegate::layout(r, view.fontMetrics(), QString(), false).chevron.center();
    };
    const std::string link = tree.path() + "/link";
    ASSERT_GE(b.rowOf(link), 0);
    EXPECT_FALSE(
        view.model()->index(b.rowOf(link), 0).data(EntryListModel::IsEnterableRole).toBool());

    // A link is not entered: not by double click, nor by its (absent) chevron, nor from its menu.
    doubleClick(view, centre(link));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, chevron(link));
    EXPECT_EQ(b.model->browserPath(), std::optional<std::string>(tree.path()));
    std::unique_ptr<QMenu> menu(view.contextMenuFor(b.rowOf(link), nullptr));
    for (QAction* action : menu->actions()) EXPECT_NE(action->text(), QStringLiteral("開く"));

    // A file is not entered either.
    doubleClick(view, centre(tree.path() + "/plain"));
    EXPECT_EQ(b.model->browserPath(), std::optional<std::string>(tree.path()));

    // A folder opens on a double click and from its chevron.
    doubleClick(view, centre(tree.path() + "/real"));
    EXPECT_EQ(b.model->browserPath(), std::optional<std::string>(tree.path() + "/real"));
    ASSERT_TRUE(b.settle());
    open();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, chevron(tree.path() + "/real"));
    EXPECT_EQ(b.model->browserPath(), std::optional<std::string>(tree.path() + "/real"));
    ASSERT_TRUE(b.settle());
}

// A name that is not UTF-8 is shown lossily, but every action takes the
// row's path bytes, never the text on screen.
TEST(EntryListView, NamesThatAreNotUtf8KeepTheirBytes) {
    TempDir tree{"kelvara-tree"};
    const std::string odd = tree.path() + "/caf\xe9-\xff\xfe.bin";
    fixtures::writeFile(odd, 3'000);
    fixtures::writeFile(tree.path() + "/plain.bin", 1'000);
    Browser b({folderCategory("one", {tree.path()})});
    b.select("one");
    b.model->openFolder(tree.path());
    ASSERT_TRUE(b.settle());
    EntryListView view(b.model.get());
    const int row = b.rowOf(odd);
    ASSERT_GE(row, 0);
    const QString shown = view.model()->index(row, 0).data().toString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("caf")));
    EXPECT_TRUE(shown.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(view.targetsFor(row), std::vector<std::string>{odd});

    std::unique_ptr<QMenu> menu(view.contextMenuFor(row, nullptr));
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("完全に削除…")) action->trigger();
    ASSERT_TRUE(fixtures::waitForConfirmation(*b.model));
    ASSERT_TRUE(b.model->pendingAction().has_value());
    const auto perform = b.model->pendingAction()->perform;
    b.model->setPendingAction(std::nullopt);
    perform();
    ASSERT_TRUE(fixtures::waitFor([&] { return b.model->notice().has_value(); }));
    EXPECT_FALSE(fixtures::exists(odd));
    EXPECT_TRUE(fixtures::exists(tree.path() + "/plain.bin"));
}

// Relative luminance contrast of two colours (1 to 21).
double contrast(QColor a, QColor b) {
    auto lum = [](QColor c) {
        auto ch = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

TEST(EntryListView, SelectedRowsKeepTheirIconsAndTextLegible) {
    TempDir tree{"kelvara-tree"};
    const std::string root = tree.path();
    // A file whose type has no icon of its own gets the generic one, a thin
    // grey outline: the case that vanished on a saturated highlight.
    fixtures::writeFile(root + "/blob", 50'000);
    fixtures::writeFile(root + "/folder/x", 10'000);
    Browser b({folderCategory("one", {root})});
    b.select("one");
    b.model->openFolder(root);
    ASSERT_TRUE(b.settle());
    EntryListView view(b.model.get());
    showSized(view);
    ASSERT_EQ(b.model->entries().size(), 2u);

    // How far each row's icon stands out from the row's own background
    // (taken between the name and the date).
    auto iconContrast = [&view] {
        const QImage shot = view.viewport()->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        std::vector<double> out;
        for (int row = 0; row < 2; ++row) {
            const QModelIndex index = view.model()->index(row, 0);
            const QRect rect = view.visualRect(index);
            const auto parts =
                EntryRowDelegate::layout(rect, view.fontMetrics(), index.data().toString(), false);
            const QColor background =
                shot.pixelColor(QPoint(parts.date.left() - 4, rect.center().y()) * dpr);
            double best = 1;
            for (int y = parts.icon.top(); y <= parts.icon.bottom(); ++y)
                for (int x = parts.icon.left(); x <= parts.icon.right(); ++x)
                    best =
                        std::max(best, contrast(shot.pixelColor(QPoint(x, y) * dpr), background));
            out.push_back(best);
        }
        return out;
    };
    const std::vector<double> plain = iconContrast();
    b.model->setEntrySelection({b.model->entries()[0].path, b.model->entries()[1].path});
    QApplication::processEvents();
    const std::vector<double> selected = iconContrast();
    for (int row = 0; row < 2; ++row) {
        EXPECT_GE(selected[row], 0.65 * plain[row]) << "row " << row << ": the icon fades";
    }
    const QPalette pal = view.palette();
    EXPECT_GE(contrast(pal.color(QPalette::HighlightedText), pal.color(QPalette::Highlight)), 7.0);
}

// The bars are scaled to the largest row in every order: by last use the
// first row is the oldest, which may be the smallest.
TEST(EntryListModel, BarsAreScaledToTheLargestRowInEveryOrder) {
    TempDir tree{"kelvara-tree"};
    const std::string root = tree.path();
    const std::time_t now = std::time(nullptr);
    const struct {
        const char* folder;
        std::int64_t bytes;
        std::time_t changed;
    } folders[] = {{"/old-small", 20'000, now - 300 * 86400},
                   {"/mid", 200'000, now - 30 * 86400},
                   {"/new-big", 800'000, now}};
    for (const auto& f : folders) {
        const std::string file = root + f.folder + "/f.bin";
        fixtures::writeFile(file, f.bytes);
        const timespec t[2] = {{f.changed, 0}, {f.changed, 0}};
        for (const std::string& p : {file, root + f.folder})
            ::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW);
    }
    Browser b({folderCategory("one", {root})});
    b.select("one");
    EntryListView view(b.model.get());
    EntryListModel* items = view.entryModel();
    showSized(view);
    b.model->openFolder(root);
    ASSERT_TRUE(b.settle());

    struct Case {
        bool byLastUse;
        const char* first;
    } cases[] = {{false, "/new-big"}, {true, "/old-small"}, {false, "/new-big"}};
    for (const Case& c : cases) {
        b.model->setSortByLastUse(c.byLastUse);
        ASSERT_TRUE(b.settle());
        QApplication::processEvents();
        ASSERT_EQ(items->rowCount(), 3);
        EXPECT_EQ(items->entryAt(0)->path, root + c.first) << c.byLastUse;
        std::int64_t largest = 0;
        for (int row = 0; row < items->rowCount(); ++row)
            largest = std::max(largest, items->entryAt(row)->size.value_or(0));
        EXPECT_EQ(items->maxSize(), largest) << c.byLastUse;
        const int big = items->rowOfPath(root + "/new-big");
        ASSERT_GE(big, 0);
        EXPECT_DOUBLE_EQ(EntryRowDelegate::barFraction(items->entryAt(big)->size, items->maxSize()),
                         1.0)
            << c.byLastUse;
        for (int row = 0; row < items->rowCount(); ++row)
            EXPECT_LE(EntryRowDelegate::barFraction(items->entryAt(row)->size, items->maxSize()),
                      1.0)
                << c.byLastUse << " row " << row;
    }
}

TEST(EntryRowDelegate, BarFractionAgainstTheLargestRow) {
    struct Case {
        std::optional<std::int64_t> size;
        std::int64_t maxSize;
        double fraction;
    } cases[] = {
        {500, 1000, 0.5},
        {1000, 1000, 1.0},
        {3000, 1000, 3.0},          // not re-sorted yet: above 1
        {std::nullopt, 1000, 0.0},  // unmeasured: empty bar
        {500, 0, 0.0},
        {500, -1, 0.0},
        {0, 1, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(EntryRowDelegate::barFraction(c.size, c.maxSize), c.fraction)
            << c.size.value_or(-7) << "/" << c.maxSize;
}

// Names holding a line break, a tab, a carriage return or an escape are
// drawn on one line, each control as its visible symbol, and no row or
// crumb is taller for it.
TEST(EntryRows, ControlCharactersInNamesStayOnOneLine) {
    TempDir tree{"kelvara-tree"};
    const std::string root = tree.path();
    struct Case {
        std::string name;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"line\nbreak", QStringLiteral("line\u240Abreak")},
        {"tab\there", QStringLiteral("tab\u2409here")},
        {"cr\rhere", QStringLiteral("cr\u240Dhere")},
        {"esc\x1b[31mred", QStringLiteral("esc\u241B[31mred")},
        {"plain", QStringLiteral("plain")},
    };
    for (const Case& c : cases) ASSERT_TRUE(fixtures::writeFile(root + "/" + c.name, 4096));
    const std::string folder = root + "/sub\nfolder";
    ASSERT_TRUE(fixtures::writeFile(folder + "/in\x1b"
                                             "side",
                                    4096));
    Browser b({folderCategory("one", {root})});
    b.select("one");
    b.model->openFolder(root);
    ASSERT_TRUE(b.settle());
    EntryListView view(b.model.get());
    showSized(view);

    const QModelIndex plain = view.model()->index(b.rowOf(root + "/plain"), 0);
    const int height = view.visualRect(plain).height();
    ASSERT_GT(height, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex i = view.model()->index(b.rowOf(root + "/" + c.name), 0);
        ASSERT_TRUE(i.isValid());
        EXPECT_EQ(i.data().toString(), c.shown);
        EXPECT_EQ(view.visualRect(i).height(), height);
    }
    const QModelIndex sub = view.model()->index(b.rowOf(folder), 0);
    EXPECT_EQ(sub.data().toString(), QStringLiteral("sub\u240Afolder"));
    EXPECT_EQ(view.visualRect(sub).height(), height);

    // The path bar inside that folder: its crumb on one line, as tall as the others.
    b.model->openFolder(folder);
    ASSERT_TRUE(b.settle());
    BreadcrumbBar bar(b.model.get());
    bar.resize(900, 40);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    const auto crumbs = bar.crumbButtons();
    ASSERT_GE(crumbs.size(), 2);
    EXPECT_EQ(crumbs.back()->text(), QStringLiteral("sub\u240Afolder"));
    EXPECT_EQ(crumbs.back()->sizeHint().height(), crumbs.front()->sizeHint().height());
    ASSERT_EQ(b.model->entries().size(), 1u);
    EXPECT_EQ(view.model()->index(0, 0).data().toString(), QStringLiteral("in\u241Bside"));
}

// Roots of one category that share a name ("Caches" of several apps), or
// whose name says nothing of whose they are ("cache2", "target"), show where
// each lies, dimmed beside the name and whole on hover; a root with a name
// of its own, and the rows inside a folder, show nothing more.
TEST(EntryRows, RootsThatShareANameShowTheirPlace) {
    TempDir dir{"kelvara-home"};
    const std::string home = dir.sub("home");
    const std::vector<std::string> roots = {
        home + "/Library/Caches", home + "/Library/Containers/app.one/Data/Library/Caches",
        home + "/.cache/other/Caches", home + "/Library/Logs",
        // Names that say nothing of whose they are, each the only one.
        home + "/.mozilla/firefox/x.default/cache2", home + "/projects/app/target"};
    for (std::size_t i = 0; i < roots.size(); ++i)
        ASSERT_TRUE(fixtures::writeFile(roots[i] + "/f", 4096 * static_cast<int>(i + 1)));
    ASSERT_TRUE(fixtures::writeFile(roots[0] + "/Caches/g", 4096));  // a "Caches" inside one
    // The model over this home, so the places are home-labelled.
    Browser b({folderCategory("caches", roots)}, home);
    b.select("caches");
    ASSERT_FALSE(b.model->browserPath().has_value());
    EntryListView view(b.model.get());
    showSized(view);

    struct Case {
        std::string root;
        QString place;
    };
    const std::vector<Case> cases = {
        {roots[0], QStringLiteral("~/Library")},
        {roots[1], QStringLiteral("~/Library/Containers/app.one/Data/Library")},
        {roots[2], QStringLiteral("~/.cache/other")},
        {roots[3], QString()},
        {roots[4], QStringLiteral("~/.mozilla/firefox/x.default")},
        {roots[5], QStringLiteral("~/projects/app")},
    };
    const QFontMetrics fm = view.fontMetrics();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        const QModelIndex i = view.model()->index(b.rowOf(c.root), 0);
        ASSERT_TRUE(i.isValid());
        EXPECT_EQ(i.data(EntryListModel::PlaceRole).toString(), c.place);
        const QString tip = i.data(Qt::ToolTipRole).toString();
        EXPECT_EQ(tip, c.place.isEmpty()
                           ? QString()
                           : QString::fromStdString("~" + c.root.substr(home.size())));
        // Drawn after the name, inside the name's column.
        const auto l =
            EntryRowDelegate::layout(view.visualRect(i), fm, i.data().toString(), false, c.place);
        EXPECT_EQ(l.place.isEmpty(), c.place.isEmpty());
        if (!c.place.isEmpty()) {
            EXPECT_GE(l.place.left(), l.name.left() + fm.horizontalAdvance(i.data().toString()));
            EXPECT_LT(l.place.right(), l.date.left());
        }
    }
    // A long name leaves the place at least a third of the column.
    const QRect row(0, 0, 700, 28);
    const auto narrow = EntryRowDelegate::layout(row, fm, QString(200, QLatin1Char('n')), true,
                                                 QStringLiteral("~/a/b/c/d/e/f/g/h"));
    const auto wide = EntryRowDelegate::layout(row, fm, QStringLiteral("n"), true, {});
    EXPECT_GE(narrow.place.width() * 3, wide.name.width() - 2);
    EXPECT_LT(narrow.place.right(), narrow.date.left());
    EXPECT_GT(narrow.place.left(), narrow.link.right());

    // Inside a folder names never collide: nothing more is shown.
    b.model->openFolder(roots[0]);
    ASSERT_TRUE(b.settle());
    for (int r = 0; r < view.model()->rowCount(); ++r)
        EXPECT_TRUE(view.model()->index(r, 0).data(EntryListModel::PlaceRole).toString().isEmpty());
}

// A trashed item's row says where it was trashed from, dimmed beside its
// name as roots that share a name show their place, and on hover the volume
// whose trash holds it.
TEST(EntryRows, TrashedItemsShowWhereTheyCameFrom) {
    TempDir dir{"kelvara-trash-rows"};
    const std::string vol = dir.sub("vol");
    const std::string trash = vol + "/.Trash-" + std::to_string(getuid());
    ASSERT_TRUE(fixtures::writeFile(trash + "/files/report.txt", 4096));
    ASSERT_TRUE(fixtures::writeText(trash + "/info/report.txt.trashinfo",
                                    "[Trash Info]\nPath=docs/report.txt\n"
                                    "DeletionDate=2026-05-01T10:00:00\n"));
    ASSERT_TRUE(fixtures::writeFile(trash + "/files/loose", 4096));  // no info file
    Browser b({folderCategory("bin", {trash})});
    b.select("bin");
    EntryListView view(b.model.get());
    showSized(view);

    const QModelIndex named = view.model()->index(b.rowOf(trash + "/files/report.txt"), 0);
    ASSERT_TRUE(named.isValid());
    EXPECT_EQ(named.data().toString(), QStringLiteral("report.txt"));
    EXPECT_EQ(named.data(EntryListModel::PlaceRole).toString(),
              QString::fromStdString(vol + "/docs"));
    EXPECT_EQ(named.data(Qt::ToolTipRole).toString(),
              QString::fromStdString("元の場所: " + vol + "/docs\nボリューム: " + vol));
    const auto l = EntryRowDelegate::layout(view.visualRect(named), view.fontMetrics(),
                                            named.data().toString(), false,
                                            named.data(EntryListModel::PlaceRole).toString());
    EXPECT_FALSE(l.place.isEmpty());
    // Where the trash does not say, nothing is made up.
    const QModelIndex loose = view.model()->index(b.rowOf(trash + "/files/loose"), 0);
    ASSERT_TRUE(loose.isValid());
    EXPECT_TRUE(loose.data(EntryListModel::PlaceRole).toString().isEmpty());
}

}  // namespace
}  // namespace kelvara
