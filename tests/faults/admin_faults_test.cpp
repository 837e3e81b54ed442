// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of root's part and of the runner of external programs: what root
// removes after the password prompt, which programs root runs, how each
// command's own result is reported, how a hung command ends, and in which
// language the readers get the tools' output. Each row is a way Kelvara was
// once made to lose data, run a user's program as root or misreport.
//
// The helper runs as a child of the test (through a stand-in pkexec that
// grants at once) or in this process, as Kelvara does when it is root; the
// mounts are made in the test's private mount namespace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "fixtures/child_process.h"
#include "fixtures/private_mounts.h"
#include "fixtures/temp_dir.h"
#include "tools/admin_runner.h"
#include "tools/cleaner.h"
#include "tools/fs_snapshots.h"
#include "tools/native_commands.h"
#include "tools/program_finder.h"
#include "tools/shell.h"

namespace kelvara {
namespace {

using fixtures::exists;
using fixtures::makeDirs;
using fixtures::readText;
using fixtures::TempDir;
using fixtures::writeScript;
using fixtures::writeText;

const bool kPrivateMounts = fixtures::enterPrivateMountNamespace();

// A user's session (not root) whose password prompt grants at once after
// running `beforeGrant`: what another process of the user does while the
// prompt is open.
ToolConfig promptThatGrants(const TempDir& dir, const std::string& beforeGrant = "") {
    ToolConfig t;
    t.adminViaOsascript = false;
    t.runningAsRoot = false;
    t.adminHelper = KELVARA_ADMIN_HELPER;
    t.systemDirs.clear();
    t.pkexec =
        writeScript(dir / "pkexec", "echo x >> \"$0.prompts\"\n" + beforeGrant + "exec \"$@\"\n");
    return t;
}

// Kelvara running as root: no prompt, and a pkexec that records being asked.
ToolConfig runningAsRoot(const TempDir& dir) {
    ToolConfig t = promptThatGrants(dir);
    t.runningAsRoot = true;
    return t;
}

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The process whose id the file holds has ended (or is a zombie).
bool ended(const std::string& pidFile) {
    const std::string text = readText(pidFile);
    if (text.empty()) return false;
    const std::string stat = readText("/proc/" + std::to_string(std::stol(text)) + "/stat");
    const std::size_t paren = stat.rfind(')');
    return stat.empty() ||
           (paren != std::string::npos && stat.size() > paren + 2 && stat[paren + 2] == 'Z');
}

void waitForText(const std::string& path) {
    for (int i = 0; i < 500 && readText(path).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// --- A swap while the password prompt is open ----------------------------------

struct SwapCase {
    const char* name;
    std::string item;     // below the cache, what was confirmed
    std::string swapped;  // what the user's process replaces with a link to the victim
};

TEST(AdminFaults, ASwapDuringThePromptReachesNothingBehindTheLink) {
    const SwapCase cases[] = {
        {"the item itself", "thumbnails", "thumbnails"},
        {"a folder on the way", "thumbnails/large", "thumbnails"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("kelvara-admin-swap");
        const std::string cache = dir / "home/.cache";
        ASSERT_TRUE(makeDirs(cache + "/thumbnails/large"));
        ASSERT_TRUE(writeText(cache + "/thumbnails/large/a.png", "x"));
        // A root-only folder the user cannot read, holding the same names.
        const std::string victim = dir / "root-only";
        ASSERT_TRUE(makeDirs(victim + "/large", 0700));
        ASSERT_EQ(::chmod(victim.c_str(), 0700), 0);
        ASSERT_TRUE(writeText(victim + "/large/a.png", "root's"));
        ASSERT_TRUE(writeText(victim + "/precious", "root's"));

        const std::string item = cache + "/" + c.item;
        const std::string swapped = cache + "/" + c.swapped;
        const auto items = Cleaner::identify({item});
        const ToolConfig tools = promptThatGrants(dir, "mv " + Shell::quoteWord(swapped) + " " +
                                                           Shell::quoteWord(swapped + ".old") +
                                                           "\nln -s " + Shell::quoteWord(victim) +
                                                           " " + Shell::quoteWord(swapped) + "\n");
        const Cleaner::AdminDeletion d = Cleaner::removeAsAdministrator(items, tools);
        EXPECT_EQ(readText(tools.pkexec + ".prompts"), "x\n");
        EXPECT_EQ(d.outcome, RunOutcome::done) << d.run.err;
        EXPECT_TRUE(d.items.deleted.empty());
        EXPECT_EQ(d.items.failed.size(), 1u);
        if (!d.items.failed.empty()) {
            EXPECT_EQ(d.items.failed[0].path, item);
        }
        EXPECT_EQ(readText(victim + "/large/a.png"), "root's");
        EXPECT_EQ(readText(victim + "/precious"), "root's");
        EXPECT_TRUE(fixtures::isSymlink(swapped)) << "the link itself is the user's";
        EXPECT_EQ(readText(swapped + ".old/" + c.item.substr(c.swapped.size()) +
                           (c.item == c.swapped ? "large/a.png" : "/a.png")),
                  "x");
    }
}

// --- A volume mounted inside an item, as root ----------------------------------

TEST(AdminFaults, RootNeverCrossesIntoAVolumeMountedInsideAnItem) {
    if (!kPrivateMounts) GTEST_SKIP() << "needs a private mount namespace";
    for (const bool inProcess : {false, true}) {
        SCOPED_TRACE(inProcess ? "Kelvara running as root" : "through the prompt");
        TempDir dir("kelvara-admin-mount");
        const std::string item = dir / "home/.cache/thumbnails";
        ASSERT_TRUE(makeDirs(item + "/mnt"));
        ASSERT_TRUE(writeText(item + "/own", "x"));
        fixtures::TmpfsMount volume(item + "/mnt");
        ASSERT_TRUE(volume.mounted()) << volume.error();
        ASSERT_TRUE(makeDirs(item + "/mnt/deep"));
        ASSERT_TRUE(writeText(item + "/mnt/deep/on-the-volume", "keep"));

        const ToolConfig tools = inProcess ? runningAsRoot(dir) : promptThatGrants(dir);
        const Cleaner::AdminDeletion d =
            Cleaner::removeAsAdministrator(Cleaner::identify({item}), tools);
        EXPECT_EQ(d.outcome, RunOutcome::done) << d.run.err;
        EXPECT_TRUE(d.items.deleted.empty());
        EXPECT_EQ(d.items.failed.size(), 1u);
        EXPECT_EQ(readText(item + "/mnt/deep/on-the-volume"), "keep");
        EXPECT_FALSE(exists(item + "/own")) << "what is on the item's own volume goes";
    }
}

// --- Programs from the user's folders, as root ---------------------------------

TEST(AdminFaults, RootNeverFindsAProgramTheUserCouldHavePlanted) {
    TempDir dir("kelvara-admin-planted");
    const std::string home = dir / "home";
    const std::string userPath = dir / "user-bin";
    const std::string ran = dir / "ran";
    ASSERT_TRUE(makeDirs(ran));
    const char* names[] = {"docker", "podman", "npm", "pip", "go", "flatpak", "snapper"};
    const std::string places[] = {userPath, home + "/.local/bin", home + "/bin", home + "/go/bin"};
    for (const auto& place : places) {
        ASSERT_TRUE(makeDirs(place));
        for (const char* n : names)
            writeScript(place + "/" + n,
                        "echo \"$0\" >> " + Shell::quoteWord(ran + "/" + n) + "\necho '[]'\n");
    }
    // The user's own files, as a user's process would have left them.
    ASSERT_TRUE(fixtures::chownTree(home, fixtures::kNobodyUid, fixtures::kNobodyGid));
    ASSERT_TRUE(fixtures::chownTree(userPath, fixtures::kNobodyUid, fixtures::kNobodyGid));

    {
        const ScopedEnv pathVar("PATH", userPath + ":/usr/bin:/bin");
        const ScopedEnv homeVar("HOME", home);
        for (const bool root : {false, true}) {
            ToolConfig tools;
            tools.systemDirs.clear();
            tools.runningAsRoot = root;
            for (const char* n : names) {
                const auto found = ProgramFinder::find(n, tools);
                // The system's own copy (on PATH's /usr/bin) may be found.
                if (root)
                    EXPECT_TRUE(!found || found->rfind(dir.path(), 0) != 0) << *found;
                else
                    EXPECT_EQ(found, userPath + "/" + n) << n << ": the user's own, for the user";
            }
        }
    }
    // The listings kelvara-cli runs as root look these programs up on its own.
    for (const char* command : {"runtimes", "snapshots"}) {
        fixtures::ProgramOptions o;
        o.env = {{"PATH", userPath + ":/usr/bin:/bin"},
                 {"HOME", home},
                 {"KELVARA_PLATFORM", "linux"},
                 {"XDG_DATA_HOME", home + "/.local/share"}};
        fixtures::runProgram({KELVARA_CLI, command}, o);
    }
    for (const char* n : names) EXPECT_EQ(readText(ran + "/" + n), "") << n << " ran as root";
}

TEST(AdminFaults, ALinkInARootFolderIsJudgedByWhereItLeads) {
    TempDir dir("kelvara-admin-link");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string system = dir / "system-bin";
    const std::string user = dir / "user-bin";
    ASSERT_TRUE(makeDirs(system));
    ASSERT_TRUE(makeDirs(user));
    // The program itself is root's; only the folder it sits in is the user's.
    const std::string planted = writeScript(user + "/snapper", "exit 0\n");
    ASSERT_EQ(::chown(user.c_str(), fixtures::kNobodyUid, fixtures::kNobodyGid), 0);
    ASSERT_EQ(::symlink(planted.c_str(), (system + "/snapper").c_str()), 0);
    const std::string real = writeScript(system + "/journalctl", "exit 0\n");

    ToolConfig tools;
    tools.systemDirs = {system};
    using ProgramFinder::RunAs;
    EXPECT_EQ(ProgramFinder::find("snapper", tools, RunAs::administrator), std::nullopt);
    EXPECT_FALSE(ProgramFinder::safeForAdministrator(system + "/snapper"));
    EXPECT_EQ(ProgramFinder::find("journalctl", tools, RunAs::administrator), real)
        << "a root-owned program in a root-owned folder is found";
}

// --- Each command its own result -----------------------------------------------

TEST(AdminFaults, AnEarlierFailureIsNotHiddenByALaterSuccess) {
    TempDir dir("kelvara-admin-each");
    ToolConfig tools = promptThatGrants(dir);
    // Two disabled revisions; removing the first fails.
    tools.programs["snap"] =
        writeScript(dir / "snap",
                    "if [ \"$1\" = list ]; then\n"
                    "  echo 'Name    Version  Rev   Tracking  Publisher  Notes'\n"
                    "  echo 'core20  1        1001  -         canonical  disabled'\n"
                    "  echo 'lxd     5        2002  -         canonical  disabled'\n"
                    "  exit 0\n"
                    "fi\n"
                    "echo \"$*\" >> \"$0.ran\"\n"
                    "[ \"$2\" = core20 ] && { echo 'cannot remove core20' >&2; exit 3; }\n"
                    "exit 0\n");
    tools.programs["snapper"] = writeScript(
        dir / "snapper", "echo \"$*\" >> \"$0.ran\"\n[ \"$2\" = root ] && exit 5\nexit 0\n");

    const NativeCommand* snap = nullptr;
    for (const auto& c : NativeCommands::all())
        if (!c.programs.empty() && c.programs.front() == "snap") snap = &c;
    ASSERT_NE(snap, nullptr);
    const auto prepared = NativeCommands::prepare(*snap, tools);
    ASSERT_TRUE(prepared);
    const std::vector<ShellResult> each = NativeCommands::runEach(*prepared, tools);
    ASSERT_EQ(each.size(), 2u);
    EXPECT_EQ(each[0].status, 3);
    EXPECT_EQ(each[1].status, 0);
    EXPECT_EQ(NativeCommands::run(*prepared, tools).status, 3);
    EXPECT_EQ(readText(tools.programs["snap"] + ".ran"),
              "remove core20 --revision=1001\nremove lxd --revision=2002\n"
              "remove core20 --revision=1001\nremove lxd --revision=2002\n");

    // Snapshot deletion: one command per configuration, the failing one first.
    FsSnapshot a;
    a.tool = "snapper";
    a.config = "root";
    a.id = "41";
    FsSnapshot b = a;
    b.config = "home";
    b.id = "7";
    const ShellResult deleted = FsSnapshots::deleteSnapshots({a, b}, tools);
    EXPECT_EQ(deleted.status, 5);
    EXPECT_EQ(deleted.outcome(), RunOutcome::failed);
    EXPECT_EQ(readText(tools.programs["snapper"] + ".ran"),
              "-c root delete 41\n-c home delete 7\n");
}

TEST(AdminFaults, OnlyADismissedPromptIsACancel) {
    TempDir dir("kelvara-admin-126");
    ASSERT_TRUE(writeText(dir / "item", "x"));
    // pkexec's own 126, the helper never started: the prompt was dismissed.
    ToolConfig tools = promptThatGrants(dir);
    tools.pkexec = writeScript(dir / "dismissing-pkexec", "exit 126\n");
    const Cleaner::AdminDeletion d =
        Cleaner::removeAsAdministrator(Cleaner::identify({dir / "item"}), tools);
    EXPECT_EQ(d.outcome, RunOutcome::cancelled);
    EXPECT_TRUE(exists(dir / "item"));

    // A command that itself exits 126 failed, through the prompt or as root.
    for (const bool root : {false, true}) {
        SCOPED_TRACE(root ? "as root" : "through the prompt");
        ToolConfig t = root ? runningAsRoot(dir) : promptThatGrants(dir);
        t.programs["journalctl"] = writeScript(dir / "journalctl", "echo busy >&2\nexit 126\n");
        const ShellResult r = AdminRunner::runCommand({"journal_vacuum", {}}, t);
        EXPECT_EQ(r.status, 126);
        EXPECT_EQ(r.outcome(), RunOutcome::failed);
    }
}

// --- kelvara-cli's status when something was kept ------------------------------

TEST(AdminFaults, ACleanThatKeptAnItemExitsNonZero) {
    if (!kPrivateMounts) GTEST_SKIP() << "needs a private mount namespace";
    TempDir dir("kelvara-admin-cli");
    const std::string home = dir / "home";
    const std::string cache = home + "/.cache";
    ASSERT_TRUE(makeDirs(cache + "/app/mnt"));
    ASSERT_TRUE(makeDirs(cache + "/other"));
    ASSERT_TRUE(writeText(cache + "/app/data.bin", std::string(8192, 'x')));
    ASSERT_TRUE(writeText(cache + "/other/data.bin", std::string(8192, 'x')));
    fixtures::TmpfsMount volume(cache + "/app/mnt");
    ASSERT_TRUE(volume.mounted()) << volume.error();
    ASSERT_TRUE(writeText(cache + "/app/mnt/on-the-volume", "keep"));

    fixtures::ProgramOptions o;
    o.env = {{"HOME", home},
             {"KELVARA_PLATFORM", "linux"},
             {"XDG_CACHE_HOME", cache},
             {"XDG_CONFIG_HOME", home + "/.config"},
             {"XDG_DATA_HOME", home + "/.local/share"},
             {"XDG_RUNTIME_DIR", std::nullopt}};
    const auto r = fixtures::runProgram({KELVARA_CLI, "clean", "--yes", "user_caches"}, o);
    EXPECT_EQ(r.status, 1) << r.out << r.err;  // an item was not removed
    EXPECT_EQ(readText(cache + "/app/mnt/on-the-volume"), "keep");
    EXPECT_FALSE(exists(cache + "/other/data.bin")) << "the rest was done";
}

// --- A command that hangs ------------------------------------------------------

TEST(AdminFaults, AStoppedCommandTakesItsWholeGroupAlong) {
    TempDir dir("kelvara-admin-hang");
    ToolConfig tools;
    tools.systemDirs.clear();
    // It starts a child of its own, then hangs.
    tools.programs["npm"] = writeScript(
        dir / "npm", "sleep 100000 &\necho $! > \"$0.child\"\necho $$ > \"$0.pid\"\nwait\n");
    const NativeCommand* npm = NativeCommands::byId("npm_cache_clean");
    ASSERT_NE(npm, nullptr);
    const auto prepared = NativeCommands::prepare(*npm, tools);
    ASSERT_TRUE(prepared);
    ASSERT_FALSE(prepared->asAdministrator);
    const Shell::StopFlag stop = Shell::makeStopFlag();
    std::thread stopper([&] {
        waitForText(tools.programs["npm"] + ".pid");
        stop->store(true);
    });
    const ShellResult r = NativeCommands::run(*prepared, tools, stop);
    stopper.join();
    EXPECT_EQ(r.outcome(), RunOutcome::cancelled);
    for (int i = 0; i < 200 && !ended(tools.programs["npm"] + ".child"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ended(tools.programs["npm"] + ".pid"));
    const bool childEnded = ended(tools.programs["npm"] + ".child");
    EXPECT_TRUE(childEnded) << "no child outlives the stop";
    if (!childEnded) ::kill(std::stoi(readText(tools.programs["npm"] + ".child")), SIGKILL);
}

// --- Root's own commands need no prompt ----------------------------------------

TEST(AdminFaults, AsRootJournalAndAptRunWithoutPkexec) {
    TempDir dir("kelvara-admin-root");
    ToolConfig tools = runningAsRoot(dir);
    tools.programs["journalctl"] = writeScript(dir / "journalctl", "echo \"$*\" >> \"$0.ran\"\n");
    tools.programs["apt-get"] = writeScript(dir / "apt-get", "echo \"$*\" >> \"$0.ran\"\n");
    const auto results =
        AdminRunner::runCommands({{"journal_vacuum", {}}, {"apt_clean", {}}}, tools);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome(), RunOutcome::done) << results[0].err;
    EXPECT_EQ(results[1].outcome(), RunOutcome::done) << results[1].err;
    EXPECT_EQ(readText(tools.programs["journalctl"] + ".ran"), "--vacuum-time=2weeks\n");
    EXPECT_EQ(readText(tools.programs["apt-get"] + ".ran"), "clean\n");
    EXPECT_FALSE(exists(tools.pkexec + ".prompts")) << "pkexec was asked";
}

// --- The readers get the tools' own English ------------------------------------

TEST(AdminFaults, SnapshotListingsAreReadInTheToolsOwnLanguage) {
    TempDir dir("kelvara-admin-locale");
    ToolConfig tools;
    tools.systemDirs.clear();
    tools.programs["snapper"] = "";
    // Timeshift translates its header and counts, as it does under ja_JP.UTF-8.
    tools.programs["timeshift"] =
        writeScript(dir / "timeshift",
                    "[ \"$1\" = --list ] || exit 1\n"
                    "echo 'Device : /dev/sda2'\n"
                    "echo 'Mode   : RSYNC'\n"
                    "if [ \"$LC_ALL\" = C ]; then\n"
                    "  echo '2 snapshots, 120.5 GB free'\n  echo\n"
                    "  printf '%-5s%-3s%-21s%-6s%s\\n' Num '' Name Tags Description\n"
                    "else\n"
                    "  echo '2 スナップショット、120.5 GB 空き'\n  echo\n"
                    "  printf '%-5s%-3s%-21s%-6s%s\\n' 番号 '' 名前 タグ 説明\n"
                    "fi\n"
                    "echo '------------------------------------------------------------'\n"
                    "printf '%-5s%-3s%-21s%-6s%s\\n' 0 '>' 2026-12-01_10-00-01 D daily\n"
                    "printf '%-5s%-3s%-21s%-6s%s\\n' 1 '>' 2026-12-02_10-00-01 D daily\n");
    const ScopedEnv lcAll("LC_ALL", "ja_JP.UTF-8");
    const ScopedEnv lang("LANG", "ja_JP.UTF-8");
    const FsSnapshotListing listing = FsSnapshots::list(false, tools);
    EXPECT_EQ(listing.tool, "timeshift");
    EXPECT_EQ(listing.snapshots.size(), 2u);
    EXPECT_TRUE(listing.problems.empty()) << listing.problems.front();
}

}  // namespace
}  // namespace kelvara
