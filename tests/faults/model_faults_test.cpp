// SPDX-License-Identifier: GPL-3.0-or-later
// Rapid user actions through the model over the realistic fake home, with the
// real walker and deletion: selection changes while folders are measured,
// rescans while scans run, a second deletion while one runs, removing a
// custom folder while it scans. Afterwards: no stale rows, every size the
// one of its own folder (checked against du), the sentinel untouched.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include <unistd.h>

#include "fixtures/child_process.h"
#include "fixtures/fake_home.h"
#include "fixtures/pending_action.h"
#include "fixtures/sentinel.h"
#include "fixtures/shell_text.h"
#include "fixtures/stand_ins.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "platform/path_text.h"
#include "platform/trash.h"
#include "tools/cleaner.h"

namespace kelvara {
namespace {

class RapidActions : public ::testing::Test {
  protected:
    fixtures::Sentinel sentinel;
    fixtures::TempDir dir{"kelvara-rapid"};
    fixtures::FakeHome fh;
    fixtures::StandIns tools;
    std::unique_ptr<AppModel> model;
    std::vector<std::string> folderIds;

    void SetUp() override {
        fixtures::FakeHomeOptions o;
        o.maxFileSize = 64 * 1024;
        o.outsideTarget = sentinel.path();
        fh = fixtures::makeFakeHome(dir.path(), o);
        sentinel.record();
        setenv("XDG_DATA_HOME", fh.dataHome.c_str(), 1);
        AppModel::Config c;
        c.home = fh.home;
        // Only the categories inside the fixture: the system-wide ones would
        // walk this machine's own folders.
        for (auto& cat : fh.categories()) {
            bool inside = true;
            for (const auto& p : cat.patterns) inside = inside && p.rfind(fh.root + "/", 0) == 0;
            if (inside) c.categories.push_back(cat);
            if (inside && cat.kind == CategoryKind::folders) folderIds.push_back(cat.id);
        }
        c.tools = tools.toolConfig();
        c.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{1 << 30, 1 << 29, 1 << 29}); };
        c.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
        c.openSettings = [] {};
        // The fixture's home trash only: the trashes of this machine's
        // volumes are never measured, nor emptied.
        c.trashFolders = [] { return Platform::trashFolders(Platform::MountTable{}); };
        model = std::make_unique<AppModel>(std::move(c));
        QObject::connect(model.get(), &AppModel::selectedIDChanged, model.get(),
                         [m = model.get()] { m->didChangeSelection(); });
    }
    void TearDown() override {
        model.reset();
        EXPECT_TRUE(AppModel::waitForBackgroundTasks(60000));
        EXPECT_EQ(sentinel.changes(), "");
    }

    bool idle(int timeoutMs = 120000) {
        return fixtures::waitFor(
            [&] { return !model->hasRunningTasks() && !model->entriesLoading(); }, timeoutMs);
    }

    CleanCategory cat(const std::string& id) const {
        for (const auto& c : model->categories())
            if (c.id == id) return c;
        ADD_FAILURE() << "no category " << id;
        return {};
    }

    void accept() { ASSERT_TRUE(fixtures::acceptPending(*model)); }

    // The rows are exactly the children of the shown folder (or the roots of
    // the selected category) and every folder size is that folder's own.
    void expectRowsMatchTheDisk() {
        std::set<std::string> want;
        if (model->browserPath()) {
            for (const auto& p : Cleaner::contents(*model->browserPath())) want.insert(p);
        } else if (auto c = model->selectedCategory()) {
            for (const auto& r : model->state(c->id).roots) want.insert(r);
        }
        std::set<std::string> got;
        for (const auto& e : model->entries()) {
            got.insert(e.path);
            if (e.isDir && !e.isSymlink && e.size) {
                const std::int64_t du = fixtures::allocatedSize(e.path);
                EXPECT_LE(*e.size, du) << e.path;
                EXPECT_GE(*e.size, du - sharedHardLinkBytes()) << e.path;
            }
        }
        EXPECT_EQ(got, want);
    }

    // Folders are measured once for all categories that hold them, and a
    // file with two names is counted once per walk: a folder measured inside
    // a larger walk (the whole home) can come out smaller than du of the
    // folder alone by the files it shares with folders walked before it.
    std::int64_t sharedHardLinkBytes() const {
        std::int64_t n = 0;
        for (const auto& [a, b] : fh.hardLinks) n += fixtures::allocatedSize(a);
        return n;
    }

    // Every finished category's size is the du of its roots.
    void expectCategorySizesMatchTheDisk() {
        for (const auto& id : folderIds) {
            CategoryState s = model->state(id);
            if (s.status != CategoryState::Status::done) continue;
            std::int64_t sum = 0;
            for (const auto& r : s.roots) sum += fixtures::allocatedSize(r);
            EXPECT_LE(s.bytes, sum) << id;
            EXPECT_GE(s.bytes, sum - sharedHardLinkBytes()) << id;
        }
    }
};

TEST_F(RapidActions, SelectionChangesWhileFoldersAreMeasured) {
    model->startInitialScan();
    for (int i = 0; i < 150; ++i) {
        const std::string& id = folderIds[(static_cast<std::size_t>(i) * 7) % folderIds.size()];
        model->setSelectedID(id);
        if (i % 3 == 0 && !model->entries().empty()) {
            for (const auto& e : model->entries())
                if (e.isDir && !e.isSymlink) {
                    model->openFolder(e.path);
                    break;
                }
        }
        if (i % 5 == 0) model->setEntrySelection({});
        QCoreApplication::processEvents(QEventLoop::AllEvents, 3);
    }
    model->setSelectedID(std::string("user_caches"));
    ASSERT_TRUE(idle());
    expectRowsMatchTheDisk();
    expectCategorySizesMatchTheDisk();
}

TEST_F(RapidActions, RescansWhileScansRun) {
    model->startInitialScan();
    model->setSelectedID(std::string("derived_data"));
    for (int i = 0; i < 30; ++i) {
        model->scanAll();
        model->scan(cat("user_caches"));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    ASSERT_TRUE(idle());
    for (const auto& id : folderIds) {
        auto st = model->state(id).status;
        // Categories measured only on request stay idle.
        if (!cat(id).scanOnLaunch) continue;
        EXPECT_TRUE(st == CategoryState::Status::done || st == CategoryState::Status::missing)
            << id;
    }
    EXPECT_EQ(model->scanningCount(), 0);
    expectCategorySizesMatchTheDisk();
    expectRowsMatchTheDisk();
}

TEST_F(RapidActions, SecondDeletionWhileOneRuns) {
    model->startInitialScan();
    ASSERT_TRUE(idle());
    model->setSelectedID(std::string("user_caches"));
    ASSERT_TRUE(idle());
    model->openFolder(fh.home + "/Library/Caches");
    ASSERT_TRUE(idle());
    const std::string a = fh.home + "/Library/Caches/com.google.Chrome";
    const std::string b = fh.home + "/Library/Caches/pip";
    const std::string c = fh.hostileFolder;
    model->confirmDelete({a}, true);
    EXPECT_TRUE(fixtures::waitForConfirmation(*model));
    accept();
    model->confirmDelete({b, c}, false);
    EXPECT_TRUE(fixtures::waitForConfirmation(*model));
    accept();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(fixtures::exists(a));
    EXPECT_FALSE(fixtures::exists(b));
    EXPECT_FALSE(fixtures::exists(c));
    EXPECT_FALSE(model->busyMessage());
    EXPECT_TRUE(model->notice() || model->pendingAction());
    model->refreshCategorySizes();
    expectRowsMatchTheDisk();
    model->scan(cat("user_caches"));
    ASSERT_TRUE(idle());
    expectCategorySizesMatchTheDisk();
}

TEST_F(RapidActions, RemovingACustomFolderWhileItScans) {
    const std::string folder = fh.home + "/.npm";
    for (int i = 0; i < 20; ++i) {
        model->addCustomFolder([&] { return std::optional<std::string>(folder); });
        const auto custom = cat("custom:" + folder);
        if (i % 2) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        model->removeCustomFolder(custom);
    }
    ASSERT_TRUE(idle(20000)) << "tasks " << model->hasRunningTasks() << " listing "
                             << model->entriesLoading() << " scanning " << model->scanningCount()
                             << " selected " << model->selectedID().value_or("-");
    for (const auto& c : model->categories()) EXPECT_NE(c.id.rfind("custom:", 0), 0u) << c.id;
    for (const auto& [id, s] : model->states()) EXPECT_NE(id.rfind("custom:", 0), 0u) << id;
    EXPECT_EQ(model->scanningCount(), 0);
    // Added once more, it is measured fully and correctly.
    model->addCustomFolder([&] { return std::optional<std::string>(folder); });
    ASSERT_TRUE(idle());
    EXPECT_EQ(model->state("custom:" + folder).bytes, fixtures::allocatedSize(folder));
}

TEST_F(RapidActions, RemovingTheSelectedCustomFolderRightAfterAddingIt) {
    const std::string folder = fh.home + "/.npm";
    model->addCustomFolder([&] { return std::optional<std::string>(folder); });
    EXPECT_EQ(model->selectedID().value_or(""), "custom:" + folder);
    model->removeCustomFolder(cat("custom:" + folder));
    // Nothing is left loading once the work has ended.
    ASSERT_TRUE(fixtures::waitFor([&] { return !model->hasRunningTasks(); }));
    EXPECT_TRUE(fixtures::waitFor([&] { return !model->entriesLoading(); }));
}

TEST_F(RapidActions, BrowsingAFolderWhileItsItemsVanishAndChangeType) {
    model->setSelectedID(std::string("user_caches"));
    ASSERT_TRUE(idle());
    const std::string busy = fh.home + "/Library/Caches/com.spotify.client/Data";
    model->openFolder(busy);
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        for (int i = 0; !stop; ++i) {
            const std::string p = busy + "/churn" + std::to_string(i % 20);
            fixtures::removeTree(p);
            if (i % 3 == 0) fixtures::writeFile(p, 5000);
            if (i % 3 == 1) fixtures::writeFile(p + "/inner/f", 5000);
            if (i % 3 == 2) symlink(sentinel.path().c_str(), p.c_str());
        }
    });
    for (int i = 0; i < 100; ++i) {
        model->loadEntries();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 3);
    }
    stop = true;
    churn.join();
    model->loadEntries();
    ASSERT_TRUE(idle());
    expectRowsMatchTheDisk();
}

TEST_F(RapidActions, HostileNamesInConfirmationsAndTheTrash) {
    model->startInitialScan();
    ASSERT_TRUE(idle());
    model->setSelectedID(std::string("user_caches"));
    model->openFolder(fh.hostileFolder);
    ASSERT_TRUE(idle());
    std::vector<std::string> paths;
    for (const auto& e : model->entries()) paths.push_back(e.path);
    ASSERT_EQ(paths.size(), fh.hostileNames.size());
    model->confirmDelete(paths, false);
    EXPECT_TRUE(fixtures::waitForConfirmation(*model));
    ASSERT_TRUE(model->pendingAction());
    // The confirmation names the first five items, each on one line as the
    // window shows it: controls as their symbols, bytes that are not UTF-8
    // as replacement characters.
    const std::string& message = model->pendingAction()->message;
    int named = 0;
    for (const auto& p : paths)
        named += message.find("\n" + PathText::singleLine(PathText::lastComponent(p)) + "\n") !=
                 std::string::npos;
    EXPECT_GE(named, 5) << message;
    EXPECT_TRUE(fixtures::validUtf8(message));
    EXPECT_NE(message.find("\n…ほか " + std::to_string(paths.size() - 5) + " 項目"),
              std::string::npos)
        << message;
    EXPECT_TRUE(fixtures::validUtf8(model->pendingAction()->title));
    accept();
    ASSERT_TRUE(idle());
    for (const auto& p : paths) EXPECT_FALSE(fixtures::exists(p)) << p;
    // Every item is in the fixture's Trash, and trash-list reads each back.
    auto listed = fixtures::runProgram({"trash-list"}, {.env = fh.env()});
    if (listed.status == 127) GTEST_SKIP() << "trash-list is not installed";
    for (const auto& p : paths) {
        const std::string name(PathText::lastComponent(p));
        if (name.find('\n') != std::string::npos) continue;  // one line per item
        if (!fixtures::validUtf8(name)) continue;            // trash-list prints its own escape
        EXPECT_NE(listed.out.find(p), std::string::npos) << p;
    }
    EXPECT_TRUE(model->notice().has_value());
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

// Categories whose root is a file, is missing, or is a link (to a folder
// outside, or dangling), measured and browsed through the model.
TEST(OddRootsInTheModel, MeasuredAndBrowsedWithoutTouchingTheTarget) {
    fixtures::Sentinel sentinel;
    fixtures::TempDir dir("kelvara-rapid");
    const std::string home = dir.sub("home");
    fixtures::writeFile(home + "/a-file", 9000);
    symlink(sentinel.path().c_str(), (home + "/link-out").c_str());
    symlink("/nonexistent/kelvara", (home + "/dangling").c_str());
    struct Case {
        const char* id;
        std::string root;
        CategoryState::Status status;
    };
    const std::vector<Case> cases = {
        {"file", home + "/a-file", CategoryState::Status::done},
        {"missing", home + "/missing", CategoryState::Status::missing},
        {"link", home + "/link-out", CategoryState::Status::done},
        {"dangling", home + "/dangling", CategoryState::Status::missing},
    };
    AppModel::Config c;
    c.home = home;
    for (const auto& k : cases) {
        CleanCategory cat;
        cat.id = k.id;
        cat.group = "テスト";
        cat.name = k.id;
        cat.icon = "folder";
        cat.patterns = {k.root};
        c.categories.push_back(cat);
    }
    c.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{100, 50, 50}); };
    c.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
    c.openSettings = [] {};
    {
        AppModel model(std::move(c));
        QObject::connect(&model, &AppModel::selectedIDChanged, &model,
                         [&] { model.didChangeSelection(); });
        for (const auto& k : cases) {
            SCOPED_TRACE(k.id);
            model.setSelectedID(std::string(k.id));
            ASSERT_TRUE(fixtures::waitFor(
                [&] { return !model.hasRunningTasks() && !model.entriesLoading(); }));
            EXPECT_EQ(model.state(k.id).status, k.status);
            if (std::string(k.id) == "link") {
                EXPECT_EQ(model.state(k.id).bytes, fixtures::allocatedSize(sentinel.path()));
                model.openFolder(k.root);
                ASSERT_TRUE(fixtures::waitFor(
                    [&] { return !model.hasRunningTasks() && !model.entriesLoading(); }));
                EXPECT_EQ(model.entries().size(), Cleaner::contents(k.root).size());
            }
            // A file root is walked, but only folders have stored sizes, and a
            // category's size is the sum of its roots' stored sizes: it shows 0.
        }
    }
    EXPECT_TRUE(AppModel::waitForBackgroundTasks(30000));
    EXPECT_EQ(sentinel.changes(), "");
}

}  // namespace
}  // namespace kelvara
