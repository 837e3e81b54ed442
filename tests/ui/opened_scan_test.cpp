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

}  // namespace
}  // namespace kelvara
