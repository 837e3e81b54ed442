// SPDX-License-Identifier: GPL-3.0-or-later
// The window's list over a folder of 200,000 entries and a 10,000-level
// chain: listed, measured, selected with the keyboard and deleted through the
// confirmation, with nothing outside the fixture touched.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QMessageBox>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include "fixtures/categories.h"
#include "fixtures/sentinel.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "tools/cleaner.h"
#include "ui/main_window.h"

namespace kelvara {
namespace {

CleanCategory folderCategory(const std::string& id, const std::string& root) {
    CleanCategory c = fixtures::folderCategory(id, {root}, false, Risk::safe, id);
    return c;
}

class WindowFaults : public ::testing::Test {
  protected:
    fixtures::Sentinel sentinel;
    fixtures::TempDir dir{"kelvara-window-faults"};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;

    void openWindow(std::vector<CleanCategory> categories) {
        setenv("XDG_DATA_HOME", dir.sub("data").c_str(), 1);
        fixtures::makeDirs(dir.sub("home"));
        AppModel::Config c;
        c.home = dir.sub("home");
        c.categories = std::move(categories);
        c.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{1 << 30, 1 << 29, 1 << 29}); };
        c.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
        c.openSettings = [] {};
        model = std::make_unique<AppModel>(std::move(c));
        window = std::make_unique<MainWindow>(model.get());
        window->resize(1100, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        model.reset();
        EXPECT_TRUE(AppModel::waitForBackgroundTasks(60000));
        EXPECT_EQ(sentinel.changes(), "");
    }
    bool idle() {
        return fixtures::waitFor(
            [&] {
                return !model->hasRunningTasks() && !model->entriesLoading() &&
                       !model->busyMessage();
            },
            120000);
    }
    QListView* list() { return window->findChild<QListView*>("entryList"); }

    void confirmWithButton(const char* button) {
        auto* b = window->findChild<QAbstractButton*>(button);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(fixtures::waitFor([&] { return b->isEnabled(); }));
        QTest::mouseClick(b, Qt::LeftButton);
        QMessageBox* box = nullptr;
        ASSERT_TRUE(fixtures::waitFor(
            [&] {
                box = window->findChild<QMessageBox*>("confirmDialog");
                return box && box->isVisible();
            },
            20000));
        auto* yes = box->findChild<QAbstractButton*>("confirmDestructive");
        ASSERT_NE(yes, nullptr);
        QTest::mouseClick(yes, Qt::LeftButton);
    }
};

TEST_F(WindowFaults, FolderWithTwoHundredThousandEntries) {
    const std::string root = dir.sub("home/wide");
    fixtures::makeDirs(root);
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < 200000; ++i) {
        const std::string name = "entry-" + std::to_string(i);
        if (i % 1000 == 0) {
            mkdirat(fd, name.c_str(), 0755);
        } else {
            close(openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644));
        }
    }
    close(fd);
    openWindow({folderCategory("wide", root)});
    model->setSelectedID(std::string("wide"));
    model->didChangeSelection();
    ASSERT_TRUE(idle());
    if (!model->browserPath()) model->openFolder(root);
    ASSERT_TRUE(idle());
    ASSERT_EQ(model->entries().size(), 200000u);
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(list()->model()->rowCount(), 200000);
    // Keyboard: to the end, back home, select everything.
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_End);
    QTest::keyClick(list(), Qt::Key_Home);
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(
        fixtures::waitFor([&] { return model->entrySelectionList().size() == 200000u; }, 30000))
        << model->entrySelectionList().size();
    confirmWithButton("deleteButton");
    ASSERT_TRUE(idle());
    EXPECT_TRUE(Cleaner::contents(root).empty());
    EXPECT_EQ(list()->model()->rowCount(), 0);
}

TEST_F(WindowFaults, TenThousandLevelChain) {
    const std::string root = dir.sub("home/chain");
    ASSERT_TRUE(fixtures::makeDirs(root));
    ASSERT_FALSE(fixtures::makeChain(root, 10000).empty());
    openWindow({folderCategory("chain", root)});
    model->setSelectedID(std::string("chain"));
    model->didChangeSelection();
    ASSERT_TRUE(idle());
    if (!model->browserPath()) model->openFolder(root);
    ASSERT_TRUE(idle());
    ASSERT_EQ(list()->model()->rowCount(), 1);
    // Down a few levels with double clicks, sizes filled in.
    for (int level = 0; level < 5; ++level) {
        const QModelIndex i = list()->model()->index(0, 0);
        const QPoint at = list()->visualRect(i).center();
        const auto before = model->browserPath();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(fixtures::waitFor([&] { return model->browserPath() != before; })) << level;
        ASSERT_TRUE(idle());
        ASSERT_EQ(model->entries().size(), 1u);
        EXPECT_TRUE(model->entries()[0].size.has_value());
    }
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Home);
    ASSERT_TRUE(fixtures::waitFor([&] { return model->entrySelectionList().size() == 1u; }));
    confirmWithButton("deleteButton");
    ASSERT_TRUE(idle());
    EXPECT_TRUE(Cleaner::contents(*model->browserPath()).empty());
}

}  // namespace
}  // namespace kelvara
