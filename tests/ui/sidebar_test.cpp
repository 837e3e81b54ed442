// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar over a real model: headings and rows, the trailing part of a
// row per status and kind, repaints of one row on progress, the context
// menus, the footer and the selection binding.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include "catalog/fmt.h"
#include "ui/components/spinner.h"
#include "ui/sidebar_footer.h"
#include "ui/sidebar_model.h"
#include "ui/sidebar_view.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using Kind = SidebarModel::RowKind;
using Trailing = SidebarModel::Trailing;
using Tone = SidebarModel::Tone;
using Status = CategoryState::Status;
using fixtures::category;
using fixtures::waitFor;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

struct Sidebar : ::testing::Test {
    fixtures::ModelFixture fx;
    std::unique_ptr<SidebarView> view;

    void open(std::vector<CleanCategory> categories) {
        fx.make(std::move(categories));
        view = std::make_unique<SidebarView>(fx.model.get());
        view->resize(290, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    ~Sidebar() override { view.reset(); }
    AppModel& model() { return *fx.model; }
    SidebarModel& rows() { return *view->rows(); }
    std::vector<std::pair<Kind, QString>> listed() {
        std::vector<std::pair<Kind, QString>> out;
        for (int r = 0; r < rows().rowCount(); ++r) {
            const QModelIndex i = rows().index(r);
            out.emplace_back(Kind(i.data(SidebarModel::KindRole).toInt()), i.data().toString());
        }
        return out;
    }
};

TEST_F(Sidebar, ListsTheOverviewThenNonEmptyGroupsInTheirFixedOrder) {
    open({
        category("x1", "探索", "探索 1"),
        category("c1", "キャッシュ", "キャッシュ 1"),
        category("odd", "どこにもない", "表示されない"),
        category("c2", "キャッシュ", "キャッシュ 2"),
        category("snap", "システム", "スナップショット", CategoryKind::snapshots),
    });
    QAbstractItemModelTester tester(view->rows(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    const std::vector<std::pair<Kind, QString>> expected = {
        {Kind::overview, "概要"},         {Kind::heading, "キャッシュ"},
        {Kind::category, "キャッシュ 1"}, {Kind::category, "キャッシュ 2"},
        {Kind::heading, "システム"},      {Kind::category, "スナップショット"},
        {Kind::heading, "探索"},          {Kind::category, "探索 1"},
    };
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(rows().index(0).data(SidebarModel::IdRole).toByteArray(), QByteArray("__overview__"));
    EXPECT_EQ(rows().index(0).data(SidebarModel::SymbolRole).toByteArray(),
              QByteArray("gauge.with.dots.needle.33percent"));
    EXPECT_FALSE(rows().flags(rows().index(1)) & Qt::ItemIsSelectable);

    // A custom folder joins "探索" at its end; the list follows.
    const std::string extra = fx.folder("extra");
    model().addCustomFolder([&] { return std::optional<std::string>(extra); });
    ASSERT_TRUE(waitFor([&] { return rows().rowOf("custom:" + extra) >= 0; }));
    EXPECT_EQ(rows().rowOf("custom:" + extra), rows().rowCount() - 1);
    // Adding selects the new folder; the highlight follows.
    ASSERT_TRUE(waitFor(
        [&] { return model().selectedID() == std::optional<std::string>("custom:" + extra); }));
    EXPECT_EQ(view->list()->selectionModel()->currentIndex().row(),
              rows().rowOf("custom:" + extra));
    EXPECT_TRUE(
        view->list()->selectionModel()->isSelected(rows().index(rows().rowOf("custom:" + extra))));
}

TEST(SidebarTrailing, FollowsTheStatusForFoldersAndIsAChevronOtherwise) {
    struct Case {
        CategoryKind kind;
        Status status;
        std::int64_t bytes;
        Trailing trailing;
        QString text;
        Tone tone;
    };
    const std::vector<Case> cases = {
        {CategoryKind::folders, Status::idle, 0, Trailing::dash, "—", Tone::tertiary},
        {CategoryKind::folders, Status::scanning, 0, Trailing::scanning, "…", Tone::secondary},
        {CategoryKind::folders, Status::scanning, 52'000, Trailing::scanning, q(Fmt::bytes(52'000)),
         Tone::secondary},
        {CategoryKind::folders, Status::done, 0, Trailing::size, q(Fmt::bytes(0)), Tone::tertiary},
        {CategoryKind::folders, Status::done, 7'300'000, Trailing::size, q(Fmt::bytes(7'300'000)),
         Tone::secondary},
        {CategoryKind::folders, Status::missing, 0, Trailing::none, "なし", Tone::tertiary},
        {CategoryKind::snapshots, Status::done, 9'000, Trailing::chevron, "", Tone::tertiary},
        {CategoryKind::runtimes, Status::idle, 0, Trailing::chevron, "", Tone::tertiary},
        {CategoryKind::runtimes, Status::scanning, 10, Trailing::chevron, "", Tone::tertiary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << "/" << int(c.status) << "/" << c.bytes);
        CategoryState s;
        s.status = c.status;
        s.bytes = c.bytes;
        const auto part = SidebarModel::trailingFor(category("id", "キャッシュ", "n", c.kind), s);
        EXPECT_EQ(part.kind, c.trailing);
        EXPECT_EQ(part.text, c.text);
        EXPECT_EQ(part.tone, c.tone);
    }
}

TEST_F(Sidebar, ScanProgressChangesItsOwnRowOnly) {
    const std::string a = fx.folder("a"), b = fx.folder("b");
    open({category("a", "キャッシュ", "A", CategoryKind::folders, Risk::safe, {a}),
          category("b", "キャッシュ", "B", CategoryKind::folders, Risk::danger, {b}),
          category("gone", "ログ", "消えた", CategoryKind::folders, Risk::safe,
                   {fx.home() + "/nope"})});
    const int rowA = rows().rowOf("a");
    auto text = [&](const std::string& id) {
        return rows().index(rows().rowOf(id)).data(SidebarModel::TrailingTextRole).toString();
    };
    EXPECT_EQ(text("a"), QStringLiteral("—"));
    QSignalSpy resets(view->rows(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(view->rows(), &QAbstractItemModel::dataChanged);

    fx.gate->reportProgressOnStart(52'000);
    fx.gate->setResult(a, {1'234'000});
    model().scan(model().categories()[0]);
    ASSERT_TRUE(waitFor([&] { return text("a") == q(Fmt::bytes(52'000)); }));
    EXPECT_EQ(rows().index(rowA).data(SidebarModel::TrailingRole).toInt(), int(Trailing::scanning));
    fx.gate->openAll();
    ASSERT_TRUE(waitFor([&] { return text("a") == q(Fmt::bytes(1'234'000)); }));
    EXPECT_EQ(text("b"), QStringLiteral("—"));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_GE(changes.count(), 2);
    for (const QList<QVariant>& args : changes) {
        EXPECT_EQ(args[0].toModelIndex().row(), rowA);
        EXPECT_EQ(args[1].toModelIndex().row(), rowA);
    }
    model().scan(model().categories()[2]);
    EXPECT_TRUE(waitFor([&] { return text("gone") == QStringLiteral("なし"); }));
}

std::vector<QString> menuTexts(QMenu* menu) {
    std::vector<QString> out;
    if (!menu) return out;
    for (QAction* a : menu->actions()) out.push_back(a->text());
    return out;
}

TEST_F(Sidebar, ContextMenuOffersRescanForFoldersAndRemovalForCustomFolders) {
    const std::string a = fx.folder("a");
    open({category("a", "キャッシュ", "A", CategoryKind::folders, Risk::safe, {a}),
          category("snapshots", "システム", "S", CategoryKind::snapshots),
          category("sim_runtimes", "Xcode / シミュレータ", "R", CategoryKind::runtimes)});
    const std::string extra = fx.folder("extra");
    model().addCustomFolder([&] { return std::optional<std::string>(extra); });
    ASSERT_TRUE(waitFor([&] { return model().categories().size() == 4; }));
    const CleanCategory custom = model().categories().back();

    std::unique_ptr<QMenu> builtIn(view->contextMenuFor(model().categories()[0]));
    EXPECT_EQ(menuTexts(builtIn.get()), std::vector<QString>{"再スキャン"});
    EXPECT_EQ(view->contextMenuFor(model().categories()[1]), nullptr);
    EXPECT_EQ(view->contextMenuFor(model().categories()[2]), nullptr);
    std::unique_ptr<QMenu> customMenu(view->contextMenuFor(custom));
    EXPECT_EQ(menuTexts(customMenu.get()), (std::vector<QString>{"再スキャン", "一覧から削除"}));

    builtIn->actions()[0]->trigger();
    EXPECT_EQ(model().state("a").status, Status::scanning);
    customMenu->actions()[1]->trigger();
    EXPECT_TRUE(waitFor([&] { return rows().rowOf(custom.id) < 0; }));
    EXPECT_EQ(model().categories().size(), 3u);
}

TEST_F(Sidebar, FooterShowsTheQuickCleanTotalAndTheRunningScans) {
    const std::string a = fx.folder("a"), b = fx.folder("b"), c = fx.folder("c");
    open({category("qa", "キャッシュ", "QA", CategoryKind::folders, Risk::safe, {a}, true),
          category("qb", "ログ", "QB", CategoryKind::folders, Risk::safe, {b}, true),
          category("nc", "ログ", "NC", CategoryKind::folders, Risk::safe, {c}, false)});
    SidebarFooter* footer = view->footer();
    EXPECT_FALSE(footer->spinner()->isVisible());
    EXPECT_FALSE(footer->scanningLabel()->isVisible());
    EXPECT_EQ(footer->totalLabel()->text(), q(Fmt::bytes(0)));

    fx.gate->setResult(a, {1'000'000});
    fx.gate->setResult(b, {2'000'000});
    fx.gate->setResult(c, {40'000'000});
    model().scan(model().categories()[0]);
    model().scan(model().categories()[2]);
    ASSERT_TRUE(waitFor([&] { return footer->scanningLabel()->isVisible(); }));
    EXPECT_EQ(footer->scanningLabel()->text(), QStringLiteral("2 件スキャン中"));
    EXPECT_TRUE(footer->spinner()->isVisible());

    fx.gate->openAll();
    ASSERT_TRUE(waitFor([&] { return !footer->scanningLabel()->isVisible(); }));
    EXPECT_FALSE(footer->spinner()->isVisible());
    EXPECT_EQ(footer->totalLabel()->text(), q(Fmt::bytes(1'000'000)));
    model().scan(model().categories()[1]);
    EXPECT_TRUE(waitFor([&] { return footer->totalLabel()->text() == q(Fmt::bytes(3'000'000)); }));
    EXPECT_TRUE(footer->isVisible());
}

// The keyboard's place shows: the current row of a focused list is drawn
// apart from the same row, selected or not, without the focus.
TEST_F(Sidebar, TheCurrentRowShowsTheFocus) {
    open({category("a", "キャッシュ", "A", CategoryKind::folders, Risk::safe, {fx.folder("a")})});
    QListView* list = view->list();
    const QModelIndex row = rows().index(rows().rowOf("a"));
    auto drawn = [&](QStyle::State state) {
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = QRect(QPoint(0, 0), list->visualRect(row).size());
        option.state = QStyle::State_Enabled | state;
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        list->itemDelegate()->paint(&p, option, row);
        return image;
    };
    for (const QStyle::State selected : {QStyle::State_None, QStyle::State_Selected}) {
        SCOPED_TRACE(int(selected));
        EXPECT_NE(drawn(selected), drawn(selected | QStyle::State_HasFocus));
    }
    // The list takes the focus from the keyboard.
    EXPECT_TRUE(list->focusPolicy() & Qt::TabFocus);
}

TEST_F(Sidebar, SelectionIsTheModelsSelectedIdBothWays) {
    const std::string a = fx.folder("a");
    open({category("a", "キャッシュ", "A", CategoryKind::folders, Risk::safe, {a}),
          category("snapshots", "システム", "S", CategoryKind::snapshots)});
    QListView* list = view->list();
    auto currentId = [&] {
        return rows().idAt(list->selectionModel()->currentIndex().row()).value_or("");
    };
    EXPECT_EQ(currentId(), AppModel::kOverviewId);

    const QRect snap = list->visualRect(rows().index(rows().rowOf("snapshots")));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, snap.center());
    EXPECT_EQ(model().selectedID(), std::optional<std::string>("snapshots"));

    // A right click opens the menu of the row under the pointer and leaves
    // the selection alone.
    int menus = 0;
    QObject::connect(list, &QListView::customContextMenuRequested, [&] { ++menus; });
    const QRect rowA = list->visualRect(rows().index(rows().rowOf("a")));
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, rowA.center());
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, rowA.center(),
                                list->viewport()->mapToGlobal(rowA.center()));
    QApplication::sendEvent(list->viewport(), &menuEvent);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(model().selectedID(), std::optional<std::string>("snapshots"));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w)) m->close();

    // A click on a heading selects nothing new.
    const QRect heading = list->visualRect(rows().index(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, heading.center());
    EXPECT_EQ(model().selectedID(), std::optional<std::string>("snapshots"));

    model().setSelectedID(std::string("a"));
    EXPECT_EQ(currentId(), "a");
    EXPECT_TRUE(list->selectionModel()->isSelected(rows().index(rows().rowOf("a"))));

    const QRect overview = list->visualRect(rows().index(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, overview.center());
    EXPECT_EQ(model().selectedID(), std::optional<std::string>(AppModel::kOverviewId));

    // The keyboard steps over the headings.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(model().selectedID(), std::optional<std::string>("a"));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(model().selectedID(), std::optional<std::string>("snapshots"));
}

// A custom folder whose name holds a line break is one row like the others:
// its controls shown as symbols, the row no taller.
TEST_F(Sidebar, AFolderNameWithALineBreakStaysOnOneRow) {
    open({category("caches", "キャッシュ", "キャッシュ", CategoryKind::folders, Risk::safe,
                   {fx.folder("c")})});
    const std::string odd = fx.folder("two\nlines\tand a tab");
    model().addCustomFolder([&] { return std::optional<std::string>(odd); });
    int oddRow = -1, plainRow = -1;
    for (int r = 0; r < rows().rowCount(); ++r) {
        const QModelIndex i = rows().index(r);
        if (i.data(SidebarModel::IdRole).toByteArray().toStdString() == "custom:" + odd) oddRow = r;
        if (i.data(SidebarModel::IdRole).toByteArray() == "caches") plainRow = r;
    }
    ASSERT_GE(oddRow, 0);
    ASSERT_GE(plainRow, 0);
    const QModelIndex i = rows().index(oddRow);
    EXPECT_EQ(i.data().toString(), QStringLiteral("~/two\u240Alines\u2409and a tab"));
    EXPECT_EQ(i.data(Qt::ToolTipRole).toString(), i.data().toString());
    EXPECT_EQ(view->list()->visualRect(i).height(),
              view->list()->visualRect(rows().index(plainRow)).height());
}

}  // namespace
}  // namespace kelvara
