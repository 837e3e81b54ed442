// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux flavour's screens: texts that name the platform, the disk card
// without a purgeable figure, the overview's tool rows and the access banner
// that names the places this user cannot read. (Every other test program
// runs the macOS flavour, whose texts they check word for word.)
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "catalog/catalog.h"
#include "catalog/fmt.h"
#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "platform/path_text.h"
#include "ui/category_detail_view.h"
#include "ui/overview_view.h"
#include "ui_support.h"

namespace kelvara {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

struct LinuxWords : ::testing::Test {
    fixtures::ModelFixture fx;
    void make(std::vector<CleanCategory> categories,
              const std::function<void(AppModel::Config&)>& more = {}) {
        fx.make(std::move(categories), [&](AppModel::Config& c) {
            c.services = FlavourServices::of(Flavour::gnuLinux);
            c.accessProbePlaces = std::vector<std::string>{};
            if (more) more(c);
        });
    }
};

TEST_F(LinuxWords, OverviewHasNoPurgeableFigureAndNamesTheLinuxRows) {
    make(Catalog::buildLinux({.home = fx.home()}));
    OverviewView view(fx.model.get());
    view.resize(900, 1400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.findChild<QLabel*>("statPurgeable"), nullptr);
    ASSERT_NE(view.findChild<QLabel*>("statFree"), nullptr);
    // No button or row speaks of the Mac's places or tools.
    for (QLabel* l : view.findChildren<QLabel*>()) {
        for (const char* word : {"Mac", "Time Machine", "Library", "simctl", "Finder", "Safari"})
            EXPECT_FALSE(l->text().contains(QString::fromUtf8(word))) << l->text().toStdString();
    }
    struct Case {
        const char* button;
        const char* label;
        const char* selects;
    };
    for (const Case& c : std::vector<Case>{{"toolExploreShare", "~/.local/share", "explore_share"},
                                           {"toolExploreVar", "/var", "explore_var"},
                                           {"toolShowRuntimes", "表示", "runtimes"},
                                           {"toolShowSnapshots", "表示", "snapshots"}}) {
        SCOPED_TRACE(c.button);
        auto* b = view.findChild<QPushButton*>(c.button);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromUtf8(c.label));
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(fx.model->selectedID(), std::optional<std::string>(c.selects));
    }
    EXPECT_EQ(view.findChild<QPushButton*>("toolExploreLibrary"), nullptr);
}

// Used as df shows it: the blocks reserved for the administrator are
// neither used nor free to the user, and are shown apart.
TEST_F(LinuxWords, TheDiskCardCountsUsedAsDfAndTheReservationApart) {
    const std::int64_t gb = 1000LL * 1000 * 1000;
    make({}, [&](AppModel::Config& c) {
        c.diskProbe = [gb] {
            return std::optional<DiskInfo>(DiskInfo{300 * gb, 66 * gb, 66 * gb, 168 * gb});
        };
    });
    OverviewView view(fx.model.get());
    view.resize(900, 1400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(fixtures::waitFor([&] { return fx.model->disk().has_value(); }));
    QCoreApplication::processEvents();
    auto* used = view.findChild<QLabel*>("statUsed");
    auto* reserved = view.findChild<QLabel*>("statReserved");
    ASSERT_NE(used, nullptr);
    ASSERT_NE(reserved, nullptr);
    EXPECT_EQ(used->text(), q(Fmt::bytes(66 * gb)));
    EXPECT_EQ(reserved->text(), q(Fmt::bytes(168 * gb)));
    EXPECT_EQ(view.findChild<QLabel*>("statFree")->text(), q(Fmt::bytes(66 * gb)));
}

TEST_F(LinuxWords, CategoryScreenSpeaksOfTheFileManagerAndThisComputer) {
    CleanCategory missing;
    missing.id = "gone";
    missing.name = "gone";
    missing.group = "キャッシュ";
    missing.patterns = {fx.home() + "/no-such-folder"};
    make({missing});
    CategoryDetailView view(fx.model.get(), missing);
    fx.gate->openAll();
    fx.model->setSelectedID(std::string("gone"));
    fx.model->didChangeSelection();
    ASSERT_TRUE(fixtures::waitFor(
        [&] { return fx.model->state("gone").status == CategoryState::Status::missing; }));
    EXPECT_EQ(view.toolbarActions()[1]->text(), QStringLiteral("ファイルマネージャで表示"));
    bool said = false;
    for (QLabel* l : view.findChildren<QLabel*>())
        said |= l->text() == QStringLiteral("該当するフォルダはこのコンピュータには存在しません。");
    EXPECT_TRUE(said);
    // No permission pane to open.
    auto* settings = view.findChild<QPushButton*>("openSettingsButton");
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->isVisibleTo(&view));
}

TEST_F(LinuxWords, BannerNamesThePlacesThisUserCannotReadAndExplains) {
    if (!fixtures::canDropPrivileges()) GTEST_SKIP() << "needs root to switch to nobody";
    const std::string closed = fx.folder("var/log/journal");
    const std::string open = fx.folder("var/cache");
    fixtures::openToEveryone(closed);
    ::chmod(closed.c_str(), 0700);
    {
        fixtures::ScopedNobody nobody;
        make({}, [&](AppModel::Config& c) {
            c.accessProbePlaces = std::vector<std::string>{closed, open, fx.home() + "/none"};
        });  // its probe has answered, as this user
        EXPECT_TRUE(nobody.restore());
    }
    ASSERT_TRUE(fx.model->fullDiskAccessDenied());
    EXPECT_EQ(fx.model->unreadablePlaces(), std::vector<std::string>{closed});
    OverviewView view(fx.model.get());
    view.resize(900, 1400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto& words = Catalog::linuxProfile().words;
    EXPECT_EQ(view.findChild<QLabel*>("fdaText")->text(),
              q(words.accessText + "\n" + words.accessPlacesIntro + closed));
    EXPECT_EQ(view.findChild<QPushButton*>("fdaOpenSettings"), nullptr);
    QTest::mouseClick(view.findChild<QPushButton*>("fdaExplain"), Qt::LeftButton);
    ASSERT_TRUE(fx.model->notice());
    EXPECT_NE(fx.model->notice()->find("sudo du -sh " + closed), std::string::npos);
    // Readable again (as root, who reads everything): the banner goes.
    QTest::mouseClick(view.findChild<QPushButton*>("fdaRecheck"), Qt::LeftButton);
    EXPECT_TRUE(fixtures::waitFor([&] { return !fx.model->fullDiskAccessDenied(); }));
    EXPECT_FALSE(view.findChild<QWidget*>("fdaBanner")->isVisible());
}

}  // namespace
}  // namespace kelvara
