// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of emptying in bulk: a danger category, "/", the home folder and a
// folder holding it are never emptied in one go, whether the command line
// asks (`kelvara-cli clean`) or the window's model does (a category's empty
// action, the quick clean). Every row checks that the refusal says why and
// that nothing changed.
//
// The row with HOME=/ is never given --yes: the refusal comes before the
// confirmation, and without a terminal an unconfirmed deletion is declined,
// so even a broken rule could not remove anything. It also runs as nobody,
// who may not remove the top-level folders. The model's rows delete through
// a recorder that only notes the paths it is given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

#include "fixtures/categories.h"
#include "fixtures/child_process.h"
#include "fixtures/fake_home.h"
#include "fixtures/pending_action.h"
#include "fixtures/sentinel.h"
#include "fixtures/temp_dir.h"
#include "fixtures/tree_snapshot.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "scan/scanner.h"
#include "tools/cleaner.h"

namespace kelvara {
namespace {

// Replaces every "{dir}" (the fixture's folder) and "{home}" (its fake home).
std::string fill(std::string text, const std::string& dir, const std::string& home) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir},
                                     std::pair<std::string, std::string>{"{home}", home}})
        for (std::size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    return text;
}

// --- The command line -----------------------------------------------------

struct CliCase {
    const char* name;
    std::vector<std::string> args;
    // Variables besides the fake home's, filled (HOME among them).
    std::map<std::string, std::string> env;
    bool asNobody;
    int status;
    std::string err;  // what standard error says, filled
};

class CliBulkRule : public ::testing::TestWithParam<CliCase> {
  protected:
    fixtures::Sentinel sentinel;
    fixtures::TempDir dir{"kelvara-bulk-faults"};
    void TearDown() override { EXPECT_EQ(sentinel.changes(), ""); }
};

TEST_P(CliBulkRule, IsRefusedAndNothingChanges) {
    const CliCase& c = GetParam();
    if (c.asNobody && !fixtures::canDropPrivileges()) GTEST_SKIP() << "needs root to drop";
    // The fake home lies in "{dir}/C", a folder a category may be rooted at.
    ::chmod(dir.path().c_str(), 0755);  // reachable for nobody
    ASSERT_TRUE(fixtures::makeDirs(dir.sub("C")));
    fixtures::FakeHomeOptions options;
    options.maxFileSize = 64 * 1024;
    options.outsideTarget = sentinel.path();
    const fixtures::FakeHome fake = fixtures::makeFakeHome(dir.sub("C"), options);
    sentinel.record();
    const auto before = fixtures::TreeSnapshot::take(fake.root);

    fixtures::ProgramOptions o;
    o.env = fake.env();
    o.env["XDG_CONFIG_HOME"] = dir.sub("config");
    o.env["XDG_RUNTIME_DIR"] = std::nullopt;
    for (const auto& [name, value] : c.env) o.env[name] = fill(value, dir.path(), fake.home);
    o.asNobody = c.asNobody;
    o.timeoutSeconds = 300;
    std::vector<std::string> argv{KELVARA_CLI};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const fixtures::ProgramResult r = fixtures::runProgram(argv, o);

    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(fill(c.err, dir.path(), fake.home)), std::string::npos) << r.err;
    // Refused before any confirmation was shown.
    EXPECT_EQ(r.out.find("の中身をすべて"), std::string::npos) << r.out;
    EXPECT_EQ(before.diff(fixtures::TreeSnapshot::take(fake.root)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CliBulkRule,
    ::testing::Values(
        // A danger category is refused before anything, even the categories
        // named with it that could be emptied.
        CliCase{"dangerCategory",
                {"clean", "--yes", "user_logs", "mail"},
                {{"HOME", "{home}"}},
                false,
                2,
                "kelvara-cli clean: refusing to empty mail: its risk is danger"},
        CliCase{"rootAsHome",
                {"clean", "explore_home"},
                {{"HOME", "/"}},
                true,
                1,
                "kelvara-cli clean: refusing to empty explore_home: it would empty the root "
                "folder \"/\""},
        CliCase{"homeFolderWrittenWithASlash",
                {"clean", "--yes", "explore_home"},
                {{"HOME", "{home}/"}},
                false,
                1,
                "kelvara-cli clean: refusing to empty explore_home: it would empty the home "
                "folder"},
        // The Linux caches follow XDG_CACHE_HOME, here a folder holding the home.
        CliCase{"folderHoldingTheHome",
                {"clean", "--yes", "user_caches"},
                {{"HOME", "{home}"}, {"KELVARA_PLATFORM", "linux"}, {"XDG_CACHE_HOME", "{dir}/C"}},
                false,
                1,
                "kelvara-cli clean: refusing to empty user_caches: it would empty \"{dir}/C\", "
                "which holds the home folder"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The window's model ---------------------------------------------------

CleanCategory folderCategory(const std::string& id, const std::string& root) {
    CleanCategory c = fixtures::folderCategory(id, {root}, false, Risk::safe, id);
    c.quickClean = true;
    return c;
}

struct ModelCase {
    const char* name;
    std::string home;  // filled
    std::string root;  // the refused category's root, filled
};

class ModelBulkRule : public ::testing::TestWithParam<ModelCase> {
  protected:
    fixtures::Sentinel sentinel;
    fixtures::TempDir dir{"kelvara-bulk-faults"};
    std::mutex mutex;
    std::vector<std::string> given;  // every path handed to the deleter
    std::unique_ptr<AppModel> model;

    void TearDown() override {
        model.reset();
        EXPECT_TRUE(AppModel::waitForBackgroundTasks(20000));
        EXPECT_EQ(sentinel.changes(), "");
    }
};

TEST_P(ModelBulkRule, IsRefusedAndTheQuickCleanLeavesItOut) {
    const ModelCase& c = GetParam();
    const std::string home = dir.sub("home");
    ASSERT_TRUE(fixtures::writeText(home + "/kept", "x"));
    ASSERT_TRUE(fixtures::writeText(dir.sub("ok/item"), "x"));
    AppModel::Config config;
    config.home = fill(c.home, dir.path(), home);
    config.categories = {folderCategory("refused", fill(c.root, dir.path(), home)),
                         folderCategory("ok", dir.sub("ok"))};
    // Nothing is walked ("/" would take long) and nothing is deleted.
    config.scanner = [](const std::string&, SizeStore&, const std::function<void(std::int64_t)>&,
                        const std::function<bool()>&) { return ScanStats{}; };
    config.deleter = [this](const std::vector<std::string>& paths, bool, const Cleaner::SizeFn&) {
        std::lock_guard lock(mutex);
        given.insert(given.end(), paths.begin(), paths.end());
        return DeleteOutcome{};
    };
    config.trashFolders = [] { return std::vector<std::string>{}; };
    config.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{1 << 30, 1 << 29, 1 << 29}); };
    config.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
    config.openSettings = [] {};
    model = std::make_unique<AppModel>(std::move(config));
    AppModel& m = *model;
    for (const auto& cat : m.categories()) m.scan(cat);
    ASSERT_TRUE(fixtures::waitFor([&] {
        return !m.hasRunningTasks() && m.state("refused").status == CategoryState::Status::done &&
               m.state("ok").status == CategoryState::Status::done;
    }));

    const CleanCategory refused = m.categories()[0];
    ASSERT_EQ(refused.id, "refused");
    for (bool permanent : {false, true}) {
        SCOPED_TRACE(permanent ? "for good" : "to the Trash");
        m.confirmCleanCategory(refused, permanent);
        // The roots are compared as files, off the GUI thread.
        ASSERT_TRUE(fixtures::waitFor([&] { return !m.hasRunningTasks() && m.notice(); }));
        EXPECT_FALSE(m.pendingAction());
        EXPECT_NE(m.notice().value_or("").find("「refused」の中身はまとめて削除できません。"),
                  std::string::npos)
            << m.notice().value_or("");
        m.setNotice(std::nullopt);
    }
    // The quick clean takes only the other category's item.
    m.confirmQuickClean({"refused", "ok"});
    ASSERT_TRUE(fixtures::acceptPending(m));
    ASSERT_TRUE(fixtures::waitFor([&] { return !m.busyMessage() && !m.hasRunningTasks(); }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(given, std::vector<std::string>{dir.sub("ok/item")});
}

INSTANTIATE_TEST_SUITE_P(Faults, ModelBulkRule,
                         ::testing::Values(ModelCase{"rootFolder", "{home}", "/"},
                                           ModelCase{"rootAsHome", "/", "/"},
                                           ModelCase{"homeFolder", "{home}", "{home}/"},
                                           ModelCase{"folderHoldingTheHome", "{home}", "{dir}"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara
