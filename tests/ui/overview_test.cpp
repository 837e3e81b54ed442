// SPDX-License-Identifier: GPL-3.0-or-later
// The overview over a real model: the disk card with and without figures,
// the Full Disk Access banner, the quick clean's seeded selection, disabled
// rows and total, the tool shortcuts, the ranking of the biggest categories
// and the newest log lines.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalog/fmt.h"
#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "platform/path_text.h"
#include "ui/components/spinner.h"
#include "ui/components/style.h"
#include "ui/overview_view.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using Status = CategoryState::Status;
using fixtures::category;
using fixtures::waitFor;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

struct Overview : ::testing::Test {
    fixtures::ModelFixture fx;
    std::unique_ptr<OverviewView> view;

    void make(std::vector<CleanCategory> categories,
              const std::function<void(AppModel::Config&)>& adjust = {}) {
        fx.make(std::move(categories), adjust);
    }
    void show() {
        view = std::make_unique<OverviewView>(fx.model.get());
        view->resize(900, 1400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    ~Overview() override { view.reset(); }
    AppModel& model() { return *fx.model; }
    template <class T = QWidget>
    T* child(const char* name) {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    QCheckBox* check(const std::string& id) {
        for (QCheckBox* c : view->findChildren<QCheckBox*>("quickCheck")) {
            if (c->property("categoryId").toByteArray().toStdString() == id) return c;
        }
        return nullptr;
    }
    // Scans a category to its end with the given size.
    void finish(const CleanCategory& c, std::int64_t bytes) {
        for (const std::string& root : c.patterns)
            fx.gate->setResult(root, {bytes / std::int64_t(c.patterns.size())});
        fx.gate->openAll();
        model().scan(c);
        ASSERT_TRUE(waitFor([&] { return model().state(c.id).status != Status::scanning; }));
    }
    const CleanCategory& cat(const std::string& id) {
        for (const CleanCategory& c : model().categories())
            if (c.id == id) return c;
        throw std::runtime_error("no category " + id);
    }
};

TEST_F(Overview, WithoutDiskFiguresTheDiskCardSaysSoAndOffersNoRefresh) {
    *fx.disk = std::nullopt;
    make({});
    show();
    EXPECT_TRUE(child<QLabel>("noDisk")->isVisible());
    EXPECT_EQ(child<QLabel>("noDisk")->text(), QStringLiteral("ディスク情報を取得できません"));
    EXPECT_FALSE(child("diskContent")->isVisible());
    EXPECT_FALSE(child<QPushButton>("diskRefresh")->isVisible());
}

TEST_F(Overview, DiskCardShowsTheFourFiguresAndRefreshRereadsThem) {
    *fx.disk = DiskInfo{1'000'000'000, 400'000'000, 300'000'000};  // important < available
    fx.flavour = Flavour::macos;  // its purgeable figure
    make({});
    show();
    EXPECT_FALSE(child("noDisk")->isVisible());
    EXPECT_EQ(child<QLabel>("statUsed")->text(), q(Fmt::bytes(600'000'000)));
    EXPECT_EQ(child<QLabel>("statFree")->text(), q(Fmt::bytes(400'000'000)));
    EXPECT_EQ(child<QLabel>("statPurgeable")->text(), q(Fmt::bytes(0)));
    EXPECT_EQ(child<QLabel>("statTotal")->text(), q(Fmt::bytes(1'000'000'000)));
    EXPECT_DOUBLE_EQ(child("diskUsageBar")->property("fraction").toDouble(), 0.6);

    *fx.disk = DiskInfo{0, 0, 50};
    const int probes = *fx.diskProbes;
    QTest::mouseClick(child<QPushButton>("diskRefresh"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !model().hasRunningTasks(); }));
    EXPECT_EQ(*fx.diskProbes, probes + 1);
    EXPECT_EQ(child<QLabel>("statPurgeable")->text(), q(Fmt::bytes(50)));
    EXPECT_DOUBLE_EQ(child("diskUsageBar")->property("fraction").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(OverviewView::usageFraction(DiskInfo{0, 0, 0}), 0.0);
}

// Makes home/Library/Safari unlistable for the probe. Root lists anything,
// so the probe then runs as nobody (the saved user stays root, so the test
// gets its rights back).
struct Unlistable {
    std::string folder;
    explicit Unlistable(const fixtures::ModelFixture& fx) : folder(fx.home() + "/Library/Safari") {
        fixtures::makeDirs(folder);
        fixtures::openToEveryone(folder);
        chmod(folder.c_str(), 0);
    }
    void allow() { chmod(folder.c_str(), 0755); }
    template <class F>
    void run(F&& f) {
        fixtures::ScopedNobody nobody;
        f();
        EXPECT_TRUE(nobody.restore());
    }
};

TEST_F(Overview, BannerAppearsWhileFullDiskAccessIsDenied) {
    fx.flavour = Flavour::macos;  // Full Disk Access
    Unlistable safari(fx);
    safari.run([&] { make({}); });
    if (!model().fullDiskAccessDenied())
        GTEST_SKIP() << "cannot make the probe folder unreadable here";
    show();
    QWidget* banner = child("fdaBanner");
    ASSERT_TRUE(banner->isVisible());
    const auto texts = banner->findChildren<QLabel*>();
    bool head = false;
    for (QLabel* l : texts)
        head |= l->text() == QStringLiteral("フルディスクアクセスが許可されていません");
    EXPECT_TRUE(head);
    EXPECT_EQ(child<QLabel>("fdaText")->text(),
              QStringLiteral("メール・メッセージ・Safari "
                             "等の保護されたフォルダは読み取れず、サイズが実際より小さく表示"
                             "されます。「システム設定 > プライバシーとセキュリティ > "
                             "フルディスクアクセス」で Kelvara "
                             "を許可し、アプリを再起動してください。"));
    QTest::mouseClick(child<QPushButton>("fdaOpenSettings"), Qt::LeftButton);
    EXPECT_EQ(*fx.settingsOpened, 1);

    safari.allow();
    QTest::mouseClick(child<QPushButton>("fdaRecheck"), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !model().fullDiskAccessDenied(); }));
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(Overview, BannerIsAbsentWithAccess) {
    make({});
    show();
    ASSERT_FALSE(model().fullDiskAccessDenied());
    EXPECT_FALSE(child("fdaBanner")->isVisible());
}

// The caption promises only what regenerates while no row is the Trash.
TEST_F(Overview, QuickCleanCaptionSaysWhenItTakesTheTrash) {
    const struct {
        const char* id;
        QString caption;
    } cases[] = {
        {"qa", QStringLiteral(
                   "削除しても自動的に再生成される安全なものだけを選んでまとめて削除します。")},
        {"trash",
         QStringLiteral("削除しても自動的に再生成されるものとゴミ箱の中身を選んでまとめて削除"
                        "します。ゴミ箱を空にすると容量が空きますが、元に戻せません。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        view.reset();
        make({category(c.id, "キャッシュ", "Q", CategoryKind::folders, Risk::safe,
                       {fx.folder(c.id)}, true)});
        show();
        EXPECT_EQ(child<QLabel>("quickCaption")->text(), c.caption);
    }
}

TEST_F(Overview, QuickCleanTicksEveryRowOnFirstShowAndEnablesOnlyMeasuredOnes) {
    make({
        category("qa", "キャッシュ", "QA", CategoryKind::folders, Risk::safe, {fx.folder("qa")},
                 true),
        category("qzero", "キャッシュ", "Q0", CategoryKind::folders, Risk::safe, {fx.folder("q0")},
                 true),
        category("qmiss", "ログ", "QM", CategoryKind::folders, Risk::safe, {fx.home() + "/none"},
                 true),
        category("qscan", "ログ", "QS", CategoryKind::folders, Risk::safe, {fx.folder("qs")}, true),
        category("other", "ログ", "O", CategoryKind::folders, Risk::safe, {fx.folder("o")}, false),
    });
    fixtures::writeText(fx.home() + "/qa/cache.bin", "x");
    finish(cat("qa"), 3'000'000);
    finish(cat("qzero"), 0);
    finish(cat("qmiss"), 0);
    fx.gate->close();
    fx.gate->reportProgressOnStart(500'000);
    model().scan(cat("qscan"));
    ASSERT_TRUE(waitFor([&] { return model().state("qscan").bytes == 500'000; }));
    show();

    const std::set<std::string> all = {"qa", "qzero", "qmiss", "qscan"};
    EXPECT_EQ(view->quickSelection(), all);
    EXPECT_EQ(check("other"), nullptr);
    struct Row {
        std::string id;
        bool enabled;
        QString size;
        bool spinner;
    };
    const std::vector<Row> rows = {
        {"qa", true, q(Fmt::bytes(3'000'000)), false},
        {"qzero", false, q(Fmt::bytes(0)), false},
        {"qmiss", false, "なし", false},
        {"qscan", false, q(Fmt::bytes(500'000)), true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        QCheckBox* box = check(r.id);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isChecked());
        EXPECT_EQ(box->isEnabled(), r.enabled);
        QWidget* row = box->parentWidget();
        EXPECT_EQ(row->findChild<QLabel*>("quickSize")->text(), r.size);
        EXPECT_EQ(row->findChild<Spinner*>()->isVisible(), r.spinner);
    }
    // A scanning category's running size already counts.
    EXPECT_EQ(view->quickTotal(), 3'500'000);
    EXPECT_EQ(child<QLabel>("quickTotal")->text(), q(Fmt::bytes(3'500'000)));
    auto* button = child<QPushButton>("quickCleanButton");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("完全に削除"));

    // Every ticked id goes to the confirmation, disabled ones included.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(fixtures::waitForConfirmation(model()));
    ASSERT_TRUE(model().pendingAction().has_value());
    EXPECT_NE(model().pendingAction()->message.find("QA"), std::string::npos);
    model().setPendingAction(std::nullopt);

    check("qa")->click();
    EXPECT_EQ(view->quickSelection(), (std::set<std::string>{"qzero", "qmiss", "qscan"}));
    EXPECT_EQ(view->quickTotal(), 500'000);
    fx.gate->openAll();
    ASSERT_TRUE(waitFor([&] { return model().state("qscan").status == Status::done; }));
    ASSERT_TRUE(waitFor([&] { return check("qscan")->isEnabled(); }));
    check("qscan")->click();
    // What is left ticked measured nothing: the button cannot be pressed.
    EXPECT_EQ(view->quickTotal(), 0);
    EXPECT_EQ(child<QLabel>("quickTotal")->text(), q(Fmt::bytes(0)));
    EXPECT_FALSE(button->isEnabled());

    // Shown again with a selection, nothing is re-seeded.
    view->hide();
    view->show();
    EXPECT_EQ(view->quickSelection(), (std::set<std::string>{"qzero", "qmiss"}));
}

TEST_F(Overview, ToolButtonsMoveToTheirScreensOrAskFirst) {
    fx.flavour = Flavour::macos;  // its tools card
    make({});
    show();
    struct Case {
        const char* button;
        const char* selects;
    };
    const std::vector<Case> cases = {
        {"toolShowRuntimes", "sim_runtimes"},
        {"toolShowSnapshots", "snapshots"},
        {"toolExploreLibrary", "explore_lib"},
        {"toolExploreSystemLibrary", "explore_syslib"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        model().setSelectedID(std::string(AppModel::kOverviewId));
        QTest::mouseClick(child<QPushButton>(c.button), Qt::LeftButton);
        EXPECT_EQ(model().selectedID(), std::optional<std::string>(c.selects));
    }
    EXPECT_EQ(child<QPushButton>("toolExploreLibrary")->text(), QStringLiteral("~/Library"));
    EXPECT_EQ(child<QPushButton>("toolExploreSystemLibrary")->text(), QStringLiteral("/Library"));
    QTest::mouseClick(child<QPushButton>("toolDeleteUnavailable"), Qt::LeftButton);
    EXPECT_TRUE(model().pendingAction().has_value());
}

TEST_F(Overview, BiggestCardRanksSixFinishedFolderCategoriesOutsideExploration) {
    std::vector<CleanCategory> cats;
    const std::vector<std::pair<std::string, std::int64_t>> sizes = {
        {"c1", 100}, {"c2", 900}, {"c3", 500}, {"c4", 500},
        {"c5", 50},  {"c6", 700}, {"c7", 300}, {"c8", 10},
    };
    for (const auto& [id, bytes] : sizes) {
        cats.push_back(category(id, "キャッシュ", "名前 " + id, CategoryKind::folders,
                                Risk::caution, {fx.folder(id)}));
    }
    cats.push_back(category("explore", "探索", "巨大", CategoryKind::folders, Risk::caution,
                            {fx.folder("x")}));
    cats.push_back(category("idle", "ログ", "未スキャン", CategoryKind::folders, Risk::safe,
                            {fx.folder("i")}));
    make(cats);
    show();
    ASSERT_NE(child<QLabel>("biggestEmpty"), nullptr);
    EXPECT_EQ(child<QLabel>("biggestEmpty")->text(), QStringLiteral("スキャン中…"));

    for (const auto& [id, bytes] : sizes) finish(cat(id), bytes);
    finish(cat("explore"), 1'000'000);
    auto ranked = [&] {
        std::vector<std::string> ids;
        for (QWidget* row : view->findChildren<QWidget*>("biggestRow")) {
            if (!row->isHidden())
                ids.push_back(row->property("categoryId").toByteArray().toStdString());
        }
        return ids;
    };
    const std::vector<std::string> expected = {"c2", "c6", "c3", "c4", "c7", "c1"};
    ASSERT_TRUE(waitFor([&] { return ranked() == expected; }));
    EXPECT_EQ(child<QLabel>("biggestEmpty"), nullptr);

    QList<QWidget*> rows;
    for (QWidget* row : view->findChildren<QWidget*>("biggestRow"))
        if (!row->isHidden()) rows << row;
    EXPECT_EQ(rows.first()->findChild<QLabel*>("biggestSize")->text(), q(Fmt::bytes(900)));
    QTest::mouseClick(rows[2], Qt::LeftButton);
    EXPECT_EQ(model().selectedID(), std::optional<std::string>("c3"));
}

TEST_F(Overview, LogCardShowsTheFifteenNewestLinesNewestFirst) {
    make({});
    show();
    ASSERT_NE(child<QLabel>("logEmpty"), nullptr);
    EXPECT_EQ(child<QLabel>("logEmpty")->text(), QStringLiteral("まだ操作はありません"));
    for (int i = 1; i <= 20; ++i) model().addLog("操作 " + std::to_string(i), i == 19);
    auto messages = [&] {
        std::vector<QLabel*> out;
        for (QWidget* row : view->findChildren<QWidget*>("logRow"))
            if (!row->isHidden()) out.push_back(row->findChild<QLabel*>("logMessage"));
        return out;
    };
    ASSERT_TRUE(waitFor([&] { return messages().size() == 15; }));
    const auto lines = messages();
    for (int i = 0; i < 15; ++i) EXPECT_EQ(lines[i]->text(), QString("操作 %1").arg(20 - i));
    EXPECT_EQ(lines[1]->palette().color(QPalette::WindowText), Style::red());
    EXPECT_NE(lines[0]->palette().color(QPalette::WindowText), Style::red());
    EXPECT_EQ(child<QLabel>("logEmpty"), nullptr);
    QWidget* first = view->findChildren<QWidget*>("logRow").first();
    EXPECT_EQ(first->findChild<QLabel*>("logDate")->text(),
              q(Fmt::date(model().log().back().date)));
}

}  // namespace
}  // namespace kelvara
