// Renders the window over a realistic fake home on the overview, while the
// start-up scan runs and after it ended, and writes the PNGs to
// build/screenshots/ so anyone can look at what the window shows.
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include "fixtures/fake_home.h"
#include "scan/scanner.h"
#include "ui/main_window.h"
#include "ui/sidebar_footer.h"
#include "ui/sidebar_view.h"
#include "ui_fixture.h"

namespace kelvara {
namespace {

using uitest::waitFor;

QString shotPath(const char* name) {
    const QString dir = QStringLiteral(KELVARA_SOURCE_DIR "/build/screenshots");
    QDir().mkpath(dir);
    return dir + "/" + name;
}

TEST(Screenshot, OverviewDuringAndAfterTheStartUpScan) {
    fixtures::TempDir dir("kelvara-shot");
    fixtures::FakeHomeOptions options;
    options.maxFileSize = 512 * 1024;
    const fixtures::FakeHome fake = fixtures::makeFakeHome(dir.path(), options);

    // The real walk, held at a gate until the "during" picture is taken.
    auto gate = std::make_shared<uitest::Gate>();
    AppModel::Config config;
    config.home = fake.home;
    config.categories = fake.categories();
    config.diskProbe = [] {
        return std::optional<DiskInfo>(DiskInfo{994'662'584'320, 412'316'860'416, 498'216'206'336});
    };
    config.reveal = [](const std::vector<std::string>&) {};
    config.openSettings = [] {};
    config.scanner = [gate](const std::string& root, SizeStore& store,
                            const std::function<void(std::int64_t)>& progress,
                            const std::function<bool()>& cancelled) {
        {
            std::unique_lock lock(gate->mutex);
            while (!gate->open && !(cancelled && cancelled())) {
                gate->cv.wait_for(lock, std::chrono::milliseconds(5));
            }
        }
        return Scanner::scan(root, store, progress, cancelled);
    };
    auto model = std::make_unique<AppModel>(std::move(config));
    model->addLog("ゴミ箱を空にしました (1.2 GB)", false);
    model->addLog("3 項目を削除できませんでした (アクセス権)", true);
    {
        MainWindow window(model.get());
        window.resize(1180, 760);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitFor([&] { return SidebarFooter::scanningCountOf(*model) >= 4; }));
        QTest::qWait(0);
        const QString during = shotPath("overview_scanning.png");
        ASSERT_TRUE(window.grab().save(during));

        gate->release();
        ASSERT_TRUE(waitFor([&] { return !model->hasRunningTasks(); }, 60000));
        // Let the coalesced redraws land.
        ASSERT_TRUE(waitFor([&] { return window.sidebar()->footer()->scanningCount() == 0; }));
        ASSERT_TRUE(
            waitFor([&] { return !window.findChildren<QWidget*>("biggestRow").isEmpty(); }));
        QApplication::processEvents();
        const QString after = shotPath("overview_done.png");
        ASSERT_TRUE(window.grab().save(after));
        EXPECT_GT(QImage(after).width(), 0);
    }
    model.reset();
    AppModel::waitForBackgroundTasks(10000);
}

}  // namespace
}  // namespace kelvara
