// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux flavour's snapshot and runtime screens and the category screen's
// native commands and measure-only rule, over stand-in snapper, timeshift,
// flatpak and journalctl; and screenshots of the Linux screens.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "catalog/catalog.h"
#include "fixtures/linux_stand_ins.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "ui/browser/entry_list_view.h"
#include "ui/category_detail_view.h"
#include "ui/tool_screens.h"
#include "ui_look.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using fixtures::flushDeletes;
using fixtures::rows;
using fixtures::TempDir;

struct LinuxScreens {
    TempDir dir{"kelvara-linux-screens"};
    fixtures::StandIns standIns;
    fixtures::LinuxStandIns linux{standIns};
    std::string home = dir.sub("home");
    std::unique_ptr<AppModel> model;
    CleanCategory snapshots, runtimes, journal, docker;

    explicit LinuxScreens(std::vector<std::string> missing = {}) {
        fixtures::makeDirs(home);
        fixtures::writeFile(home + "/journal/system.journal", 64 * 1024);
        fixtures::writeFile(home + "/journal/system@0001.journal~", 256 * 1024);
        fixtures::writeFile(home + "/docker/overlay2/l/layer.tar", 512 * 1024);
        const std::string user = home + "/.local/share/flatpak", system = dir.sub("sys/flatpak");
        fixtures::writeFile(user + "/runtime/org.gnome.Platform/x86_64/46/active/files/lib.so",
                            3 * 1024 * 1024);
        fixtures::writeFile(user + "/runtime/org.gnome.Platform.Locale/x86_64/46/active/x",
                            96 * 1024);
        fixtures::writeFile(system + "/runtime/org.freedesktop.Platform/x86_64/23.08/active/a",
                            2 * 1024 * 1024);
        fixtures::writeFile(system + "/runtime/org.kde.Platform/x86_64/5.15-23.08/active/b",
                            1536 * 1024);
        linux.setFlatpak(
            {"user\torg.gnome.Platform\tx86_64\t46", "user\torg.gnome.Platform.Locale\tx86_64\t46",
             "system\torg.freedesktop.Platform\tx86_64\t23.08",
             "system\torg.kde.Platform\tx86_64\t5.15-23.08"},
            {"org.gnome.Maps\torg.gnome.Platform/x86_64/46",
             "org.gnome.Weather\torg.gnome.Platform/x86_64/46",
             "com.valvesoftware.Steam\torg.freedesktop.Platform/x86_64/23.08"},
            user, system);
        linux.setTargets("journalctl", {home + "/journal"});
        AppModel::Config config;
        config.services = FlavourServices::of(Flavour::gnuLinux);
        config.home = home;
        for (CleanCategory c : Catalog::buildLinux(Catalog::linuxBases())) {
            if (c.id == "snapshots") snapshots = c;
            if (c.id == "runtimes") runtimes = c;
            if (c.id == "journal") journal = c, journal.patterns = {home + "/journal"};
            if (c.id == "docker") docker = c, docker.patterns = {home + "/docker"};
        }
        config.categories = {snapshots, runtimes, journal, docker};
        config.tools = linux.toolConfigWithout(missing);
        config.tools.flatpakUserDir = user;
        config.tools.flatpakSystemDir = system;
        config.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{100, 50, 50}); };
        config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
        config.openSettings = [] {};
        model = std::make_unique<AppModel>(std::move(config));
    }
    ~LinuxScreens() { standIns.killHanging(); }

    void select(const CleanCategory& c) { fixtures::selectCategory(*model, c.id); }
    bool idle() {
        return fixtures::waitFor([this] {
            return !model->snapshotsLoading() && !model->runtimesLoading() &&
                   !model->hasRunningTasks() && !model->busyMessage();
        });
    }
};

QString emptyTextOf(QWidget* content) {
    auto labels = rows<QLabel>(content, "emptyText");
    return labels.isEmpty() ? QString() : labels[0]->text();
}

TEST(LinuxSnapshotsScreen, SnapperRowsAndDeletion) {
    LinuxScreens t;
    SnapshotsView view(t.model.get(), t.snapshots);
    t.select(t.snapshots);
    ASSERT_TRUE(t.idle());
    flushDeletes();
    auto list = rows<QWidget>(view.listContent(), "snapshotRow");
    ASSERT_EQ(list.size(), 4);
    auto* date = list[2]->findChild<QLabel*>(QStringLiteral("snapshotDate"));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->text(),
              QString::fromUtf8("2026-12-17 18:30:12  \u00b7  root #42  \u00b7  before update  "
                                "\u00b7  使用量 44 MB"));
    // The running system's snapshot cannot be deleted.
    EXPECT_TRUE(list[2]->findChild<QPushButton*>(QStringLiteral("rowDeleteButton"))->isEnabled());
    EXPECT_FALSE(list[3]->findChild<QPushButton*>(QStringLiteral("rowDeleteButton"))->isEnabled());
    QTest::mouseClick(view.deleteAllButton(), Qt::LeftButton);
    ASSERT_TRUE(t.model->pendingAction());
    EXPECT_EQ(t.model->pendingAction()->title, "スナップショット 3 件を削除しますか？");
}

TEST(LinuxSnapshotsScreen, ListingThatNeedsAdministratorRightsOffersThem) {
    LinuxScreens t({"snapper"});  // Timeshift lists for root only
    SnapshotsView view(t.model.get(), t.snapshots);
    t.select(t.snapshots);
    ASSERT_TRUE(t.idle());
    flushDeletes();
    EXPECT_EQ(emptyTextOf(view.listContent()).toStdString(),
              t.model->profile().words.snapshotsNeedAdmin);
    auto buttons = rows<QPushButton>(view.listContent(), "listAsAdminButton");
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("管理者権限で一覧を表示"));
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    ASSERT_TRUE(t.idle());
    flushDeletes();
    EXPECT_EQ(rows<QWidget>(view.listContent(), "snapshotRow").size(), 3);
    EXPECT_EQ(t.standIns.calls("pkexec").size(), 1u);
}

TEST(LinuxSnapshotsScreen, NoToolInstalledNamesTheTools) {
    LinuxScreens t({"snapper", "timeshift"});
    SnapshotsView view(t.model.get(), t.snapshots);
    t.select(t.snapshots);
    ASSERT_TRUE(t.idle());
    flushDeletes();
    const QString text = emptyTextOf(view.listContent());
    EXPECT_TRUE(text.contains(QStringLiteral("Snapper")) &&
                text.contains(QStringLiteral("Timeshift")))
        << text.toStdString();
    EXPECT_TRUE(rows<QPushButton>(view.listContent(), "listAsAdminButton").isEmpty());
    EXPECT_FALSE(view.deleteAllButton()->isEnabled());
}

TEST(LinuxRuntimesScreen, FlatpakRowsAndTheUnusedCleanUp) {
    LinuxScreens t;
    RuntimesView view(t.model.get(), t.runtimes);
    EXPECT_EQ(view.removeUnavailableButton()->text(), QStringLiteral("未使用のランタイムを削除"));
    t.select(t.runtimes);
    ASSERT_TRUE(t.idle());
    flushDeletes();
    auto list = rows<QWidget>(view.listContent(), "runtimeRow");
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0]->findChild<QLabel*>(QStringLiteral("runtimeName"))->text(),
              QStringLiteral("org.gnome.Platform 46"));
    EXPECT_TRUE(list[0]
                    ->findChild<QLabel*>(QStringLiteral("runtimeCaption"))
                    ->text()
                    .contains(QStringLiteral("使用中: org.gnome.Maps")));
    QTest::mouseClick(view.removeUnavailableButton(), Qt::LeftButton);
    ASSERT_TRUE(t.model->pendingAction());
    EXPECT_EQ(t.model->pendingAction()->title,
              "使用されていない Flatpak ランタイムを削除しますか？");

    LinuxScreens none({"flatpak"});
    RuntimesView empty(none.model.get(), none.runtimes);
    none.select(none.runtimes);
    ASSERT_TRUE(none.idle());
    flushDeletes();
    EXPECT_EQ(emptyTextOf(empty.listContent()).toStdString(),
              none.model->profile().words.runtimesEmpty);
}

TEST(LinuxCategoryScreen, NativeCommandsAndTheMeasureOnlyRule) {
    LinuxScreens t;
    CategoryDetailView journal(t.model.get(), t.journal);
    // Which commands are installed is found off the GUI thread; the menu
    // takes them when the answer comes, even after the screen opened.
    ASSERT_TRUE(fixtures::waitFor([&] { return t.model->nativeCommandsKnown(); }));
    ASSERT_EQ(journal.nativeCommandActions().size(), 1);
    QAction* vacuum = journal.nativeCommandActions()[0];
    EXPECT_EQ(vacuum->text(), QStringLiteral("journalctl で古いログを削除 (直近 2 週間分を残す)…"));
    t.model->scan(t.journal);
    ASSERT_TRUE(t.idle());
    // Files of the journal are not deleted as files; its own command is offered.
    EXPECT_TRUE(journal.cleanMenuButton()->isEnabled());
    const QList<QAction*> items = journal.cleanMenu()->actions();
    ASSERT_GE(items.size(), 4);  // the two file items, a separator, the command
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());
    EXPECT_TRUE(journal.cleanMenuButton()->toolTip().contains(
        QStringLiteral("journalctl --vacuum-time=2weeks")));
    vacuum->trigger();
    ASSERT_TRUE(fixtures::waitFor([&] { return t.model->pendingAction().has_value(); }));
    EXPECT_NE(t.model->pendingAction()->message.find("journalctl --vacuum-time=2weeks"),
              std::string::npos);

    t.model->setPendingAction(std::nullopt);
    CategoryDetailView docker(t.model.get(), t.docker);
    t.select(t.docker);
    ASSERT_TRUE(t.idle());
    ASSERT_FALSE(t.model->entries().empty());
    t.model->setEntrySelection({t.model->entries()[0].path});
    EXPECT_FALSE(docker.trashButton()->isEnabled());
    EXPECT_FALSE(docker.deleteButton()->isEnabled());
    EXPECT_EQ(docker.deleteButton()->toolTip().toStdString(), t.docker.engineOnly);
    EXPECT_EQ(docker.cleanMenuButton()->toolTip().toStdString(), t.docker.engineOnly);
    // The screen itself says why, with the command that does it instead.
    auto* note = docker.findChild<QLabel*>(QStringLiteral("engineOnlyNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text().toStdString(), t.docker.engineOnly);
    auto* plain = journal.findChild<QLabel*>(QStringLiteral("engineOnlyNote"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->isHidden(), t.journal.engineOnly.empty());
}

// A row that is never emptied in bulk (a danger row, here the journal made
// one) keeps its menu for its own command: only the bulk items are off, and
// the menu says why. Tab reaches the menu from the list.
TEST(LinuxCategoryScreen, ADangerRowsMenuOffersItsOwnCommandAndSaysWhy) {
    LinuxScreens t;
    CleanCategory danger = t.journal;
    danger.risk = Risk::danger;
    CategoryDetailView view(t.model.get(), danger);
    view.resize(900, 560);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    t.select(t.journal);
    ASSERT_TRUE(t.idle());
    ASSERT_EQ(t.model->state(t.journal.id).status, CategoryState::Status::done);
    ASSERT_GT(t.model->state(t.journal.id).bytes, 0);
    EXPECT_TRUE(view.cleanMenuButton()->isEnabled());
    const QList<QAction*> items = view.cleanMenu()->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_FALSE(items[0]->isEnabled());  // 中身をすべてゴミ箱へ
    EXPECT_FALSE(items[1]->isEnabled());  // 中身をすべて完全に削除…
    auto* why = view.cleanMenu()->findChild<QAction*>(QStringLiteral("cleanMenuReason"));
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(items.indexOf(why), 2);  // right below the items it explains
    EXPECT_FALSE(why->isEnabled());
    EXPECT_TRUE(why->text().contains(QStringLiteral("まとめて削除できません")));
    ASSERT_EQ(view.nativeCommandActions().size(), 1);
    EXPECT_TRUE(view.nativeCommandActions()[0]->isEnabled());
    EXPECT_TRUE(view.cleanMenu()->actions().contains(view.nativeCommandActions()[0]));

    // From the list, Shift+Tab goes back to the header's menu.
    view.entryList()->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(view.entryList()));
    QTest::keyClick(view.entryList(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(view.cleanMenuButton()));
}

// The header of a row whose contents do not come back says so, in its own
// words rather than the safe risk's promise that they regenerate; an
// engine's row does not ask for deleting items one by one. The journal's
// header is pictured in build/screenshots/linux_journal_header.png.
TEST(LinuxCategoryScreen, HeadersSayWhatDeletingTheRowMeans) {
    LinuxScreens t;
    const struct {
        const CleanCategory* row;
        const char* says;
    } cases[] = {
        {&t.journal, "ログは再生成されません。"},
        {&t.docker, "コンテナとボリュームのデータは失われます。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row->id);
        CategoryDetailView view(t.model.get(), *c.row);
        view.resize(900, 560);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        t.select(*c.row);
        ASSERT_TRUE(t.idle());
        QCoreApplication::processEvents();
        auto* note = view.findChild<QLabel*>(QStringLiteral("riskNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->text().contains(QString::fromUtf8(c.says))) << note->text().toStdString();
        EXPECT_FALSE(note->text().contains(QStringLiteral("再生成されます")));
        EXPECT_FALSE(note->text().contains(QStringLiteral("個別に削除")));
        EXPECT_NE(note->text().toStdString(), Catalog::riskNote(c.row->risk));
        if (c.row == &t.journal) {
            QWidget* header = note->parentWidget();
            ASSERT_NE(header, nullptr);
            ASSERT_TRUE(header->grab().save(fixtures::shotPath("linux_journal_header.png")));
        }
    }
}

TEST(LinuxScreens, Screenshots) {
    LinuxScreens t;
    {
        SnapshotsView view(t.model.get(), t.snapshots);
        view.resize(900, 560);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        t.select(t.snapshots);
        ASSERT_TRUE(t.idle());
        flushDeletes();
        ASSERT_EQ(rows<QWidget>(view.listContent(), "snapshotRow").size(), 4);
        QCoreApplication::processEvents();
        ASSERT_TRUE(view.grab().save(fixtures::shotPath("linux_snapshots_screen.png")));
    }
    {
        RuntimesView view(t.model.get(), t.runtimes);
        view.resize(900, 560);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        t.select(t.runtimes);
        ASSERT_TRUE(t.idle());
        flushDeletes();
        ASSERT_EQ(rows<QWidget>(view.listContent(), "runtimeRow").size(), 4);
        QCoreApplication::processEvents();
        ASSERT_TRUE(view.grab().save(fixtures::shotPath("linux_runtimes_screen.png")));
    }
    {
        LinuxScreens timeshift({"snapper"});
        SnapshotsView view(timeshift.model.get(), timeshift.snapshots);
        view.resize(900, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        timeshift.select(timeshift.snapshots);
        ASSERT_TRUE(timeshift.idle());
        flushDeletes();
        QCoreApplication::processEvents();
        ASSERT_TRUE(view.grab().save(fixtures::shotPath("linux_snapshots_need_admin.png")));
    }
}

}  // namespace
}  // namespace kelvara
