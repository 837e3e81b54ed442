// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-in tools that fail, are cancelled, hang, print megabytes, print bytes
// that are not UTF-8 or malformed JSON, or die by a signal: through the
// snapshot and runtime listings, the administrator deletion (both runners),
// and through the model, whose GUI thread must never wait for them.
#include <gtest/gtest.h>

#include <QTimer>

#include <future>
#include <thread>

#include "fixtures/fake_home.h"
#include "fixtures/pending_action.h"
#include "fixtures/sentinel.h"
#include "fixtures/shell_text.h"
#include "fixtures/stand_ins.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "tools/cleaner.h"
#include "tools/shell.h"
#include "tools/sim_tools.h"
#include "tools/snapshot_tools.h"

namespace kelvara {
namespace {

using fixtures::StandInMode;

// Runs fn on a helper thread; when the stand-in hangs, kills it once it is
// seen hanging, so the call returns. Returns fn's result.
template <class Fn>
auto runKillingHangs(fixtures::StandIns& tools, StandInMode mode, Fn fn) {
    auto future = std::async(std::launch::async, fn);
    if (mode == StandInMode::hang) {
        EXPECT_TRUE(fixtures::waitHere([&] { return !tools.hangingPids().empty(); }));
        // The call is still waiting for the program while it hangs.
        EXPECT_EQ(future.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        EXPECT_GE(tools.killHanging(), 1);
    }
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return future.get();
}

struct ListCase {
    StandInMode mode;
    std::vector<std::string> snapshots;  // expected dates
    std::vector<std::string> runtimes;   // expected runtime ids, in order
};

const std::vector<std::string> kDates = {"2026-12-16-094512", "2026-12-17-101530",
                                         "2026-12-18-083002"};
const std::vector<std::string> kRuntimeOrder = {"9D8E7F60-5A4B-3C2D-1E0F-A9B8C7D6E5F4",
                                                "5B0C2F7E-1A3B-4C5D-8E9F-0A1B2C3D4E5F",
                                                "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"};

std::vector<std::string> with(std::vector<std::string> v, const std::string& extra) {
    v.push_back(extra);
    return v;
}

class ToolListing : public ::testing::TestWithParam<ListCase> {};

TEST_P(ToolListing, SnapshotsAndRuntimes) {
    fixtures::Sentinel sentinel;
    fixtures::StandIns tools;
    tools.setMode("tmutil", GetParam().mode);
    tools.setMode("xcrun", GetParam().mode);
    auto dates = runKillingHangs(tools, GetParam().mode,
                                 [&] { return SnapshotTools::list(tools.toolConfig()); });
    EXPECT_EQ(dates, GetParam().snapshots);
    for (const auto& d : dates) EXPECT_TRUE(fixtures::validUtf8(d));
    auto runtimes = runKillingHangs(tools, GetParam().mode,
                                    [&] { return SimTools::listRuntimes(tools.toolConfig()); });
    std::vector<std::string> ids;
    for (const auto& r : runtimes) {
        ids.push_back(r.id);
        EXPECT_TRUE(fixtures::validUtf8(r.name)) << r.id;
    }
    EXPECT_EQ(ids, GetParam().runtimes);
    EXPECT_EQ(sentinel.changes(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ToolListing,
    ::testing::Values(
        ListCase{StandInMode::ok, kDates, kRuntimeOrder}, ListCase{StandInMode::fail, {}, {}},
        ListCase{StandInMode::cancel, {}, {}}, ListCase{StandInMode::hang, {}, {}},
        ListCase{StandInMode::flood, kDates, with(kRuntimeOrder, "PADDING")},
        ListCase{StandInMode::badUtf8,
                 with(kDates, "2026-12-18-" + fixtures::kReplacement + fixtures::kReplacement),
                 with(kRuntimeOrder, "ODD")},
        ListCase{StandInMode::signal, {}, {}}),
    [](const auto& info) { return std::string(fixtures::standInModeName(info.param.mode)); });

TEST(ToolListingBadJson, MalformedOutputGivesEmptyOrRepairedLists) {
    fixtures::StandIns tools;
    tools.setMode("tmutil", StandInMode::badJson);
    tools.setMode("xcrun", StandInMode::badJson);
    // Binary junk: whatever is taken from it is repaired text.
    for (const auto& d : SnapshotTools::list(tools.toolConfig()))
        EXPECT_TRUE(fixtures::validUtf8(d));
    EXPECT_TRUE(SimTools::listRuntimes(tools.toolConfig()).empty());
}

TEST(ToolListingBadJson, RuntimeOddValuesKeepTheirDefaults) {
    fixtures::StandIns tools;
    tools.setRuntimes(
        {{"A", R"("a": {"identifier": 5, "sizeBytes": "big", "deletable": "no", "lastUsedAt": 7})"},
         {"B", R"("b-x": {"sizeBytes": 1e300})"},
         {"C", R"("c": {"sizeBytes": -12, "version": null})"}});
    auto runtimes = SimTools::listRuntimes(tools.toolConfig());
    ASSERT_EQ(runtimes.size(), 3u);
    for (const auto& r : runtimes) {
        if (r.id == "a") {
            EXPECT_EQ(r.sizeBytes, 0);
            EXPECT_TRUE(r.deletable);
            EXPECT_FALSE(r.lastUsed);
        }
    }
}

// --- The administrator deletion through both runners ----------------------

struct AdminCase {
    StandInMode mode;
    bool removed;  // the path is gone afterwards
    // A text err must contain ("" for none), through the script runner and
    // through pkexec (whose helper answers in its own protocol).
    const char* errHolds;
    const char* pkexecErrHolds;
};

class AdminDeletion : public ::testing::TestWithParam<std::tuple<AdminCase, bool>> {};

TEST_P(AdminDeletion, RunsOrFailsAsTheRunnerSays) {
    const auto& [c, viaOsascript] = GetParam();
    fixtures::Sentinel sentinel;
    fixtures::StandIns tools;
    fixtures::TempDir dir("kelvara-admin");
    const std::string victim = dir.sub("it's a \"victim\" $(touch pwned) 100%");
    ASSERT_TRUE(fixtures::writeFile(victim + "/inner", 1000));
    ToolConfig config = tools.toolConfig();
    config.adminViaOsascript = viaOsascript;
    const std::string runner = viaOsascript ? "osascript" : "pkexec";
    tools.setMode(runner, c.mode);
    ShellResult r =
        runKillingHangs(tools, c.mode, [&] { return Cleaner::deleteAsAdmin({victim}, config); });
    EXPECT_EQ(r.status == 0, c.removed) << r.err.substr(0, 300);
    EXPECT_EQ(!fixtures::exists(victim), c.removed);
    const char* holds = viaOsascript ? c.errHolds : c.pkexecErrHolds;
    if (*holds) {
        EXPECT_NE(r.err.find(holds), std::string::npos) << r.err.substr(0, 300);
    }
    EXPECT_TRUE(fixtures::validUtf8(r.err));
    EXPECT_FALSE(fixtures::exists(dir.sub("pwned")));
    EXPECT_FALSE(fixtures::exists("pwned"));
    ASSERT_EQ(tools.calls(runner).size(), 1u);
    EXPECT_EQ(sentinel.changes(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AdminDeletion,
    ::testing::Combine(
        ::testing::Values(AdminCase{StandInMode::ok, true, "", ""},
                          AdminCase{StandInMode::fail, false, "Operation not permitted",
                                    "Not authorized"},
                          AdminCase{StandInMode::cancel, false, "-128", "Request dismissed"},
                          AdminCase{StandInMode::hang, false, "", ""},
                          AdminCase{StandInMode::flood, true, "eeee", "eeee"},
                          AdminCase{StandInMode::badUtf8, true, fixtures::kReplacement.c_str(),
                                    fixtures::kReplacement.c_str()},
                          AdminCase{StandInMode::signal, false, "", ""}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(fixtures::standInModeName(std::get<0>(info.param).mode)) +
               (std::get<1>(info.param) ? "_osascript" : "_pkexec");
    });

// Only the helper answers for each item; after the script runner's one rm
// line the items are merely looked at, so a kept one has no reason of its own.
TEST(AdminDeletionAnswers, OnlyTheHelperAnswersItemByItem) {
    for (const bool viaOsascript : {false, true}) {
        SCOPED_TRACE(viaOsascript ? "script runner" : "helper");
        fixtures::StandIns tools;
        fixtures::TempDir dir("kelvara-admin-answers");
        const std::string item = dir.sub("item");
        ASSERT_TRUE(fixtures::writeFile(item + "/inner", 10));
        ToolConfig config = tools.toolConfig();
        config.adminViaOsascript = viaOsascript;
        const Cleaner::AdminDeletion d =
            Cleaner::removeAsAdministrator(Cleaner::identify({item}), config);
        EXPECT_EQ(d.outcome, RunOutcome::done) << d.run.err;
        EXPECT_EQ(d.items.deleted.size(), 1u);
        EXPECT_EQ(d.answeredEach, !viaOsascript);
    }
}

// --- Through the model: the GUI thread never waits for a tool -------------

class ModelWithHangingTools : public ::testing::Test {
  protected:
    fixtures::Sentinel sentinel;
    fixtures::TempDir dir{"kelvara-model-tools"};
    fixtures::StandIns tools;
    std::unique_ptr<AppModel> model;

    void SetUp() override {
        fixtures::makeDirs(dir.sub("home"));
        AppModel::Config c;
        c.home = dir.sub("home");
        c.tools = tools.toolConfig();
        // The stand-ins are Time Machine's and the simulator runtimes' tools.
        c.services = FlavourServices::of(Flavour::macos);
        c.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{100, 50, 50}); };
        c.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
        c.openSettings = [] {};
        model = std::make_unique<AppModel>(std::move(c));
    }
    void TearDown() override {
        tools.killHanging();
        model.reset();
        EXPECT_TRUE(AppModel::waitForBackgroundTasks(30000));
        EXPECT_EQ(sentinel.changes(), "");
    }

    // While the stand-in hangs, timers on the GUI thread keep firing.
    void expectResponsiveWhileHanging() {
        ASSERT_TRUE(fixtures::waitFor([&] { return !tools.hangingPids().empty(); }));
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(1);
        EXPECT_TRUE(fixtures::waitFor([&] { return ticks >= 20; }));
        EXPECT_FALSE(tools.hangingPids().empty());
        // Whatever the model runs next (a new listing) must not hang again.
        for (const char* t : {"tmutil", "xcrun", "pkexec", "osascript"})
            tools.setMode(t, StandInMode::ok);
        EXPECT_GE(tools.killHanging(), 1);
    }
};

TEST_F(ModelWithHangingTools, SnapshotListing) {
    tools.setMode("tmutil", StandInMode::hang);
    model->loadSnapshots();
    EXPECT_TRUE(model->snapshotsLoading());
    expectResponsiveWhileHanging();
    ASSERT_TRUE(fixtures::waitFor([&] { return !model->snapshotsLoading(); }));
    EXPECT_TRUE(model->snapshots().empty());
}

TEST_F(ModelWithHangingTools, RuntimeListing) {
    tools.setMode("xcrun", StandInMode::hang);
    model->loadRuntimes();
    EXPECT_TRUE(model->runtimesLoading());
    expectResponsiveWhileHanging();
    ASSERT_TRUE(fixtures::waitFor([&] { return !model->runtimesLoading(); }));
    EXPECT_TRUE(model->runtimes().empty());
}

TEST_F(ModelWithHangingTools, SnapshotDeletionThenSignalAndFlood) {
    model->loadSnapshots();
    ASSERT_TRUE(fixtures::waitFor(
        [&] { return !model->snapshotsLoading() && model->snapshots().size() == 3; }));
    for (StandInMode mode : {StandInMode::hang, StandInMode::signal, StandInMode::flood}) {
        SCOPED_TRACE(fixtures::standInModeName(mode));
        tools.setMode("pkexec", mode);
        model->confirmDeleteSnapshots({model->snapshots()[0]});
        ASSERT_TRUE(fixtures::acceptPending(*model));
        if (mode == StandInMode::hang) expectResponsiveWhileHanging();
        ASSERT_TRUE(fixtures::waitFor(
            [&] { return !model->busyMessage() && !model->hasRunningTasks(); }, 60000));
        tools.setMode("pkexec", StandInMode::ok);
    }
    // Only the flood run deleted (its runner still ran the command line).
    EXPECT_EQ(tools.snapshots().size(), 2u);
    ASSERT_TRUE(fixtures::waitFor([&] { return !model->snapshotsLoading(); }));
    EXPECT_EQ(model->snapshots(), tools.snapshots());
}

TEST_F(ModelWithHangingTools, RuntimeDeletionFailuresReachTheUser) {
    model->loadRuntimes();
    ASSERT_TRUE(fixtures::waitFor(
        [&] { return !model->runtimesLoading() && model->runtimes().size() == 3; }));
    for (StandInMode mode :
         {StandInMode::fail, StandInMode::signal, StandInMode::hang, StandInMode::flood}) {
        SCOPED_TRACE(fixtures::standInModeName(mode));
        model->setNotice(std::nullopt);
        tools.setMode("xcrun", mode);
        model->confirmDeleteRuntime(model->runtimes()[0]);
        ASSERT_TRUE(fixtures::acceptPending(*model));
        if (mode == StandInMode::hang) expectResponsiveWhileHanging();
        ASSERT_TRUE(fixtures::waitFor([&] { return !model->hasRunningTasks(); }, 60000));
        if (mode != StandInMode::flood) {
            // A failure is told, never silent.
            EXPECT_TRUE(model->notice().has_value());
        }
        tools.setMode("xcrun", StandInMode::ok);
        model->loadRuntimes();
        ASSERT_TRUE(fixtures::waitFor(
            [&] { return !model->runtimesLoading() && !model->runtimes().empty(); }));
    }
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

// Every odd name through the privileged command line: the runner's shell gets
// exactly those paths (nothing else is removed, no command inside a name runs),
// and snapshot dates reach the tool byte for byte.
TEST(HostileNames, ThroughThePrivilegedCommands) {
    for (bool viaOsascript : {false, true}) {
        SCOPED_TRACE(viaOsascript ? "osascript" : "pkexec");
        fixtures::Sentinel sentinel;
        fixtures::StandIns tools;
        fixtures::TempDir dir("kelvara-admin");
        std::vector<std::string> victims;
        for (const auto& name : fixtures::hostileNameList()) {
            victims.push_back(dir.sub("v/" + name));
            ASSERT_TRUE(fixtures::writeFile(victims.back() + "/inner", 100));
        }
        ASSERT_TRUE(fixtures::writeFile(dir.sub("v/keep me"), 100));
        ToolConfig config = tools.toolConfig();
        config.adminViaOsascript = viaOsascript;
        ShellResult r = Cleaner::deleteAsAdmin(victims, config);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const auto& v : victims) EXPECT_FALSE(fixtures::exists(v)) << fixtures::escaped(v);
        EXPECT_TRUE(fixtures::exists(dir.sub("v/keep me")));
        EXPECT_FALSE(fixtures::exists(dir.sub("pwned")));
        EXPECT_FALSE(fixtures::exists("pwned"));

        std::vector<std::string> dates = fixtures::hostileNameList();
        tools.setSnapshots(dates);
        tools.clearCalls();
        r = SnapshotTools::deleteSnapshots(dates, config);
        std::vector<std::string> received;
        for (const auto& c : tools.calls("tmutil"))
            if (c.args.size() == 2 && c.args[0] == "deletelocalsnapshots")
                received.push_back(c.args[1]);
        EXPECT_EQ(received, dates);
        EXPECT_EQ(sentinel.changes(), "");
    }
}

}  // namespace
}  // namespace kelvara
