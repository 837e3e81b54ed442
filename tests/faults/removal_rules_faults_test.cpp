// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of the removal rules: places compared as files, rules kept while
// removing, the catalog's content rules and the bookkeeping around removal.
// Each row is a way Kelvara was once made to lose data or misreport.
//
// The rows whose temporary root resolves to "/" run kelvara-cli as root in a
// stand-in root: a tmpfs with a few folders, in a mount namespace of the
// test's own child, entered with chroot. The system's /usr and the build
// folder are bound read-only into it (removal never enters another mount),
// so even a broken rule could reach nothing but the stand-in's own folders.
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <map>

#include "catalog/catalog.h"
#include "catalog/fmt.h"
#include "fixtures/categories.h"
#include "fixtures/child_process.h"
#include "fixtures/pending_action.h"
#include "fixtures/temp_dir.h"
#include "fixtures/tree_snapshot.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "platform/path_text.h"
#include "platform/trash.h"
#include "scan/project_builds.h"
#include "tools/cleaner.h"
#include "tools/emptying.h"

namespace kelvara {
namespace {

using fixtures::makeDirs;
using fixtures::writeText;

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Moves a file's modification time `seconds` into the future, so that it
// counts as changed after a clock that runs ahead (ctime cannot be moved).
void touchAhead(const std::string& path, double seconds) {
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(std::time(nullptr) + seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string readAll(const std::string& path) {
    return fixtures::readText(path);
}

// --- A temporary root that is "/" or holds the home, in a stand-in root ---

struct StandInCase {
    const char* name;
    std::map<std::string, std::string> env;
    std::string err;  // what standard error says
};

class StandInRoot : public ::testing::TestWithParam<StandInCase> {
  protected:
    fixtures::TempDir dir{"kelvara-stand-in"};
};

// Lists a tree below `root` (names, kinds, sizes, modification times),
// links not followed and mounted volumes not entered.
std::string listedTree;
int listOne(const char* path, const struct stat* st, int, struct FTW*) {
    listedTree += std::string(path) + " " + std::to_string(st->st_mode) + " " +
                  std::to_string(st->st_size) + " " + std::to_string(st->st_mtim.tv_sec) + "." +
                  std::to_string(st->st_mtim.tv_nsec) + "\n";
    return 0;
}
std::string listing(const std::string& root) {
    listedTree.clear();
    ::nftw(root.c_str(), listOne, 16, FTW_PHYS | FTW_MOUNT);
    return listedTree;
}

TEST_P(StandInRoot, IsRefusedNamingThePlaceAndNothingChanges) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
    const StandInCase& c = GetParam();
    const std::string root = dir.sub("root");
    const std::string out = dir.sub("out"), err = dir.sub("err");
    const std::string before = dir.sub("before"), after = dir.sub("after");
    ASSERT_TRUE(makeDirs(root));
    const std::string cli = KELVARA_CLI;
    const std::string build(PathText::parentFolder(cli));

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child: its own mounts, the stand-in built on a tmpfs.
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(90);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(91);
        if (::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=16m,mode=0755") != 0) ::_exit(92);
        bool ok = true;
        for (const char* d :
             {"usr", "etc", "tmp", "var/tmp", "var/cache", "home/u/Documents", "home/u/.ssh",
              "home/u/x", "home/u/.config", "data/u/Documents", "dev", "opt"})
            ok = ok && makeDirs(root + "/" + d);
        ok = ok && makeDirs(root + build);
        ok = ok && writeText(root + "/home/u/Documents/letter.txt", "dear");
        ok = ok && writeText(root + "/home/u/.ssh/id_ed25519", "key");
        ok = ok && writeText(root + "/home/u/.bashrc", "alias");
        ok = ok && writeText(root + "/data/u/Documents/report", "r");
        ok = ok && writeText(root + "/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n");
        ok = ok && writeText(root + "/opt/tool", "t");
        ok = ok && writeText(root + "/dev/null", "");
        ::chmod((root + "/tmp").c_str(), 01777);
        for (const char* l : {"bin", "lib", "lib64", "sbin"})
            ok = ok && ::symlink((std::string("usr/") + (l[0] == 's' ? "sbin" : l)).c_str(),
                                 (root + "/" + l).c_str()) == 0;
        ok = ok && ::symlink("/data/u", (root + "/home/u2").c_str()) == 0;
        if (!ok) ::_exit(93);
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"/usr", root + "/usr"},
                                       {build, root + build},
                                       {"/dev/null", root + "/dev/null"}}) {
            if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(94);
            ::mount(nullptr, to.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
        }
        writeText(before, listing(root));
        const pid_t inner = ::fork();
        if (inner < 0) ::_exit(95);
        if (inner == 0) {
            int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int n = ::open("/dev/null", O_RDONLY);
            if (o < 0 || e < 0 || n < 0) ::_exit(96);
            ::dup2(n, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0) ::_exit(97);
            std::vector<std::string> env{"PATH=/usr/bin:/bin", "KELVARA_PLATFORM=linux",
                                         "QT_QPA_PLATFORM=offscreen"};
            for (const auto& [k, v] : c.env) env.push_back(k + "=" + v);
            std::vector<char*> envp;
            for (auto& s : env) envp.push_back(s.data());
            envp.push_back(nullptr);
            std::string a0 = cli, a1 = "clean", a2 = "--yes", a3 = "temp";
            char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
            ::alarm(120);
            ::execve(cli.c_str(), argv, envp.data());
            ::_exit(98);
        }
        int status = 0;
        ::waitpid(inner, &status, 0);
        writeText(after, listing(root));
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_LT(code, 90) << "the stand-in root could not be made (" << code << ")" << readAll(err);
    EXPECT_EQ(code, 1) << readAll(out) << readAll(err);
    EXPECT_NE(readAll(err).find(c.err), std::string::npos) << readAll(err);
    // Refused before any confirmation was shown, and the stand-in unchanged.
    EXPECT_EQ(readAll(out).find("の中身をすべて"), std::string::npos) << readAll(out);
    EXPECT_FALSE(readAll(before).empty());
    EXPECT_EQ(readAll(before), readAll(after));
}

const std::string kRootRefused =
    "kelvara-cli clean: refusing to empty temp: it would empty the root folder \"/\"";

INSTANTIATE_TEST_SUITE_P(
    Faults, StandInRoot,
    ::testing::Values(
        StandInCase{"tmpParent", {{"HOME", "/home/u"}, {"TMPDIR", "/tmp/.."}}, kRootRefused},
        StandInCase{"rootDot", {{"HOME", "/home/u"}, {"TMPDIR", "/."}}, kRootRefused},
        StandInCase{
            "varTmpTwoUp", {{"HOME", "/home/u"}, {"TMPDIR", "/var/tmp/../.."}}, kRootRefused},
        StandInCase{"doubleSlash", {{"HOME", "/home/u"}, {"TMPDIR", "//tmp/.."}}, kRootRefused},
        StandInCase{"trailingSlash", {{"HOME", "/home/u"}, {"TMPDIR", "/tmp/../"}}, kRootRefused},
        StandInCase{
            "homeTwoUp",
            {{"HOME", "/home/u"}, {"TMPDIR", "/home/u/x/../.."}},
            "kelvara-cli clean: refusing to empty temp: it would empty \"/home/u/x/../..\", "
            "which holds the home folder"},
        StandInCase{"linkedHomeAtItsRealPath",
                    {{"HOME", "/home/u2"}, {"TMPDIR", "/data/u"}},
                    "kelvara-cli clean: refusing to empty temp: it would empty the home folder "
                    "\"/data/u\""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- XDG_CACHE_HOME spelled as the home --------------------------------------

struct CacheCase {
    const char* name;
    std::string cache;  // "{home}" replaced
};

class CacheAsHome : public ::testing::TestWithParam<CacheCase> {
  protected:
    fixtures::TempDir dir{"kelvara-cache-home"};
};

TEST_P(CacheAsHome, IsRefusedAndTheHomeStays) {
    const std::string home = dir.sub("home");
    ASSERT_TRUE(writeText(home + "/Documents/letter", "dear"));
    ASSERT_TRUE(writeText(home + "/.ssh/id_ed25519", "key"));
    ASSERT_TRUE(writeText(home + "/.bashrc", "alias"));
    const auto before = fixtures::TreeSnapshot::take(home);
    std::string cache = GetParam().cache;
    cache.replace(cache.find("{home}"), 6, home);
    fixtures::ProgramOptions o;
    o.env = {{"HOME", home},
             {"KELVARA_PLATFORM", "linux"},
             {"XDG_CACHE_HOME", cache},
             {"XDG_CONFIG_HOME", home + "/.config"},
             {"XDG_DATA_HOME", home + "/.local/share"},
             {"XDG_RUNTIME_DIR", std::nullopt}};
    const auto r = fixtures::runProgram({KELVARA_CLI, "clean", "--yes", "user_caches"}, o);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("refusing to empty user_caches: it would empty the home folder \"" + home +
                         "\""),
              std::string::npos)
        << r.err;
    EXPECT_EQ(before.diff(fixtures::TreeSnapshot::take(home)), "");
}

INSTANTIATE_TEST_SUITE_P(Faults, CacheAsHome,
                         ::testing::Values(CacheCase{"homeDot", "{home}/."},
                                           CacheCase{"doubleSlash", "/{home}"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The temporary folders' rule at every depth ---------------------------

CleanCategory tempCategory(const std::string& root) {
    CleanCategory c = fixtures::folderCategory("temp", {root});
    c.emptying = CleanCategory::Emptying::staleOwnItems;
    c.quickClean = true;
    return c;
}

// The clock runs two days ahead: every fixture file is stale unless moved
// ahead with it.
constexpr double kAhead = 2 * 24 * 60 * 60;

struct DeepCase {
    const char* name;
    std::string young;  // made to look recently changed (or a socket), relative to the root
    bool socket;
};

class DeepTempRule : public ::testing::TestWithParam<DeepCase> {
  protected:
    fixtures::TempDir dir{"kelvara-deep-temp"};
};

TEST_P(DeepTempRule, KeepsTheYoungEntryAndTheFoldersHoldingIt) {
    const DeepCase& c = GetParam();
    const std::string tmp = dir.sub("tmp");
    ASSERT_TRUE(writeText(tmp + "/a/b/old", "old"));
    ASSERT_TRUE(writeText(tmp + "/a/old2", "old"));
    ASSERT_TRUE(writeText(tmp + "/plain", "old"));
    const std::string young = tmp + "/" + c.young;
    if (c.socket) {
        ASSERT_TRUE(makeDirs(std::string(PathText::parentFolder(young))));
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(young.size(), sizeof addr.sun_path);
        std::copy(young.begin(), young.end(), addr.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    } else {
        ASSERT_TRUE(writeText(young, "new"));
        touchAhead(young, kAhead);
    }
    const double now = double(std::time(nullptr)) + kAhead;
    const auto chosen = Emptying::select(tempCategory(tmp), Cleaner::contents(tmp), now);
    for (const auto& p : chosen) EXPECT_FALSE(PathText::isWithin(young, p)) << p;

    RemovalRules rules;
    rules.staleOnly =
        std::make_shared<const std::unordered_set<std::string>>(chosen.begin(), chosen.end());
    rules.staleCutoff = now - Emptying::kStaleSeconds;
    const DeleteOutcome out = Cleaner::deleteItems(chosen, true, {}, rules);
    EXPECT_TRUE(out.failed.empty());
    EXPECT_TRUE(exists(young));
    EXPECT_FALSE(exists(tmp + "/a/b/old"));
    EXPECT_FALSE(exists(tmp + "/a/old2"));
    EXPECT_FALSE(exists(tmp + "/plain"));
}

INSTANTIATE_TEST_SUITE_P(Faults, DeepTempRule,
                         ::testing::Values(DeepCase{"fileTwoLevelsDown", "a/b/new", false},
                                           DeepCase{"socketTwoLevelsDown", "a/b/sock", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The window's model: rules kept while removing, engines by identity ----

class ModelRules : public ::testing::Test {
  protected:
    fixtures::TempDir dir{"kelvara-model-rules"};
    std::unique_ptr<AppModel> model;

    AppModel& make(std::vector<CleanCategory> categories, double clockAhead = 0) {
        AppModel::Config c;
        c.home = dir.sub("home");
        c.categories = std::move(categories);
        c.clock = [clockAhead] { return kelvara::now() + clockAhead; };
        c.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{1 << 30, 1 << 29, 1 << 29}); };
        c.reveal = [](const std::vector<std::string>&) { return Platform::RevealOutcome{}; };
        c.openSettings = [] {};
        c.trashFolders = [] { return std::vector<std::string>{}; };
        model = std::make_unique<AppModel>(std::move(c));
        for (const auto& cat : model->categories()) model->scan(cat);
        EXPECT_TRUE(fixtures::waitFor([&] { return !model->hasRunningTasks(); }));
        return *model;
    }
    void TearDown() override {
        model.reset();
        EXPECT_TRUE(AppModel::waitForBackgroundTasks(20000));
    }
};

TEST_F(ModelRules, AFileWrittenAfterTheConfirmationIsKeptAndReported) {
    const std::string tmp = dir.sub("tmp");
    ASSERT_TRUE(writeText(tmp + "/job/old", "old"));
    ASSERT_TRUE(writeText(tmp + "/stale", "old"));
    AppModel& m = make({tempCategory(tmp)}, kAhead);
    m.confirmCleanCategory(m.categories()[0], true);
    ASSERT_TRUE(fixtures::waitForConfirmation(m));
    ASSERT_TRUE(m.pendingAction());
    // A program writes into the folder while the dialog is open.
    ASSERT_TRUE(writeText(tmp + "/job/written-after", "new"));
    touchAhead(tmp + "/job/written-after", kAhead);
    ASSERT_TRUE(fixtures::acceptPending(m));
    ASSERT_TRUE(fixtures::waitFor([&] { return !m.hasRunningTasks() && m.notice(); }));
    EXPECT_EQ(readAll(tmp + "/job/written-after"), "new");
    EXPECT_FALSE(exists(tmp + "/job/old"));
    EXPECT_FALSE(exists(tmp + "/stale"));
    EXPECT_NE(m.notice()->find("削除できませんでした"), std::string::npos) << *m.notice();
}

TEST_F(ModelRules, ACustomFolderReachedThroughALinkCannotEmptyAnEnginesFolder) {
    const std::string share = dir.sub("home/.local/share");
    ASSERT_TRUE(writeText(share + "/docker/volumes/db/data", "rows"));
    ASSERT_TRUE(writeText(share + "/other/x", "x"));
    ASSERT_EQ(::symlink(share.c_str(), dir.sub("share-link").c_str()), 0);
    CleanCategory docker = fixtures::folderCategory("docker", {share + "/docker"});
    docker.engineOnly = "「docker system prune」で削除してください。";
    CleanCategory custom =
        fixtures::folderCategory("custom:" + dir.sub("share-link"), {dir.sub("share-link")});
    AppModel& m = make({docker, custom});
    for (bool permanent : {true, false}) {
        m.confirmCleanCategory(m.categories()[1], permanent);
        ASSERT_TRUE(fixtures::waitFor([&] { return !m.hasRunningTasks() && m.notice(); }));
        EXPECT_FALSE(m.pendingAction());
        EXPECT_NE(m.notice()->find("~/.local/share/docker"), std::string::npos) << *m.notice();
        m.setNotice(std::nullopt);
    }
    // Picked one by one through the link, the engine's folder is refused too.
    m.confirmDelete({dir.sub("share-link/docker")}, true);
    ASSERT_TRUE(fixtures::waitFor([&] { return !m.hasRunningTasks() && m.notice(); }));
    EXPECT_FALSE(m.pendingAction());
    EXPECT_EQ(*m.notice(), docker.engineOnly);
    EXPECT_EQ(readAll(share + "/docker/volumes/db/data"), "rows");
}

// The Linux table's row, its system folders moved into the fixture.
CleanCategory linuxRow(const std::string& id, const std::string& system) {
    Catalog::LinuxBases b;
    b.home = "/nonexistent-home";
    for (auto& c : Catalog::buildLinux(b)) {
        if (c.id != id) continue;
        for (auto* list : {&c.patterns, &c.keep})
            for (auto& p : *list)
                if (p.rfind("/var/", 0) == 0) p = system + p;
        return c;
    }
    ADD_FAILURE() << id;
    return {};
}

TEST_F(ModelRules, SystemCachesKeepsDebconfsDatabaseAndAptIsFreedOnlyByAptGet) {
    const std::string sys = dir.sub("system");
    const std::string cache = sys + "/var/cache";
    ASSERT_TRUE(writeText(cache + "/debconf/config.dat", "Name: tzdata"));
    ASSERT_TRUE(writeText(cache + "/fontconfig/x.cache-8", "f"));
    ASSERT_TRUE(writeText(cache + "/apt/archives/lock", ""));
    ASSERT_TRUE(writeText(cache + "/apt/archives/partial/x.deb.part", "p"));
    ASSERT_TRUE(writeText(cache + "/apt/archives/old.deb", "deb"));
    AppModel& m = make({linuxRow("system_caches", sys), linuxRow("apt", sys)});
    m.confirmCleanCategory(m.categories()[0], true);
    ASSERT_TRUE(fixtures::acceptPending(m));
    ASSERT_TRUE(fixtures::waitFor([&] { return !m.hasRunningTasks() && m.notice(); }));
    EXPECT_FALSE(exists(cache + "/fontconfig"));
    EXPECT_EQ(readAll(cache + "/debconf/config.dat"), "Name: tzdata");
    m.setNotice(std::nullopt);
    // apt's row is measured only: its files go with apt-get clean.
    m.confirmCleanCategory(m.categories()[1], true);
    ASSERT_TRUE(fixtures::waitFor([&] { return !m.hasRunningTasks() && m.notice(); }));
    EXPECT_FALSE(m.pendingAction());
    EXPECT_NE(m.notice()->find("apt-get clean"), std::string::npos) << *m.notice();
    for (const char* f : {"lock", "partial/x.deb.part", "old.deb"})
        EXPECT_TRUE(exists(cache + "/apt/archives/" + f)) << f;
}

// --- A planted CACHEDIR.TAG ------------------------------------------------

TEST(ProjectOutputs, ATagPlantedInDocumentsMarksNothing) {
    fixtures::TempDir dir{"kelvara-planted-tag"};
    const std::string home = dir.sub("home");
    ASSERT_TRUE(writeText(home + "/Documents/CACHEDIR.TAG",
                          std::string(ProjectBuilds::kCacheDirSignature) + "\n"));
    ASSERT_TRUE(writeText(home + "/Documents/thesis.odt", "years"));
    const auto before = fixtures::TreeSnapshot::take(home);
    fixtures::ProgramOptions o;
    o.env = {{"HOME", home},
             {"KELVARA_PLATFORM", "linux"},
             {"XDG_CACHE_HOME", home + "/.cache"},
             {"XDG_CONFIG_HOME", home + "/.config"},
             {"XDG_DATA_HOME", home + "/.local/share"},
             {"XDG_RUNTIME_DIR", std::nullopt}};
    const auto r = fixtures::runProgram({KELVARA_CLI, "clean", "--yes", "project_builds"}, o);
    EXPECT_EQ(before.diff(fixtures::TreeSnapshot::take(home)), "") << r.out << r.err;
    EXPECT_EQ(readAll(home + "/Documents/thesis.odt"), "years");
}

// --- Bookkeeping and reports -------------------------------------------------

TEST(Bookkeeping, DirectorySizesOverSixtyFourKiBKeepsEveryOtherLine) {
    fixtures::TempDir dir{"kelvara-dirsizes"};
    const std::string trash = dir.sub(".Trash-" + std::to_string(::geteuid()));
    ASSERT_TRUE(makeDirs(trash + "/files", 0700));
    ASSERT_TRUE(makeDirs(trash + "/info", 0700));
    ::chmod(trash.c_str(), 0700);
    std::string sizes;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "folder-with-a-long-name-" + std::to_string(i);
        ASSERT_TRUE(makeDirs(trash + "/files/" + name));
        sizes += "4096 1700000000 " + name + "\n";
    }
    ASSERT_TRUE(writeText(trash + "/files/victim/x", "x"));
    ASSERT_TRUE(writeText(trash + "/info/victim.trashinfo", "[Trash Info]\nPath=/v\n"));
    const std::string victimLine = "8192 1700000001 victim\n";
    sizes.insert(sizes.find('\n', sizes.size() / 2) + 1, victimLine);
    ASSERT_GT(sizes.size(), 64u * 1024);
    ASSERT_TRUE(writeText(trash + "/directorysizes", sizes));
    ASSERT_TRUE(Platform::isTrashFolder(trash));

    const DeleteOutcome out = Cleaner::deleteItems({trash + "/files/victim"}, true, {});
    ASSERT_EQ(out.deleted.size(), 1u);
    std::string expected = sizes;
    expected.erase(expected.find(victimLine), victimLine.size());
    const std::string after = readAll(trash + "/directorysizes");
    EXPECT_EQ(after.size(), expected.size());
    EXPECT_TRUE(after == expected);  // (too long to print)
}

TEST(Bookkeeping, RmCountsHardLinkedFilesAsTheWindowDoes) {
    fixtures::TempDir dir{"kelvara-rm-links"};
    const std::string item = dir.sub("item");
    ASSERT_TRUE(fixtures::writeFile(item + "/big", 1 << 20));
    ASSERT_EQ(::link((item + "/big").c_str(), dir.sub("kept-link").c_str()), 0);
    const auto r = fixtures::runProgram({KELVARA_CLI, "rm", "--yes", item});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(exists(item));
    EXPECT_TRUE(exists(dir.sub("kept-link")));
    // The file's blocks stay with its other link: only the folder's own go.
    struct stat st {};
    ASSERT_EQ(::lstat(dir.sub("kept-link").c_str(), &st), 0);
    const std::size_t at = r.out.find("freed ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("freed " + Fmt::bytes(static_cast<std::int64_t>(st.st_blocks) * 512)),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("freed " + Fmt::bytes(0)), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at), "freed " + Fmt::bytes(4096) + ".\n") << r.out;
}

TEST(Bookkeeping, LsEscapesTheOneCharacterTerminalEscape) {
    fixtures::TempDir dir{"kelvara-ls-csi"};
    ASSERT_TRUE(writeText(dir.sub("a\xC2\x9B"
                                  "31mred"),
                          "x"));
    ASSERT_TRUE(writeText(dir.sub("b\xE2\x80\xAEtxt.exe"), "x"));
    const auto r = fixtures::runProgram({KELVARA_CLI, "ls", dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\xE2\x80\xAE"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("a\\u009B31mred"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("b\\u202Etxt.exe"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kelvara
