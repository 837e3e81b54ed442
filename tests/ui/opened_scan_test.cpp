// SPDX-License-Identifier: GPL-3.0-or-later
// An opened scan in the window: "スキャン結果を開く…" opens an export as its
// own category, browsed in the list and the map, its delete buttons off with
// the reason; pictures of both go to build/screenshots/.
#include <QAction>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"
#include "scan/ncdu_export.h"
#include "ui/category_detail_view.h"
#include "ui/detail_router.h"
#include "ui/main_window.h"
#include "ui_look.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using fixtures::shotPath;
using fixtures::waitFor;

TEST(OpenedScanWindow, OpensFromTheFileMenuIntoTheListAndTheMap) {
    fixtures::TempDir dir("kelvara-opened");
    const std::string tree = dir / "server/srv";
    const char* folders[] = {"backups/2026-12", "backups/2026-11", "www/static",
                             "www/uploads",     "db/pg",           "logs/nginx",
                             "logs/app",        "home/alice",      "home/bob"};
    int k = 0;
    for (const char* f : folders) {
        ++k;
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(fixtures::writeFile(tree + "/" + f + "/file" + std::to_string(i),
                                            (k * 37 + i * 11) % 90 * 4000 + 1000));
    }
    const std::string file = dir / "srv-2026-12-31.json";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(NcduExport::write(tree, fd, "kelvara", "test", 1798675200).written);
    ::close(fd);
    ASSERT_TRUE(fixtures::removeTree(tree));  // nothing of it is on this machine now

    AppModel::Config config;
    config.home = dir.path();
    config.categories = {};
    config.diskProbe = [] { return std::optional<DiskInfo>(); };
    config.openSettings = [] {};
    auto model = std::make_unique<AppModel>(std::move(config));
    {
        MainWindow window(model.get());
        window.setScanFileChooser([&] { return std::optional<std::string>(file); });
        window.resize(1180, 760);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto* open = window.findChild<QAction*>("openScanAction");
        ASSERT_TRUE(open);
        open->trigger();
        const std::string id = "scanfile:" + file;
        ASSERT_TRUE(waitFor([&] { return model->selectedID() == std::optional<std::string>(id); }));
        ASSERT_TRUE(
            waitFor([&] { return !model->hasRunningTasks() && model->entries().size() == 5; }));
        auto* screen = qobject_cast<CategoryDetailView*>(window.router()->currentScreen());
        ASSERT_TRUE(screen);
        model->setEntrySelection({model->entries().front().path});
        QApplication::processEvents();
        EXPECT_FALSE(screen->trashButton()->isEnabled());
        EXPECT_FALSE(screen->deleteButton()->isEnabled());
        EXPECT_EQ(screen->deleteButton()->toolTip(),
                  QStringLiteral("元のコンピュータ上で削除してください"));
        QTest::qWait(100);
        ASSERT_TRUE(window.grab().save(shotPath("opened_scan_list.png")));
        screen->setShowsMap(true);
        ASSERT_TRUE(waitFor([&] { return !model->hasRunningTasks(); }));
        QTest::qWait(300);
        ASSERT_TRUE(window.grab().save(shotPath("opened_scan_map.png")));
    }
    model.reset();
    AppModel::waitForBackgroundTasks(10000);
}

// A comparison of two scans of one server in the list and the map.
TEST(OpenedScanWindow, ComparesWithAnOlderScanInTheListAndTheMap) {
    fixtures::TempDir dir("kelvara-compare");
    const std::string tree = dir / "server/srv";
    auto exportTo = [&](const std::string& file, std::int64_t when) {
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(NcduExport::write(tree, fd, "kelvara", "test", when).written);
        ::close(fd);
    };
    const char* folders[] = {"backups/2026-11", "www/static", "www/uploads", "db/pg",
                             "logs/nginx",      "logs/app",   "home/alice",  "home/bob"};
    int k = 0;
    for (const char* f : folders) {
        ++k;
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(fixtures::writeFile(tree + "/" + f + "/file" + std::to_string(i),
                                            (k * 37 + i * 11) % 90 * 4000 + 1000));
    }
    exportTo(dir / "last-week.json", 1798070400);
    // A week later: a new backup, logs grew, uploads shrank, alice left.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(
            fixtures::writeFile(tree + "/backups/2026-12/part" + std::to_string(i), 300000));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(fixtures::writeFile(tree + "/logs/app/file" + std::to_string(i), 250000));
    ASSERT_TRUE(fixtures::writeFile(tree + "/logs/nginx/access.log", 500000));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(::unlink((tree + "/www/uploads/file" + std::to_string(i)).c_str()), 0);
    ASSERT_TRUE(fixtures::removeTree(tree + "/home/alice"));
    exportTo(dir / "today.json", 1798675200);

    AppModel::Config config;
    config.home = dir.path();
    config.categories = {};
    config.diskProbe = [] { return std::optional<DiskInfo>(); };
    config.openSettings = [] {};
    auto model = std::make_unique<AppModel>(std::move(config));
    {
        MainWindow window(model.get());
        std::string next = dir / "today.json";
        window.setScanFileChooser([&] { return std::optional<std::string>(next); });
        window.resize(1180, 760);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.findChild<QAction*>("openScanAction")->trigger();
        ASSERT_TRUE(waitFor([&] { return model->isOpenedScan(model->selectedID().value_or("")); }));
        ASSERT_TRUE(waitFor([&] { return !model->hasRunningTasks(); }));
        next = dir / "last-week.json";
        window.findChild<QAction*>("compareScanAction")->trigger();
        ASSERT_TRUE(waitFor([&] { return model->comparing() && !model->hasRunningTasks(); }));
        ASSERT_TRUE(waitFor([&] { return !model->entries().empty(); }));
        EXPECT_EQ(model->entries().front().name, "backups");  // a new month of them
        EXPECT_EQ(model->entries().back().name, "home");      // it lost alice
        auto* screen = qobject_cast<CategoryDetailView*>(window.router()->currentScreen());
        ASSERT_TRUE(screen);
        QTest::qWait(100);
        ASSERT_TRUE(window.grab().save(shotPath("compare_list.png")));
        screen->setShowsMap(true);
        ASSERT_TRUE(waitFor([&] { return !model->hasRunningTasks(); }));
        QTest::qWait(300);
        ASSERT_TRUE(window.grab().save(shotPath("compare_map.png")));
        // The list of a folder with a gone entry.
        screen->setShowsMap(false);
        model->openFolder(model->entries().back().path);
        ASSERT_TRUE(
            waitFor([&] { return !model->hasRunningTasks() && model->entries().size() == 2; }));
        const auto gone = model->growthOf(model->entries().back().path);
        ASSERT_TRUE(gone);
        EXPECT_TRUE(gone->isGone);
    }
    model.reset();
    AppModel::waitForBackgroundTasks(10000);
}

}  // namespace
}  // namespace kelvara
