// SPDX-License-Identifier: GPL-3.0-or-later
// Local snapshots and simulator runtimes over stand-in tmutil, xcrun and pkexec.
#include <QSignalSpy>

#include "catalog/fmt.h"
#include "fixtures/pending_action.h"
#include "fixtures/stand_ins.h"
#include "model_support.h"

namespace kelvara {
namespace {

using namespace fixtures;

using Status = CategoryState::Status;

// Time Machine's snapshots and the simulator runtimes: the macOS flavour's tools.
class ToolFlowTest : public ModelTest {
  protected:
    fixtures::StandIns standIns;

    void SetUp() override {
        ModelTest::SetUp();
        flavour = Flavour::macos;
        tools = standIns.toolConfig();
        CleanCategory snaps;
        snaps.id = "snapshots";
        snaps.name = "ローカルスナップショット";
        snaps.kind = CategoryKind::snapshots;
        CleanCategory runtimes;
        runtimes.id = "sim_runtimes";
        runtimes.name = "シミュレータランタイム";
        runtimes.kind = CategoryKind::runtimes;
        fixtures::makeDirs(home + "/Devices/one");
        categories = {snaps, runtimes, folderCategory("sim_devices", {home + "/Devices"}, false)};
    }

    void accept() { ASSERT_TRUE(fixtures::acceptPending(*model)); }
};

TEST_F(ToolFlowTest, SelectingTheSnapshotCategoryLoadsTheList) {
    standIns.setSnapshots({"2026-12-01-101010", "2026-12-02-101010"});
    AppModel& m = makeModel();
    m.setBrowserPath(std::string("/kept"));
    m.setSelectedID(std::string("snapshots"));
    EXPECT_TRUE(m.snapshotsLoading());
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m.snapshotsLoading());
    EXPECT_EQ(m.snapshots(), (std::vector<std::string>{"2026-12-01-101010", "2026-12-02-101010"}));
    EXPECT_EQ(m.browserPath(), std::optional<std::string>("/kept"));
    EXPECT_EQ(m.state("snapshots").status, Status::idle);
}

TEST_F(ToolFlowTest, DeletingThreeSnapshotsLogsAndReloads) {
    standIns.setSnapshots(
        {"2026-12-01-101010", "2026-12-02-101010", "2026-12-03-101010", "2026-12-04-101010"});
    AppModel& m = makeModel();
    m.loadSnapshots();
    ASSERT_TRUE(waitIdle());
    QSignalSpy pending(&m, &AppModel::pendingActionChanged);
    m.confirmDeleteSnapshots({});
    EXPECT_EQ(pending.count(), 0);
    const std::vector<std::string> three{"2026-12-01-101010", "2026-12-02-101010",
                                         "2026-12-03-101010"};
    m.confirmDeleteSnapshots(three);
    ASSERT_TRUE(m.pendingAction());
    EXPECT_EQ(m.pendingAction()->title, "ローカルスナップショット 3 件を削除しますか？");
    EXPECT_EQ(m.pendingAction()->message,
              "管理者パスワードの入力が求められます。Time Machine "
              "の外部バックアップには影響しません。\n\n"
              "2026-12-01-101010\n2026-12-02-101010\n2026-12-03-101010");
    EXPECT_EQ(m.pendingAction()->destructiveLabel, "削除");
    const int probes = diskProbes;
    accept();
    EXPECT_EQ(m.busyMessage(), std::optional<std::string>("スナップショットを削除中…"));
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    EXPECT_FALSE(m.busyMessage());
    EXPECT_EQ(*m.notice(), "削除しました。容量への反映には少し時間がかかることがあります。");
    ASSERT_EQ(m.log().size(), 1u);
    EXPECT_EQ(m.log()[0].message, "ローカルスナップショット 3 件を削除");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.snapshots(), (std::vector<std::string>{"2026-12-04-101010"}));
    EXPECT_EQ(diskProbes, probes + 1);
}

TEST_F(ToolFlowTest, ACancelledSnapshotPromptIsSilentButReloads) {
    standIns.setMode("pkexec", fixtures::StandInMode::cancel);
    AppModel& m = makeModel();
    m.confirmDeleteSnapshots({"2026-12-01-101010"});
    accept();
    ASSERT_TRUE(waitFor([&] { return !m.busyMessage().has_value(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m.notice());
    EXPECT_TRUE(m.log().empty());
    EXPECT_FALSE(standIns.calls("tmutil").empty());  // the list was read again
}

TEST_F(ToolFlowTest, AFailedSnapshotDeletionShowsTheToolsOutput) {
    standIns.setMode("tmutil", fixtures::StandInMode::fail);
    AppModel& m = makeModel();
    m.confirmDeleteSnapshots({"2026-12-01-101010"});
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    EXPECT_EQ(*m.notice(),
              "削除に失敗しました:\nFailed to delete local snapshot '2026-12-01-101010': Operation "
              "not permitted");
    EXPECT_TRUE(m.log().empty());
    ASSERT_TRUE(waitIdle());
}

TEST_F(ToolFlowTest, RuntimesLoadAndOneIsDeleted) {
    AppModel& m = makeModel();
    m.setSelectedID(std::string("sim_runtimes"));
    EXPECT_TRUE(m.runtimesLoading());
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m.runtimesLoading());
    ASSERT_FALSE(m.runtimes().empty());
    const SimRuntime r = m.runtimes().front();
    const auto before = standIns.runtimeIds().size();
    m.confirmDeleteRuntime(r);
    ASSERT_TRUE(m.pendingAction());
    EXPECT_EQ(m.pendingAction()->title, r.name + " を削除しますか？");
    EXPECT_EQ(m.pendingAction()->message,
              Fmt::bytes(r.sizeBytes) +
                  " を解放します。再度使う場合は Xcode から再ダウンロードが必要です。");
    EXPECT_EQ(m.pendingAction()->destructiveLabel, "削除");
    accept();
    EXPECT_EQ(m.busyMessage(), std::optional<std::string>("ランタイムを削除中…"));
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    EXPECT_EQ(*m.notice(), r.name + " を削除しました。");
    ASSERT_EQ(m.log().size(), 1u);
    EXPECT_EQ(m.log()[0].message,
              "ランタイム " + r.name + " を削除 (" + Fmt::bytes(r.sizeBytes) + ")");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(standIns.runtimeIds().size(), before - 1);
    EXPECT_EQ(m.runtimes().size(), before - 1);
}

TEST_F(ToolFlowTest, AFailedRuntimeDeletionStillReloadsListAndDisk) {
    AppModel& m = makeModel();
    m.loadRuntimes();
    ASSERT_TRUE(waitIdle());
    const SimRuntime r = m.runtimes().front();
    standIns.setMode("xcrun", fixtures::StandInMode::fail);
    standIns.clearCalls();
    const int probes = diskProbes;
    m.confirmDeleteRuntime(r);
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    EXPECT_EQ(m.notice()->rfind("削除に失敗しました:\n", 0), 0u);
    EXPECT_NE(m.notice()->find("Failed to delete runtime"), std::string::npos);
    EXPECT_TRUE(m.log().empty());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(standIns.calls("xcrun").size(), 2u);  // the deletion and the reload
    EXPECT_EQ(diskProbes, probes + 1);
}

TEST_F(ToolFlowTest, RemovingUnavailableSimulatorsRescansTheDevicesEitherWay) {
    for (bool succeed : {true, false}) {
        SCOPED_TRACE(succeed);
        standIns.setMode("xcrun",
                         succeed ? fixtures::StandInMode::ok : fixtures::StandInMode::fail);
        model.reset();
        AppModel& m = makeModel();
        m.confirmDeleteUnavailableSims();
        ASSERT_TRUE(m.pendingAction());
        EXPECT_EQ(m.pendingAction()->title, "使用不可のシミュレータを削除しますか？");
        EXPECT_EQ(
            m.pendingAction()->message,
            "対応するランタイムが無くなった古いシミュレータデバイスを削除します (xcrun simctl "
            "delete unavailable)。");
        EXPECT_EQ(m.pendingAction()->destructiveLabel, "削除");
        accept();
        EXPECT_EQ(m.busyMessage(), std::optional<std::string>("シミュレータを整理中…"));
        ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
        EXPECT_NE(m.state("sim_devices").status, Status::idle);
        if (succeed) {
            EXPECT_EQ(*m.notice(), "使用不可のシミュレータを削除しました。");
            ASSERT_EQ(m.log().size(), 1u);
            EXPECT_EQ(m.log()[0].message, "使用不可のシミュレータを削除");
            EXPECT_TRUE(standIns.unavailableDeleted());
        } else {
            EXPECT_EQ(m.notice()->rfind("失敗しました:\n", 0), 0u);
            EXPECT_TRUE(m.log().empty());
        }
        ASSERT_TRUE(waitIdle());
    }
}

}  // namespace
}  // namespace kelvara
