// SPDX-License-Identifier: GPL-3.0-or-later
// The snapshot and runtime screens over a model whose Time Machine and
// simulator tools are stand-in programs: loading rows, empty texts, rows,
// buttons and their confirmations, and screenshots of both screens.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "catalog/catalog.h"
#include "catalog/fmt.h"
#include "fixtures/stand_ins.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "ui/components/size_bar.h"
#include "ui/tool_screens.h"
#include "ui_look.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using fixtures::flushDeletes;
using fixtures::has;
using fixtures::labelIn;
using fixtures::rows;
using fixtures::StandInMode;
using fixtures::StandIns;
using fixtures::TempDir;

struct Tools {
    TempDir dir{"kelvara-tools"};
    StandIns standIns;
    std::unique_ptr<AppModel> model;
    CleanCategory snapshots, runtimes;

    Tools() {
        fixtures::makeDirs(dir.sub("home"));
        AppModel::Config config;
        config.home = dir.sub("home");
        for (const CleanCategory& c : Catalog::build(config.home, dir.sub("tmp"))) {
            if (c.kind == CategoryKind::snapshots) snapshots = c;
            if (c.kind == CategoryKind::runtimes) runtimes = c;
        }
        config.categories = {snapshots, runtimes};
        config.tools = standIns.toolConfig();
        config.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{100, 50, 50}); };
        config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
        config.openSettings = [] {};
        // Time Machine and the simulator runtimes: the macOS flavour's screens.
        config.services = FlavourServices::of(Flavour::macos);
        model = std::make_unique<AppModel>(std::move(config));
    }
    ~Tools() { standIns.killHanging(); }

    void select(const CleanCategory& c) { fixtures::selectCategory(*model, c.id); }
    bool idle() {
        return fixtures::waitFor([this] {
            return !model->snapshotsLoading() && !model->runtimesLoading() &&
                   !model->hasRunningTasks();
        });
    }
};

TEST(SnapshotsScreen, EmptyOneAndLoading) {
    Tools t;
    t.standIns.setSnapshots({});
    SnapshotsView view(t.model.get(), t.snapshots);
    ASSERT_EQ(view.toolbarActions().size(), 1);
    EXPECT_EQ(view.toolbarActions()[0]->text(), QStringLiteral("更新"));
    t.select(t.snapshots);
    ASSERT_TRUE(t.idle());
    flushDeletes();
    auto empties = rows<QLabel>(view.listContent(), "emptyText");
    ASSERT_EQ(empties.size(), 1);
    EXPECT_EQ(empties[0]->text(), QStringLiteral("ローカルスナップショットはありません"));
    EXPECT_FALSE(view.deleteAllButton()->isEnabled());

    t.standIns.setSnapshots({"2026-12-18-083002"});
    view.refreshAction()->trigger();
    ASSERT_TRUE(t.idle());
    flushDeletes();
    ASSERT_EQ(rows<QWidget>(view.listContent(), "snapshotRow").size(), 1);
    EXPECT_FALSE(has(view.listContent(), "emptyText"));
    QWidget* row = rows<QWidget>(view.listContent(), "snapshotRow")[0];
    EXPECT_EQ(labelIn(row, "snapshotDate"), QStringLiteral("2026-12-18-083002"));
    ASSERT_TRUE(view.deleteAllButton()->isEnabled());
    QTest::mouseClick(view.deleteAllButton(), Qt::LeftButton);
    ASSERT_TRUE(t.model->pendingAction().has_value());
    EXPECT_EQ(t.model->pendingAction()->title, "ローカルスナップショット 1 件を削除しますか？");
    EXPECT_TRUE(t.model->pendingAction()->message.ends_with("\n\n2026-12-18-083002"));
    t.model->setPendingAction(std::nullopt);
    auto* remove = row->findChild<QPushButton*>(QStringLiteral("rowDeleteButton"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QStringLiteral("削除"));
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_TRUE(t.model->pendingAction().has_value());
    EXPECT_EQ(t.model->pendingAction()->title, "ローカルスナップショット 1 件を削除しますか？");
    t.model->setPendingAction(std::nullopt);

    // While a load runs the spinner row replaces the list, dates or not.
    t.standIns.setMode("tmutil", StandInMode::hang);
    view.refreshAction()->trigger();
    ASSERT_TRUE(t.model->snapshotsLoading());
    ASSERT_FALSE(t.model->snapshots().empty());
    flushDeletes();
    EXPECT_TRUE(has(view.listContent(), "loadingRow"));
    EXPECT_EQ(rows<QLabel>(view.listContent(), "loadingText").value(0)->text(),
              QStringLiteral("取得中…"));
    EXPECT_FALSE(has(view.listContent(), "snapshotRow"));
    ASSERT_TRUE(fixtures::waitFor([&] { return !t.standIns.hangingPids().empty(); }));
    t.standIns.killHanging();
    ASSERT_TRUE(t.idle());
    flushDeletes();
    EXPECT_FALSE(has(view.listContent(), "loadingRow"));
}

std::pair<std::string, std::string> runtime(const std::string& id, const std::string& platformPiece,
                                            std::int64_t size, bool deletable,
                                            const std::string& lastUsed = {}) {
    std::string member = "\"key-" + id + "\": {\"identifier\": \"" + id +
                         "\", \"runtimeIdentifier\": \"com.apple.CoreSimulator.SimRuntime." +
                         platformPiece + "\", \"version\": \"1.0\", \"build\": \"B" + id +
                         "\", \"state\": \"Ready\", \"sizeBytes\": " + std::to_string(size) +
                         ", \"deletable\": " + (deletable ? "true" : "false");
    if (!lastUsed.empty()) member += ", \"lastUsedAt\": \"" + lastUsed + "\"";
    return {id, member + "}"};
}

TEST(RuntimesScreen, RowsBarsButtonsAndTotal) {
    Tools t;
    t.standIns.setRuntimes({
        runtime("R1", "IOS-17-5", 8000, true, "2026-11-30T08:12:44Z"),
        runtime("R2", "WatchOS-10-5", 4000, false),
        runtime("R3", "xrOS-2-0", 2000, true),
        runtime("R4", "fooOS-1-0", 0, true),
    });
    RuntimesView view(t.model.get(), t.runtimes);
    t.select(t.runtimes);
    ASSERT_TRUE(t.idle());
    flushDeletes();
    const QList<QWidget*> list = rows<QWidget>(view.listContent(), "runtimeRow");
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(view.totalLabel()->text(), QString::fromStdString(Fmt::bytes(14000)));

    struct Expect {
        QString name, caption, symbol, size;
        double fraction;
        bool deletable;
    } expect[] = {
        {"IOS 1.0", QString::fromUtf8("BR1  \u00b7  Ready  \u00b7  最終使用 2026-11-30"), "iphone",
         QString::fromStdString(Fmt::bytes(8000)), 1.0, true},
        {"WatchOS 1.0", QString::fromUtf8("BR2  \u00b7  Ready"), "applewatch",
         QString::fromStdString(Fmt::bytes(4000)), 0.5, false},
        {"xrOS 1.0", QString::fromUtf8("BR3  \u00b7  Ready"), "visionpro",
         QString::fromStdString(Fmt::bytes(2000)), 0.25, true},
        {"fooOS 1.0", QString::fromUtf8("BR4  \u00b7  Ready"), "square.stack.3d.down.right",
         QString::fromStdString(Fmt::bytes(0)), 0.0, true},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        QWidget* row = list[i];
        EXPECT_EQ(labelIn(row, "runtimeName"), expect[i].name);
        EXPECT_EQ(labelIn(row, "runtimeCaption"), expect[i].caption);
        EXPECT_EQ(labelIn(row, "runtimeSize"), expect[i].size);
        auto* icon = row->findChild<QLabel*>(QStringLiteral("platformIcon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->property("symbol").toString(), expect[i].symbol);
        auto* bar = row->findChild<SizeBar*>(QStringLiteral("runtimeBar"));
        ASSERT_NE(bar, nullptr);
        EXPECT_DOUBLE_EQ(bar->fraction(), expect[i].fraction);
        auto* remove = row->findChild<QPushButton*>(QStringLiteral("rowDeleteButton"));
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(remove->isEnabled(), expect[i].deletable);
    }
    QTest::mouseClick(list[0]->findChild<QPushButton*>(QStringLiteral("rowDeleteButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(t.model->pendingAction().has_value());
    EXPECT_EQ(t.model->pendingAction()->title, "IOS 1.0 を削除しますか？");
    t.model->setPendingAction(std::nullopt);

    // All sizes zero: the divisor is 1 and every bar is empty.
    t.standIns.setRuntimes({runtime("Z1", "iOS-1-0", 0, true), runtime("Z2", "tvOS-1-0", 0, true)});
    view.refreshAction()->trigger();
    ASSERT_TRUE(t.idle());
    flushDeletes();
    const QList<SizeBar*> bars = rows<SizeBar>(view.listContent(), "runtimeBar");
    ASSERT_EQ(bars.size(), 2);
    for (SizeBar* bar : bars) EXPECT_EQ(bar->fraction(), 0.0);
}

TEST(RuntimesScreen, EmptyListStillOffersRemovingUnavailable) {
    Tools t;
    t.standIns.setRuntimes({});
    RuntimesView view(t.model.get(), t.runtimes);
    t.select(t.runtimes);
    ASSERT_TRUE(t.idle());
    flushDeletes();
    auto empties = rows<QLabel>(view.listContent(), "emptyText");
    ASSERT_EQ(empties.size(), 1);
    EXPECT_EQ(
        empties[0]->text(),
        QStringLiteral("ランタイムが見つかりません (Xcode がインストールされていない可能性)"));
    EXPECT_EQ(view.totalLabel()->text(), QString::fromStdString(Fmt::bytes(0)));
    ASSERT_TRUE(view.removeUnavailableButton()->isEnabled());
    EXPECT_EQ(view.removeUnavailableButton()->text(),
              QStringLiteral("使用不可のシミュレータを削除"));
    QTest::mouseClick(view.removeUnavailableButton(), Qt::LeftButton);
    ASSERT_TRUE(t.model->pendingAction().has_value());
    EXPECT_EQ(t.model->pendingAction()->title, "使用不可のシミュレータを削除しますか？");

    // Loading shows the spinner row.
    t.model->setPendingAction(std::nullopt);
    t.standIns.setMode("xcrun", StandInMode::hang);
    view.refreshAction()->trigger();
    flushDeletes();
    EXPECT_TRUE(has(view.listContent(), "loadingRow"));
    EXPECT_FALSE(has(view.listContent(), "emptyText"));
    ASSERT_TRUE(fixtures::waitFor([&] { return !t.standIns.hangingPids().empty(); }));
    t.standIns.killHanging();
    ASSERT_TRUE(t.idle());
}

TEST(RuntimesScreen, PlatformSymbolsIgnoreCase) {
    const std::pair<const char*, const char*> table[] = {
        {"ios", "iphone"},
        {"iOS", "iphone"},
        {"IOS", "iphone"},
        {"watchOS", "applewatch"},
        {"WATCHOS", "applewatch"},
        {"tvOS", "appletv"},
        {"xrOS", "visionpro"},
        {"visionOS", "visionpro"},
        {"VISIONOS", "visionpro"},
        {"macOS", "square.stack.3d.down.right"},
        {"", "square.stack.3d.down.right"},
        {"ios17", "square.stack.3d.down.right"},
    };
    for (const auto& [platform, symbol] : table)
        EXPECT_EQ(RuntimesView::icon(platform), symbol) << platform;
}

TEST(RuntimesScreen, CaptionTakesTheDatePartOfLastUse) {
    SimRuntime r;
    r.build = "21F79";
    r.state = "Ready";
    EXPECT_EQ(RuntimesView::captionFor(r), QString::fromUtf8("21F79  \u00b7  Ready"));
    r.lastUsed = "2026-11-30T08:12:44Z";
    EXPECT_EQ(RuntimesView::captionFor(r),
              QString::fromUtf8("21F79  \u00b7  Ready  \u00b7  最終使用 2026-11-30"));
    r.lastUsed = "short";
    EXPECT_EQ(RuntimesView::captionFor(r),
              QString::fromUtf8("21F79  \u00b7  Ready  \u00b7  最終使用 short"));
    EXPECT_EQ(RuntimesView::total({}), 0);
}

TEST(SpecialScreens, Screenshots) {
    Tools t;  // the stand-ins' realistic default snapshots and runtimes
    {
        SnapshotsView view(t.model.get(), t.snapshots);
        view.resize(900, 560);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        t.select(t.snapshots);
        ASSERT_TRUE(t.idle());
        flushDeletes();
        ASSERT_EQ(rows<QWidget>(view.listContent(), "snapshotRow").size(), 3);
        QCoreApplication::processEvents();
        ASSERT_TRUE(view.grab().save(fixtures::shotPath("snapshots_screen.png")));
    }
    {
        RuntimesView view(t.model.get(), t.runtimes);
        view.resize(900, 560);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        t.select(t.runtimes);
        ASSERT_TRUE(t.idle());
        flushDeletes();
        ASSERT_EQ(rows<QWidget>(view.listContent(), "runtimeRow").size(), 3);
        QCoreApplication::processEvents();
        ASSERT_TRUE(view.grab().save(fixtures::shotPath("runtimes_screen.png")));
    }
}

}  // namespace
}  // namespace kelvara
