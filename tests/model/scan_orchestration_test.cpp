// SPDX-License-Identifier: GPL-3.0-or-later
// The scan state machine: missing categories, superseded and stopped scans,
// progress, four walks at a time in arrival order, scanAll, real totals.
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "fixtures/temp_dir.h"
#include "model_support.h"
#include "scan/scanner.h"

namespace kelvara {
namespace {

using namespace fixtures;

using Status = CategoryState::Status;

class ScanTest : public FlavouredModelTest {
  protected:
    std::string dir(const std::string& name) {
        const std::string p = home + "/" + name;
        fixtures::makeDirs(p);
        return p;
    }
};

TEST_P(ScanTest, PatternsMatchingNothingMakeTheCategoryMissingWithoutAWalk) {
    categories = {folderCategory("gone", {home + "/nope", home + "/also-*"})};
    gate = std::make_unique<ScanGate>();
    AppModel& m = makeModel();
    QSignalSpy one(&m, &AppModel::categoryStateChanged);
    m.scan(cat("gone"));
    // Which places exist is found off the GUI thread; the row shows it is
    // being measured meanwhile.
    EXPECT_EQ(m.state("gone").status, Status::scanning);
    EXPECT_TRUE(m.findingRoots("gone"));
    ASSERT_TRUE(waitFor([&] { return !m.findingRoots("gone"); }));
    EXPECT_EQ(m.state("gone").status, Status::missing);
    EXPECT_TRUE(m.state("gone").roots.empty());
    EXPECT_FALSE(m.hasScanTask("gone"));
    EXPECT_EQ(m.limiter().running(), 0);
    EXPECT_FALSE(m.hasRunningTasks());
    EXPECT_TRUE(gate->started().empty());
    ASSERT_EQ(one.count(), 2);
    EXPECT_EQ(one.at(1).at(0).value<std::string>(), "gone");
}

TEST_P(ScanTest, RootsAreTheExistingExpansionsInPatternOrder) {
    const std::string b = dir("x/b"), a = dir("x/a"), z = dir("z");
    categories = {folderCategory("c", {home + "/z", home + "/missing", home + "/x/*"})};
    gate = std::make_unique<ScanGate>();
    AppModel& m = makeModel();
    m.scan(cat("c"));
    ASSERT_TRUE(waitFor([&] { return !m.findingRoots("c"); }));
    EXPECT_EQ(m.state("c").status, Status::scanning);
    EXPECT_EQ(m.state("c").roots, (std::vector<std::string>{z, a, b}));
    EXPECT_EQ(m.scanningCount(), 1);
    gate->openAll();
    ASSERT_TRUE(waitStatus("c", Status::done));
}

TEST_P(ScanTest, ARescanSupersedesTheRunningOneAndOnlyItsTotalsCount) {
    const std::string r = dir("r");
    categories = {folderCategory("c", {r})};
    gate = std::make_unique<ScanGate>();
    gate->setResultOfWalk(0, {111, 1, 1, 0});
    gate->setResultOfWalk(1, {222, 2, 2, 0});
    AppModel& m = makeModel();
    m.scan(cat("c"));
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 1; }));
    m.scan(cat("c"));
    EXPECT_TRUE(m.hasScanTask("c"));
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 2; }));
    // The first walk notices its cancellation; its result is ignored.
    ASSERT_TRUE(waitFor([&] { return gate->cancelledWalks() == 1; }));
    drainEvents();
    EXPECT_EQ(m.state("c").status, Status::scanning);
    gate->open(r);
    ASSERT_TRUE(waitStatus("c", Status::done));
    EXPECT_EQ(m.state("c").files, 2);
    EXPECT_EQ(m.state("c").bytes, 222);
    EXPECT_FALSE(m.hasScanTask("c"));
    ASSERT_TRUE(waitIdle());
}

TEST_P(ScanTest, AReplacedScanFinishingAfterTheNewOneChangesNothing) {
    // The old walk sees its cancellation only after the new scan has ended:
    // its partial figures must not replace the new ones.
    const std::string r = dir("r");
    categories = {folderCategory("c", {r})};
    gate = std::make_unique<ScanGate>();
    AppModel& m = makeModel();
    gate->setResultOfWalk(0, {100, 7, 1, 0});
    gate->setResultOfWalk(1, {300, 3, 1, 0});
    m.scan(cat("c"));
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 1; }));
    // Hold the first walk's cancellation back: open it only after the second.
    m.stopScan("c");  // cancel it as a rescan would
    m.scan(cat("c"));
    ASSERT_TRUE(waitFor([&] { return gate->finished() + gate->cancelledWalks() >= 1; }));
    gate->openAll();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.state("c").status, Status::done);
    EXPECT_EQ(m.state("c").bytes, 300);
    EXPECT_EQ(m.state("c").files, 3);
}

TEST_P(ScanTest, ARescanThatFindsNoRootsStaysMissingWhenTheOldWalkEnds) {
    const std::string r = dir("r");
    categories = {folderCategory("c", {r})};
    gate = std::make_unique<ScanGate>();
    AppModel& m = makeModel();
    m.scan(cat("c"));
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 1; }));
    ASSERT_TRUE(fixtures::removeTree(r));
    m.scan(cat("c"));
    ASSERT_TRUE(waitFor([&] { return !m.findingRoots("c"); }));
    EXPECT_EQ(m.state("c").status, Status::missing);
    EXPECT_FALSE(m.hasScanTask("c"));  // the cancelled walk's late result is not taken
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.state("c").status, Status::missing);
    EXPECT_EQ(m.state("c").bytes, 0);
    EXPECT_FALSE(m.hasScanTask("c"));
}

TEST_P(ScanTest, StopEndsDoneWithWhatWasWalked) {
    const std::string r1 = dir("r1"), r2 = dir("r2"), r3 = dir("r3");
    categories = {folderCategory("c", {r1, r2, r3})};
    gate = std::make_unique<ScanGate>();
    gate->setResult(r1, {100, 5, 2, 1});
    AppModel& m = makeModel();
    m.store().set(r3, 7);  // from an earlier scan; r3 is never reached now
    m.store().set(r2, 50);
    clock = 5000;
    m.scan(cat("c"));
    gate->open(r1);
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 2; }));
    m.stopScan("c");
    ASSERT_TRUE(waitStatus("c", Status::done));
    EXPECT_EQ(gate->started(), (std::vector<std::string>{r1, r2}));
    const CategoryState st = m.state("c");
    // r2 was forgotten before its walk and the interrupted walk stored nothing.
    EXPECT_EQ(st.bytes, 100 + 0 + 7);
    EXPECT_EQ(st.files, 5 + 1000);
    EXPECT_EQ(st.dirs, 2);
    EXPECT_EQ(st.unreadable, 1);
    EXPECT_EQ(st.lastScan, std::optional<Date>(5000));
    EXPECT_FALSE(m.hasScanTask("c"));
}

TEST_P(ScanTest, ProgressShowsWhileScanningAndNeverAfterTheEnd) {
    const std::string r1 = dir("r1"), r2 = dir("r2");
    categories = {folderCategory("c", {r1, r2})};
    gate = std::make_unique<ScanGate>();
    gate->setResult(r1, {1000, 1, 1, 0});
    gate->setResult(r2, {500, 1, 1, 0});
    AppModel& m = makeModel();
    m.store().set(r1, 999);
    m.scan(cat("c"));
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 1; }));
    gate->reportProgress(r1, 300);
    ASSERT_TRUE(waitFor([&] { return m.state("c").bytes == 300; }));
    gate->open(r1);
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 2; }));
    ASSERT_TRUE(waitFor([&] { return m.state("c").bytes == 1000; }));  // step per finished root
    gate->reportProgress(r2, 20);
    ASSERT_TRUE(waitFor([&] { return m.state("c").bytes == 1020; }));
    gate->open(r2);
    ASSERT_TRUE(waitStatus("c", Status::done));
    EXPECT_EQ(m.state("c").bytes, 1500);
    // A replaced walk's progress that is still queued when the rescan
    // starts does not move the new scan's figure.
    m.scan(cat("c"));
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 3; }));
    EXPECT_EQ(m.state("c").bytes, 0);
    const int calls = gate->progressCalls();
    gate->reportProgressOfWalk(2, 77777);
    ASSERT_TRUE(waitHere([&] { return gate->progressCalls() > calls; }));
    m.scan(cat("c"));  // the old walk's step is queued behind this
    drainEvents();
    EXPECT_EQ(m.state("c").bytes, 0);
    EXPECT_EQ(m.state("c").status, Status::scanning);
}

TEST_P(ScanTest, FourWalkAtOnceAndTheRestFollowInArrivalOrder) {
    std::vector<std::string> roots;
    for (int i = 0; i < 6; ++i) {
        roots.push_back(dir("c" + std::to_string(i)));
        categories.push_back(folderCategory("c" + std::to_string(i), {roots.back()}));
    }
    categories.push_back(folderCategory("not_launch", {dir("n")}, false));
    gate = std::make_unique<ScanGate>();
    AppModel& m = makeModel();
    m.startInitialScan();
    EXPECT_EQ(m.scanningCount(), 6);
    EXPECT_EQ(m.state("not_launch").status, Status::idle);
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 4; }));
    drainEvents();
    // The first four walk together (in whatever order their threads start).
    auto first = gate->started();
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{roots[0], roots[1], roots[2], roots[3]}));
    EXPECT_EQ(m.limiter().running(), 4);
    EXPECT_EQ(m.limiter().waiting(), 2);
    gate->open(roots[2]);
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 5; }));
    EXPECT_EQ(gate->started()[4], roots[4]);
    ASSERT_TRUE(waitStatus("c2", Status::done));
    gate->open(roots[0]);
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 6; }));
    EXPECT_EQ(gate->started()[5], roots[5]);
    gate->openAll();
    ASSERT_TRUE(waitIdle());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.state("c" + std::to_string(i)).status, Status::done);
    EXPECT_EQ(m.limiter().running(), 0);
}

TEST_P(ScanTest, ACancelledWaiterKeepsItsPlaceAndGivesItsSlotBack) {
    std::vector<std::string> roots;
    for (int i = 0; i < 5; ++i) {
        roots.push_back(dir("c" + std::to_string(i)));
        categories.push_back(folderCategory("c" + std::to_string(i), {roots.back()}));
    }
    gate = std::make_unique<ScanGate>();
    AppModel& m = makeModel();
    m.startInitialScan();
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 4; }));
    m.stopScan("c4");  // still waiting for a slot
    gate->openAll();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(gate->started().size(), 4u);  // the stopped scan walked nothing
    EXPECT_EQ(m.state("c4").status, Status::done);
    EXPECT_EQ(m.state("c4").files, 0);
    EXPECT_EQ(m.limiter().running(), 0);
    EXPECT_EQ(m.limiter().waiting(), 0);
}

TEST_P(ScanTest, ScanAllRescansLaunchAndFinishedCategoriesAndRefreshesTheDisk) {
    categories = {folderCategory("launch", {dir("l")}), folderCategory("done", {dir("d")}, false),
                  folderCategory("idle", {dir("i")}, false),
                  folderCategory("missing", {home + "/none"}, false)};
    CleanCategory runtimes;
    runtimes.id = "sim_runtimes";
    runtimes.kind = CategoryKind::runtimes;
    runtimes.scanOnLaunch = true;
    categories.push_back(runtimes);
    AppModel& m = makeModel();
    m.scan(cat("done"));
    m.scan(cat("missing"));
    ASSERT_TRUE(waitStatus("done", Status::done));
    ASSERT_TRUE(waitIdle());
    const int probes = diskProbes;
    QSignalSpy disk(&m, &AppModel::diskChanged);
    m.scanAll();
    EXPECT_EQ(m.state("launch").status, Status::scanning);
    EXPECT_EQ(m.state("done").status, Status::scanning);
    EXPECT_EQ(m.state("idle").status, Status::idle);
    EXPECT_EQ(m.state("missing").status, Status::missing);
    EXPECT_EQ(m.state("sim_runtimes").status, Status::idle);
    ASSERT_TRUE(waitFor([&] { return disk.count() == 1; }));
    EXPECT_EQ(diskProbes, probes + 1);
    ASSERT_TRUE(waitIdle());
}

TEST_P(ScanTest, TotalsAreTheStoredRootSizesOfARealWalk) {
    // Hard links inside one root count once; a link to another folder is not
    // followed; a second root is walked on its own.
    const std::string r1 = dir("r1"), r2 = dir("r2");
    ASSERT_TRUE(fixtures::writeFile(r1 + "/big", 300000));
    ASSERT_TRUE(fixtures::writeFile(r1 + "/sub/small", 5000));
    ASSERT_EQ(::link((r1 + "/big").c_str(), (r1 + "/sub/big-link").c_str()), 0);
    ASSERT_EQ(::symlink(r2.c_str(), (r1 + "/to-r2").c_str()), 0);
    ASSERT_TRUE(fixtures::writeFile(r2 + "/other", 70000));
    ASSERT_EQ(::link((r1 + "/big").c_str(), (r2 + "/big-link").c_str()), 0);
    categories = {folderCategory("c", {r1, r2})};
    AppModel& m = makeModel();
    m.scan(cat("c"));
    ASSERT_TRUE(waitStatus("c", Status::done));
    const CategoryState st = m.state("c");
    EXPECT_EQ(st.bytes, fixtures::allocatedSize(r1) + fixtures::allocatedSize(r2));
    EXPECT_EQ(st.bytes, *m.store().get(r1) + *m.store().get(r2));
    EXPECT_EQ(st.files, 3 + 2);  // big, small, to-r2 (big-link is big) + other, big-link
    EXPECT_EQ(st.dirs, 3);
    EXPECT_EQ(st.unreadable, 0);
    EXPECT_EQ(st.lastScan, std::optional<Date>(clock));
}

TEST_P(ScanTest, RefreshCategorySizesTakesDoneCategoriesFromTheStore) {
    const std::string r = dir("r");
    categories = {folderCategory("c", {r}), folderCategory("idle", {dir("i")})};
    AppModel& m = makeModel();
    m.scan(cat("c"));
    ASSERT_TRUE(waitStatus("c", Status::done));
    ASSERT_TRUE(waitIdle());
    m.store().pin(r, 123456, false);  // as a deletion's corrections would leave it
    m.store().set(home + "/i", 99);
    const CategoryState before = m.state("c");
    m.refreshCategorySizes();
    EXPECT_EQ(m.state("c").bytes, 123456);
    EXPECT_EQ(m.state("c").files, before.files);
    EXPECT_EQ(m.state("idle").bytes, 0);
}

TEST_P(ScanTest, RemovingACustomFolderWhileItScansDropsItsLateResult) {
    const std::string f = dir("custom");
    gate = std::make_unique<ScanGate>();
    AppModel& m = makeModel();
    m.addCustomFolder([&] { return std::optional<std::string>(f + "/"); });
    const std::string id = "custom:" + f;
    ASSERT_EQ(m.categories().size(), 1u);
    EXPECT_EQ(m.selectedID(), std::optional<std::string>(id));
    EXPECT_EQ(m.state(id).status, Status::scanning);
    // The selection found the folder scanning: one walk, its children listed.
    EXPECT_EQ(m.browserPath(), std::optional<std::string>(f));
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 1; }));
    m.removeCustomFolder(m.categories()[0]);
    EXPECT_TRUE(m.categories().empty());
    EXPECT_EQ(m.states().count(id), 0u);
    EXPECT_EQ(m.selectedID(), std::optional<std::string>("__overview__"));
    gate->openAll();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.states().count(id), 0u);
    EXPECT_EQ(gate->started().size(), 1u);
}

TEST_P(ScanTest, OnlyFolderCategoriesScan) {
    CleanCategory snaps;
    snaps.id = "snapshots";
    snaps.kind = CategoryKind::snapshots;
    snaps.patterns = {home};
    categories = {snaps};
    AppModel& m = makeModel();
    m.scan(cat("snapshots"));
    m.startInitialScan();
    EXPECT_EQ(m.state("snapshots").status, Status::idle);
    EXPECT_FALSE(m.hasRunningTasks());
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

TEST_P(ScanTest, AnEnclosingScanStartingLateDoesNotZeroANestedCategory) {
    // "outer" walks R, "inner" walks R/x. The outer walk forgets everything
    // below R when it starts but the inner root's own size, after the inner
    // walk stored R/x but before the inner scan's result was taken.
    const std::string r = dir("R"), x = dir("R/x");
    categories = {folderCategory("outer", {r}), folderCategory("inner", {x})};
    gate = std::make_unique<ScanGate>();
    gate->setResult(x, {5000, 3, 1, 0});
    AppModel& m = makeModel();
    // The other slots are taken: the outer walk waits for the inner one's.
    for (int i = 0; i < 3; ++i) m.limiter().acquire([] {});
    m.scan(cat("inner"));
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 1; }));
    m.scan(cat("outer"));
    ASSERT_TRUE(waitFor([&] { return !m.findingRoots("outer"); }));
    EXPECT_EQ(m.limiter().waiting(), 1);
    gate->open(x);
    // Wait without turning the event loop: the inner result stays queued
    // while the outer walk, handed the inner walk's slot, starts.
    ASSERT_TRUE(waitHere([&] { return gate->started().size() == 2; }));
    EXPECT_EQ(gate->finished(), 1);
    EXPECT_EQ(m.store().get(x), std::optional<std::int64_t>(5000));  // kept by the outer walk
    ASSERT_TRUE(waitStatus("inner", Status::done));
    EXPECT_EQ(m.state("inner").bytes, 5000);
    for (int i = 0; i < 3; ++i) m.limiter().release();
    gate->openAll();
    ASSERT_TRUE(waitIdle());
}

TEST_P(ScanTest, ANestedCategoryKeepsItsOwnWalksFigureWhenAnEnclosingWalkStoresItsFolderLater) {
    // A file with one name in the outer root itself and one in the inner
    // root: the outer walk counts it in its root folder, before it enters
    // the inner one, so its figure for the inner folder leaves the file out.
    // The inner category's own walk counts it, as du of the folder does.
    const std::string r = dir("R"), x = dir("R/x");
    ASSERT_TRUE(fixtures::writeFile(r + "/linked", 50000));
    ASSERT_EQ(::link((r + "/linked").c_str(), (x + "/linked").c_str()), 0);
    ASSERT_TRUE(fixtures::writeFile(x + "/own", 8000));
    categories = {folderCategory("outer", {r}), folderCategory("inner", {x})};
    gate = std::make_unique<ScanGate>();
    gatedWalk = [](const std::string& root, SizeStore& store,
                   const std::function<void(std::int64_t)>& progress,
                   const std::function<bool()>& cancelled) {
        return Scanner::scan(root, store, progress, cancelled);
    };
    AppModel& m = makeModel();
    // The other slots are taken: the outer walk waits for the inner one's.
    for (int i = 0; i < 3; ++i) m.limiter().acquire([] {});
    m.scan(cat("inner"));
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 1; }));
    m.scan(cat("outer"));
    ASSERT_TRUE(waitFor([&] { return !m.findingRoots("outer"); }));
    gate->open(x);
    gate->open(r);
    // Waits without turning the event loop: the inner result stays queued
    // while the outer walk stores its own figure for the inner folder.
    ASSERT_TRUE(waitHere([&] { return gate->finished() == 2; }));
    for (int i = 0; i < 3; ++i) m.limiter().release();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.state("inner").bytes, fixtures::allocatedSize(x));
    EXPECT_EQ(m.state("outer").bytes, fixtures::allocatedSize(r));
}

KELVARA_FOR_BOTH_FLAVOURS(ScanTest);

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

// A shared temporary folder's row measures everything in it but is emptied
// only of the user's own items left alone for a day: the row says how much
// that is, beside the folders' total.
TEST_P(ScanTest, ATemporaryFoldersRowSaysWhatEmptyingWouldTake) {
    const std::string t = dir("tmp");
    ASSERT_TRUE(fixtures::writeFile(t + "/old-own", 40000));
    ASSERT_TRUE(fixtures::writeFile(t + "/recent-own", 30000));
    ASSERT_TRUE(fixtures::writeFile(t + "/others", 20000));
    const bool others = ::chown((t + "/others").c_str(), 65534, 65534) == 0 && ::geteuid() == 0;
    clock = ::time(nullptr) + 3 * 24 * 3600.0;  // everything written so far is old
    const struct timespec recent[2] = {{static_cast<time_t>(clock) - 60, 0},
                                       {static_cast<time_t>(clock) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (t + "/recent-own").c_str(), recent, 0), 0);
    CleanCategory temp = folderCategory("temp", {t});
    temp.emptying = CleanCategory::Emptying::staleOwnItems;
    categories = {temp, folderCategory("plain", {dir("plain")})};
    AppModel& m = makeModel();
    for (const char* id : {"temp", "plain"}) m.scan(cat(id));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.state("temp").bytes, fixtures::allocatedSize(t));
    std::int64_t expected = fixtures::allocatedOf(t + "/old-own");
    if (!others) expected += fixtures::allocatedOf(t + "/others");  // our own then
    EXPECT_EQ(m.state("temp").emptyingBytes, std::optional<std::int64_t>(expected));
    EXPECT_FALSE(m.state("plain").emptyingBytes.has_value());  // it takes what it shows
}

// A root only the administrator may open gives the walk its own blocks and
// one unreadable place: that is no size, and the row says it is unknown. A
// row with one readable root keeps its figure.
TEST_P(ScanTest, ARowWhoseRootsCannotBeReadHasAnUnknownSize) {
    const std::string locked = dir("locked"), open = dir("open");
    categories = {folderCategory("locked", {locked}), folderCategory("mixed", {locked, open})};
    gate = std::make_unique<ScanGate>();
    gate->setResult(locked, {4096, 0, 1, 1});
    gate->setResult(open, {8192, 1, 1, 0});
    AppModel& m = makeModel();
    for (const char* id : {"locked", "mixed"}) m.scan(cat(id));
    gate->openAll();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(m.state("locked").sizeUnknown);
    EXPECT_FALSE(m.state("mixed").sizeUnknown);
    gate->setResult(locked, {12288, 2, 1, 0});  // readable now
    m.scan(cat("locked"));
    gate->openAll();
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m.state("locked").sizeUnknown);
}

}  // namespace
}  // namespace kelvara
