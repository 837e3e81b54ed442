// SPDX-License-Identifier: GPL-3.0-or-later
// What the window settles about its environment before Qt starts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "platform/environment.h"
#include "platform/paths.h"

using namespace kelvara;

namespace {
void setOrUnset(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}
}  // namespace

// Each case runs in a child (as root, or as nobody, whose password database
// home is /nonexistent), since it changes the environment.
TEST(Environment, WindowTakesThePasswordDatabasesHomeOrReportsThatThereIsNone) {
    if (!fixtures::canDropPrivileges()) GTEST_SKIP() << "needs root";
    fixtures::TempDir home;
    struct Case {
        std::optional<std::string> home;
        bool asNobody;
        bool usable;  // a usable HOME afterwards
        bool kept;    // HOME unchanged
    };
    const std::vector<Case> cases = {
        {home.path(), false, true, true},   {"relative", false, true, false},
        {"", false, true, false},           {"/nonexistent-kelvara-home", false, true, false},
        {std::nullopt, false, true, false}, {"relative", true, false, false},
        {home.path(), true, true, true},
    };
    ::chmod(home.path().c_str(), 0755);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home.value_or("(unset)") + (c.asNobody ? " as nobody" : ""));
        auto check = [&] {
            setOrUnset("HOME", c.home);
            const std::string problem = Platform::adoptUsableHome();
            const char* now = std::getenv("HOME");
            if (c.usable != problem.empty()) return 1;
            if (c.usable && Platform::checkHome().problem != "") return 2;
            if (c.kept && (!now || now != c.home)) return 3;
            if (!c.kept && c.usable && now && c.home && now == *c.home) return 4;
            return 0;
        };
        const int status =
            c.asNobody ? fixtures::runAsUser(fixtures::kNobodyUid, fixtures::kNobodyGid, check)
                       : fixtures::runAsUser(0, 0, check);
        EXPECT_EQ(status, 0);
    }
}

TEST(Environment, RuntimeFolderIsPrivateAndNeverAtTheRoot) {
    if (!fixtures::canDropPrivileges()) GTEST_SKIP() << "needs root";
    fixtures::TempDir tmp;
    ::chmod(tmp.path().c_str(), 01777);
    fixtures::TempDir open;
    ::chmod(open.path().c_str(), 0755);
    fixtures::TempDir others;
    ASSERT_EQ(::chown(others.path().c_str(), fixtures::kNobodyUid, fixtures::kNobodyGid), 0);
    struct Case {
        std::optional<std::string> runtime;
        std::optional<std::string> tmpdir;
        std::string madeBelow;  // where a made folder lies; empty: none made
    };
    const std::vector<Case> cases = {
        {std::nullopt, "/nonexistent-kelvara-tmp", "/tmp/"},
        {std::nullopt, tmp.path(), tmp.path() + "/"},
        {"", "relative", "/tmp/"},
        {"relative/run", std::nullopt, "/tmp/"},
        {open.path(), std::nullopt, "/tmp/"},    // others may enter it
        {others.path(), std::nullopt, "/tmp/"},  // someone else's
    };
    const std::string session = "/run/user/0";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime.value_or("(unset)") + " " + c.tmpdir.value_or("(unset)"));
        const int status = fixtures::runAsUser(0, 0, [&] {
            setOrUnset("XDG_RUNTIME_DIR", c.runtime);
            setOrUnset("TMPDIR", c.tmpdir);
            const std::string made = Platform::setUpRuntimeFolder();
            const char* now = std::getenv("XDG_RUNTIME_DIR");
            int rc = 0;
            if (!now || !Platform::isPrivateFolder(now))
                rc = 1;
            else if (now == session)
                rc = made.empty() ? 0 : 3;  // the session's own folder, where there is one
            else if (made != now || made.rfind(c.madeBelow, 0) != 0)
                rc = 2;
            if (!made.empty()) ::rmdir(made.c_str());
            return rc;
        });
        EXPECT_EQ(status, 0);
    }
    // A private folder of ours is kept as it is.
    fixtures::TempDir mine;
    ::chmod(mine.path().c_str(), 0700);
    EXPECT_EQ(fixtures::runAsUser(0, 0,
                                  [&] {
                                      ::setenv("XDG_RUNTIME_DIR", mine.path().c_str(), 1);
                                      if (!Platform::setUpRuntimeFolder().empty()) return 1;
                                      return std::getenv("XDG_RUNTIME_DIR") == mine.path() ? 0 : 2;
                                  }),
              0);
}
