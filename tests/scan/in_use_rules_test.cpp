// SPDX-License-Identifier: GPL-3.0-or-later
// What counts as in use, installed or recent for the rows that read the
// tools' own files, one table per rule: Steam's games and tools, Lutris's
// and Heroic's runners, a running Steam, Flatpak and native apps, video
// project caches and kernels.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "fixtures/temp_dir.h"
#include "scan/app_leftovers.h"
#include "scan/game_launchers.h"

extern char** environ;

namespace kelvara {
namespace {

using fixtures::makeDirs;
using fixtures::writeText;

bool has(const std::vector<std::string>& v, const std::string& p) {
    return std::find(v.begin(), v.end(), p) != v.end();
}

// A Steam install with a second library; app 620 installed in the first,
// 1245620 in the second, 570 listed for a third library that is not mounted.
class SteamTest : public ::testing::Test {
  protected:
    fixtures::TempDir dir{"kelvara-steam"};
    std::string root = dir.sub("Steam");
    std::string lib2 = dir.sub("data/SteamLibrary");

    void SetUp() override {
        writeText(root + "/steamapps/libraryfolders.vdf",
                  "\"libraryfolders\" { \"0\" { \"path\" \"" + root + "\" } \"1\" { \"path\" \"" +
                      lib2 +
                      "\" } \"2\" { \"path\" \"/media/gone\" \"apps\" { \"570\" \"9\" } } }");
        writeText(root + "/steamapps/appmanifest_620.acf", "\"AppState\" { \"appid\" \"620\" }");
        writeText(lib2 + "/steamapps/appmanifest_1245620.acf", "\"AppState\" { }");
        writeText(root + "/config/config.vdf",
                  "\"InstallConfigStore\" { \"Software\" { \"Valve\" { \"Steam\" { "
                  "\"CompatToolMapping\" { \"0\" { \"name\" \"proton_8\" } \"1245620\" { \"name\" "
                  "\"GE-Proton9-20\" } } } } } }");
    }
    GameLaunchers::Steam steam() { return *GameLaunchers::readSteam(root); }
};

TEST_F(SteamTest, LeftoversAreThePerGameFoldersOfGamesInstalledNowhere) {
    struct Case {
        std::string folder;
        bool offered;
    };
    const Case cases[] = {
        {root + "/steamapps/shadercache/620", false},     // installed here
        {root + "/steamapps/compatdata/1245620", false},  // installed in the other library
        {lib2 + "/steamapps/shadercache/1245620", false},
        {root + "/steamapps/downloading/570", false},  // on a drive not mounted now
        {root + "/steamapps/shadercache/440", true},
        {root + "/steamapps/compatdata/292030", true},
        {lib2 + "/steamapps/temp/730", true},
        {lib2 + "/steamapps/downloading/730", true},
        {root + "/steamapps/compatdata/3141592653", false},  // a non-Steam game
        {root + "/steamapps/compatdata/notanid", false},
        {root + "/steamapps/common/440", false},  // not a per-game leftover folder
    };
    for (const auto& c : cases) makeDirs(c.folder);
    // A link named like a game is never taken.
    ::symlink(dir.sub("elsewhere").c_str(), (root + "/steamapps/shadercache/10").c_str());
    const auto found = GameLaunchers::gameLeftovers(steam());
    for (const auto& c : cases) EXPECT_EQ(has(found, c.folder), c.offered) << c.folder;
    EXPECT_FALSE(has(found, root + "/steamapps/shadercache/10"));
}

TEST_F(SteamTest, WithoutTheLibraryListNothingIsALeftover) {
    makeDirs(root + "/steamapps/shadercache/440");
    for (const char* text : {"", "garbled {{", "\"libraryfolders\" { }"}) {
        writeText(root + "/steamapps/libraryfolders.vdf", text);
        EXPECT_TRUE(GameLaunchers::gameLeftovers(steam()).empty()) << text;
    }
}

TEST_F(SteamTest, RuntimesInUseAreTheOnesSomeConfigurationChooses) {
    const std::string lutris = dir.sub("lutris");
    const std::string heroic = dir.sub("heroic");
    writeText(lutris + "/games/a-1.yml", "game:\n  prefix: /p\nwine:\n  version: lutris-8\n");
    writeText(lutris + "/runners/wine.yml", "wine:\n  version: lutris-default\n");
    writeText(heroic + "/config.json",
              R"({"defaultSettings":{"wineVersion":{"name":"Wine - Wine-GE-8","bin":"/x"}}})");
    writeText(heroic + "/GamesConfig/g.json", R"({"g":{"wineVersion":{"name":"custom","bin":")" +
                                                  heroic +
                                                  R"(/tools/proton/GE-Proton9-5/proton"}}})");
    writeText(root + "/compatibilitytools.d/renamed-folder/compatibilitytool.vdf",
              "\"compatibilitytools\" { \"compat_tools\" { \"GE-Proton9-20\" { } } }");
    writeText(root + "/steamapps/compatdata/620/config_info",
              "7.0-6\n" + root + "/steamapps/common/Proton 7.0/files/share/fonts/\n");
    struct Case {
        std::string folder;
        bool offered;
    };
    const Case cases[] = {
        {root + "/compatibilitytools.d/renamed-folder", false},  // its own name is mapped
        {root + "/compatibilitytools.d/GE-Proton8-25", true},
        {root + "/steamapps/common/Proton 8.0", false},  // mapped as proton_8
        {root + "/steamapps/common/Proton 7.0", false},  // set up an installed game's prefix
        {lib2 + "/steamapps/common/Proton 6.3", true},
        {root + "/steamapps/common/Proton BattlEye Runtime", false},  // not a build this reads
        {lutris + "/runners/wine/lutris-8", false},
        {lutris + "/runners/wine/lutris-default", false},
        {lutris + "/runners/wine/wine-ge-7", true},
        {lutris + "/runners/proton/GE-Proton7-1", true},
        {heroic + "/tools/proton/GE-Proton9-5", false},  // its program is chosen
        {heroic + "/tools/wine/Wine-GE-8", false},       // named "Wine - NAME"
        {heroic + "/tools/wine/Wine-GE-7", true},
    };
    for (const auto& c : cases) makeDirs(c.folder);
    const auto found = GameLaunchers::unusedRuntimes({steam()}, {lutris}, {heroic});
    for (const auto& c : cases) EXPECT_EQ(has(found, c.folder), c.offered) << c.folder;

    // A configuration that decides but cannot be read: nothing is offered.
    const std::vector<std::pair<std::string, std::function<void()>>> unknowns = {
        {"a garbled Heroic game setting", [&] { writeText(heroic + "/GamesConfig/h.json", "{"); }},
        {"Heroic's defaults missing", [&] { ::unlink((heroic + "/config.json").c_str()); }},
        {"a Wine game on a default no file names",
         [&] {
             ::unlink((lutris + "/runners/wine.yml").c_str());
             writeText(lutris + "/games/b-2.yml", "game:\n  prefix: /q\n");
         }},
        {"Steam's settings unreadable", [&] { writeText(root + "/config/config.vdf", ""); }},
    };
    for (const auto& [what, change] : unknowns) {
        SetUp();
        writeText(heroic + "/config.json", R"({"defaultSettings":{}})");
        ::unlink((heroic + "/GamesConfig/h.json").c_str());
        ::unlink((lutris + "/games/b-2.yml").c_str());
        writeText(lutris + "/runners/wine.yml", "wine:\n  version: lutris-default\n");
        ASSERT_FALSE(GameLaunchers::unusedRuntimes({steam()}, {lutris}, {heroic}).empty()) << what;
        change();
        EXPECT_TRUE(GameLaunchers::unusedRuntimes({steam()}, {lutris}, {heroic}).empty()) << what;
    }
}

TEST(SteamRunning, ThePidFileMustNameALiveSteamProcess) {
    fixtures::TempDir dir("kelvara-steampid");
    const std::string pid = dir.sub("steam.pid");
    // A live process whose command name is "steam": a sleep started under that name.
    const std::string steam = dir.sub("steam");
    ASSERT_EQ(::symlink("/bin/sleep", steam.c_str()), 0);
    char arg0[] = "steam";
    char arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, steam.c_str(), nullptr, nullptr, argv, environ), 0);
    struct Case {
        const char* what;
        std::string text;
        bool running;
    };
    const Case cases[] = {
        {"no pid file", "", false},
        {"garbage", "steam\n", false},
        {"no such process", "3999999\n", false},
        {"another program", std::to_string(::getpid()) + "\n", false},
        {"Steam", std::to_string(child) + "\n", true},
        {"Steam, no newline", std::to_string(child), true},
    };
    for (const auto& c : cases) {
        ::unlink(pid.c_str());
        if (c.text.size() || std::string(c.what) != "no pid file") writeText(pid, c.text);
        EXPECT_EQ(GameLaunchers::steamRunning(pid), c.running) << c.what;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(RemovedApps, AFlatpakAppIsRemovedWhenNoInstallationDeploysIt) {
    fixtures::TempDir dir("kelvara-flatpak");
    const std::string var = dir.sub("home/.var/app");
    const std::string user = dir.sub("home/.local/share/flatpak/app");
    const std::string system = dir.sub("var/lib/flatpak/app");
    struct Case {
        std::string id;
        std::string deployedIn;
        bool removed;
    };
    const Case cases[] = {
        {"com.spotify.Client", user, false},
        {"com.brave.Browser", system, false},
        {"com.slack.Slack", "", true},
        {"notanid", "", false},
    };
    for (const auto& c : cases) {
        makeDirs(var + "/" + c.id + "/config");
        if (!c.deployedIn.empty()) makeDirs(c.deployedIn + "/" + c.id + "/current");
    }
    makeDirs(user);
    makeDirs(system);
    const auto found = AppLeftovers::removedFlatpakData(var, {user, system});
    for (const auto& c : cases) EXPECT_EQ(has(found, var + "/" + c.id), c.removed) << c.id;
    // An extra system installation named in installations.d deploys it too.
    const std::string extra = dir.sub("opt/flatpak");
    writeText(dir.sub("etc/installations.d/extra.conf"),
              "[Installation \"extra\"]\nPath=" + extra + "/\nDisplayName=Extra\n");
    makeDirs(extra + "/app/com.slack.Slack/current");
    EXPECT_EQ(AppLeftovers::extraFlatpakInstallations(dir.sub("etc/installations.d")),
              std::vector<std::string>{extra});
    EXPECT_FALSE(has(AppLeftovers::removedFlatpakData(var, {user, system, extra + "/app"}),
                     var + "/com.slack.Slack"));
    // No installation folder at all: Flatpak's records cannot be seen.
    EXPECT_TRUE(AppLeftovers::removedFlatpakData(var, {}).empty());
}

TEST(RemovedApps, ANativeAppIsRemovedWhenNoneOfItsProgramsExists) {
    fixtures::TempDir dir("kelvara-native");
    const std::string home = dir.sub("home");
    const std::string sys = dir.sub("sys");
    const std::vector<AppLeftovers::NativeApp> apps = {
        {".config/discord", {"/usr/bin/discord", "/opt/discord"}},
        {".config/spotify", {"/usr/bin/spotify"}},
        {".config/Slack", {"/usr/bin/slack"}},
        {".zoom", {"/usr/bin/zoom"}},
        {".config/never-made", {"/usr/bin/never"}},
    };
    for (const char* f : {".config/discord", ".config/spotify", ".config/Slack", ".zoom"})
        makeDirs(home + "/" + f);
    makeDirs(sys + "/opt/discord");                      // installed by hand in /opt
    writeText(home + "/.local/bin/slack", "#!/bin/sh");  // in the user's own bin
    const auto found = AppLeftovers::removedNativeApps(home, apps, sys);
    EXPECT_EQ(found, (std::vector<std::string>{home + "/.config/spotify", home + "/.zoom"}));
}

TEST(ProjectCaches, AProjectCacheIsStaleWhenNothingInItChangedFor14Days) {
    fixtures::TempDir dir("kelvara-kdenlive");
    const std::string cache = dir.sub("kdenlive");
    const double now = 1'800'000'000;
    struct Case {
        const char* id;
        double newestFileAge;  // days
        bool stale;
    };
    const Case cases[] = {{"edited-today", 0, false},
                          {"edited-13-days-ago", 13, false},
                          {"edited-15-days-ago", 15, true},
                          {"edited-a-year-ago", 365, true}};
    const timespec old[2] = {{static_cast<time_t>(now - 400 * 86400), 0},
                             {static_cast<time_t>(now - 400 * 86400), 0}};
    for (const auto& c : cases) {
        const std::string p = cache + "/" + c.id;
        const std::string f = p + "/proxy/clip.mkv";
        writeText(f, "x");
        const time_t t = static_cast<time_t>(now - c.newestFileAge * 86400);
        const timespec when[2] = {{t, 0}, {t, 0}};
        ::utimensat(AT_FDCWD, f.c_str(), when, AT_SYMLINK_NOFOLLOW);
        ::utimensat(AT_FDCWD, (p + "/proxy").c_str(), old, AT_SYMLINK_NOFOLLOW);
        ::utimensat(AT_FDCWD, p.c_str(), old, AT_SYMLINK_NOFOLLOW);
    }
    const auto found = AppLeftovers::staleProjectCaches({cache}, now);
    for (const auto& c : cases) EXPECT_EQ(has(found, cache + "/" + c.id), c.stale) << c.id;
}

TEST(OldKernels, EachOldKernelsFilesModulesAndHeaders) {
    fixtures::TempDir dir("kelvara-kernels");
    const std::string r = dir.path();
    for (const char* v : {"6.1.0-9-amd64", "6.1.0-20-amd64", "6.1.0-21-amd64", "6.1.0-22-amd64"}) {
        makeDirs(r + "/lib/modules/" + std::string(v));
        makeDirs(r + "/usr/src/linux-headers-" + std::string(v));
        writeText(r + "/boot/vmlinuz-" + std::string(v), "k");
        writeText(r + "/boot/initrd.img-" + std::string(v), "i");
    }
    for (const char* abi : {"6.1.0-9", "6.1.0-20", "6.1.0-21"})
        makeDirs(r + "/usr/src/linux-headers-" + std::string(abi) + "-common");
    const auto found = AppLeftovers::oldKernelPlaces(r, "6.1.0-20-amd64");
    EXPECT_EQ(found,
              (std::vector<std::string>{
                  r + "/boot/vmlinuz-6.1.0-9-amd64", r + "/boot/initrd.img-6.1.0-9-amd64",
                  r + "/lib/modules/6.1.0-9-amd64", r + "/usr/src/linux-headers-6.1.0-9-amd64",
                  r + "/usr/src/linux-headers-6.1.0-9-common"}));
}

}  // namespace
}  // namespace kelvara
