// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of the environment the programs start in: a HOME that is relative,
// empty, missing, unset or not a folder, XDG variables that are relative, and
// a TMPDIR that does not exist. The command line refuses an unusable home
// with exit status 2 and makes nothing; the window takes the password
// database's home or reports why there is none; relative XDG variables are
// ignored; the toolkit's runtime folder is a private one of ours and never
// one made at the root of the file system. Every row also checks that
// nothing in the fixture was made or changed but what the row expects.
//
// The rows that could otherwise reach a home of this machine run as nobody,
// whose password-database home (/nonexistent) cannot be made.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "fixtures/child_process.h"
#include "fixtures/sentinel.h"
#include "fixtures/temp_dir.h"
#include "fixtures/tree_snapshot.h"
#include "platform/environment.h"
#include "platform/path_text.h"

namespace kelvara {
namespace {

using Env = std::map<std::string, std::optional<std::string>>;

std::string fill(std::string text, const std::string& dir) {
    for (std::size_t at = text.find("{dir}"); at != std::string::npos;
         at = text.find("{dir}", at + dir.size()))
        text.replace(at, 5, dir);
    return text;
}

// The password database's home of `uid` when it names a folder; empty otherwise.
std::string passwordHome(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    return pw && pw->pw_dir && fixtures::isDir(pw->pw_dir) ? pw->pw_dir : "";
}

struct EnvCase {
    enum Kind {
        cli,         // runs kelvara-cli in {dir}/work
        windowHome,  // the window's choice of home
        runtime,     // the window's runtime folder, then the toolkit's
    };
    const char* name;
    Kind kind;
    Env env;  // filled; nullopt unsets
    bool asNobody;
    std::vector<std::string> args = {};  // cli: filled
    int status = 0;                      // cli: the exit status
    // cli: on standard error; windowHome: in the reason given (empty: the
    // password database's home is taken).
    std::string says = {};
    std::string trashed = {};     // cli: where {dir}/work/victim went; empty: stays
    std::string cachesRoot = {};  // cli: the catalog's root of user_caches, filled
    const char* tmpMode = "1777";  // runtime: the mode of the child's own /tmp
};

class OddEnvironment : public ::testing::TestWithParam<EnvCase> {
  protected:
    fixtures::Sentinel sentinel;
    fixtures::TempDir dir{"kelvara-env-faults"};
    void TearDown() override { EXPECT_EQ(sentinel.changes(), ""); }

    // Runs fn in a child as the row's user with the row's variables; the text
    // it returns comes back (nullopt when the child could not be set up).
    // With `ownTmp` the child has a mount namespace of its own whose /tmp is
    // a fresh tmpfs anyone may write, as on a desktop (this machine's /tmp
    // may be root's alone); nothing made there outlives the child.
    std::optional<std::string> inChild(const EnvCase& c, bool ownTmp,
                                       const std::function<std::string()>& fn) {
        int fds[2];
        if (::pipe(fds) != 0) return std::nullopt;
        const uid_t uid = c.asNobody ? fixtures::kNobodyUid : ::getuid();
        const gid_t gid = c.asNobody ? fixtures::kNobodyGid : ::getgid();
        const std::function<int()> asUser = [&] {
            ::close(fds[0]);
            for (const auto& [name, value] : c.env) {
                if (value)
                    ::setenv(name.c_str(), fill(*value, dir.path()).c_str(), 1);
                else
                    ::unsetenv(name.c_str());
            }
            const std::string text = fn();
            return ::write(fds[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1;
        };
        const int rc =
            !ownTmp ? fixtures::runAsUser(uid, gid, asUser)
                    : fixtures::runAsUser(::getuid(), ::getgid(), [&] {
                          if (::unshare(CLONE_NEWNS) != 0 ||
                              ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                              ::mount("tmpfs", "/tmp", "tmpfs", 0,
                                      ("size=1m,mode=" + std::string(c.tmpMode)).c_str()) != 0)
                              return fixtures::kCannotDrop;
                          return fixtures::runAsUser(uid, gid, asUser);
                      });
        ::close(fds[1]);
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, n);
        ::close(fds[0]);
        if (rc == fixtures::kCannotDrop) return std::nullopt;
        EXPECT_EQ(rc, 0);
        return text;
    }
};

TEST_P(OddEnvironment, IsHandledAndNothingIsMade) {
    const EnvCase& c = GetParam();
    if (c.asNobody && !fixtures::canDropPrivileges()) GTEST_SKIP() << "needs root to drop";
    // Everything belongs to nobody, so a broken rule would make its folders.
    ASSERT_TRUE(fixtures::makeDirs(dir.sub("home")));
    ASSERT_TRUE(fixtures::makeDirs(dir.sub("config")));
    ASSERT_TRUE(fixtures::writeText(dir.sub("work/victim"), "x"));
    ASSERT_TRUE(fixtures::chownTree(dir.path(), fixtures::kNobodyUid, fixtures::kNobodyGid));
    ::chmod(dir.path().c_str(), 0755);
    const auto before = fixtures::TreeSnapshot::take(dir.path());

    switch (c.kind) {
        case EnvCase::cli: {
            fixtures::ProgramOptions o;
            o.env["XDG_DATA_HOME"] = std::nullopt;  // the Trash goes below HOME
            o.env["XDG_CONFIG_HOME"] = dir.sub("config");
            o.env["XDG_RUNTIME_DIR"] = std::nullopt;
            for (const auto& [name, value] : c.env)
                o.env[name] = value ? std::optional(fill(*value, dir.path())) : std::nullopt;
            o.workingDir = dir.sub("work");
            o.asNobody = c.asNobody;
            std::vector<std::string> argv{KELVARA_CLI};
            for (const auto& a : c.args) argv.push_back(fill(a, dir.path()));
            const fixtures::ProgramResult r = fixtures::runProgram(argv, o);
            EXPECT_EQ(r.status, c.status) << r.out << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            if (!c.cachesRoot.empty()) {
                const auto all = nlohmann::json::parse(r.out, nullptr, false);
                ASSERT_TRUE(all.is_array()) << r.out;
                for (const auto& cat : all) {
                    for (const auto& p : cat["patterns"])
                        EXPECT_EQ(p.get<std::string>().substr(0, 1), "/") << cat["id"];
                    if (cat["id"] == "user_caches") {
                        EXPECT_EQ(cat["patterns"],
                                  nlohmann::json::array({fill(c.cachesRoot, dir.path())}));
                    }
                }
            }
            if (!c.trashed.empty()) {
                // Moved where the home says, and nothing made where it ran.
                EXPECT_TRUE(fixtures::isDir(dir.sub("home/.local/share/Trash")));
                EXPECT_EQ(fixtures::readText(fill(c.trashed, dir.path())), "x");
                EXPECT_EQ(fixtures::runProgram({"ls", "-A", dir.sub("work")}).out, "");
                return;
            }
            break;
        }
        case EnvCase::windowHome: {
            const std::string own = passwordHome(c.asNobody ? fixtures::kNobodyUid : ::getuid());
            if (c.says.empty() && own.empty()) GTEST_SKIP() << "no home in the password database";
            if (!c.says.empty() && !own.empty()) GTEST_SKIP() << "nobody has a home here";
            const std::optional<std::string> child = inChild(c, false, [] {
                const std::string problem = Platform::adoptUsableHome();
                const char* home = std::getenv("HOME");
                return problem + "\n" + (home ? home : "(unset)");
            });
            if (!child) GTEST_SKIP() << "cannot switch users here";
            const std::string& got = *child;
            const std::string problem = got.substr(0, got.find('\n'));
            const std::string home = got.substr(got.find('\n') + 1);
            if (c.says.empty()) {
                EXPECT_EQ(problem, "");
                EXPECT_EQ(home, own);
            } else {
                // main() shows this reason in an error dialog and ends.
                EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
            }
            break;
        }
        case EnvCase::runtime: {
            // The toolkit, left to itself, would make its runtime folder at
            // the root of the file system for a TMPDIR it cannot resolve.
            const std::string atRoot = "/runtime-nobody";
            const bool wasAtRoot = fixtures::exists(atRoot);
            // With /tmp closed the home must lie outside it (the child's /tmp
            // hides the fixture's folder).
            std::optional<fixtures::TempDir> home;
            if (std::string(c.tmpMode) != "1777") {
                home.emplace("kelvara-env-home", "/var/tmp");
                ASSERT_TRUE(fixtures::chownTree(home->path(), fixtures::kNobodyUid,
                                                fixtures::kNobodyGid));
            }
            const std::optional<std::string> child = inChild(c, true, [&home] {
                if (home) ::setenv("HOME", home->path().c_str(), 1);
                const std::string made = Platform::setUpRuntimeFolder();
                const std::string chosen =
                    QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
                struct stat st {};
                const bool isFolder =
                    !chosen.empty() && ::lstat(chosen.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
                // The window removes the folder it made at exit.
                if (!made.empty()) ::rmdir(made.c_str());
                if (!isFolder) return "no folder: '" + chosen + "'";
                char line[64];
                std::snprintf(line, sizeof line, "%o %u ", unsigned(st.st_mode & 07777),
                              unsigned(st.st_uid));
                return line + chosen;
            });
            if (!child) GTEST_SKIP() << "cannot give the child a /tmp of its own here";
            EXPECT_EQ(child->substr(0, child->find('/')),
                      "700 " + std::to_string(fixtures::kNobodyUid) + " ")
                << *child;
            const std::string chosen = child->substr(std::min(child->find('/'), child->size()));
            EXPECT_NE(PathText::parentFolder(chosen), "/") << chosen;
            if (home) {
                EXPECT_EQ(PathText::parentFolder(chosen), home->path()) << chosen;
            }
            if (!wasAtRoot) {
                EXPECT_FALSE(fixtures::exists(atRoot));
            }
            break;
        }
    }
    EXPECT_EQ(before.diff(fixtures::TreeSnapshot::take(dir.path())), "");
}

// A command that would make the home Trash's folders and move a file there.
const std::vector<std::string> kTrashVictim = {"trash", "--yes", "{dir}/work/victim"};

INSTANTIATE_TEST_SUITE_P(
    Faults, OddEnvironment,
    ::testing::Values(
        EnvCase{"cliRelativeHome",
                EnvCase::cli,
                {{"HOME", "home"}},
                true,
                kTrashVictim,
                2,
                "kelvara-cli: HOME is not an absolute path: home; set HOME to your home folder"},
        EnvCase{"cliDotHome",
                EnvCase::cli,
                {{"HOME", "."}},
                true,
                kTrashVictim,
                2,
                "kelvara-cli: HOME is not an absolute path: ."},
        EnvCase{"cliEmptyHome",
                EnvCase::cli,
                {{"HOME", ""}},
                true,
                kTrashVictim,
                2,
                "kelvara-cli: HOME is empty"},
        EnvCase{"cliMissingHome",
                EnvCase::cli,
                {{"HOME", "{dir}/missing/home"}},
                true,
                kTrashVictim,
                2,
                "kelvara-cli: HOME does not exist: "},
        EnvCase{"cliHomeIsAFile",
                EnvCase::cli,
                {{"HOME", "{dir}/work/victim"}},
                true,
                kTrashVictim,
                2,
                "kelvara-cli: HOME is not a folder: "},
        EnvCase{"cliUnsetHomeWithoutOneInThePasswordDatabase",
                EnvCase::cli,
                {{"HOME", std::nullopt}},
                true,
                kTrashVictim,
                2,
                "kelvara-cli: HOME is not set and the password database names no home folder"},
        EnvCase{"cliRelativeDataHome",
                EnvCase::cli,
                {{"HOME", "{dir}/home"}, {"XDG_DATA_HOME", "share"}},
                true,
                kTrashVictim,
                0,
                "",
                "{dir}/home/.local/share/Trash/files/victim"},
        EnvCase{"cliRelativeXdgFolders",
                EnvCase::cli,
                {{"HOME", "{dir}/home"},
                 {"KELVARA_PLATFORM", "linux"},
                 {"XDG_CACHE_HOME", "cache"},
                 {"XDG_CONFIG_HOME", "config"},
                 {"XDG_DATA_HOME", "data"},
                 {"XDG_STATE_HOME", "state"}},
                true,
                {"catalog", "--json"},
                0,
                "",
                "",
                "{dir}/home/.cache"},
        EnvCase{"windowRelativeHome", EnvCase::windowHome, {{"HOME", "home"}}, false},
        EnvCase{"windowEmptyHome", EnvCase::windowHome, {{"HOME", ""}}, false},
        EnvCase{"windowMissingHome", EnvCase::windowHome, {{"HOME", "{dir}/missing/home"}}, false},
        EnvCase{"windowMissingHomeWithoutOneInThePasswordDatabase",
                EnvCase::windowHome,
                {{"HOME", "{dir}/missing/home"}},
                true,
                {},
                0,
                "HOME does not exist: "},
        EnvCase{"windowUnsetHomeWithoutOneInThePasswordDatabase",
                EnvCase::windowHome,
                {{"HOME", std::nullopt}},
                true,
                {},
                0,
                "HOME is not set and the password database names no home folder"},
        EnvCase{"runtimeWithMissingTmpdir",
                EnvCase::runtime,
                {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", "{dir}/missing-tmp"}},
                true},
        EnvCase{"runtimeWithTmpdirAFile",
                EnvCase::runtime,
                {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", "/dev/null"}},
                true},
        EnvCase{"runtimeWithRelativeTmpdir",
                EnvCase::runtime,
                {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", "work"}},
                true},
        // Nowhere temporary to write: the folder goes below the user's own.
        EnvCase{"runtimeWithMissingTmpdirAndAClosedTmp",
                EnvCase::runtime,
                {{"XDG_RUNTIME_DIR", std::nullopt},
                 {"TMPDIR", "{dir}/missing-tmp"},
                 {"XDG_CACHE_HOME", std::nullopt}},
                true,
                {},
                0,
                {},
                {},
                {},
                "755"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara
