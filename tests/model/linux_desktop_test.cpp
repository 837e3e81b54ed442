// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux table over a games and media desktop: the rows that read the
// launchers' and the desktop's own files find every place a careful user
// frees, each in the row meant for it; what the user keeps is in no safe row
// and never in the quick clean; no byte counts in two rows.
#include <algorithm>
#include <set>

#include "fixtures/linux_desktop.h"
#include "fixtures/temp_dir.h"
#include "model_support.h"
#include "platform/path_text.h"

namespace kelvara {
namespace {

using namespace fixtures;
using Status = CategoryState::Status;

class LinuxDesktopTest : public ModelTest {
  protected:
    Workstation w;

    void SetUp() override {
        ModelTest::SetUp();
        w = makeLinuxDesktop(root.sub("desk"), {.scale = 0.05});
        // The stale rules compare with the files' own times, written now.
        clock = now();
        home = w.home;
        categories = w.categories();
        trashFolders = [this] { return std::vector<std::string>{w.bases().trashes}; };
    }

    void scanRows() {
        for (const auto& c : model->categories())
            if (c.kind == CategoryKind::folders && c.disjoint) model->scan(c);
        ASSERT_TRUE(waitIdle(60000));
    }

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

TEST_F(LinuxDesktopTest, EachFreeablePlaceIsCountedByItsRowAndKeptPlacesByNoSafeRow) {
    AppModel& m = makeModel();
    scanRows();
    std::set<std::string> rows;
    for (const auto& place : w.freeable) {
        SCOPED_TRACE(place.path);
        std::vector<std::string> counting;
        for (const auto& c : m.categories())
            if (c.disjoint && counts(c.id, place.path)) counting.push_back(c.id);
        EXPECT_EQ(counting, std::vector<std::string>{place.row});
        rows.insert(place.row);
    }
    for (const auto& id : rows) {
        SCOPED_TRACE(id);
        EXPECT_EQ(m.state(id).status, Status::done);
        EXPECT_GT(m.state(id).bytes, 0);
    }
    for (const auto& kept : w.kept)
        for (const auto& c : m.categories())
            if (c.disjoint && (c.risk == Risk::safe || c.quickClean)) {
                EXPECT_FALSE(counts(c.id, kept)) << c.id << " " << kept;
            }
    for (const auto& live : w.offQuickClean)
        for (const auto& c : m.categories())
            if (c.quickClean) {
                EXPECT_FALSE(counts(c.id, live)) << c.id << " " << live;
            }
}

// The paths strictly below folder that lie below no other of them.
std::vector<std::string> outermostBelow(const std::vector<std::string>& paths,
                                        const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& p : paths)
        if (PathText::isBelow(p, folder) &&
            std::none_of(paths.begin(), paths.end(),
                         [&](const auto& o) {
                             return PathText::isBelow(o, folder) && PathText::isBelow(p, o);
                         }) &&
            std::find(out.begin(), out.end(), p) == out.end())
            out.push_back(p);
    return out;
}

TEST_F(LinuxDesktopTest, NoByteCountsInTwoRows) {
    AppModel& m = makeModel();
    scanRows();
    std::vector<std::string> allRoots;
    std::int64_t sum = 0;
    for (const auto& c : m.categories()) {
        if (!c.disjoint || c.kind != CategoryKind::folders) continue;
        const CategoryState st = m.state(c.id);
        sum += st.bytes;
        allRoots.insert(allRoots.end(), st.roots.begin(), st.roots.end());
    }
    std::set<std::string> outermost;
    for (const auto& r : allRoots)
        if (std::none_of(allRoots.begin(), allRoots.end(),
                         [&](const auto& o) { return PathText::isBelow(r, o); }))
            outermost.insert(r);
    std::int64_t places =
        allocatedSizeTogether(std::vector<std::string>(outermost.begin(), outermost.end()));
    std::set<std::string> keptOut;
    for (const auto& c : m.categories())
        for (const auto& k : m.state(c.id).excluded)
            if (std::find(allRoots.begin(), allRoots.end(), k) == allRoots.end()) keptOut.insert(k);
    // A kept place is left out less the other rows' roots inside it (the
    // video editor's cache folder holds the stale projects' row).
    for (const auto& k : keptOut) {
        if (std::any_of(keptOut.begin(), keptOut.end(),
                        [&](const auto& o) { return PathText::isBelow(k, o); }))
            continue;
        places -= allocatedSize(k);
        for (const auto& r : outermostBelow(allRoots, k)) places += allocatedSize(r);
    }
    for (const auto& [a, b] : w.hardLinks) places -= allocatedSize(a);
    EXPECT_EQ(sum, places);
    // The old snap revision is linked from snapd's download cache: the row
    // holds it but deleting the row would not free it.
    const std::string old = w.sys("/var/lib/snapd/snaps/firefox_5100.snap");
    EXPECT_EQ(m.state("snap").sharedBytes, allocatedSize(old));
    EXPECT_EQ(m.state("snap").bytes,
              allocatedSize(w.sys("/var/lib/snapd/snaps")) - allocatedSize(old));
}

// The launchers' files decide: once Steam's library list is garbled, a game
// installed on the data drive could look uninstalled, so nothing is offered.
TEST_F(LinuxDesktopTest, AGarbledLibraryListOffersNoGameLeftovers) {
    writeText(w.home + "/.local/share/Steam/steamapps/libraryfolders.vdf", "\"libraryfolders\" {");
    AppModel& m = makeModel();
    m.scan(cat("game_leftovers"));
    ASSERT_TRUE(waitIdle(60000));
    EXPECT_TRUE(m.state("game_leftovers").roots.empty());
}

}  // namespace
}  // namespace kelvara
