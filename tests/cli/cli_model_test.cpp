// SPDX-License-Identifier: GPL-3.0-or-later
// kelvara-cli scan / clean over a generated fixture home: the figures equal
// du's, and emptying a category into the Trash leaves only its roots.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/child_process.h"
#include "fixtures/fake_home.h"
#include "fixtures/temp_dir.h"
#include "fixtures/trash_list.h"
#include "fixtures/tree_snapshot.h"

namespace kelvara {
namespace {

using fixtures::runProgram;

class CliModel : public ::testing::Test {
  protected:
    fixtures::TempDir dir{"kelvara-cli-model"};
    fixtures::FakeHome fake;

    void SetUp() override {
        const auto help = runProgram({KELVARA_CLI, "help"});
        if (help.out.find("scan [--json]") == std::string::npos)
            GTEST_SKIP() << "kelvara-cli was built without the model";
    }

    void make(const fixtures::FakeHomeOptions& options = {}) {
        ::chmod(dir.path().c_str(), 0755);  // reachable for the unprivileged user
        fake = fixtures::makeFakeHome(dir.sub("f"), options);
    }

    fixtures::ProgramOptions env() const {
        fixtures::ProgramOptions o;
        o.env = fake.env();
        o.env["XDG_CONFIG_HOME"] = dir.sub("config");  // no preference of the real user
        o.env["XDG_RUNTIME_DIR"] = std::nullopt;
        o.timeoutSeconds = 300;
        return o;
    }

    fixtures::ProgramResult cli(std::vector<std::string> args, bool asNobody = false) {
        std::vector<std::string> argv{KELVARA_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        fixtures::ProgramOptions o = env();
        o.asNobody = asNobody;
        return runProgram(argv, o);
    }

    // du -sxB1 of each root on its own (a hard link counts once per walk).
    std::int64_t du(const std::vector<std::string>& roots, bool asNobody = false) {
        std::int64_t sum = 0;
        for (const auto& r : roots) {
            fixtures::ProgramOptions o;
            o.asNobody = asNobody;
            const auto res = runProgram({"du", "-sxB1", "-D", r}, o);
            sum += std::stoll(res.out);
        }
        return sum;
    }

    nlohmann::json scanJson(const std::vector<std::string>& ids = {}, bool asNobody = false) {
        std::vector<std::string> args{"scan", "--json"};
        args.insert(args.end(), ids.begin(), ids.end());
        const auto r = cli(args, asNobody);
        EXPECT_EQ(r.status, 0) << r.err;
        return nlohmann::json::parse(r.out);
    }
};

std::int64_t ownAllocation(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
}

TEST_F(CliModel, ScanJsonEqualsDuOfTheRoots) {
    make();
    const nlohmann::json out = scanJson();
    ASSERT_TRUE(out.contains("categories"));
    ASSERT_TRUE(out["disk"].is_object());
    EXPECT_GT(out["disk"]["total"].get<std::int64_t>(), 0);
    EXPECT_EQ(out["disk"]["availableForImportant"], out["disk"]["available"]);
    int done = 0, missing = 0;
    for (const auto& c : out["categories"]) {
        SCOPED_TRACE(c["id"].get<std::string>());
        for (const char* key :
             {"id", "name", "status", "bytes", "files", "dirs", "unreadable", "roots", "excluded"})
            EXPECT_TRUE(c.contains(key)) << key;
        const std::string status = c["status"];
        const auto roots = c["roots"].get<std::vector<std::string>>();
        if (status == "missing") {
            ++missing;
            EXPECT_TRUE(roots.empty());
            EXPECT_EQ(c["bytes"], 0);
            continue;
        }
        ASSERT_EQ(status, "done");
        ++done;
        EXPECT_EQ(c["bytes"].get<std::int64_t>(), du(roots));
        for (const auto& r : roots) EXPECT_EQ(r.rfind(fake.root, 0), 0u) << r;
    }
    EXPECT_GE(done, 20);
    EXPECT_GE(missing, 1);  // the system folders of another platform
    // The given ids only, in the given order.
    const nlohmann::json two = scanJson({"trash", "user_caches"});
    ASSERT_EQ(two["categories"].size(), 2u);
    EXPECT_EQ(two["categories"][0]["id"], "trash");
    EXPECT_EQ(two["categories"][1]["id"], "user_caches");
    EXPECT_EQ(cli({"scan", "no_such_id"}).status, 2);
    const auto steps = cli({"scan", "--report-steps", "user_caches"});
    EXPECT_EQ(steps.status, 0);
    EXPECT_NE(steps.err.find("longest GUI-thread step: "), std::string::npos) << steps.err;
    EXPECT_NE(steps.out.find("user_caches\tユーザーキャッシュ\tdone\t"), std::string::npos)
        << steps.out;
}

TEST_F(CliModel, UnreadableFoldersAreCountedForAnUnprivilegedUser) {
    if (!fixtures::canDropPrivileges()) GTEST_SKIP() << "cannot drop privileges here";
    fixtures::FakeHomeOptions o;
    o.ownedByNobody = true;
    make(o);
    const nlohmann::json out = scanJson({"user_caches"}, true);
    const auto& c = out["categories"][0];
    SCOPED_TRACE(out.dump());
    EXPECT_EQ(c["status"], "done");
    EXPECT_GE(c["unreadable"].get<int>(), 1);
    EXPECT_EQ(c["bytes"].get<std::int64_t>(), du(c["roots"].get<std::vector<std::string>>(), true));
}

// A root this user cannot read is said to be unreadable, not empty, and the
// command fails; nothing is touched.
TEST_F(CliModel, CleaningAnUnreadableRootSaysSoAndFails) {
    if (!fixtures::canDropPrivileges()) GTEST_SKIP() << "cannot drop privileges here";
    fixtures::FakeHomeOptions o;
    o.ownedByNobody = true;
    make(o);
    const std::string caches = fake.home + "/Library/Caches";
    ASSERT_EQ(::chown(caches.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(caches.c_str(), 0700), 0);
    const std::string before = runProgram({"ls", "-AR", caches}).out;
    const auto r = cli({"clean", "--yes", "user_caches"}, true);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("~/Library/Caches を読み取れませんでした (Permission denied)。"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("削除する項目がありません"), std::string::npos) << r.out;
    EXPECT_EQ(runProgram({"ls", "-AR", caches}).out, before);
}

TEST_F(CliModel, CleanToTheTrashMovesTheContentsAndLeavesOnlyTheRoot) {
    make();
    const std::string caches = fake.home + "/Library/Caches";
    const auto before = fixtures::TreeSnapshot::take(fake.outside);
    // Without a terminal and without --yes nothing happens.
    auto refused = cli({"clean", "--trash", "user_caches"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find("「ユーザーキャッシュ」の中身をすべてゴミ箱に入れますか？"),
              std::string::npos)
        << refused.out;
    EXPECT_FALSE(fixtures::exists(fake.trash() + "/files"));

    std::vector<std::string> children;
    {
        const auto r = runProgram({"ls", "-A", caches});
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) children.push_back(line);
    }
    ASSERT_GE(children.size(), 5u);
    const auto r = cli({"clean", "--trash", "--yes", "user_caches"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("をゴミ箱に入れました。容量を解放するにはゴミ箱を空にしてください。"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(runProgram({"ls", "-A", caches}).out, "");
    // The fixture's Trash holds them, readable by the freedesktop tools.
    // trash-list also lists the trashes of the machine's other volumes: only
    // the lines about the fixture's caches count.
    const auto listed = fixtures::trashListedUnder(caches + "/", env());
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.lines.size(), children.size());
    // The escaping link went to the Trash as a link; what it points at is untouched.
    EXPECT_EQ(fixtures::TreeSnapshot::take(fake.outside), before);
    // A rescan finds only the root's own allocation (0 where folders take no blocks).
    const nlohmann::json after = scanJson({"user_caches"});
    EXPECT_EQ(after["categories"][0]["bytes"].get<std::int64_t>(), ownAllocation(caches));
    EXPECT_EQ(after["categories"][0]["bytes"].get<std::int64_t>(), du({caches}));
    EXPECT_EQ(after["categories"][0]["files"], 0);
}

TEST_F(CliModel, CleaningForGoodReportsWhatWasFreed) {
    make();
    const std::string logs = fake.home + "/Library/Logs";
    const auto r = cli({"clean", "--yes", "user_logs"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("「ユーザーログ」の中身をすべて完全に削除しますか？"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("この操作は取り消せません。"), std::string::npos);
    EXPECT_NE(r.out.find("を解放しました。"), std::string::npos) << r.out;
    EXPECT_EQ(runProgram({"ls", "-A", logs}).out, "");
    EXPECT_FALSE(fixtures::exists(fake.trash() + "/files"));
    // Nothing left: the notice says so and nothing failed.
    const auto again = cli({"clean", "--yes", "user_logs"});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("削除する項目がありません"), std::string::npos) << again.out;
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

TEST_F(CliModel, QuickCleanEmptiesTheQuickCleanCategoriesForGood) {
    make();
    const std::string caches = fake.home + "/Library/Caches";
    const std::string logs = fake.home + "/Library/Logs";
    const std::string appSupport = fake.home + "/Library/Application Support";
    const auto keep = fixtures::TreeSnapshot::take(appSupport);
    auto refused = cli({"quick-clean"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find("クイッククリーンを実行しますか？"), std::string::npos)
        << refused.out;
    EXPECT_NE(runProgram({"ls", "-A", caches}).out, "");
    const auto r = cli({"quick-clean", "--yes"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("を解放しました。"), std::string::npos) << r.out;
    EXPECT_EQ(runProgram({"ls", "-A", caches}).out, "");
    EXPECT_EQ(runProgram({"ls", "-A", logs}).out, "");
    EXPECT_EQ(runProgram({"ls", "-A", fake.home + "/.Trash"}).out, "");
    EXPECT_FALSE(fixtures::exists(fake.trash() + "/files"));    // for good, not to the Trash
    EXPECT_EQ(fixtures::TreeSnapshot::take(appSupport), keep);  // not a quick-clean category
}

TEST_F(CliModel, AnItemThatCannotBeDeletedMakesTheExitStatusOne) {
    make();
    // A mounted volume inside the category can never be removed with it.
    const std::string logs = fake.home + "/Library/Logs";
    const std::string mnt = logs + "/volume";
    ASSERT_TRUE(fixtures::makeDirs(mnt));
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    fixtures::writeText(mnt + "/kept", "x");
    const auto r = cli({"clean", "--yes", "user_logs"});
    ::umount2(mnt.c_str(), MNT_DETACH);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("1 項目は削除できませんでした"), std::string::npos) << r.out;
    // Everything else went.
    EXPECT_EQ(runProgram({"ls", "-A", logs}).out, "volume\n");
}

TEST_F(CliModel, AProtectedItemThatWasSkippedMakesTheExitStatusFour) {
    make();
    // An immutable file: the system refuses its removal even to root.
    const std::string logs = fake.home + "/Library/Logs";
    const std::string locked = logs + "/locked.log";
    ASSERT_TRUE(fixtures::writeText(locked, "x"));
    if (runProgram({"chattr", "+i", locked}).status != 0)
        GTEST_SKIP() << "this file system keeps no immutable attribute";
    const auto r = cli({"clean", "--yes", "user_logs"});
    runProgram({"chattr", "-i", locked});
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_TRUE(fixtures::exists(locked));
    EXPECT_EQ(runProgram({"ls", "-A", logs}).out, "locked.log\n") << "the rest went";
}

TEST_F(CliModel, CleanKeepsTheWindowsRules) {
    make();
    const auto before = fixtures::TreeSnapshot::take(fake.home);
    // A danger category is never emptied in bulk.
    auto danger = cli({"clean", "--yes", "mail"});
    EXPECT_EQ(danger.status, 2) << danger.out << danger.err;
    EXPECT_NE(danger.err.find("kelvara-cli clean: refusing to empty mail: its risk is danger"),
              std::string::npos)
        << danger.err;
    // Nor the home folder.
    auto home = cli({"clean", "--yes", "explore_home"});
    EXPECT_EQ(home.status, 1) << home.out << home.err;
    EXPECT_NE(home.err.find("kelvara-cli clean: refusing to empty explore_home: it would empty the "
                            "home folder \"" +
                            fake.home + "\""),
              std::string::npos)
        << home.err;
    EXPECT_EQ(fixtures::TreeSnapshot::take(fake.home), before);
}

TEST_F(CliModel, SnapshotsAndRuntimesListNothingWithoutTheTools) {
    make();
    for (const char* cmd : {"snapshots", "runtimes"}) {
        const auto r = cli({cmd});
        EXPECT_EQ(r.status, 0) << cmd << r.err;
        EXPECT_EQ(r.out, "") << cmd;
    }
}

}  // namespace
}  // namespace kelvara
