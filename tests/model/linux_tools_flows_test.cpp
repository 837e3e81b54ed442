// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux flavour's snapshot and runtime flows, native cleaning commands
// and measure-only categories, over stand-in snapper, timeshift, flatpak,
// journalctl and pkexec.
#include <QSignalSpy>

#include "catalog/catalog.h"
#include "fixtures/linux_stand_ins.h"
#include "fixtures/pending_action.h"
#include "model_support.h"

namespace kelvara {
namespace {

using namespace fixtures;

using Status = CategoryState::Status;

// The Linux table's row of an id, with its folders moved into the fixture.
CleanCategory linuxRow(const std::string& id, std::vector<std::string> patterns) {
    for (auto c : Catalog::buildLinux(Catalog::linuxBases()))
        if (c.id == id) {
            c.patterns = std::move(patterns);
            return c;
        }
    ADD_FAILURE() << "no Linux row " << id;
    return {};
}

// What the administrator helper ran, one command a line.
std::vector<std::string> adminLines(const StandIns& s) {
    return s.rootLines();
}

class LinuxFlowTest : public ModelTest {
  protected:
    StandIns standIns;
    LinuxStandIns linux{standIns};
    std::string bin = standIns.folder() + "/bin/";

    void SetUp() override {
        ModelTest::SetUp();
        flavour = Flavour::gnuLinux;
        tools = linux.toolConfig();
        tools.flatpakUserDir = home + "/.local/share/flatpak";
        tools.flatpakSystemDir = root.sub("var/lib/flatpak");
        makeDirs(home + "/journal");
        writeFile(home + "/journal/system.journal", 8192);
        writeFile(home + "/journal/system@0001-0002.journal~", 64 * 1024);
        makeDirs(home + "/docker/overlay2/abc");
        writeFile(home + "/docker/overlay2/abc/layer", 8192);
        makeDirs(tools.flatpakUserDir + "/runtime");
        categories = {linuxRow("snapshots", {}),
                      linuxRow("runtimes", {}),
                      linuxRow("journal", {home + "/journal"}),
                      linuxRow("docker", {home + "/docker"}),
                      linuxRow("flatpak", {tools.flatpakUserDir, tools.flatpakSystemDir}),
                      folderCategory("plain", {home + "/plain"})};
        linux.setTargets("journalctl", {home + "/journal"});
    }

    void accept() { ASSERT_TRUE(fixtures::acceptPending(*model)); }
};

TEST_F(LinuxFlowTest, SnapperSnapshotsListDeleteAndReload) {
    AppModel& m = makeModel();
    m.setSelectedID(std::string("snapshots"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.snapshotsTool(), "snapper");
    EXPECT_FALSE(m.snapshotsNeedAdministrator());
    // By date across the configurations.
    EXPECT_EQ(m.snapshots(),
              (std::vector<std::string>{"root #41", "home #7", "root #42", "root #43"}));
    ASSERT_EQ(m.snapshotDetails().size(), 4u);
    EXPECT_EQ(m.snapshotDetails()[2].description, "before update");

    // "すべて削除" leaves out the snapshot the running system is.
    m.confirmDeleteSnapshots(m.snapshots());
    ASSERT_TRUE(m.pendingAction());
    EXPECT_EQ(m.pendingAction()->title, "スナップショット 3 件を削除しますか？");
    EXPECT_EQ(m.pendingAction()->message,
              m.profile().words.snapshotsConfirmMessage +
                  "\n\n"
                  "root #41  2026-12-10 09:00:00  timeline  43 MB\n"
                  "home #7  2026-12-15 12:00:00  weekly  7.3 MB\n"
                  "root #42  2026-12-17 18:30:12  before update  44 MB");
    // A snapshot is a rollback point, and often the only backup: no word of
    // it being safe.
    EXPECT_NE(m.pendingAction()->message.find("戻せなくなります"), std::string::npos);
    EXPECT_EQ(m.pendingAction()->message.find("影響しません"), std::string::npos);
    standIns.clearCalls();
    accept();
    EXPECT_EQ(m.busyMessage(), std::optional<std::string>("スナップショットを削除中…"));
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(*m.notice(), "削除しました。容量への反映には少し時間がかかることがあります。");
    EXPECT_EQ(adminLines(standIns),
              (std::vector<std::string>{bin + "snapper -c root delete 41 42",
                                        bin + "snapper -c home delete 7"}));
    EXPECT_EQ(m.snapshots(), (std::vector<std::string>{"root #43"}));
    ASSERT_FALSE(m.log().empty());
    EXPECT_EQ(m.log().back().message, "スナップショット 3 件を削除");

    // A snapshot the tool will not delete asks nothing.
    m.setNotice(std::nullopt);
    m.confirmDeleteSnapshots({"root #43"});
    EXPECT_FALSE(m.pendingAction());
}

TEST_F(LinuxFlowTest, TimeshiftIsListedWithAdministratorRightsOnRequest) {
    tools = linux.toolConfigWithout({"snapper"});
    AppModel& m = makeModel();
    m.loadSnapshots();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.snapshotsTool(), "timeshift");
    EXPECT_TRUE(m.snapshotsNeedAdministrator());
    EXPECT_TRUE(m.snapshots().empty());
    m.loadSnapshotsAsAdministrator();
    EXPECT_TRUE(m.snapshotsLoading());
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m.snapshotsNeedAdministrator());
    EXPECT_EQ(m.snapshots(), (std::vector<std::string>{"2026-12-16_09-45-12", "2026-12-17_10-15-30",
                                                       "2026-12-18_08-30-02"}));
    // A dismissed prompt ends silently and lists again.
    standIns.setMode("pkexec", StandInMode::cancel);
    m.confirmDeleteSnapshots({"2026-12-17_10-15-30"});
    accept();
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(m.notice());
    EXPECT_EQ(linux.timeshiftSnapshots().size(), 3u);
}

TEST_F(LinuxFlowTest, UnreadableSnapshotOutputGivesAnEmptyListAndALogLine) {
    linux.setMode("snapper", "garbage");
    AppModel& m = makeModel();
    m.loadSnapshots();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(m.snapshots().empty());
    ASSERT_EQ(m.log().size(), 1u);
    EXPECT_TRUE(m.log()[0].isError);
    EXPECT_NE(m.log()[0].message.find("snapper"), std::string::npos);
}

TEST_F(LinuxFlowTest, NoSnapshotToolShowsTheEmptyState) {
    tools = linux.toolConfigWithout({"snapper", "timeshift"});
    AppModel& m = makeModel();
    m.loadSnapshots();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.snapshotsTool(), "");
    EXPECT_TRUE(m.snapshots().empty());
    EXPECT_TRUE(m.log().empty());
}

TEST_F(LinuxFlowTest, FlatpakRuntimesDeleteAndRemoveUnused) {
    writeFile(tools.flatpakSystemDir + "/runtime/org.kde.Platform/x86_64/5.15/active/f",
              2 * 1024 * 1024);
    writeFile(tools.flatpakUserDir + "/runtime/org.gnome.Platform/x86_64/46/active/f", 1024 * 1024);
    writeFile(tools.flatpakUserDir + "/runtime/org.old.Sdk/x86_64/1/active/f", 512 * 1024);
    linux.setFlatpak({"system\torg.kde.Platform\tx86_64\t5.15",
                      "user\torg.gnome.Platform\tx86_64\t46", "user\torg.old.Sdk\tx86_64\t1"},
                     {"org.gnome.Maps\torg.gnome.Platform/x86_64/46"}, tools.flatpakUserDir,
                     tools.flatpakSystemDir);
    AppModel& m = makeModel();
    m.setSelectedID(std::string("runtimes"));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(m.runtimes().size(), 3u);
    EXPECT_EQ(m.runtimes()[0].name, "org.kde.Platform 5.15");
    EXPECT_GE(m.runtimes()[0].sizeBytes, 2 * 1024 * 1024);
    EXPECT_EQ(m.runtimes()[1].state, "使用中: org.gnome.Maps");

    // A runtime an application runs on names it: the application stops
    // working. (The confirmation's default button is Cancel, as for all.)
    m.confirmDeleteRuntime(m.runtimes()[1]);
    ASSERT_TRUE(m.pendingAction());
    EXPECT_NE(m.pendingAction()->message.find(
                  "このランタイムを使っている次のアプリは、削除すると起動できなくなります:\n"
                  "org.gnome.Maps"),
              std::string::npos)
        << m.pendingAction()->message;
    m.setPendingAction(std::nullopt);

    m.confirmDeleteRuntime(m.runtimes()[0]);
    ASSERT_TRUE(m.pendingAction());
    EXPECT_EQ(m.pendingAction()->message.find("起動できなくなります"), std::string::npos);
    ASSERT_TRUE(m.pendingAction());
    EXPECT_EQ(m.pendingAction()->title, "org.kde.Platform 5.15 を削除しますか？");
    standIns.clearCalls();
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(*m.notice(), "org.kde.Platform 5.15 を削除しました。");
    EXPECT_EQ(adminLines(standIns).size(), 1u) << "the system installation";
    EXPECT_EQ(m.runtimes().size(), 2u);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.state("flatpak").status, Status::done) << "its row is measured again";

    m.setNotice(std::nullopt);
    m.confirmDeleteUnavailableSims();
    ASSERT_TRUE(m.pendingAction());
    EXPECT_EQ(m.pendingAction()->title, "使用されていない Flatpak ランタイムを削除しますか？");
    EXPECT_NE(m.pendingAction()->message.find("flatpak uninstall --unused"), std::string::npos);
    accept();
    EXPECT_EQ(m.busyMessage(), std::optional<std::string>("Flatpak を整理中…"));
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(*m.notice(), "使用されていない Flatpak ランタイムを削除しました。");
    ASSERT_EQ(m.runtimes().size(), 1u) << "the list is loaded again";
    EXPECT_EQ(m.runtimes()[0].name, "org.gnome.Platform 46");
    EXPECT_EQ(m.state("flatpak").status, Status::done) << "its category is measured again";
}

TEST_F(LinuxFlowTest, NativeCommandConfirmsRunsAndRescans) {
    AppModel& m = makeModel();
    const CleanCategory journal = cat("journal");
    m.scan(journal);
    ASSERT_TRUE(waitStatus("journal", Status::done));
    const std::int64_t before = m.state("journal").bytes;

    auto commands = m.nativeCommands(journal);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id, "journal_vacuum");
    EXPECT_TRUE(m.nativeCommands(cat("plain")).empty());

    m.confirmNativeCommand(journal, "journal_vacuum");
    ASSERT_TRUE(waitFor([&] { return m.pendingAction().has_value(); }));
    EXPECT_EQ(m.pendingAction()->title, "「システムジャーナル」で次のコマンドを実行しますか？");
    const std::string& msg = m.pendingAction()->message;
    EXPECT_NE(msg.find("実行するコマンド:\n" + bin + "journalctl --vacuum-time=2weeks"),
              std::string::npos)
        << msg;
    EXPECT_NE(msg.find("残るもの: 直近 2 週間のログ"), std::string::npos) << msg;
    EXPECT_NE(msg.find("管理者パスワード"), std::string::npos) << msg;
    EXPECT_EQ(m.pendingAction()->destructiveLabel, "実行");
    standIns.clearCalls();
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(adminLines(standIns),
              (std::vector<std::string>{bin + "journalctl --vacuum-time=2weeks"}));
    EXPECT_NE(m.notice()->find("Vacuuming done, freed 48.0M"), std::string::npos) << *m.notice();
    ASSERT_FALSE(m.log().empty());
    EXPECT_NE(m.log().back().message.find("Vacuuming done"), std::string::npos);
    EXPECT_FALSE(m.log().back().isError);
    EXPECT_EQ(m.state("journal").status, Status::done);
    EXPECT_LT(m.state("journal").bytes, before) << "rescanned after the command";
    EXPECT_TRUE(exists(home + "/journal/system.journal"));
}

TEST_F(LinuxFlowTest, NativeCommandCancelFailureAndMissingAgent) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string notice;  // the start of it
        bool errorLogged;
    } cases[] = {
        {"cancel", [&] { standIns.setMode("pkexec", StandInMode::cancel); }, "キャンセルしました。",
         false},
        {"failure",
         [&] {
             standIns.setMode("pkexec", StandInMode::ok);
             linux.setMode("journalctl", "fail");
         },
         "失敗しました: " + bin + "journalctl --vacuum-time=2weeks\n\njournalctl: error", true},
        {"no agent",
         [&] {
             linux.setMode("journalctl", "ok");
             writeText(bin + "pkexec-no-agent",
                       "#!/bin/sh\necho 'Error executing command as another user: No "
                       "authentication agent found.' >&2\nexit 127\n",
                       0755);
             tools.pkexec = bin + "pkexec-no-agent";
         },
         "失敗しました: " + bin + "journalctl --vacuum-time=2weeks\n\n管理者パスワードを尋ねられ",
         true},
    };
    for (auto& c : cases) {
        c.arrange();
        AppModel& m = makeModel();
        m.confirmNativeCommand(cat("journal"), "journal_vacuum");
        ASSERT_TRUE(waitFor([&] { return m.pendingAction().has_value(); })) << c.name;
        accept();
        ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); })) << c.name;
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(m.notice()->substr(0, c.notice.size()), c.notice)
            << c.name << ": " << *m.notice();
        const bool logged = !m.log().empty() && m.log().back().isError;
        EXPECT_EQ(logged, c.errorLogged) << c.name;
        EXPECT_TRUE(exists(home + "/journal/system@0001-0002.journal~")) << c.name;
    }
}

TEST_F(LinuxFlowTest, AHangingCommandIsStoppedAndEndsAsCancelled) {
    linux.setMode("journalctl", "hang");
    AppModel& m = makeModel();
    EXPECT_FALSE(m.canStop());
    m.confirmNativeCommand(cat("journal"), "journal_vacuum");
    ASSERT_TRUE(waitFor([&] { return m.pendingAction().has_value(); }));
    accept();
    EXPECT_TRUE(m.canStop()) << "the busy overlay offers 中止";
    ASSERT_TRUE(waitFor([&] { return !standIns.hangingPids().empty(); }));
    m.stopRunning();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(*m.notice(), "キャンセルしました。");
    EXPECT_FALSE(m.canStop());
    EXPECT_TRUE(standIns.hangingPids().empty()) << "the command's process is gone";
    EXPECT_TRUE(exists(home + "/journal/system@0001-0002.journal~"));
}

TEST_F(LinuxFlowTest, MeasureOnlyCategoriesAreNeverDeletedAsFiles) {
    AppModel& m = makeModel();
    const CleanCategory docker = cat("docker");
    ASSERT_FALSE(docker.engineOnly.empty());
    m.scan(docker);
    ASSERT_TRUE(waitStatus("docker", Status::done));
    ASSERT_GT(m.state("docker").bytes, 0);

    m.confirmCleanCategory(docker, true);
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    EXPECT_FALSE(m.pendingAction());
    EXPECT_EQ(m.notice(), std::optional<std::string>(docker.engineOnly));
    m.setNotice(std::nullopt);
    m.confirmDelete({home + "/docker/overlay2/abc"}, false);
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    EXPECT_FALSE(m.pendingAction());
    EXPECT_EQ(m.notice(), std::optional<std::string>(docker.engineOnly));
    m.setNotice(std::nullopt);
    m.confirmDelete({home + "/docker/overlay2/abc/layer", home + "/plain"}, true);
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    EXPECT_FALSE(m.pendingAction()) << "one such path refuses the whole deletion";
    EXPECT_TRUE(exists(home + "/docker/overlay2/abc/layer"));

    EXPECT_EQ(m.engineOnlyReasonFor(home + "/dockerfile"), "") << "a sibling is not inside";
    EXPECT_NE(m.engineOnlyReasonFor(home), "") << "a folder holding one";
    EXPECT_EQ(m.engineOnlyReason(cat("plain")), "");
    for (const char* id : {"journal", "docker", "flatpak"})
        EXPECT_NE(cat(id).engineOnly.find("「"), std::string::npos) << id << " names its command";
}

}  // namespace
}  // namespace kelvara
