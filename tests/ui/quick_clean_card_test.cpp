// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux quick-clean card over the workstation: one row per line with its
// method and size, the note of a running browser's cache left out, the
// default lines ticked and the stale ones not, and the sidebar footer's
// total of the ticked lines; pictured in build/screenshots/linux_quick_clean.png.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "fixtures/fake_proc.h"
#include "fixtures/linux_workstation.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "ui/category_detail_view.h"
#include "ui/overview_view.h"
#include "ui/sidebar_footer.h"
#include "ui_look.h"

namespace kelvara {
namespace {

using namespace fixtures;

TEST(QuickCleanCard, LinesWithTheirMethodsAndTheTruthfulTotals) {
    TempDir dir("kelvara-quick-card");
    const Workstation w = makeLinuxWorkstation(dir.sub("ws"), {.scale = 0.2});
    // The default toolchain the larger one, so that largest first and
    // oldest first differ.
    writeFile(w.home + "/.rustup/toolchains/stable-x86_64-unknown-linux-gnu/lib/extra.so",
              512 * 1024);
    const std::string proc = dir.sub("proc");
    addProcess(proc, 4100, "/usr/lib/firefox-esr/firefox-esr", {"firefox-esr"});
    AppModel::Config config;
    config.services = FlavourServices::of(Flavour::gnuLinux);
    config.home = w.home;
    config.categories = w.categories();
    config.trashFolders = [&w] { return std::vector<std::string>{w.bases().trashes}; };
    config.quickLines = QuickCleanLines::forLinux(w.bases());
    for (auto& l : config.quickLines)
        for (auto& p : l.places) p.pattern = w.inFixture(p.pattern);
    config.procRoot = proc;
    config.diskProbe = [] {
        return std::optional<DiskInfo>(DiskInfo{500000000, 200000000, 200000000});
    };
    config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
    config.openSettings = [] {};
    auto model = std::make_unique<AppModel>(std::move(config));
    {
        OverviewView view(model.get());
        SidebarFooter footer(model.get());
        view.resize(1100, 1500);
        view.show();
        footer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        for (const auto& c : model->categories())
            if (c.kind == CategoryKind::folders && c.disjoint) model->scan(c);
        ASSERT_TRUE(waitFor([&] { return !model->hasRunningTasks(); }, 60000));
        model->refreshQuickLines();
        ASSERT_TRUE(waitFor([&] { return !model->hasRunningTasks(); }, 60000));
        QCoreApplication::processEvents();

        std::map<std::string, QCheckBox*> checks;
        for (auto* c : view.findChildren<QCheckBox*>("quickCheck"))
            checks[c->property("lineId").toByteArray().toStdString()] = c;
        ASSERT_EQ(checks.size(), model->quickLines().size());
        EXPECT_TRUE(checks.at("thumbnails")->isChecked());
        EXPECT_TRUE(checks.at("apt_clean")->isChecked());
        EXPECT_FALSE(checks.at("maven_repository")->isChecked());
        EXPECT_FALSE(checks.at("stale_toolchains")->isChecked());
        QStringList methods, notes;
        for (auto* l : view.findChildren<QLabel*>("quickMethod")) methods << l->text();
        for (auto* l : view.findChildren<QLabel*>("quickNote")) notes << l->text();
        EXPECT_TRUE(methods.contains(QStringLiteral("管理者")));
        EXPECT_TRUE(methods.contains(QStringLiteral("ファイル")));
        EXPECT_TRUE(notes.contains(QStringLiteral("実行中のため除外: firefox-esr")));
        // The card takes logs and the Trash too, which do not come back.
        EXPECT_EQ(view.findChild<QLabel*>("quickCaption")->text().toStdString(),
                  model->profile().words.quickLinesCaption);

        // The footer says what the ticked lines free, and the stale lines apart.
        const AppModel::QuickTotals t = model->quickTotals();
        EXPECT_GT(t.ticked, 0);
        EXPECT_GT(t.stale, 0);
        EXPECT_GT(t.administrator, 0);
        EXPECT_EQ(footer.safeTotal(), t.ticked);
        EXPECT_TRUE(footer.extraLabel()->text().contains(QStringLiteral("古い項目で さらに")));
        auto* summary = view.findChild<QLabel*>("quickSummary");
        ASSERT_NE(summary, nullptr);
        EXPECT_TRUE(summary->text().contains(QStringLiteral("管理者の操作")));

        QWidget* card = view.findChild<QWidget*>("quickCleanCard");
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(card->grab().save(shotPath("linux_quick_clean.png")));
        ASSERT_TRUE(footer.grab().save(shotPath("linux_sidebar_footer.png")));
    }
    {
        // The toolchains row: each toolchain with its last use, the nightly
        // one (neither rustup's default nor used for half a year) marked
        // stale and chosen by "古い項目を選択".
        CleanCategory toolchains;
        for (const auto& c : model->categories())
            if (c.id == "rust_toolchains") toolchains = c;
        CategoryDetailView view(model.get(), toolchains);
        view.resize(900, 420);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        model->setSelectedID(toolchains.id);
        model->didChangeSelection();
        ASSERT_TRUE(
            waitFor([&] { return !model->hasRunningTasks() && !model->entriesLoading(); }, 60000));
        ASSERT_EQ(model->entries().size(), 2u);
        for (const auto& e : model->entries()) ASSERT_TRUE(e.lastUsed.has_value()) << e.path;
        const std::string nightly =
            w.home + "/.rustup/toolchains/nightly-2026-01-01-x86_64-unknown-linux-gnu";
        EXPECT_TRUE(model->isStaleItem(nightly));
        EXPECT_FALSE(
            model->isStaleItem(w.home + "/.rustup/toolchains/stable-x86_64-unknown-linux-gnu"));
        auto* select = view.findChild<QPushButton*>("selectStaleButton");
        ASSERT_NE(select, nullptr);
        ASSERT_TRUE(select->isEnabled());
        select->click();
        EXPECT_EQ(model->entrySelectionList(), std::vector<std::string>{nightly});
        // Largest first by default; by last use the nightly one, unused for
        // half a year, first.
        EXPECT_NE(model->entries().front().path, nightly);
        auto* byLastUse = view.findChild<QPushButton*>("sortLastUseButton");
        ASSERT_NE(byLastUse, nullptr);
        byLastUse->click();
        ASSERT_TRUE(
            waitFor([&] { return !model->hasRunningTasks() && !model->entriesLoading(); }, 60000));
        ASSERT_EQ(model->entries().size(), 2u);
        EXPECT_EQ(model->entries().front().path, nightly);
        select->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(view.grab().save(shotPath("linux_last_use_stale.png")));
    }
    model.reset();
    ASSERT_TRUE(AppModel::waitForBackgroundTasks(20000));
}

}  // namespace
}  // namespace kelvara
