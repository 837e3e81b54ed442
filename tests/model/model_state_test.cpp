// SPDX-License-Identifier: GPL-3.0-or-later
// Construction, the delayed initial selection, the log and state lookups.
#include <QSignalSpy>
#include <QTimer>

#include "model_support.h"

namespace kelvara {
namespace {

using namespace fixtures;

class StateTest : public FlavouredModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        fixtures::makeDirs(home + "/a");
        categories = {folderCategory("a", {home + "/a"}), folderCategory("b", {home + "/b"})};
        CleanCategory snaps;
        snaps.id = "snapshots";
        snaps.name = "スナップショット";
        snaps.kind = CategoryKind::snapshots;
        categories.push_back(snaps);
    }
};

TEST_P(StateTest, ConstructionGivesTheTableValuesAndStartsNothing) {
    AppModel& m = makeModel();
    ASSERT_EQ(m.categories().size(), 3u);
    EXPECT_EQ(m.categories()[0].id, "a");
    EXPECT_EQ(m.states().size(), 3u);
    for (const auto& c : categories) EXPECT_EQ(m.states().at(c.id), CategoryState{});
    EXPECT_EQ(m.selectedID(), std::optional<std::string>("__overview__"));
    EXPECT_FALSE(m.selectedCategory());
    ASSERT_TRUE(m.disk());
    EXPECT_EQ(diskProbes, 1);
    EXPECT_TRUE(m.log().empty());
    EXPECT_FALSE(m.browserPath());
    EXPECT_TRUE(m.entries().empty());
    EXPECT_FALSE(m.entriesLoading());
    EXPECT_FALSE(m.pendingAction());
    EXPECT_FALSE(m.busyMessage());
    EXPECT_FALSE(m.notice());
    EXPECT_FALSE(m.hasRunningTasks());
    EXPECT_EQ(m.scanningCount(), 0);
    EXPECT_EQ(m.limiter().limit(), 4);
    EXPECT_EQ(m.limiter().running(), 0);
    // No preference: no delayed selection is pending.
    EXPECT_TRUE(m.findChildren<QTimer*>().empty());
}

TEST_P(StateTest, EmptyPreferenceStartsNoDelayedSelection) {
    initialSelection = "";
    AppModel& m = makeModel();
    EXPECT_TRUE(m.findChildren<QTimer*>().empty());
}

TEST_P(StateTest, PreferenceSelectsTheCategoryAfterTheDelayAndScansIt) {
    initialSelection = "a";
    AppModel& m = makeModel();
    const auto timers = m.findChildren<QTimer*>();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0]->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(timers[0]->interval(), 1500);
    EXPECT_TRUE(timers[0]->isSingleShot());
    EXPECT_EQ(m.selectedID(), std::optional<std::string>("__overview__"));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return m.selectedID() == std::optional<std::string>("a"); }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
    // The selection went through the window's handling: the idle category scans.
    EXPECT_NE(m.state("a").status, CategoryState::Status::idle);
    ASSERT_TRUE(m.selectedCategory());
    EXPECT_EQ(m.selectedCategory()->id, "a");
}

TEST_P(StateTest, PreferenceNamingNoCategoryStillAssignsTheId) {
    initialSelection = "no_such_category";
    initialDelayMs = 50;
    AppModel& m = makeModel();
    ASSERT_TRUE(
        waitFor([&] { return m.selectedID() == std::optional<std::string>("no_such_category"); }));
    EXPECT_FALSE(m.selectedCategory());
    EXPECT_TRUE(m.entries().empty());
}

TEST_P(StateTest, LogKeepsTheNewest200) {
    AppModel& m = makeModel();
    QSignalSpy spy(&m, &AppModel::logChanged);
    for (int i = 1; i <= 201; ++i) {
        clock = i;
        m.addLog("line " + std::to_string(i), i % 2 == 0);
    }
    EXPECT_EQ(spy.count(), 201);
    ASSERT_EQ(m.log().size(), 200u);
    EXPECT_EQ(m.log().front().message, "line 2");
    EXPECT_EQ(m.log().back().message, "line 201");
    EXPECT_EQ(m.log().back().date, 201.0);
    EXPECT_FALSE(m.log().back().isError);
    EXPECT_TRUE(m.log().front().isError);
    EXPECT_FALSE(m.log()[0].id == m.log()[1].id);
    for (int i = 0; i < 50; ++i) m.addLog("more", false);
    EXPECT_EQ(m.log().size(), 200u);
    EXPECT_EQ(m.log().back().message, "more");
}

TEST_P(StateTest, StateOfUnknownIdIsDefaultAndInsertsNothing) {
    AppModel& m = makeModel();
    EXPECT_EQ(m.state("nothing"), CategoryState{});
    EXPECT_EQ(m.states().size(), 3u);
    EXPECT_EQ(m.states().count("nothing"), 0u);
}

TEST_P(StateTest, EqualAssignmentsAreSilentExceptPendingAction) {
    AppModel& m = makeModel();
    QSignalSpy sel(&m, &AppModel::selectedIDChanged);
    QSignalSpy path(&m, &AppModel::browserPathChanged);
    QSignalSpy selection(&m, &AppModel::entrySelectionChanged);
    QSignalSpy notice(&m, &AppModel::noticeChanged);
    QSignalSpy pending(&m, &AppModel::pendingActionChanged);
    QSignalSpy disk(&m, &AppModel::diskChanged);
    m.setSelectedID(std::string("__overview__"));
    m.setBrowserPath(std::nullopt);
    m.setEntrySelection({});
    m.setNotice(std::nullopt);
    EXPECT_EQ(sel.count() + path.count() + selection.count() + notice.count(), 0);
    m.setEntrySelection({"/x", "/y"});
    m.setEntrySelection({"/y", "/x", "/y"});  // the same set
    EXPECT_EQ(selection.count(), 1);
    m.setNotice(std::string("n"));
    m.setNotice(std::string("n"));
    EXPECT_EQ(notice.count(), 1);
    m.setPendingAction(std::nullopt);
    m.setPendingAction(std::nullopt);
    EXPECT_EQ(pending.count(), 2);
    m.refreshDisk();
    m.refreshDisk();
    EXPECT_TRUE(waitFor([&] { return disk.count() == 2; }));
    // Properties carry the same values and signals.
    EXPECT_EQ(m.property("notice").value<OptionalString>(), std::optional<std::string>("n"));
    m.setProperty("selectedID", QVariant::fromValue(OptionalString("a")));
    EXPECT_EQ(m.selectedID(), std::optional<std::string>("a"));
    EXPECT_EQ(sel.count(), 1);
}

TEST_P(StateTest, SelectingTheSameIdAgainRunsNoSelectionHandling) {
    AppModel& m = makeModel();
    m.setSelectedID(std::string("a"));
    ASSERT_TRUE(waitStatus("a", CategoryState::Status::done));
    ASSERT_TRUE(waitIdle());
    QSignalSpy entries(&m, &AppModel::entriesChanged);
    QSignalSpy states(&m, &AppModel::statesChanged);
    m.setSelectedID(std::string("a"));
    drainEvents();
    EXPECT_EQ(entries.count(), 0);
    EXPECT_EQ(states.count(), 0);
}

// Full Disk Access and its probe folder: the macOS flavour's.
class MacosStateTest : public ModelTest {
  public:
    MacosStateTest() { flavour = Flavour::macos; }
};

TEST_F(MacosStateTest, AccessProbeFollowsTheProbeFolder) {
    AppModel& m = makeModel();
    EXPECT_FALSE(m.fullDiskAccessDenied());
    QSignalSpy spy(&m, &AppModel::fullDiskAccessDeniedChanged);
    // No probe folder: the flag keeps its value.
    m.checkFullDiskAccess();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(spy.count(), 0);
    // A listable probe folder: granted, which is the value already held.
    fixtures::makeDirs(home + "/Library/Safari");
    m.checkFullDiskAccess();
    m.checkFullDiskAccess();
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m.fullDiskAccessDenied());
    EXPECT_EQ(spy.count(), 0);
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

TEST(MachineConfig, ThePreferenceIsReadFromTheSettingsAndNeverWritten) {
    // main() points XDG_CONFIG_HOME at a temporary folder.
    const std::string dir = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Kelvara";
    const std::string file = dir + "/Kelvara.conf";
    fixtures::removeTree(file);
    EXPECT_FALSE(
        AppModel::Config::forThisMachine(FlavourServices::of(Flavour::macos)).initialSelection);
    EXPECT_FALSE(fixtures::exists(file));
    ASSERT_TRUE(fixtures::writeText(file, "[General]\ninitialSelection=trash\n"));
    const auto c = AppModel::Config::forThisMachine(FlavourServices::of(Flavour::macos));
    EXPECT_EQ(c.initialSelection, std::optional<std::string>("trash"));
    EXPECT_EQ(c.initialSelectionDelayMs, 1500);
    EXPECT_FALSE(c.home.empty());
    EXPECT_EQ(c.categories.size(), 35u);  // the macOS table
    EXPECT_EQ(fixtures::readText(file), "[General]\ninitialSelection=trash\n");
    ASSERT_TRUE(fixtures::writeText(file, "[General]\ninitialSelection=\n"));
    EXPECT_FALSE(
        AppModel::Config::forThisMachine(FlavourServices::of(Flavour::macos)).initialSelection);
    fixtures::removeTree(file);
}

KELVARA_FOR_BOTH_FLAVOURS(StateTest);

}  // namespace
}  // namespace kelvara
