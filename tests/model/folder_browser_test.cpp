// SPDX-License-Identifier: GPL-3.0-or-later
// The folder browser: navigation, path bar, up, row order, measuring in the
// background, cancellation on a selection change, reveal, custom folders.
#include <QSignalSpy>

#include <algorithm>
#include <cerrno>

#include "fixtures/temp_dir.h"
#include "model_support.h"
#include "scan/entry_lister.h"

namespace kelvara {
namespace {

using namespace fixtures;

using Status = CategoryState::Status;

std::vector<std::string> names(const std::vector<Entry>& rows) {
    std::vector<std::string> out;
    for (const auto& e : rows) out.push_back(e.name);
    return out;
}

class BrowserTest : public FlavouredModelTest {
  protected:
    std::string one, multiA, multiB;

    void SetUp() override {
        ModelTest::SetUp();
        one = home + "/Library/Caches";
        ASSERT_TRUE(fixtures::writeFile(one + "/big/data", 400000));
        ASSERT_TRUE(fixtures::writeFile(one + "/mid/deep/data", 100000));
        ASSERT_TRUE(fixtures::writeFile(one + "/file", 200000));
        multiA = home + "/A";
        multiB = home + "/B";
        ASSERT_TRUE(fixtures::writeFile(multiA + "/x/y/z", 5000));
        ASSERT_TRUE(fixtures::writeFile(multiB + "/b", 90000));
        categories = {folderCategory("one", {one}), folderCategory("multi", {multiA, multiB}),
                      folderCategory("other", {home + "/Other"})};
        ASSERT_TRUE(fixtures::writeFile(home + "/Other/o1/f", 8000));
        ASSERT_TRUE(fixtures::writeFile(home + "/Other/o2/f", 8000));
    }

    void select(const std::string& id) {
        model->setSelectedID(id);
        ASSERT_TRUE(waitIdle());
    }
};

TEST_P(BrowserTest, OneRootShowsAsARowFirstThenItsContentsDirectly) {
    AppModel& m = makeModel();
    select("one");
    // First visit of a never-scanned category: the root list, one row.
    EXPECT_FALSE(m.browserPath());
    ASSERT_EQ(m.entries().size(), 1u);
    EXPECT_EQ(m.entries()[0].path, one);
    EXPECT_EQ(m.entries()[0].size, std::optional<std::int64_t>(fixtures::allocatedSize(one)));
    EXPECT_FALSE(m.entriesLoading());
    m.setSelectedID(std::string("__overview__"));
    EXPECT_TRUE(m.entries().empty());
    select("one");
    EXPECT_EQ(m.browserPath(), std::optional<std::string>(one));
    EXPECT_EQ(names(m.entries()), (std::vector<std::string>{"big", "file", "mid"}));
    EXPECT_FALSE(m.canGoUp());
    m.goUp();
    EXPECT_EQ(m.browserPath(), std::optional<std::string>(one));
    // Into a folder and back up.
    m.openFolder(one + "/mid");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(names(m.entries()), (std::vector<std::string>{"deep"}));
    EXPECT_TRUE(m.canGoUp());
    m.setEntrySelection({one + "/mid/deep"});
    m.goUp();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.browserPath(), std::optional<std::string>(one));
    EXPECT_TRUE(m.entrySelectionList().empty());
}

TEST_P(BrowserTest, CrumbsAndUpWithSeveralRoots) {
    AppModel& m = makeModel();
    select("multi");
    EXPECT_FALSE(m.browserPath());
    EXPECT_EQ(m.crumbs(), (std::vector<Crumb>{{"すべての場所", std::nullopt}}));
    EXPECT_FALSE(m.canGoUp());
    m.openFolder(multiA + "/x/y");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.crumbs(), (std::vector<Crumb>{{"すべての場所", std::nullopt},
                                              {"~/A", multiA},
                                              {"x", multiA + "/x"},
                                              {"y", multiA + "/x/y"}}));
    m.goUp();
    m.goUp();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.browserPath(), std::optional<std::string>(multiA));
    EXPECT_TRUE(m.canGoUp());
    m.goUp();
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m.browserPath());
    EXPECT_EQ(m.entries().size(), 2u);
    // A folder outside every root is its own single crumb.
    m.openFolder(home);
    EXPECT_EQ(m.crumbs(), (std::vector<Crumb>{{"すべての場所", std::nullopt}, {"~", home}}));
    // The fixture's own folder, not /tmp: listing /tmp measures every other
    // program's temporary trees, which on a busy machine outlasts the wait.
    m.openFolder(root.path());
    EXPECT_EQ(m.crumbs().back(), (Crumb{root.path(), root.path()}));
    ASSERT_TRUE(waitIdle());
}

TEST_P(BrowserTest, HomeLabels) {
    AppModel& m = makeModel();
    EXPECT_EQ(m.homeLabel(home), "~");
    EXPECT_EQ(m.homeLabel(home + "/Library/Caches"), "~/Library/Caches");
    EXPECT_EQ(m.homeLabel(home + "x/y"), home + "x/y");
    EXPECT_EQ(m.homeLabel("/etc"), "/etc");
}

TEST_P(BrowserTest, RowsWithoutSizeComeLastAndEqualSizesKeepTheListersOrder) {
    // While the category scans, the listing does not measure: folders keep
    // no size. Empty files have size 0 and keep the lister's order.
    const std::string r = home + "/Sort";
    for (const char* n : {"e1", "e2", "e3", "e4"})
        ASSERT_TRUE(fixtures::writeText(r + "/" + n, ""));
    ASSERT_TRUE(fixtures::writeFile(r + "/f-big", 50000));
    fixtures::makeDirs(r + "/d1");
    fixtures::makeDirs(r + "/d2");
    categories.push_back(folderCategory("sort", {r}));
    gate = std::make_unique<ScanGate>();
    AppModel& m = makeModel();
    m.scan(cat("sort"));
    m.setSelectedID(std::string("sort"));
    m.openFolder(r);
    ASSERT_TRUE(waitFor([&] { return !m.entriesLoading() && m.entries().size() == 7; }));
    const auto listed = *EntryLister::list(r, m.store());
    std::vector<std::string> zeros, unsized;
    for (const auto& e : listed) {
        if (e.isDir)
            unsized.push_back(e.name);
        else if (e.size == std::optional<std::int64_t>(0))
            zeros.push_back(e.name);
    }
    std::vector<std::string> expected{"f-big"};
    expected.insert(expected.end(), zeros.begin(), zeros.end());
    expected.insert(expected.end(), unsized.begin(), unsized.end());
    EXPECT_EQ(names(m.entries()), expected);
    EXPECT_FALSE(m.entries()[6].size);
}

TEST_P(BrowserTest, UnmeasuredFoldersFillInOneByOneThenTheRowsAreResorted) {
    AppModel& m = makeModel();
    select("one");  // scans it; sizes land in the store
    ASSERT_TRUE(waitStatus("one", Status::done));
    // Forget the folder sizes so the listing measures them itself.
    m.store().removeSubtree(one + "/big");
    m.store().removeSubtree(one + "/mid");
    QSignalSpy sizes(&m, &AppModel::entrySizeChanged);
    QSignalSpy about(&m, &AppModel::entriesAboutToBeReordered);
    QSignalSpy reordered(&m, &AppModel::entriesReordered);
    QSignalSpy replaced(&m, &AppModel::entriesChanged);
    m.openFolder(one);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(replaced.count(), 1);
    // file (sized) first, then big and mid (unsized, in lister order) measured.
    EXPECT_EQ(sizes.count(), 2);
    ASSERT_EQ(reordered.count(), 1);
    EXPECT_EQ(about.count(), 1);
    EXPECT_EQ(names(m.entries()), (std::vector<std::string>{"big", "file", "mid"}));
    const auto permutation = reordered.at(0).at(0).value<std::vector<int>>();
    EXPECT_EQ(permutation.size(), 3u);
    EXPECT_EQ(permutation[0], 1);  // "file" moved from row 0 to row 1
    EXPECT_EQ(m.entries()[0].size,
              std::optional<std::int64_t>(fixtures::allocatedSize(one + "/big")));
    EXPECT_EQ(m.store().get(one + "/mid"),
              std::optional<std::int64_t>(fixtures::allocatedSize(one + "/mid")));
}

TEST_P(BrowserTest, ASelectionChangeStopsMeasuringAndNoOldSizeReachesTheNewRows) {
    gate = std::make_unique<ScanGate>();
    AppModel& m = makeModel();
    // "other" is done (scanned through the gate) but its folders are unknown.
    m.scan(cat("other"));
    gate->open(home + "/Other");
    ASSERT_TRUE(waitStatus("other", Status::done));
    ASSERT_TRUE(waitIdle());
    // Selecting the one-root category shows its folder at once and starts
    // measuring it (opening the folder again would list it a second time,
    // and both listings would walk the same first folder).
    m.setSelectedID(std::string("other"));
    ASSERT_EQ(m.browserPath(), std::optional<std::string>(home + "/Other"));
    ASSERT_TRUE(waitFor([&] { return gate->started().size() >= 2; }));  // measuring o1 or o2
    ASSERT_EQ(gate->started().size(), 2u) << ::testing::PrintToString(gate->started());
    QSignalSpy sizes(&m, &AppModel::entrySizeChanged);
    m.setSelectedID(std::string("one"));
    const auto newRows = m.entries();
    gate->openAll();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sizes.count(), 0);
    for (const auto& e : m.entries())
        EXPECT_EQ(e.path.rfind(home + "/Other", 0), std::string::npos);
    // The measuring stopped: the second folder of "other" was never walked.
    const auto started = gate->started();
    EXPECT_EQ(
        std::count_if(started.begin(), started.end(),
                      [&](const std::string& s) { return s.rfind(home + "/Other/", 0) == 0; }),
        1);
}

TEST_P(BrowserTest, UnreadableFolderGivesTheMessageAndNoRows) {
    AppModel& m = makeModel();
    select("one");
    m.openFolder(one + "/file");  // not a folder: cannot be listed
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(m.entries().empty());
    EXPECT_EQ(m.entriesError(),
              std::optional<std::string>("このフォルダは読み取れません (アクセス権がありません)"));
    m.openFolder(one);
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m.entriesError());
}

TEST_P(BrowserTest, SelectedEntriesAndBytesFollowTheRows) {
    AppModel& m = makeModel();
    select("one");
    select("one");
    m.setSelectedID(std::string("__overview__"));
    select("one");
    ASSERT_EQ(m.browserPath(), std::optional<std::string>(one));
    m.setEntrySelection({one + "/mid", one + "/gone", one + "/file"});
    const auto sel = m.selectedEntries();
    EXPECT_EQ(names(sel), (std::vector<std::string>{"file", "mid"}));
    EXPECT_EQ(m.selectedBytes(), *sel[0].size + *sel[1].size);
}

TEST_P(BrowserTest, ABigSelectionOfRowsCountsEachRowOnceAndIsSilentWhenUnchanged) {
    // Enough rows that the selection's look-up set is built in the background.
    const std::string r = home + "/Many";
    const int n = 4200;
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(fixtures::writeFile(r + "/f" + std::to_string(i), 1000 + (i % 3) * 5000));
    categories.push_back(folderCategory("many", {r}));
    AppModel& m = makeModel();
    m.setSelectedID(std::string("many"));
    m.openFolder(r);
    auto sized = [&] {
        if (m.entriesLoading() || static_cast<int>(m.entries().size()) != n) return false;
        return std::all_of(m.entries().begin(), m.entries().end(),
                           [](const Entry& e) { return e.size.has_value(); });
    };
    ASSERT_TRUE(waitFor(sized));
    ASSERT_TRUE(waitIdle());
    const auto& rows = m.entries();
    auto bytesOf = [&](int first, int last) {
        std::int64_t sum = 0;
        for (int i = first; i <= last; ++i) sum += *rows[static_cast<std::size_t>(i)].size;
        return sum;
    };
    QSignalSpy changed(&m, &AppModel::entrySelectionChanged);
    struct Case {
        std::vector<std::pair<int, int>> ranges;
        int first, last;  // the rows selected after it (first > last: none)
        int changes;      // entrySelectionChanged so far
    };
    const std::vector<Case> cases{
        {{{0, n - 1}}, 0, n - 1, 1},
        // The same rows again, in overlapping ranges: nothing changes.
        {{{0, 2999}, {1000, n - 1}}, 0, n - 1, 1},
        {{{0, n - 2}}, 0, n - 2, 2},
        {{{n - 2, n - 1}, {0, n - 3}}, 0, n - 1, 3},
        {{}, 1, 0, 4},
    };
    for (const Case& c : cases) {
        m.setEntrySelectionRows(c.ranges);
        const int count = c.first > c.last ? 0 : c.last - c.first + 1;
        EXPECT_EQ(changed.count(), c.changes);
        ASSERT_EQ(static_cast<int>(m.entrySelectionList().size()), count);
        EXPECT_EQ(m.selectedBytes(), count ? bytesOf(c.first, c.last) : 0);
        EXPECT_EQ(static_cast<int>(m.selectedEntries().size()), count);
        EXPECT_EQ(m.isEntrySelected(rows[0].path), count > 0);
        EXPECT_EQ(m.isEntrySelected(rows[static_cast<std::size_t>(n - 1)].path),
                  count > 0 && c.last == n - 1);
        std::vector<std::string> sorted = m.entrySelectionList();
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    }
}

TEST_P(BrowserTest, RevealShowsTheCurrentFolderWhenNothingIsGiven) {
    AppModel& m = makeModel();
    m.reveal({});
    select("one");
    select("one");
    m.setSelectedID(std::string("__overview__"));
    select("one");
    m.reveal({});
    m.reveal({one + "/file", one + "/big"});
    // Each is asked off this thread, so they may arrive in any order.
    ASSERT_TRUE(waitFor([&] { return revealed.count() == 3; }));
    auto calls = revealed.calls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls,
              (std::vector<std::vector<std::string>>{{}, {one}, {one + "/file", one + "/big"}}));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m.notice().has_value());
}

// When no file manager shows the items the window is told why, with the
// place, in a notice; a reveal that worked says nothing.
TEST_P(BrowserTest, ARevealThatNobodyAnswersEndsInANotice) {
    using Outcome = Platform::RevealOutcome;
    // The outcome is built in the loop: GCC 12 at -O3 takes an aggregate with
    // a std::string inside an initializer list for possibly uninitialised.
    struct Case {
        const char* name;
        Outcome::Status status;
        int exitStatus, error, seconds;
        std::vector<std::string> paths;
        std::string reason;  // the notice's last line
    };
    const std::string file = one + "/file", big = one + "/big";
    const std::vector<Case> cases = {
        {"missing opener",
         Outcome::Status::notStarted,
         0,
         ENOENT,
         0,
         {file},
         "xdg-open が見つかりません。"},
        {"opener failed",
         Outcome::Status::failed,
         3,
         0,
         0,
         {file, big},
         "xdg-open が終了コード 3 で終了しました。"},
        {"opener hung",
         Outcome::Status::timedOut,
         0,
         0,
         10,
         {file},
         "xdg-open が 10 秒以内に応答しなかったため終了させました。"},
    };
    AppModel& m = makeModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.setNotice(std::nullopt);
        Outcome outcome;
        outcome.status = c.status;
        outcome.program = "/usr/bin/xdg-open";
        outcome.exitStatus = c.exitStatus;
        outcome.error = c.error;
        outcome.seconds = c.seconds;
        revealed.answer(outcome);
        m.reveal(c.paths);
        ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
        std::string place = m.homeLabel(c.paths.front());
        if (c.paths.size() > 1) place += " ほか 1 項目";
        EXPECT_EQ(*m.notice(), m.profile().words.revealFailed + "\n" + place + "\n" + c.reason);
    }
    m.setNotice(std::nullopt);
    revealed.answer(Outcome{});
    m.reveal({file});
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m.notice().has_value());
}

TEST_P(BrowserTest, AddingTheSameFolderTwiceKeepsOneCategoryAndRescans) {
    AppModel& m = makeModel();
    QSignalSpy cats(&m, &AppModel::categoriesChanged);
    const std::string f = home + "/A";
    m.addCustomFolder([&] { return std::optional<std::string>(f); });
    ASSERT_TRUE(waitIdle());
    const std::string id = "custom:" + f;
    const CleanCategory& c = m.categories().back();
    EXPECT_EQ(c.id, id);
    EXPECT_EQ(c.group, "探索");
    EXPECT_EQ(c.name, "~/A");
    EXPECT_EQ(c.icon, "folder.badge.plus");
    EXPECT_EQ(c.detail, "手動で追加したフォルダ: " + f);
    EXPECT_EQ(c.risk, Risk::caution);
    EXPECT_EQ(c.patterns, (std::vector<std::string>{f}));
    EXPECT_FALSE(c.scanOnLaunch);
    EXPECT_FALSE(c.quickClean);
    EXPECT_EQ(m.state(id).status, Status::done);
    const auto first = m.state(id).lastScan;
    clock += 10;
    m.addCustomFolder([&] { return std::optional<std::string>(f); });
    EXPECT_EQ(m.state(id).status, Status::scanning);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(cats.count(), 1);
    EXPECT_EQ(m.categories().size(), 4u);
    EXPECT_NE(m.state(id).lastScan, first);
    // A chooser that returns nothing changes nothing.
    m.addCustomFolder([] { return std::optional<std::string>(); });
    EXPECT_EQ(m.categories().size(), 4u);
    // Only custom folders can be removed.
    m.removeCustomFolder(cat("one"));
    EXPECT_EQ(m.categories().size(), 4u);
    m.removeCustomFolder(cat(id));
    EXPECT_EQ(m.categories().size(), 3u);
    EXPECT_EQ(m.selectedID(), std::optional<std::string>("__overview__"));
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

TEST_P(BrowserTest, CrumbsBelowTheRootFolderItself) {
    // A custom folder of "/" is a root under which every path lies.
    AppModel& m = makeModel();
    m.addCustomFolder([] { return std::optional<std::string>("/"); });
    m.stopScan("custom:/");
    m.openFolder(std::string("/usr/lib"));
    EXPECT_EQ(m.crumbs(), (std::vector<Crumb>{{"/", std::string("/")},
                                              {"usr", std::string("/usr")},
                                              {"lib", std::string("/usr/lib")}}));
    QSignalSpy tasks(&m, &AppModel::scanTasksChanged);
    m.setSelectedID(std::string("__overview__"));  // nothing below "/" gets measured
    ASSERT_TRUE(waitIdle(60000));
    EXPECT_FALSE(m.hasScanTask("custom:/"));
    ASSERT_EQ(tasks.count(), 1);
    EXPECT_EQ(tasks.at(0).at(0).value<std::string>(), "custom:/");
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

TEST_P(BrowserTest, LeavingACategoryWhileItsRowsLoadLeavesNothingLoading) {
    gate = std::make_unique<ScanGate>();
    AppModel& m = makeModel();
    m.addCustomFolder([&] { return std::optional<std::string>(one); });
    EXPECT_TRUE(m.entriesLoading());
    m.removeCustomFolder(cat("custom:" + one));  // back to the overview
    EXPECT_FALSE(m.entriesLoading());
    m.setSelectedID(std::string("one"));
    EXPECT_TRUE(m.entriesLoading());
    m.setSelectedID(std::string("__overview__"));
    EXPECT_FALSE(m.entriesLoading());
    gate->openAll();
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m.entriesLoading());
}

KELVARA_FOR_BOTH_FLAVOURS(BrowserTest);

}  // namespace
}  // namespace kelvara
