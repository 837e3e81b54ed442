// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux quick clean by lines over the workstation: the caches of running
// programs (a browser, a Flatpak app) stay while the rest of their lines go,
// and every administrator line runs in one privileged run, one prompt.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "fixtures/fake_proc.h"
#include "fixtures/linux_desktop.h"
#include "fixtures/linux_stand_ins.h"
#include "fixtures/linux_workstation.h"
#include "fixtures/pending_action.h"
#include "model_support.h"
#include "platform/path_text.h"
#include "tools/quick_clean_lines.h"

namespace kelvara {
namespace {

using namespace fixtures;

bool exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

bool emptyFolder(const std::string& p) {
    return exists(p) && Cleaner::contents(p).empty();
}

class QuickCleanLinesTest : public ModelTest {
  protected:
    Workstation w;
    StandIns standIns;
    LinuxStandIns linux{standIns};

    void SetUp() override {
        ModelTest::SetUp();
        w = makeLinuxWorkstation(root.sub("ws"), {.scale = 0.05});
        home = w.home;
        flavour = Flavour::gnuLinux;
        categories = w.categories();
        trashFolders = [this] { return std::vector<std::string>{w.bases().trashes}; };
        tools = linux.toolConfig();
        quickLines = QuickCleanLines::forLinux(w.bases());
        for (auto& l : quickLines) {
            for (auto& p : l.places) p.pattern = w.inFixture(p.pattern);
            l.searchRoot = w.inFixture(l.searchRoot);
        }
        makeDirs(procRoot);
    }

    void scanAndMeasure() {
        for (const auto& c : model->categories())
            if (c.kind == CategoryKind::folders && c.disjoint) model->scan(c);
        ASSERT_TRUE(waitIdle(60000));
        model->refreshQuickLines();
        ASSERT_TRUE(waitIdle(60000));
    }

    const QuickLineState& line(const std::string& id) {
        for (const auto& s : model->quickLines())
            if (s.line.id == id) return s;
        ADD_FAILURE() << "no line " << id;
        static const QuickLineState none;
        return none;
    }

    std::vector<std::string> pkexecRuns() const {
        std::vector<std::string> lines;
        for (const auto& c : standIns.calls("pkexec")) lines.push_back(c.args.back());
        return lines;
    }
};

// Of the lines, the Trash's holds what the user threw away, which never
// comes back: its confirmation says so, one without it does not.
TEST_F(QuickCleanLinesTest, AConfirmationThatTakesTheTrashSaysItCannotBeUndone) {
    AppModel& m = makeModel();
    scanAndMeasure();
    ASSERT_GT(line("trash").bytes, 0);
    const struct {
        std::vector<std::string> ids;
        bool says;
    } cases[] = {{{"trash", "thumbnails"}, true}, {{"thumbnails"}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ids.size());
        m.confirmQuickCleanLines(c.ids);
        ASSERT_TRUE(waitForConfirmation(m));
        ASSERT_TRUE(m.pendingAction());
        EXPECT_EQ(m.pendingAction()->message.find(Catalog::kTrashEmptyingNote) != std::string::npos,
                  c.says)
            << m.pendingAction()->message;
        m.setPendingAction(std::nullopt);
    }
}

TEST_F(QuickCleanLinesTest, TheCachesOfRunningProgramsStayAndTheRestOfTheirLinesGo) {
    // Firefox from the Debian package, GIMP from Flathub (found from its
    // sandbox's .flatpak-info), and a shell that holds nothing.
    addProcess(procRoot, 4100, "/usr/lib/firefox-esr/firefox-esr",
               {"/usr/lib/firefox-esr/firefox-esr", "--new-window"});
    addProcess(procRoot, 4200, "/app/bin/gimp-2.10", {"gimp-2.10"}, "org.gimp.GIMP");
    addProcess(procRoot, 4300, "/usr/bin/bash", {"-bash"});
    AppModel& m = makeModel();
    scanAndMeasure();

    const std::string firefox = w.home + "/.cache/mozilla/firefox/x1y2.default-release/cache2";
    const std::string gimp = w.home + "/.var/app/org.gimp.GIMP/cache";
    EXPECT_EQ(line("browser_caches").runningNote(), "実行中のため除外: firefox-esr");
    EXPECT_EQ(line("browser_caches").skippedPlaces, std::vector<std::string>{firefox});
    EXPECT_EQ(line("sandbox_app_caches").runningNote(), "実行中のため除外: org.gimp.GIMP");
    EXPECT_EQ(line("thumbnails").runningNote(), "");
    // What stays is not in the line's size.
    EXPECT_GT(line("browser_caches").skippedBytes, 0);
    EXPECT_GT(line("browser_caches").bytes, 0);

    m.confirmQuickCleanLines({"browser_caches", "sandbox_app_caches"});
    ASSERT_TRUE(waitForConfirmation(m));
    ASSERT_TRUE(m.pendingAction());
    EXPECT_NE(m.pendingAction()->message.find("実行中のため除外: firefox-esr"), std::string::npos)
        << m.pendingAction()->message;
    ASSERT_TRUE(acceptPending(m));
    ASSERT_TRUE(waitIdle(60000));

    EXPECT_FALSE(emptyFolder(firefox));
    EXPECT_FALSE(emptyFolder(gimp));
    EXPECT_TRUE(emptyFolder(w.home + "/.cache/chromium"));
    EXPECT_TRUE(emptyFolder(w.home + "/.config/Slack/Service Worker/CacheStorage"));
    EXPECT_TRUE(emptyFolder(w.home + "/snap/firefox/common/.cache"));
    // Nothing but the caches: the settings beside them stay.
    EXPECT_TRUE(exists(w.home + "/.config/Code/User"));
    // No administrator line was chosen: no prompt.
    EXPECT_TRUE(pkexecRuns().empty());
}

TEST_F(QuickCleanLinesTest, EmptyingTheCategoryLeavesTheRunningBrowsersCacheToo) {
    addProcess(procRoot, 4100, "", {"/usr/lib/firefox-esr/firefox-esr"});  // exe not readable
    AppModel& m = makeModel();
    scanAndMeasure();
    CleanCategory browsers;
    for (const auto& c : m.categories())
        if (c.id == "browser_caches") browsers = c;
    m.confirmCleanCategory(browsers, true);
    ASSERT_TRUE(waitForConfirmation(m));
    ASSERT_TRUE(m.pendingAction());
    EXPECT_NE(m.pendingAction()->message.find("実行中のため除外: firefox-esr"), std::string::npos)
        << m.pendingAction()->message;
    ASSERT_TRUE(acceptPending(m));
    ASSERT_TRUE(waitIdle(60000));
    EXPECT_FALSE(emptyFolder(w.home + "/.cache/mozilla/firefox/x1y2.default-release/cache2"));
    EXPECT_TRUE(emptyFolder(w.home + "/.cache/chromium"));
}

TEST_F(QuickCleanLinesTest, EveryAdministratorLineRunsInOnePrompt) {
    linux.setTargets("apt-get", {w.sys("/var/cache/apt/archives")});
    linux.setTargets("journalctl", {w.sys("/var/log/journal/5e1f0c8a93b24d7d8e6f1a2b3c4d5e6f")});
    // Crash reports of a month ago go, one of today stays.
    const timespec old[2] = {{static_cast<long>(std::time(nullptr)) - 30 * 86400, 0},
                             {static_cast<long>(std::time(nullptr)) - 30 * 86400, 0}};
    for (const auto& f : Cleaner::contents(w.sys("/var/crash")))
        ::utimensat(AT_FDCWD, f.c_str(), old, AT_SYMLINK_NOFOLLOW);
    writeFile(w.sys("/var/crash/today.crash"), 4096);
    AppModel& m = makeModel();
    scanAndMeasure();
    for (const char* id : {"system_logs", "crash_dumps", "apt_clean", "journal_vacuum"}) {
        EXPECT_TRUE(line(id).line.administrator()) << id;
        EXPECT_EQ(line(id).methodText(), "管理者") << id;
    }
    EXPECT_GT(m.quickTotals().administrator, 0);
    EXPECT_LT(m.quickTotals().administrator, m.quickTotals().ticked);

    standIns.clearCalls();
    m.confirmQuickCleanLines(
        {"system_logs", "crash_dumps", "apt_clean", "journal_vacuum", "thumbnails"});
    ASSERT_TRUE(waitForConfirmation(m));
    ASSERT_TRUE(m.pendingAction());
    EXPECT_NE(m.pendingAction()->message.find("管理者パスワードの入力が 1 回求められます"),
              std::string::npos)
        << m.pendingAction()->message;
    ASSERT_TRUE(acceptPending(m));
    ASSERT_TRUE(waitIdle(60000));

    // One run of Kelvara's helper carries every administrator line: the
    // table's commands and the files, never a shell.
    ASSERT_EQ(standIns.calls("pkexec").size(), 1u);
    EXPECT_EQ(standIns.helperPrompts(), 1u);
    const std::string bin = standIns.folder() + "/bin/";
    EXPECT_EQ(
        standIns.rootLines(),
        (std::vector<std::string>{bin + "apt-get clean", bin + "journalctl --vacuum-time=2weeks"}));
    EXPECT_EQ(standIns.calls("apt-get").size(), 1u);
    EXPECT_EQ(standIns.calls("journalctl").size(), 1u);
    for (const auto& entry : m.log()) EXPECT_FALSE(entry.isError) << entry.message;
    for (const char* gone : {"/var/log/syslog.1", "/var/log/syslog.2.gz", "/var/log/kern.log.1",
                             "/var/log/apt/history.log.1.gz", "/var/crash/f0"})
        EXPECT_FALSE(exists(w.sys(gone))) << gone;
    for (const char* kept : {"/var/log/syslog", "/var/crash/today.crash"})
        EXPECT_TRUE(exists(w.sys(kept))) << kept;
    EXPECT_TRUE(emptyFolder(w.sys("/var/cache/apt/archives")));
    EXPECT_TRUE(emptyFolder(w.home + "/.cache/thumbnails"));
}

// "中止" during the administrator steps ends the helper's command and
// skips what comes after it: the files of the other lines stay.
TEST_F(QuickCleanLinesTest, TheAdministratorRunIsStoppedAndTheRestIsSkipped) {
    linux.setMode("journalctl", "hang");
    AppModel& m = makeModel();
    scanAndMeasure();
    EXPECT_FALSE(m.canStop());
    m.confirmQuickCleanLines({"journal_vacuum", "thumbnails"});
    ASSERT_TRUE(waitForConfirmation(m));
    ASSERT_TRUE(acceptPending(m));
    EXPECT_TRUE(m.canStop()) << "the busy overlay offers 中止";
    ASSERT_TRUE(waitFor([&] { return !standIns.hangingPids().empty(); }, 20000));
    m.stopRunning();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }, 20000));
    ASSERT_TRUE(waitIdle(60000));
    EXPECT_EQ(*m.notice(), "クイッククリーンを中止しました。");
    EXPECT_FALSE(m.canStop());
    EXPECT_TRUE(standIns.hangingPids().empty()) << "the command's process is gone";
    EXPECT_FALSE(emptyFolder(w.home + "/.cache/thumbnails")) << "skipped after the stop";
    bool said = false;
    for (const auto& e : m.log())
        said = said || e.message.find("中止しました") != std::string::npos;
    EXPECT_TRUE(said);
}

// The revisions snapd lists as disabled, and only those, go through its
// own command in the one prompt.
TEST_F(QuickCleanLinesTest, DisabledSnapRevisionsGoByTheirOwnCommand) {
    linux.setSnaps({"core22    20240111  1380   latest/stable  canonical**  base,disabled",
                    "core22    20240408  1500   latest/stable  canonical**  base"});
    AppModel& m = makeModel();
    scanAndMeasure();
    const QuickLineState& s = line("stale_snap_revisions");
    EXPECT_EQ(s.places, std::vector<std::string>{w.sys("/var/lib/snapd/snaps/core22_1380.snap")});
    EXPECT_GT(s.bytes, 0);
    EXPECT_FALSE(s.line.ticked);
    standIns.clearCalls();
    m.confirmQuickCleanLines({"stale_snap_revisions"});
    ASSERT_TRUE(waitForConfirmation(m));
    ASSERT_TRUE(acceptPending(m));
    ASSERT_TRUE(waitIdle(60000));
    EXPECT_EQ(standIns.helperPrompts(), 1u);
    const std::string bin = standIns.folder() + "/bin/";
    EXPECT_EQ(standIns.rootLines(),
              std::vector<std::string>{bin + "snap remove core22 --revision=1380"});
    EXPECT_EQ(linux.snapRows(), std::vector<std::string>{
                                    "core22    20240408  1500   latest/stable  canonical**  base"});
    EXPECT_TRUE(exists(w.sys("/var/lib/snapd/snaps/core22_1500.snap")));
    // Nothing disabled now: the line has nothing to run (and asks for no password).
    m.refreshQuickLines();
    ASSERT_TRUE(waitIdle(60000));
    EXPECT_TRUE(line("stale_snap_revisions").places.empty());
    EXPECT_FALSE(line("stale_snap_revisions").prepared.has_value());
}

TEST_F(QuickCleanLinesTest, AnAdministratorFileSwappedForALinkAfterTheListingStays) {
    // What the link would lead the removal to, outside every line.
    const std::string elsewhere = root.sub("elsewhere");
    writeFile(elsewhere + "/precious", 4096);
    const std::string swapped = w.sys("/var/log/syslog.1");
    AppModel& m = makeModel();
    scanAndMeasure();
    const std::size_t logStart = m.log().size();
    m.confirmQuickCleanLines({"system_logs"});
    ASSERT_TRUE(waitForConfirmation(m));
    ASSERT_TRUE(m.pendingAction());
    // Between the listing and the run another item takes the listed name
    // (made while the listed file still holds its inode, so the link's
    // cannot be that one's number reused).
    ASSERT_EQ(::symlink(elsewhere.c_str(), (swapped + ".new").c_str()), 0);
    ASSERT_EQ(::rename((swapped + ".new").c_str(), swapped.c_str()), 0);
    ASSERT_TRUE(acceptPending(m));
    ASSERT_TRUE(waitIdle(60000));

    EXPECT_EQ(standIns.helperPrompts(), 1u);
    struct stat st {};
    ASSERT_EQ(::lstat(swapped.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "refused by its identity";
    EXPECT_TRUE(exists(elsewhere + "/precious"));
    // The rest of the line went, and the log says what stayed and why.
    EXPECT_FALSE(exists(w.sys("/var/log/kern.log.1")));
    std::string errors;
    for (auto e = m.log().begin() + static_cast<long>(logStart); e != m.log().end(); ++e)
        if (e->isError) errors += e->message + "\n";
    EXPECT_NE(errors.find("1 項目を削除できませんでした"), std::string::npos) << errors;
    EXPECT_NE(errors.find("syslog.1: not removed:"), std::string::npos) << errors;
}

// The games and media desktop: the places its rows keep or leave out stay
// out of the quick clean's lines.
class DesktopQuickCleanTest : public ModelTest {
  protected:
    Workstation w;
    StandIns standIns;
    LinuxStandIns linux{standIns};

    void SetUp() override {
        ModelTest::SetUp();
        w = makeLinuxDesktop(root.sub("ws"), {.scale = 0.05});
        home = w.home;
        flavour = Flavour::gnuLinux;
        categories = w.categories();
        trashFolders = [this] { return std::vector<std::string>{w.bases().trashes}; };
        tools = linux.toolConfig();
        quickLines = QuickCleanLines::forLinux(w.bases());
        for (auto& l : quickLines) {
            for (auto& p : l.places) p.pattern = w.inFixture(p.pattern);
            l.searchRoot = w.inFixture(l.searchRoot);
        }
        makeDirs(procRoot);
    }
};

TEST_F(DesktopQuickCleanTest, NoLineTakesWhatTheGamesAndMediaRowsKeepOutOfIt) {
    // Rows the quick clean never takes, and rows it may only offer unticked
    // (what has gone unused).
    for (const auto& l : QuickCleanLines::forLinux(w.bases())) {
        for (const char* id : {"steam_caches", "downloads"}) EXPECT_NE(l.categoryId, id) << l.id;
        for (const char* id : {"game_leftovers", "launcher_runtimes", "removed_apps", "app_models",
                               "old_kernels", "project_caches"})
            if (l.categoryId == id) {
                EXPECT_FALSE(l.ticked) << l.id;
            }
    }

    AppModel& m = makeModel();
    for (const auto& c : m.categories())
        if (c.kind == CategoryKind::folders && c.disjoint) m.scan(c);
    ASSERT_TRUE(waitIdle(60000));
    m.refreshQuickLines();
    ASSERT_TRUE(waitIdle(60000));

    const std::string var = w.home + "/.var/app";
    const std::string offline = var + "/com.spotify.Client/cache/spotify/Storage";
    const std::string flatpakMesa = var + "/com.discordapp.Discord/cache/mesa_shader_cache";
    const std::string mesa = w.home + "/.cache/mesa_shader_cache_db";
    for (const auto& s : m.quickLines()) {
        for (const auto& p : s.places) {
            EXPECT_FALSE(PathText::isWithin(mesa, p)) << s.line.id << ": " << p;
            EXPECT_FALSE(PathText::isWithin(p, mesa)) << s.line.id << ": " << p;
        }
        if (s.line.id == "sandbox_app_caches") {
            EXPECT_NE(std::find(s.leftInside.begin(), s.leftInside.end(), offline),
                      s.leftInside.end());
            EXPECT_NE(std::find(s.leftInside.begin(), s.leftInside.end(), flatpakMesa),
                      s.leftInside.end());
        }
    }

    m.confirmQuickCleanLines({"sandbox_app_caches", "shader_caches"});
    ASSERT_TRUE(waitForConfirmation(m));
    ASSERT_TRUE(acceptPending(m));
    ASSERT_TRUE(waitIdle(60000));
    // The offline tracks and both live Mesa caches stay; the rest of the
    // app caches around them went.
    for (const auto& kept : {offline, flatpakMesa, mesa})
        EXPECT_FALSE(emptyFolder(kept) || !exists(kept)) << kept;
    EXPECT_FALSE(exists(var + "/com.spotify.Client/cache/spotify/Data"));
    EXPECT_FALSE(exists(var + "/com.brave.Browser/cache/BraveSoftware"));
}

TEST_F(DesktopQuickCleanTest, TheDeeperBrowserCachesAndOBSLogsGoButNotWhileTheirProgramRuns) {
    // Chrome from its package, Brave from Flathub, Ferdium (an Electron app).
    addProcess(procRoot, 5100, "/opt/google/chrome/chrome", {"/opt/google/chrome/chrome"});
    addProcess(procRoot, 5200, "/app/brave/brave", {"brave"}, "com.brave.Browser");
    addProcess(procRoot, 5300, "/opt/Ferdium/ferdium", {"/opt/Ferdium/ferdium"});
    AppModel& m = makeModel();
    for (const auto& c : m.categories())
        if (c.kind == CategoryKind::folders && c.disjoint) m.scan(c);
    ASSERT_TRUE(waitIdle(60000));
    m.refreshQuickLines();
    ASSERT_TRUE(waitIdle(60000));

    const std::string G = w.home + "/.config";
    const std::string obs = w.home + "/.var/app/com.obsproject.Studio/config/obs-studio";
    const std::vector<std::string> running = {
        G + "/google-chrome/GrShaderCache",
        G + "/google-chrome/Default/Service Worker/ScriptCache",
        G + "/google-chrome/Crash Reports",
        w.home + "/.var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser/GrShaderCache",
        G + "/Ferdium/Partitions/service-a1/Cache",
    };
    const struct {
        const char* line;
        std::vector<std::string> taken;
    } cases[] = {
        {"browser_caches", {obs + "/plugin_config/obs-browser/Cache"}},
        {"user_logs", {obs + "/logs", obs + "/crashes"}},
    };
    auto has = [](const std::vector<std::string>& list, const std::string& p) {
        return std::find(list.begin(), list.end(), p) != list.end();
    };
    for (const auto& s : m.quickLines()) {
        if (s.line.id != "browser_caches") continue;
        for (const auto& p : running) {
            EXPECT_TRUE(has(s.skippedPlaces, p)) << p;
            EXPECT_FALSE(has(s.places, p)) << p;
        }
    }
    for (const auto& c : cases)
        for (const auto& s : m.quickLines()) {
            if (s.line.id != c.line) continue;
            for (const auto& p : c.taken) EXPECT_TRUE(has(s.places, p)) << c.line << ": " << p;
        }

    m.confirmQuickCleanLines({"browser_caches", "user_logs"});
    ASSERT_TRUE(waitForConfirmation(m));
    ASSERT_TRUE(acceptPending(m));
    ASSERT_TRUE(waitIdle(60000));
    for (const auto& p : running) EXPECT_FALSE(emptyFolder(p) || !exists(p)) << p;
    for (const auto& c : cases)
        for (const auto& p : c.taken) EXPECT_TRUE(!exists(p) || emptyFolder(p)) << p;
}

// What the desktop's rows found unused goes in their stale lines, each by
// its rule: a removed game's prefix, Chrome's model read today and the
// project edited this week stay, and nothing goes while the program runs.
TEST_F(DesktopQuickCleanTest, StaleLinesTakeWhatHasGoneUnusedAndNotWhileItsProgramRuns) {
    const std::string S = w.home + "/.local/share/Steam";
    const std::string L = w.root + "/data/SteamLibrary";
    const std::string D = w.home + "/.local/share";
    const std::string G = w.home + "/.config";
    const struct {
        const char* line;
        std::set<std::string> places;
    } cases[] = {
        {"stale_game_leftovers",
         {S + "/steamapps/shadercache/440", S + "/steamapps/downloading/570",
          S + "/steamapps/temp/570", L + "/steamapps/shadercache/730"}},
        {"stale_launcher_runtimes",
         {S + "/compatibilitytools.d/GE-Proton8-25", S + "/compatibilitytools.d/GE-Proton7-55",
          S + "/steamapps/common/Proton 7.0", D + "/lutris/runners/wine/wine-ge-8-25-x86_64",
          D + "/lutris/runners/wine/lutris-7.2-2-x86_64", G + "/heroic/tools/proton/GE-Proton8-4",
          G + "/heroic/tools/wine/Wine-GE-Proton8-26"}},
        {"stale_app_models",
         {D + "/kdenlive/speechmodels/vosk-model-small-en-us-0.15", D + "/kdenlive/venv"}},
        {"stale_project_caches", {w.home + "/.cache/kdenlive/1700000000000"}},
        {"stale_temp", {w.sys("/var/tmp/old-appimage-extract")}},
        {"app_thumbnails",
         {w.home + "/.cache/darktable/mipmaps-1a2b.d", w.home + "/.cache/lutris/banners"}},
    };
    // The kernels neither running nor the newest two, by their packages.
    std::set<std::string> kernels;
    for (const auto& f : w.freeable)
        if (f.row == "old_kernels") kernels.insert(f.path);
    ASSERT_EQ(kernels.size(), 14u);
    // The project caches' row keeps what was edited within two weeks of now.
    clock = static_cast<double>(std::time(nullptr));
    AppModel& m = makeModel();
    for (const auto& c : m.categories())
        if (c.kind == CategoryKind::folders && c.disjoint) m.scan(c);
    ASSERT_TRUE(waitIdle(60000));
    ASSERT_TRUE(QuickCleanLines::accessTimesKept(w.home));
    m.refreshQuickLines();
    ASSERT_TRUE(waitIdle(60000));
    auto line = [&](const std::string& id) -> const QuickLineState* {
        for (const auto& s : m.quickLines())
            if (s.line.id == id) return &s;
        return nullptr;
    };
    std::vector<std::string> ids = {"stale_kernels"};
    {
        const QuickLineState* s = line("stale_kernels");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::set<std::string>(s->places.begin(), s->places.end()), kernels);
        EXPECT_EQ(s->methodText(), "管理者");
    }
    for (const auto& c : cases) {
        const QuickLineState* s = line(c.line);
        ASSERT_NE(s, nullptr) << c.line;
        EXPECT_EQ(std::set<std::string>(s->places.begin(), s->places.end()), c.places) << c.line;
        EXPECT_GT(s->bytes, 0) << c.line;
        EXPECT_EQ(s->line.ticked, !s->line.stale) << c.line;
        ids.push_back(c.line);
    }

    // Steam running: its leftovers and runtimes wait.
    addProcess(procRoot, 4100, S + "/ubuntu12_32/steam", {S + "/ubuntu12_32/steam"});
    m.refreshQuickLines();
    ASSERT_TRUE(waitIdle(60000));
    for (const char* id : {"stale_game_leftovers", "stale_launcher_runtimes"}) {
        const QuickLineState* s = line(id);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->places.empty()) << id;
        EXPECT_EQ(s->runningNote(), "実行中のため除外: steam") << id;
    }
    ASSERT_TRUE(removeTree(procRoot + "/4100"));
    m.refreshQuickLines();
    ASSERT_TRUE(waitIdle(60000));

    standIns.clearCalls();
    m.confirmQuickCleanLines(ids);
    ASSERT_TRUE(waitForConfirmation(m));
    ASSERT_TRUE(acceptPending(m));
    ASSERT_TRUE(waitIdle(60000));
    // The kernels go as dpkg's packages, through the one prompt.
    EXPECT_EQ(standIns.helperPrompts(), 1u);
    struct utsname u {};
    ASSERT_EQ(::uname(&u), 0);
    const std::string bin = standIns.folder() + "/bin/";
    std::string purge;
    for (const auto& l : standIns.rootLines())
        if (l.rfind(bin + "dpkg ", 0) == 0) purge = l;
    for (const char* p : {"linux-image-1.0.0-1-amd64", "linux-headers-1.0.0-1-amd64",
                          "linux-image-1.0.0-2-amd64", "linux-headers-1.0.0-2-amd64",
                          "linux-headers-1.0.0-1-common", "linux-headers-1.0.0-2-common"})
        EXPECT_NE(purge.find(std::string(" ") + p), std::string::npos) << p << " in " << purge;
    EXPECT_EQ(purge.rfind(bin + "dpkg --purge ", 0), 0u) << purge;
    EXPECT_EQ(purge.find(u.release), std::string::npos) << purge;
    EXPECT_EQ(purge.find(kNewerKernel), std::string::npos) << purge;
    for (const auto& c : cases)
        for (const auto& p : c.places)
            EXPECT_TRUE(!exists(p) || emptyFolder(p)) << c.line << ": " << p;
    for (const std::string& kept :
         {S + "/steamapps/compatdata/292030", L + "/steamapps/compatdata/1086940",
          G + "/google-chrome/OptGuideOnDeviceModel/2025.8.8.1141",
          w.home + "/.cache/kdenlive/1735000000000/proxy", G + "/heroic/tools/proton/GE-Proton9-5",
          S + "/compatibilitytools.d/GE-Proton9-20", w.sys("/tmp/.wine-1000")})
        EXPECT_TRUE(exists(kept) && !emptyFolder(kept)) << kept;
}

}  // namespace
}  // namespace kelvara
