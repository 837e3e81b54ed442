// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux table over a developer workstation: every row finds its places,
// every place a careful user frees is counted by the row meant for it, no
// byte counts in two rows, and emptying ~/.cache leaves the nested rows and
// the live state alone.
#include <algorithm>
#include <functional>
#include <set>

#include "catalog/catalog.h"
#include "fixtures/linux_workstation.h"
#include "fixtures/pending_action.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "model_support.h"
#include "platform/path_text.h"

namespace kelvara {
namespace {

using namespace fixtures;
using Status = CategoryState::Status;

class LinuxWorkstationTest : public ModelTest {
  protected:
    Workstation w;

    void SetUp() override {
        ModelTest::SetUp();
        w = makeLinuxWorkstation(root.sub("ws"), {.scale = 0.05});
        home = w.home;
        categories = w.categories();
        trashFolders = [this] { return std::vector<std::string>{w.bases().trashes}; };
    }

    // Every folder row, or (as at start) every row but the exploration ones:
    // their walks store folder sizes in which a hard-linked file counts where
    // that walk saw it first, so a row's total would depend on which walk
    // wrote last.
    void scanEverything(bool exploration = true) {
        for (const auto& c : model->categories())
            if (c.kind == CategoryKind::folders && (exploration || c.disjoint)) model->scan(c);
        ASSERT_TRUE(waitIdle(60000));
    }

    // Whether the row counts the place: inside one of its roots and not in
    // anything it leaves out.
    bool counts(const std::string& id, const std::string& place) {
        const CategoryState st = model->state(id);
        const bool inRoot = std::any_of(st.roots.begin(), st.roots.end(), [&](const auto& r) {
            return PathText::isWithin(place, r);
        });
        const bool left = std::any_of(st.excluded.begin(), st.excluded.end(),
                                      [&](const auto& e) { return PathText::isWithin(place, e); });
        return inRoot && !left;
    }
};

TEST_F(LinuxWorkstationTest, EveryRowFindsItsPlacesAndEachFreeablePlaceCountsOnce) {
    AppModel& m = makeModel();
    scanEverything();
    // The rows of a games and media desktop (its own fixture's test): a
    // developer's workstation holds none of their places.
    const std::set<std::string> desktopRows = {
        "game_leftovers", "launcher_runtimes", "steam_caches", "project_caches",
        "downloads",      "removed_apps",      "app_models",   "old_kernels"};
    for (const auto& c : m.categories()) {
        if (c.kind != CategoryKind::folders || desktopRows.count(c.id)) continue;
        SCOPED_TRACE(c.id);
        EXPECT_EQ(m.state(c.id).status, Status::done);
        EXPECT_GT(m.state(c.id).bytes, 0) << [&] {
            std::string roots;
            for (const auto& r : m.state(c.id).roots)
                roots += " " + r + "=" + std::to_string(m.store().get(r).value_or(-1));
            for (const auto& e : m.state(c.id).excluded) roots += " excluded " + e;
            return roots;
        }();
    }
    for (const auto& place : w.freeable) {
        SCOPED_TRACE(place.path);
        std::vector<std::string> counting;
        for (const auto& c : m.categories())
            if (c.disjoint && counts(c.id, place.path)) counting.push_back(c.id);
        EXPECT_EQ(counting, std::vector<std::string>{place.row});
    }
    // The keep list and the user's data are in no row's total.
    for (const auto& kept : w.kept) {
        if (kept.find("/.cache/") == std::string::npos) continue;
        for (const auto& c : m.categories())
            if (c.disjoint) {
                EXPECT_FALSE(counts(c.id, kept)) << c.id << " " << kept;
            }
    }
}

TEST_F(LinuxWorkstationTest, NestedRowsAreSubtractedAndTheTotalsAddUpToTheirPlaces) {
    AppModel& m = makeModel();
    scanEverything(false);
    std::vector<std::string> allRoots;
    std::int64_t sum = 0;
    for (const auto& c : m.categories()) {
        if (!c.disjoint || c.kind != CategoryKind::folders) continue;
        const CategoryState st = m.state(c.id);
        std::int64_t expected = 0;
        for (const auto& r : st.roots) expected += allocatedSize(r);
        for (const auto& e : st.excluded)
            if (std::none_of(st.excluded.begin(), st.excluded.end(),
                             [&](const auto& o) { return PathText::isBelow(e, o); }))
                expected -= allocatedSize(e);
        // A hard-linked file with a link outside the row is not the row's:
        // deleting the row would not free it.
        for (const auto& [a, b] : w.hardLinks)
            if (counts(c.id, a) != counts(c.id, b)) expected -= allocatedSize(a);
        EXPECT_EQ(st.bytes, expected) << c.id;
        sum += st.bytes;
        allRoots.insert(allRoots.end(), st.roots.begin(), st.roots.end());
    }
    // The ~/.cache row leaves out the rows inside it; /var/cache leaves out
    // debconf's database and apt.
    const auto userCaches = m.state("user_caches");
    EXPECT_NE(std::find(userCaches.excluded.begin(), userCaches.excluded.end(),
                        w.home + "/.cache/thumbnails"),
              userCaches.excluded.end());
    EXPECT_EQ(
        m.state("system_caches").excluded,
        (std::vector<std::string>{w.sys("/var/cache/debconf"), w.sys("/var/cache/apt/archives")}));
    // Over the places of all rows together every byte counts once at most:
    // the sum of the totals is what du counts over the outermost places in
    // one run (hard links once), less the kept live state inside them and
    // the hard-linked files no single row holds every link of.
    std::set<std::string> outermost;
    for (const auto& r : allRoots)
        if (std::none_of(allRoots.begin(), allRoots.end(),
                         [&](const auto& o) { return PathText::isBelow(r, o); }))
            outermost.insert(r);
    std::int64_t places =
        allocatedSizeTogether(std::vector<std::string>(outermost.begin(), outermost.end()));
    for (const auto& c : m.categories())
        for (const auto& k : m.state(c.id).excluded)
            if (std::find(allRoots.begin(), allRoots.end(), k) == allRoots.end())
                places -= allocatedSize(k);  // kept live state, not another row
    for (const auto& [a, b] : w.hardLinks) places -= allocatedSize(a);
    EXPECT_EQ(sum, places);
}

TEST_F(LinuxWorkstationTest, EmptyingTheCacheRowLeavesNestedRowsAndLiveStateAlone) {
    AppModel& m = makeModel();
    scanEverything(false);
    const std::string cache = w.home + "/.cache";
    const std::int64_t thumbnails = m.state("thumbnails").bytes;
    m.confirmCleanCategory(cat("user_caches"), true);
    ASSERT_TRUE(fixtures::acceptPending(m));
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(exists(cache + "/fontconfig"));
    EXPECT_FALSE(exists(cache + "/some-electron-app"));
    for (const char* live : {"ibus/bus/f0", "evolution/mail/f0", "gnome-software/icons/f0"})
        EXPECT_TRUE(exists(cache + "/" + live)) << live;
    for (const char* nested : {"thumbnails/large/f0", "chromium/Default/Cache/Cache_Data/f0",
                               "mozilla/firefox/x1y2.default-release/cache2/entries/f0",
                               "pip/http-v2/a/b/f0", "go-build/ab/f0", "huggingface/hub"})
        EXPECT_TRUE(exists(cache + "/" + nested)) << nested;
    EXPECT_EQ(m.state("thumbnails").bytes, thumbnails);
    EXPECT_EQ(m.store().get(cache), std::optional<std::int64_t>(allocatedSize(cache)));
}

// Rows whose places are single files (rotated logs, old session logs) are
// emptied like folder rows: the files go, the current logs beside them stay,
// whether the row is emptied on its own or by the quick clean.
// The confirmation of emptying a row says what deleting it means for that
// row: logs and crash reports do not come back, whatever the safe risk's
// note promises of caches.
TEST_F(LinuxWorkstationTest, EmptyingARowSaysWhatDeletingItMeans) {
    AppModel& m = makeModel();
    scanEverything(false);
    for (const char* id : {"user_logs", "system_logs", "crash_dumps", "thumbnails"}) {
        SCOPED_TRACE(id);
        const CleanCategory& row = cat(id);
        ASSERT_GT(m.state(id).bytes, 0);
        m.confirmCleanCategory(row, true);
        ASSERT_TRUE(fixtures::waitForConfirmation(m));
        const std::string message = m.pendingAction()->message;
        EXPECT_NE(message.find(Catalog::deletionNote(row)), std::string::npos) << message;
        // Only the thumbnails come back by themselves.
        EXPECT_EQ(message.find("再生成されます") != std::string::npos, row.note.empty());
        m.setPendingAction(std::nullopt);
    }
}

TEST_F(LinuxWorkstationTest, RowsOfFilesAreEmptiedOfTheFilesTheyShow) {
    struct Case {
        const char* name;
        std::function<void(AppModel&)> empty;
    };
    const std::vector<Case> cases = {
        {"each row",
         [&](AppModel& m) {
             for (const char* id : {"user_logs", "system_logs"}) {
                 m.confirmCleanCategory(cat(id), true);
                 ASSERT_TRUE(fixtures::acceptPending(m)) << id;
                 ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
                 ASSERT_TRUE(waitIdle());
                 m.setNotice(std::nullopt);
             }
         }},
        {"quick clean",
         [&](AppModel& m) {
             m.confirmQuickClean({"user_logs", "system_logs"});
             ASSERT_TRUE(fixtures::acceptPending(m));
             ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
             ASSERT_TRUE(waitIdle());
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A workstation of its own for each way.
        model.reset();
        ASSERT_TRUE(AppModel::waitForBackgroundTasks(20000));
        w = makeLinuxWorkstation(root.sub("ws" + std::to_string(++n)), {.scale = 0.05});
        home = w.home;
        categories = w.categories();
        AppModel& m = makeModel();
        scanEverything(false);
        for (const char* id : {"user_logs", "system_logs"}) ASSERT_GT(m.state(id).bytes, 0) << id;
        c.empty(m);
        // Files go; a folder place stays, empty.
        for (const auto& place : w.freeable) {
            if (place.row != "user_logs" && place.row != "system_logs") continue;
            if (isDir(place.path)) {
                EXPECT_EQ(allocatedSize(place.path), allocatedOf(place.path)) << place.path;
            } else {
                EXPECT_FALSE(exists(place.path)) << place.path;
            }
        }
        for (const char* kept : {"/var/log/syslog", "/var/log/apt"})
            EXPECT_TRUE(exists(w.sys(kept))) << kept;
        for (const char* kept : {"/.xsession-errors", "/.local/share/xorg/Xorg.0.log"})
            EXPECT_TRUE(exists(w.home + kept)) << kept;
        ASSERT_TRUE(waitIdle());
        // What is left is the emptied folder itself; no rotated log is left.
        EXPECT_EQ(m.state("user_logs").bytes, allocatedSize(w.home + "/.npm/_logs"));
        EXPECT_EQ(m.state("system_logs").status, Status::missing);
    }
}

}  // namespace
}  // namespace kelvara
