// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the Linux window over a games and media desktop: the overview and
// sidebar after the start-up scan and the rows that read the launchers' and
// the desktop's own files, written to build/screenshots/linux_desktop_*.png.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures/linux_desktop.h"
#include "ui/main_window.h"
#include "ui/sidebar_footer.h"
#include "ui/sidebar_view.h"
#include "ui_look.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using fixtures::shotPath;
using fixtures::waitFor;

TEST(Screenshot, LinuxDesktopRowsOverGamesAndMedia) {
    fixtures::TempDir dir("kelvara-shot-desktop");
    const fixtures::Workstation ws = fixtures::makeLinuxDesktop(dir.path(), {.scale = 0.2});
    // The desktop's Trash is the home trash while the pictures are taken.
    const std::string savedData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", ws.bases().data.c_str(), 1);
    struct Restore {
        std::string value;
        ~Restore() {
            if (value.empty())
                unsetenv("XDG_DATA_HOME");
            else
                setenv("XDG_DATA_HOME", value.c_str(), 1);
        }
    } restore{savedData};
    AppModel::Config config;
    config.services = FlavourServices::of(Flavour::gnuLinux);
    config.home = ws.home;
    config.categories = ws.categories();
    config.trashFolders = [trash = ws.bases().trashes] { return trash; };
    config.accessProbePlaces = std::vector<std::string>{};
    config.diskProbe = [] {
        return std::optional<DiskInfo>(DiskInfo{1'000'204'886'016, 93'415'948'288, 93'415'948'288});
    };
    config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
    config.openSettings = [] {};
    auto model = std::make_unique<AppModel>(std::move(config));
    {
        MainWindow window(model.get());
        window.resize(1180, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        model->startInitialScan();
        ASSERT_TRUE(waitFor([&] { return !model->hasRunningTasks(); }, 60000));
        ASSERT_TRUE(waitFor([&] { return window.sidebar()->footer()->scanningCount() == 0; }));
        QApplication::processEvents();
        ASSERT_TRUE(window.grab().save(shotPath("linux_desktop_overview.png")));
        ASSERT_TRUE(window.sidebar()->grab().save(shotPath("linux_desktop_sidebar.png")));
        for (const char* id :
             {"game_leftovers", "launcher_runtimes", "steam_caches", "downloads", "removed_apps",
              "app_models", "project_caches", "old_kernels", "browser_caches", "snap"}) {
            SCOPED_TRACE(id);
            model->setSelectedID(std::string(id));
            ASSERT_TRUE(
                waitFor([&] { return !model->entriesLoading() && !model->entries().empty(); }));
            ASSERT_TRUE(waitFor([&] { return !model->hasRunningTasks(); }, 60000));
            QApplication::processEvents();
            ASSERT_TRUE(window.grab().save(shotPath(std::string("linux_desktop_") + id + ".png")));
        }
    }
    model.reset();
    AppModel::waitForBackgroundTasks(10000);
}

}  // namespace
}  // namespace kelvara
