// SPDX-License-Identifier: GPL-3.0-or-later
// Every row's total after a deletion, an emptying or a quick clean equals what
// a fresh scan of the row finds, with the exploration rows (the home,
// ~/.local/share, /var) measured too: their walks must not change the
// figures of the rows inside them, whose roots may be files or lie on another
// file system. The fixtures keep their hard links across rows (a pnpm store
// linked into a project, a wheel in two caches, a log linked into the Trash).
// In both flavours.
#include <functional>
#include <map>

#include "fixtures/fake_home.h"
#include "fixtures/linux_workstation.h"
#include "fixtures/pending_action.h"
#include "fixtures/private_mounts.h"
#include "fixtures/temp_dir.h"
#include "model_support.h"

namespace kelvara {
namespace {

using namespace fixtures;
using Status = CategoryState::Status;

// Before any thread exists: the namespace must hold the whole program.
const bool kPrivateMounts = enterPrivateMountNamespace();

struct Tree {
    std::string home;
    std::vector<CleanCategory> categories;
    std::vector<std::string> trashes;
    Flavour flavour;
    std::string cacheItem;  // an item of the user's caches row
};

class SizesAfterChanges : public ModelTest {
  public:
    std::vector<std::string> trashes;
    std::unique_ptr<TmpfsMount> varTmp;

    // The Linux workstation, with /var/tmp on a file system of its own when
    // this process may mount one.
    Tree linuxTree(const std::string& at) {
        Workstation w = makeLinuxWorkstation(at, {.scale = 0.05});
        const std::string vt = w.sys("/var/tmp");
        if (kPrivateMounts) {
            const std::string keep = at + "/var-tmp-before";
            ::rename(vt.c_str(), keep.c_str());
            makeDirs(vt);
            varTmp = std::make_unique<TmpfsMount>(vt);
            if (varTmp->mounted()) writeFile(vt + "/old-build/f0", 40000);
        }
        return {w.home,
                w.categories(),
                {w.bases().trashes},
                Flavour::gnuLinux,
                w.home + "/.cache/fontconfig"};
    }

    Tree macTree(const std::string& at) {
        makeDirs(at);
        FakeHome f = makeFakeHome(at, {.scale = 1, .maxFileSize = 64 * 1024});
        std::string item;
        for (const auto& c : f.categories())
            if (c.id == "user_caches") item = f.home + "/Library/Caches/com.apple.Safari";
        return {f.home, f.categories(), {f.trash()}, Flavour::macos, item};
    }

    AppModel& open(const Tree& t) {
        model.reset();
        EXPECT_TRUE(AppModel::waitForBackgroundTasks(20000));
        home = t.home;
        categories = t.categories;
        trashes = t.trashes;
        trashFolders = [this] { return trashes; };
        flavour = t.flavour;
        return makeModel();
    }

    // Every folder row scanned, the exploration rows last (as a user opens
    // them after the rows scanned at start).
    void scanAll(AppModel& m) {
        for (bool exploration : {false, true})
            for (const auto& c : m.categories())
                if (c.kind == CategoryKind::folders && c.disjoint != exploration) m.scan(c);
        ASSERT_TRUE(waitIdle(60000));
    }

    // Each folder row's total in a new window over the same tree, scanned
    // the same way.
    std::map<std::string, std::int64_t> freshTotals(const Tree& t) {
        AppModel& m = open(t);
        scanAll(m);
        return totals(m);
    }

    std::map<std::string, std::int64_t> totals(AppModel& m) {
        std::map<std::string, std::int64_t> out;
        for (const auto& c : m.categories())
            if (c.kind == CategoryKind::folders && m.state(c.id).status == Status::done)
                out[c.id] = m.state(c.id).bytes;
        return out;
    }

    void finish(AppModel& m) {
        ASSERT_TRUE(acceptPending(m));
        ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }, 30000));
        ASSERT_TRUE(waitIdle(60000));
    }
};

TEST_F(SizesAfterChanges, AfterEveryKindOfRemovalEveryRowEqualsAFreshScan) {
    struct Change {
        const char* name;
        std::function<void(SizesAfterChanges&, AppModel&, const Tree&)> run;
    };
    const std::vector<Change> changes = {
        {"an item moved to the Trash",
         [](SizesAfterChanges& t, AppModel& m, const Tree& tree) {
             m.confirmDelete({tree.cacheItem}, false);
             t.finish(m);
         }},
        {"an item deleted for good",
         [](SizesAfterChanges& t, AppModel& m, const Tree& tree) {
             m.confirmDelete({tree.cacheItem}, true);
             t.finish(m);
         }},
        {"a row emptied",
         [](SizesAfterChanges& t, AppModel& m, const Tree&) {
             m.confirmCleanCategory(t.cat("user_logs"), true);
             t.finish(m);
         }},
        {"a quick clean",
         [](SizesAfterChanges& t, AppModel& m, const Tree&) {
             std::vector<std::string> ids;
             for (const auto& c : m.categories())
                 if (c.quickClean) ids.push_back(c.id);
             m.confirmQuickClean(ids);
             t.finish(m);
         }},
    };
    int n = 0;
    for (const bool linux : {true, false}) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(linux ? "Linux: " : "macOS: ") + change.name);
            varTmp.reset();
            const std::string at = root.sub("t" + std::to_string(++n));
            const Tree tree = linux ? linuxTree(at) : macTree(at);
            ASSERT_TRUE(exists(tree.cacheItem)) << tree.cacheItem;
            AppModel& m = open(tree);
            scanAll(m);
            change.run(*this, m, tree);
            const auto after = totals(m);
            const auto fresh = freshTotals(tree);
            EXPECT_EQ(after, fresh);
            if (linux && varTmp && varTmp->mounted()) {
                EXPECT_GT(fresh.at("temp"), 40000);  // /var/tmp, on its own file system
            }
        }
    }
    model.reset();
    varTmp.reset();
}

}  // namespace
}  // namespace kelvara
