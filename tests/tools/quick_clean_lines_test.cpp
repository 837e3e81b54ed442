// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of the Linux quick clean: which programs run (from a fake
// /proc), which places they hold, the rules that call an item stale, and the
// one administrator command line for every administrator step.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <ctime>

#include "fixtures/fake_proc.h"
#include "fixtures/temp_dir.h"
#include "tools/quick_clean_lines.h"
#include "tools/running_programs.h"

namespace kelvara {
namespace {

using namespace fixtures;

TEST(RunningProgramsTest, EachProcessAnswersToItsExecutableItsAppAndItsSnap) {
    TempDir dir("kelvara-proc");
    const std::string proc = dir.sub("proc");
    addProcess(proc, 10, "/usr/lib/firefox-esr/firefox-esr", {"/usr/lib/firefox-esr/firefox-esr"});
    addProcess(proc, 11, "/app/bin/gimp-2.10", {"gimp-2.10"}, "org.gimp.GIMP");
    addProcess(proc, 12, "/usr/bin/bwrap", {"bwrap", "--args", "40", "org.telegram.desktop"});
    addProcess(proc, 13, "/snap/code/170/usr/share/code/code",
               {"/snap/code/170/usr/share/code/code"});
    addProcess(proc, 14, "", {"/usr/bin/python3", "script.py"});  // another user's: no exe
    addProcess(proc, 15, "", {});                                 // a kernel thread
    makeDirs(proc + "/self");                                     // not a process number
    const auto running = RunningPrograms::read(proc);
    ASSERT_EQ(running.size(), 5u);
    struct Case {
        std::vector<std::string> names;
        int pid;  // 0: none answers
        const char* name;
    };
    const Case cases[] = {
        {{"firefox", "firefox-esr"}, 10, "firefox-esr"},
        {{"ORG.GIMP.GIMP"}, 11, "org.gimp.GIMP"},
        {{"org.telegram.desktop"}, 12, "org.telegram.desktop"},
        {{"code"}, 13, "code"},
        {{"python3"}, 14, "python3"},
        {{"chromium", "chrome"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.front());
        const RunningProgram* p = RunningPrograms::find(running, c.names);
        if (c.pid == 0) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->pid, c.pid);
        EXPECT_EQ(p->name, c.name);
    }
    EXPECT_EQ(RunningPrograms::snapOf("/snap/bin/firefox"), "");
    EXPECT_EQ(RunningPrograms::flatpakAppOf("[Instance]\nname=x\n[Application]\nname=a.b.C\n"),
              "a.b.C");
}

TEST(QuickCleanPiecesTest, AWildcardPlaceIsHeldByTheProgramItsFolderNames) {
    const std::vector<RunningProgram> running = {{7, "slack", {"slack"}},
                                                 {8, "org.gimp.GIMP", {"org.gimp.gimp"}}};
    const QuickCleanLine::Place electron{"/h/.config/*/Service Worker/CacheStorage", {}, 3};
    const QuickCleanLine::Place flatpak{"/h/.var/app/*/cache", {}, 2};
    EXPECT_NE(
        QuickCleanLines::holder(electron, "/h/.config/Slack/Service Worker/CacheStorage", running),
        nullptr);
    EXPECT_EQ(QuickCleanLines::holder(electron, "/h/.config/discord/Service Worker/CacheStorage",
                                      running),
              nullptr);
    EXPECT_NE(QuickCleanLines::holder(flatpak, "/h/.var/app/org.gimp.GIMP/cache", running),
              nullptr);
    EXPECT_EQ(QuickCleanLines::holder(flatpak, "/h/.var/app/org.inkscape.Inkscape/cache", running),
              nullptr);
}

TEST(QuickCleanPiecesTest, StaleRules) {
    TempDir dir("kelvara-stale");
    const std::time_t now = std::time(nullptr);
    const std::time_t old = now - 200 * 86400, recent = now - 10 * 86400;
    auto item = [&](const std::string& path, std::time_t modified, std::time_t read) {
        makeDirs(path);
        writeFile(path + "/bin/tool", 4096);
        for (const std::string& p : {path + "/bin/tool", path + "/bin", path}) {
            const timespec t[2] = {{read, 0}, {modified, 0}};
            ::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW);
        }
        return path;
    };
    const std::string rustup = dir.sub("rustup");
    writeText(rustup + "/settings.toml",
              "default_toolchain = \"stable-x86_64-unknown-linux-gnu\"\n[overrides]\n"
              "\"/home/u/legacy\" = \"1.70.0-x86_64-unknown-linux-gnu\"\n");
    const std::string avd = dir.sub("avd");
    makeDirs(avd + "/Pixel.avd");
    writeText(avd + "/Pixel.avd/config.ini",
              "hw.ramSize=2048\nimage.sysdir.1=system-images/android-34/google_apis/x86_64/\n");
    // A temporary folder a running program listens in: old, yet in use.
    auto withSocket = [&](const std::string& path) {
        item(path, old, old);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string sock = path + "/s";
        std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
        const timespec t[2] = {{old, 0}, {old, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW);
        return path;
    };
    // JetBrains: one version installed in /opt, one whose settings changed
    // last week (installed where nothing searches), none of the others.
    const std::string ideSettings = dir.sub("jb-config");
    writeText(dir.sub("opt/idea-IU-253.1/product-info.json"),
              "{\n  \"name\": \"IntelliJ IDEA\",\n  \"version\": \"2025.3\",\n"
              "  \"dataDirectoryName\": \"IntelliJIdea2025.3\",\n  \"launch\": []\n}\n");
    writeText(ideSettings + "/GoLand2024.2/options/other.xml", "<application/>\n");
    using Rule = QuickCleanLine::StaleRule;
    struct Case {
        const char* what;
        Rule rule;
        std::string path;
        bool stale;
    };
    const Case cases[] = {
        {"project output unchanged for months", Rule::projectOutputs,
         item(dir.sub("p/target"), old, old), true},
        {"project output built last week", Rule::projectOutputs,
         item(dir.sub("q/target"), recent, recent), false},
        {"toolchain neither default nor override, unused", Rule::unusedToolchains,
         item(rustup + "/toolchains/nightly-2025-01-01-x86_64-unknown-linux-gnu", old, old), true},
        {"toolchain installed long ago but run last week", Rule::unusedToolchains,
         item(rustup + "/toolchains/beta-x86_64-unknown-linux-gnu", old, recent), false},
        {"the default toolchain, unused", Rule::unusedToolchains,
         item(rustup + "/toolchains/stable-x86_64-unknown-linux-gnu", old, old), false},
        {"a directory override, unused", Rule::unusedToolchains,
         item(rustup + "/toolchains/1.70.0-x86_64-unknown-linux-gnu", old, old), false},
        {"an AVD not started for months", Rule::staleAndroid, item(avd + "/Old.avd", old, recent),
         true},
        {"a system image no AVD uses", Rule::staleAndroid,
         item(dir.sub("sdk/system-images/android-30/default/x86_64"), old, old), true},
        {"the system image an AVD uses", Rule::staleAndroid,
         item(dir.sub("sdk/system-images/android-34/google_apis/x86_64"), old, old), false},
        {"a model not read for months", Rule::unreadModels,
         item(dir.sub("hub/models--a"), old, old), true},
        {"a model downloaded long ago, read last week", Rule::unreadModels,
         item(dir.sub("hub/models--b"), old, recent), false},
        {"a test browser not used for months", Rule::unusedDownloads,
         item(dir.sub("ms-playwright/chromium-1105"), old, old), true},
        {"a temporary folder of mine untouched for months", Rule::unusedTemp,
         item(dir.sub("tmp/old-build"), old, old), true},
        {"a temporary file written long ago, read last week", Rule::unusedTemp,
         item(dir.sub("tmp/read-lately"), old, recent), false},
        {"a temporary folder holding a socket", Rule::unusedTemp, withSocket(dir.sub("tmp/srv")),
         false},
        {"a session's folder", Rule::unusedTemp, item(dir.sub("tmp/systemd-private-1a"), old, old),
         false},
        {"caches of an IDE version installed nowhere", Rule::uninstalledIde,
         item(dir.sub("jb/PyCharm2023.1"), recent, recent), true},
        {"caches of the version installed in /opt", Rule::uninstalledIde,
         item(dir.sub("jb/IntelliJIdea2025.3"), old, old), false},
        {"caches of a version whose settings changed last week", Rule::uninstalledIde,
         item(dir.sub("jb/GoLand2024.2"), old, old), false},
        {"a folder that is no IDE version", Rule::uninstalledIde,
         item(dir.sub("jb/Toolbox"), old, old), false},
        {"the shader cache of a game installed nowhere", Rule::gameLeftovers,
         item(dir.sub("steamapps/shadercache/440"), recent, recent), true},
        {"the Proton prefix of a game installed nowhere (its saves)", Rule::gameLeftovers,
         item(dir.sub("steamapps/compatdata/292030"), old, old), false},
        {"a runtime no launcher chooses", Rule::unusedRuntimes,
         item(dir.sub("compatibilitytools.d/GE-Proton8-25"), recent, recent), true},
    };
    ASSERT_TRUE(QuickCleanLines::accessTimesKept(dir.path()));
    SizeStore store;
    std::map<std::string, CategoryState> states;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QuickCleanLine line;
        line.id = "stale";
        line.categoryId = "row";
        line.stale = true;
        line.ticked = false;
        line.staleRule = c.rule;
        line.places = {{c.path, {}}};
        line.searchRoot = c.rule == Rule::unusedToolchains ? rustup
                          : c.rule == Rule::uninstalledIde ? ideSettings
                                                           : avd;
        line.installs = {dir.path() + "/opt/*/product-info.json"};
        CategoryState st;
        st.status = CategoryState::Status::done;
        st.roots = {dir.path()};
        states["row"] = st;
        const auto measured = QuickCleanLines::measure({line}, states, store, {}, {}, now);
        ASSERT_EQ(measured.size(), 1u);
        EXPECT_EQ(measured[0].places.size(), c.stale ? 1u : 0u);
        if (c.stale) {
            EXPECT_EQ(QuickCleanLines::fileTargets(measured[0], now),
                      std::vector<std::string>{c.path});
        }
    }
}

TEST(QuickCleanPiecesTest, AnOldKernelsPlacesAreItsInstalledPackages) {
    TempDir dir("kelvara-dpkg");
    const std::string info = dir.sub("info");
    for (const char* list :
         {"linux-image-6.1.0-17-amd64.list", "linux-headers-6.1.0-17-amd64.list",
          "linux-headers-6.1.0-17-common.list", "linux-image-5.15.0-91-generic:amd64.list",
          "linux-modules-5.15.0-91-generic:amd64.list"})
        writeText(info + "/" + list, "/\n");
    using V = std::vector<std::string>;
    const struct {
        const char* place;
        V packages;
    } cases[] = {
        {"/boot/vmlinuz-6.1.0-17-amd64",
         {"linux-image-6.1.0-17-amd64", "linux-headers-6.1.0-17-amd64"}},
        {"/boot/initrd.img-6.1.0-17-amd64",
         {"linux-image-6.1.0-17-amd64", "linux-headers-6.1.0-17-amd64"}},
        {"/lib/modules/5.15.0-91-generic",
         {"linux-image-5.15.0-91-generic", "linux-modules-5.15.0-91-generic"}},
        {"/usr/src/linux-headers-6.1.0-17-common", {"linux-headers-6.1.0-17-common"}},
        {"/boot/vmlinuz-6.1.0-9-amd64", {}},  // installed by hand: dpkg knows nothing of it
        {"/boot/grub", {}},
        {"/home/u/modules-6.1.0-17-amd64", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuickCleanLines::kernelPackages(c.place, info), c.packages) << c.place;
}

TEST(QuickCleanPiecesTest, SupersededVersionsAndPinnedGradle) {
    EXPECT_EQ(QuickCleanLines::superseded({"IntelliJIdea2024.3", "IntelliJIdea2025.3",
                                           "IntelliJIdea2025.10", "PyCharm2024.1", "GoLand",
                                           "CLion2023.x"}),
              (std::vector<std::string>{"IntelliJIdea2024.3", "IntelliJIdea2025.3"}));
    TempDir dir("kelvara-gradle");
    writeText(dir.sub("work/app/gradle/wrapper/gradle-wrapper.properties"),
              "distributionBase=GRADLE_USER_HOME\n"
              "distributionUrl=https\\://services.gradle.org/distributions/gradle-8.7-bin.zip\n");
    // Not searched: hidden folders and build outputs.
    writeText(dir.sub(".hidden/x/gradle/wrapper/gradle-wrapper.properties"),
              "distributionUrl=https\\://services.gradle.org/distributions/gradle-7.0-all.zip\n");
    EXPECT_EQ(QuickCleanLines::pinnedGradle(dir.path()),
              std::vector<std::string>{"gradle-8.7-bin"});
}

}  // namespace
}  // namespace kelvara
