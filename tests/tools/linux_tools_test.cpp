// SPDX-License-Identifier: GPL-3.0-or-later
// Linux's own cleaning tools over stand-ins: program discovery, file-system
// snapshots (Snapper, Timeshift), Flatpak runtimes, the native cleaning
// commands and the explanation of an administrator prompt that cannot ask.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>

#include <gtest/gtest.h>

#include "fixtures/linux_stand_ins.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait_here.h"
#include "tools/flatpak_tools.h"
#include "tools/fs_snapshots.h"
#include "tools/native_commands.h"
#include "tools/program_finder.h"
#include "tools/shell.h"
#include "tools/tool_output.h"

namespace kelvara {
namespace {

using fixtures::LinuxStandIns;
using fixtures::StandIns;

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : "\n") + x;
    return s;
}

// The administrator command lines the pkexec stand-in received.
// What the administrator helper ran, one command a line.
std::vector<std::string> adminLines(const StandIns& s) {
    return s.rootLines();
}

class LinuxTools : public ::testing::Test {
  protected:
    StandIns base;
    LinuxStandIns linux{base};
    ToolConfig tools = linux.toolConfig();
    std::string bin = base.folder() + "/bin/";
};

// --- Program discovery ---------------------------------------------------

TEST(ProgramFinderTest, ConfigurationPathsSystemFoldersAndPath) {
    fixtures::TempDir dir("kelvara-finder");
    const std::string sys = dir.sub("sys"), user = dir.sub("user");
    fixtures::makeDirs(sys);
    fixtures::makeDirs(user);
    fixtures::writeText(sys + "/tool", "#!/bin/sh\n", 0755);
    fixtures::writeText(user + "/tool", "#!/bin/sh\n", 0755);
    fixtures::writeText(user + "/plain", "not executable", 0644);
    ::chmod(user.c_str(), 0777);  // a folder anyone may write to

    ToolConfig t;
    t.systemDirs = {sys};
    t.searchUserPath = false;
    EXPECT_EQ(ProgramFinder::find("tool", t), sys + "/tool");
    EXPECT_EQ(ProgramFinder::find("missing", t), std::nullopt);
    EXPECT_EQ(ProgramFinder::find("../sys/tool", t), std::nullopt) << "names only";

    t.programs["tool"] = user + "/tool";
    EXPECT_EQ(ProgramFinder::find("tool", t), user + "/tool") << "the configuration wins";
    t.programs["tool"] = "";
    EXPECT_EQ(ProgramFinder::find("tool", t), std::nullopt) << "empty: not installed";
    t.programs.erase("tool");

    // PATH first for the user's own tools, never for the administrator's;
    // and when Kelvara itself runs as root, a PATH folder others may write
    // to is passed over as well.
    const char* saved = std::getenv("PATH");
    const std::string keep = saved ? saved : "";
    ::setenv("PATH", (user + ":relative/dir:" + keep).c_str(), 1);
    t.searchUserPath = true;
    t.runningAsRoot = false;
    EXPECT_EQ(ProgramFinder::find("tool", t), user + "/tool");
    EXPECT_EQ(ProgramFinder::find("plain", t), std::nullopt);
    EXPECT_EQ(ProgramFinder::find("tool", t, ProgramFinder::RunAs::administrator), sys + "/tool");
    t.runningAsRoot = true;
    EXPECT_EQ(ProgramFinder::find("tool", t), sys + "/tool");
    ::setenv("PATH", keep.c_str(), 1);

    // A program in a folder others may write to is never run as root.
    t.systemDirs = {user};
    EXPECT_EQ(ProgramFinder::find("tool", t, ProgramFinder::RunAs::administrator), std::nullopt);
    EXPECT_FALSE(ProgramFinder::safeForAdministrator(user + "/tool"));
    EXPECT_TRUE(ProgramFinder::safeForAdministrator("/bin/sh"));
}

TEST(ProgramFinderTest, ALinkIsOnlyAsSafeAsEveryFolderOnTheWayToItsTarget) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the folders";
    fixtures::TempDir dir("kelvara-finder-links");
    const std::string safe = dir.sub("safe"), other = dir.sub("other"), deep = dir.sub("deep/er");
    for (const auto& d : {safe, other, deep}) fixtures::makeDirs(d);
    ::chmod(dir.path().c_str(), 0755);
    fixtures::writeText(other + "/tool", "#!/bin/sh\n", 0755);
    fixtures::writeText(deep + "/tool", "#!/bin/sh\n", 0755);
    // The folder holding the target belongs to another user.
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    struct Case {
        const char* name;
        std::string target;
        bool safe;
    } cases[] = {
        {"target in another user's folder", other + "/tool", false},
        {"relative into another user's folder", "../other/tool", false},
        {"target in root's folders", deep + "/tool", true},
        {"relative through ..", "../deep/er/tool", true},
        {"a link to a link into another user's folder", safe + "/to-other", false},
    };
    ASSERT_EQ(::symlink((other + "/tool").c_str(), (safe + "/to-other").c_str()), 0);
    for (const auto& c : cases) {
        const std::string link = safe + "/" + c.name;
        ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0) << c.name;
        EXPECT_EQ(ProgramFinder::safeForAdministrator(link), c.safe) << c.name;
    }
    // Through a link to the folder: the same rule on the link's target.
    ASSERT_EQ(::symlink(other.c_str(), (safe + "/dir").c_str()), 0);
    EXPECT_FALSE(ProgramFinder::safeForAdministrator(safe + "/dir/tool"));
}

// --- Snapper ---------------------------------------------------------------

TEST_F(LinuxTools, SnapperListsAsTheUserAndDeletesAsAdministrator) {
    auto listing = FsSnapshots::list(false, tools);
    EXPECT_EQ(listing.tool, "snapper");
    EXPECT_FALSE(listing.needsAdministrator);
    EXPECT_TRUE(listing.problems.empty()) << joined(listing.problems);
    std::vector<std::string> keys;
    for (const auto& s : listing.snapshots) keys.push_back(s.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"home #7", "root #41", "root #42", "root #43"}));
    EXPECT_FALSE(listing.snapshots[3].deletable) << "the running system's snapshot";
    EXPECT_EQ(listing.snapshots[1].description, "timeline");
    EXPECT_EQ(listing.snapshots[1].usedBytes, 41 * 1048576);

    base.clearCalls();
    ShellResult r = FsSnapshots::deleteSnapshots(
        {listing.snapshots[1], listing.snapshots[2], listing.snapshots[0]}, tools);
    EXPECT_EQ(r.status, 0) << r.err;
    // One prompt, each configuration's delete a command of its own.
    EXPECT_EQ(base.helperPrompts(), 1u);
    EXPECT_EQ(adminLines(base), (std::vector<std::string>{bin + "snapper -c root delete 41 42",
                                                          bin + "snapper -c home delete 7"}));
    EXPECT_EQ(linux.snapperSnapshots(),
              (std::vector<std::string>{"root|43|2026-12-18 08:00:00|boot|da"}));
    EXPECT_EQ(FsSnapshots::deleteSnapshots({}, tools), (ShellResult{0, "", ""}));
}

TEST_F(LinuxTools, SnapperThatRefusesTheUserIsListedWithAdministratorRights) {
    linux.setMode("snapper", "denied");
    auto listing = FsSnapshots::list(false, tools);
    EXPECT_TRUE(listing.needsAdministrator);
    EXPECT_TRUE(listing.snapshots.empty());
    auto admin = FsSnapshots::list(true, tools);
    EXPECT_FALSE(admin.needsAdministrator);
    EXPECT_EQ(admin.snapshots.size(), 4u);
    EXPECT_EQ(adminLines(base).back(), bin +
                                           "snapper --jsonout list --all-configs --columns "
                                           "number,default,active,date,description,used-space");

    base.setMode("pkexec", fixtures::StandInMode::cancel);
    auto cancelled = FsSnapshots::list(true, tools);
    EXPECT_TRUE(cancelled.snapshots.empty());
    EXPECT_TRUE(cancelled.cancelled);
}

TEST_F(LinuxTools, BadOrFailingOutputGivesAnEmptyListAndAProblem) {
    struct Case {
        const char* tool;
        const char* mode;
        bool admin;
    } cases[] = {{"snapper", "garbage", false},
                 {"snapper", "fail", false},
                 {"snapper", "garbage", true},
                 {"timeshift", "garbage", true},
                 {"timeshift", "fail", true}};
    for (const auto& c : cases) {
        linux.setMode("snapper", "ok");
        linux.setMode("timeshift", "ok");
        linux.setMode(c.tool, c.mode);
        ToolConfig t =
            std::string(c.tool) == "timeshift" ? linux.toolConfigWithout({"snapper"}) : tools;
        auto listing = FsSnapshots::list(c.admin, t);
        EXPECT_EQ(listing.tool, c.tool);
        EXPECT_TRUE(listing.snapshots.empty()) << c.tool << " " << c.mode;
        EXPECT_FALSE(listing.problems.empty()) << c.tool << " " << c.mode;
    }
}

TEST_F(LinuxTools, TimeshiftNeedsAdministratorRightsToList) {
    tools = linux.toolConfigWithout({"snapper"});
    EXPECT_EQ(FsSnapshots::installedTool(tools), "timeshift");
    auto listing = FsSnapshots::list(false, tools);
    EXPECT_EQ(listing.tool, "timeshift");
    EXPECT_TRUE(listing.needsAdministrator);
    auto admin = FsSnapshots::list(true, tools);
    ASSERT_EQ(admin.snapshots.size(), 3u);
    EXPECT_EQ(admin.snapshots[1].description, "before kernel update");

    base.clearCalls();
    ShellResult r = FsSnapshots::deleteSnapshots({admin.snapshots[0], admin.snapshots[2]}, tools);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(adminLines(base),
              (std::vector<std::string>{
                  bin + "timeshift --delete --snapshot 2026-12-16_09-45-12 --scripted",
                  bin + "timeshift --delete --snapshot 2026-12-18_08-30-02 --scripted"}));
    EXPECT_EQ(linux.timeshiftSnapshots(),
              (std::vector<std::string>{"2026-12-17_10-15-30|O|before kernel update"}));

    linux.setTimeshiftSnapshots({});
    auto none = FsSnapshots::list(true, tools);
    EXPECT_TRUE(none.snapshots.empty());
    EXPECT_TRUE(none.problems.empty()) << "no snapshots is not a problem";
}

TEST_F(LinuxTools, NeitherToolInstalled) {
    tools = linux.toolConfigWithout({"snapper", "timeshift"});
    EXPECT_EQ(FsSnapshots::installedTool(tools), "");
    auto listing = FsSnapshots::list(false, tools);
    EXPECT_EQ(listing.tool, "");
    EXPECT_TRUE(listing.snapshots.empty());
    EXPECT_FALSE(listing.needsAdministrator);
}

TEST_F(LinuxTools, AHangingListingEndsWhenTheToolIsKilled) {
    linux.setMode("snapper", "hang");
    auto pending = std::async(std::launch::async, [&] { return FsSnapshots::list(false, tools); });
    EXPECT_TRUE(
        fixtures::waitHere([&] { return !base.hangingPids().empty(); }, fixtures::kWaitMs, 10));
    EXPECT_EQ(base.killHanging(), 1);
    auto listing = pending.get();
    EXPECT_TRUE(listing.snapshots.empty());
    EXPECT_FALSE(listing.problems.empty());
}

// --- Flatpak -----------------------------------------------------------------

class FlatpakFixture : public LinuxTools {
  protected:
    void SetUp() override {
        userDir = dir.sub("user/flatpak");
        systemDir = dir.sub("system/flatpak");
        const std::string gnome = userDir + "/runtime/org.gnome.Platform/x86_64/46/active/files";
        fixtures::writeFile(gnome + "/lib/big.so", 3 * 1024 * 1024);
        fixtures::writeFile(gnome + "/lib/small.so", 64 * 1024);
        // A hard link inside the runtime counts once.
        ::link((gnome + "/lib/big.so").c_str(), (gnome + "/lib/big-link.so").c_str());
        fixtures::writeFile(userDir + "/runtime/org.gnome.Platform.Locale/x86_64/46/active/x",
                            16 * 1024);
        fixtures::writeFile(systemDir + "/runtime/org.kde.Platform/x86_64/5.15/active/files/a",
                            1024 * 1024);
        linux.setFlatpak(
            {"user\torg.gnome.Platform\tx86_64\t46", "user\torg.gnome.Platform.Locale\tx86_64\t46",
             "system\torg.kde.Platform\tx86_64\t5.15"},
            {"org.gnome.Maps\torg.gnome.Platform/x86_64/46",
             "org.gnome.Weather\torg.gnome.Platform/x86_64/46"},
            userDir, systemDir);
        tools.flatpakUserDir = userDir;
        tools.flatpakSystemDir = systemDir;
    }
    fixtures::TempDir dir{"kelvara-flatpak"};
    std::string userDir, systemDir;
};

TEST_F(FlatpakFixture, ListsMeasuresAndMarksUsage) {
    auto listing = FlatpakTools::list(tools);
    EXPECT_TRUE(listing.problems.empty()) << joined(listing.problems);
    ASSERT_EQ(listing.runtimes.size(), 3u);
    const auto& gnome = listing.runtimes[0];
    EXPECT_EQ(gnome.id, "org.gnome.Platform");
    struct stat big {
    }, small{};
    ::stat((userDir + "/runtime/org.gnome.Platform/x86_64/46/active/files/lib/big.so").c_str(),
           &big);
    ::stat((userDir + "/runtime/org.gnome.Platform/x86_64/46/active/files/lib/small.so").c_str(),
           &small);
    // Files once (the hard link not again) plus the folders' own blocks.
    EXPECT_GE(gnome.sizeBytes, (big.st_blocks + small.st_blocks) * 512);
    EXPECT_LT(gnome.sizeBytes, (2 * big.st_blocks + small.st_blocks) * 512);
    EXPECT_EQ(gnome.usedBy, (std::vector<std::string>{"org.gnome.Maps", "org.gnome.Weather"}));
    EXPECT_EQ(listing.runtimes[1].id, "org.kde.Platform");
    EXPECT_TRUE(listing.runtimes[1].usedBy.empty());
    EXPECT_EQ(listing.runtimes[2].usedBy.size(), 2u) << "an extension of a used runtime";

    SimRuntime row = FlatpakTools::toRuntime(gnome);
    EXPECT_EQ(row.id, "user:runtime/org.gnome.Platform/x86_64/46");
    EXPECT_EQ(row.state, "使用中: org.gnome.Maps ほか 1 件");
    EXPECT_EQ(FlatpakTools::toRuntime(listing.runtimes[1]).state, "未使用");
}

TEST_F(FlatpakFixture, UninstallsUserRuntimesAsTheUserAndSystemOnesAsAdministrator) {
    base.clearCalls();
    ShellResult r =
        FlatpakTools::uninstall("user:runtime/org.gnome.Platform.Locale/x86_64/46", tools);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(adminLines(base).empty());
    EXPECT_FALSE(fixtures::exists(userDir + "/runtime/org.gnome.Platform.Locale/x86_64/46"));

    r = FlatpakTools::uninstall("system:runtime/org.kde.Platform/x86_64/5.15", tools);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(adminLines(base),
              (std::vector<std::string>{bin + "flatpak uninstall --system --noninteractive -y "
                                              "runtime/org.kde.Platform/x86_64/5.15"}));
    EXPECT_EQ(linux.flatpakRuntimes(),
              (std::vector<std::string>{"user\torg.gnome.Platform\tx86_64\t46"}));

    for (const char* bad : {"user:app/org.x/x86_64/1", "user:runtime/a/b", "nobody:runtime/a/b/c",
                            "user:runtime/-rf/x86_64/1", "user:runtime/a b/x/1"})
        EXPECT_EQ(FlatpakTools::uninstall(bad, tools).status, -1) << bad;
}

TEST_F(FlatpakFixture, UninstallUnusedCoversBothInstallations) {
    EXPECT_EQ(FlatpakTools::uninstallUnusedCommandLine(true, tools),
              bin + "flatpak uninstall --unused --user --noninteractive -y\n" + bin +
                  "flatpak uninstall --unused --system --noninteractive -y");
    ShellResult r = FlatpakTools::uninstallUnused(true, tools);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(linux.flatpakRuntimes(),
              (std::vector<std::string>{"user\torg.gnome.Platform\tx86_64\t46"}));
}

// --- Native commands ---------------------------------------------------------

TEST_F(LinuxTools, EveryNativeCommandRunsWithItsRights) {
    struct Case {
        const char* id;
        const char* line;  // after the stand-in folder
        bool admin;
        const char* lastLine;
    } cases[] = {
        {"journal_vacuum", "journalctl --vacuum-time=2weeks", true,
         "Vacuuming done, freed 48.0M of archived journals from /var/log/journal/8a3c."},
        {"apt_clean", "apt-get clean", true, ""},
        // Tests run as root, who needs no docker group.
        {"docker_prune", "docker system prune -f", false, "Total reclaimed space: 1.21GB"},
        {"docker_prune_all", "docker system prune -a -f", false, "Total reclaimed space: 1.21GB"},
        {"podman_prune", "podman system prune -f", false, "Total reclaimed space: 1.21GB"},
        {"npm_cache_clean", "npm cache clean --force", false,
         "npm WARN using --force Recommended protections disabled."},
        {"pnpm_store_prune", "pnpm store prune", false, "Removed 42 packages"},
        {"pip_cache_purge", "pip cache purge", false, "Files removed: 12"},
        {"conda_clean", "conda clean --all -y", false, "Will remove 3 (120.4 MB) package(s)."},
        {"go_clean", "go clean -cache -modcache", false, ""},
    };
    ASSERT_EQ(NativeCommands::all().size(), std::size(cases) + 1) << "and snap's";
    for (const auto& c : cases) {
        const NativeCommand* command = NativeCommands::byId(c.id);
        ASSERT_TRUE(command) << c.id;
        auto prepared = NativeCommands::prepare(*command, tools);
        ASSERT_TRUE(prepared) << c.id;
        EXPECT_EQ(prepared->commandLine, bin + c.line) << c.id;
        EXPECT_EQ(prepared->asAdministrator, c.admin) << c.id;
        base.clearCalls();
        ShellResult r = NativeCommands::run(*prepared, tools);
        EXPECT_EQ(r.status, 0) << c.id << ": " << r.err;
        EXPECT_EQ(adminLines(base).size(), c.admin ? 1u : 0u) << c.id;
        const std::string last = ToolOutput::lastLines(r, 1);
        EXPECT_EQ(last, c.lastLine) << c.id;
    }
}

TEST_F(LinuxTools, NativeCommandsOnlyWhereTheProgramIsInstalled) {
    auto ids = [](const std::vector<NativeCommand>& v) {
        std::vector<std::string> out;
        for (const auto& c : v) out.push_back(c.id);
        return out;
    };
    EXPECT_EQ(ids(NativeCommands::available("node_caches", tools)),
              (std::vector<std::string>{"npm_cache_clean", "pnpm_store_prune"}));
    EXPECT_EQ(ids(NativeCommands::available("node_caches", linux.toolConfigWithout({"pnpm"}))),
              (std::vector<std::string>{"npm_cache_clean"}));
    EXPECT_EQ(ids(NativeCommands::available("python_caches", linux.toolConfigWithout({"pip"}))),
              (std::vector<std::string>{"conda_clean"}));
    ToolConfig pip3 = linux.toolConfigWithout({"pip"});
    pip3.programs["pip3"] = bin + "pip";
    EXPECT_EQ(NativeCommands::prepare(*NativeCommands::byId("pip_cache_purge"), pip3)->program,
              bin + "pip");
    EXPECT_TRUE(NativeCommands::available("trash", tools).empty());
}

TEST_F(LinuxTools, NativeCommandEmptiesItsTargetsAndKeepsActiveJournals) {
    fixtures::TempDir dir("kelvara-journal");
    fixtures::writeFile(dir.sub("system.journal"), 8192);
    fixtures::writeFile(dir.sub("system@0005f1-0001.journal~"), 8192);
    fixtures::writeFile(dir.sub("user-1000@abc.journal"), 8192);
    linux.setTargets("journalctl", {dir.path()});
    auto prepared = NativeCommands::prepare(*NativeCommands::byId("journal_vacuum"), tools);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(NativeCommands::run(*prepared, tools).status, 0);
    EXPECT_TRUE(fixtures::exists(dir.sub("system.journal")));
    EXPECT_FALSE(fixtures::exists(dir.sub("user-1000@abc.journal")));
}

TEST_F(LinuxTools, SnapRemovesEveryDisabledRevisionInOnePrompt) {
    auto prepared = NativeCommands::prepare(*NativeCommands::byId("snap_old_revisions"), tools);
    ASSERT_TRUE(prepared);
    EXPECT_FALSE(prepared->nothingToDo);
    EXPECT_EQ(prepared->commandLine, bin + "snap remove core20 --revision=2105\n" + bin +
                                         "snap remove firefox --revision=3504");
    base.clearCalls();
    ShellResult r = NativeCommands::run(*prepared, tools);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(base.helperPrompts(), 1u) << "one prompt for every revision";
    EXPECT_EQ(adminLines(base),
              (std::vector<std::string>{bin + "snap remove core20 --revision=2105",
                                        bin + "snap remove firefox --revision=3504"}));
    EXPECT_EQ(linux.snapRows().size(), 2u);
    auto again = NativeCommands::prepare(*NativeCommands::byId("snap_old_revisions"), tools);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->nothingToDo);

    linux.setMode("snap", "garbage");
    auto garbage = NativeCommands::prepare(*NativeCommands::byId("snap_old_revisions"), tools);
    ASSERT_TRUE(garbage);
    EXPECT_TRUE(garbage->nothingToDo);
    EXPECT_FALSE(garbage->problems.empty());
}

// --- The administrator prompt that cannot ask ----------------------------------

TEST(AdminExplanation, SaysWhatIsMissing) {
    struct Case {
        const char* name;
        int status;
        const char* err;
        const char* mentions;  // nullptr: no explanation
    } cases[] = {
        {"no agent", 127,
         "Error executing command as another user: No authentication agent found.\n"
         "Administrator rights were not granted: not authorized, or no authentication agent is "
         "running (pkexec exit status 127).",
         "認証エージェントが動いていません"},
        {"polkit unreachable", 127,
         "Error checking for authorization org.freedesktop.policykit.exec: GDBus.Error:"
         "org.freedesktop.DBus.Error.ServiceUnknown: The name org.freedesktop.PolicyKit1 was not "
         "provided by any .service files\n",
         "polkit (システムの権限サービス) に接続できません"},
        {"not authorized", 127,
         "Error executing command as another user: Not authorized\n(pkexec exit status 127).",
         "管理者権限がないか"},
        {"cancel", 126, "Request dismissed\nUser canceled. (-128)", nullptr},
        {"the command failed", 1, "rm: cannot remove 'x': Operation not permitted\n", nullptr},
        {"success", 0, "", nullptr},
    };
    for (const auto& c : cases) {
        ShellResult r{c.status, "", c.err};
        auto text = Shell::adminUnavailableExplanation(r);
        if (!c.mentions) {
            EXPECT_FALSE(text) << c.name;
            continue;
        }
        ASSERT_TRUE(text) << c.name;
        EXPECT_NE(text->find(c.mentions), std::string::npos) << c.name << ": " << *text;
        EXPECT_NE(text->find("sudo"), std::string::npos) << c.name;
        EXPECT_EQ(text->find("Error"), std::string::npos) << "no raw English: " << c.name;
        EXPECT_EQ(Shell::adminFailureText(r), *text);
    }
    EXPECT_EQ(Shell::adminFailureText(ShellResult{1, "out\n", "err\n"}), "out\n\nerr");
}

TEST_F(LinuxTools, PkexecWithoutAnAgentIsExplainedThroughTheRunner) {
    tools.adminViaOsascript = false;
    tools.pkexec = base.folder() + "/bin/pkexec-without-agent";
    fixtures::writeText(tools.pkexec,
                        "#!/bin/sh\necho 'Error executing command as another user: No "
                        "authentication agent found.' >&2\nexit 127\n",
                        0755);
    ShellResult r = Shell::admin("true", tools);
    EXPECT_EQ(r.status, 127);
    auto text = Shell::adminUnavailableExplanation(r);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("認証エージェントが動いていません"), std::string::npos);
}

}  // namespace
}  // namespace kelvara
