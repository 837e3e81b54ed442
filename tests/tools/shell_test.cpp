// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/shell.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

using fixtures::TempDir;
using fixtures::writeScript;

TEST(ShellRun, ProgramThatCannotStartGivesMinusOne) {
    TempDir dir;
    fixtures::writeText(dir / "plain", "#!/bin/sh\necho hi\n", 0644);  // not executable
    fixtures::makeDirs(dir / "folder");
    writeScript(dir / "badinterp", "");
    fixtures::writeText(dir / "badinterp", "#!/nonexistent/interpreter\n", 0755);
    for (const std::string& program :
         {dir / "missing", dir / "plain", dir / "folder", dir / "badinterp", std::string()}) {
        SCOPED_TRACE(program);
        ShellResult r = Shell::run(program, {});
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(ShellRun, OutputIsNotTrimmedAndStreamsStaySeparate) {
    TempDir dir;
    auto p = writeScript(dir / "p", "printf 'a\\n'\n");
    EXPECT_EQ(Shell::run(p, {}), (ShellResult{0, "a\n", ""}));

    auto e = writeScript(dir / "e", "printf '  only err  \\n' >&2\nexit 3\n");
    EXPECT_EQ(Shell::run(e, {}), (ShellResult{3, "", "  only err  \n"}));
}

TEST(ShellRun, AKillingSignalIsToldApartFromTheSameExitStatus) {
    TempDir dir;
    auto killed = writeScript(dir / "k", "kill -9 $$\n");
    EXPECT_EQ(Shell::run(killed, {}), (ShellResult{128 + 9, "", "", 9}));
    auto exited = writeScript(dir / "x", "exit 137\n");
    EXPECT_EQ(Shell::run(exited, {}), (ShellResult{137, "", "", 0}));
}

TEST(ShellRun, ArgumentsArePassedAsTheyAreWithoutAShell) {
    TempDir dir;
    auto p = writeScript(dir / "args", "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
    ShellResult r = Shell::run(p, {"a b", "$(echo x)", "'q'", "", "*"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[a b][$(echo x)]['q'][][*]");
}

TEST(ShellRun, InvalidUtf8IsRepaired) {
    TempDir dir;
    auto p = writeScript(dir / "bytes", "printf '\\377A'\nprintf '\\377A' >&2\n");
    ShellResult r = Shell::run(p, {});
    EXPECT_EQ(r.out,
              "\xEF\xBF\xBD"
              "A");
    EXPECT_EQ(r.err,
              "\xEF\xBF\xBD"
              "A");
}

TEST(ShellRun, MegabytesOnBothStreamsInterleavedComeBackWhole) {
    TempDir dir;
    // 4000 lines of 1001 bytes on each stream, alternating, far beyond a pipe's buffer.
    auto p = writeScript(dir / "flood",
                         "i=0\nwhile [ $i -lt 4000 ]; do\n"
                         "  printf '%1000s\\n' o\n  printf '%1000s\\n' e >&2\n"
                         "  i=$((i+1))\ndone\n");
    ShellResult r = Shell::run(p, {});
    EXPECT_EQ(r.status, 0);
    std::string outLine = std::string(999, ' ') + "o\n";
    std::string errLine = std::string(999, ' ') + "e\n";
    ASSERT_EQ(r.out.size(), 4000u * 1001u);
    ASSERT_EQ(r.err.size(), 4000u * 1001u);
    EXPECT_EQ(r.out.substr(0, 1001), outLine);
    EXPECT_EQ(r.err.substr(r.err.size() - 1001), errLine);
}

TEST(ShellRun, OutputWithoutAnyLineBreakComesBackWhole) {
    TempDir dir;
    auto p = writeScript(dir / "noline",
                         "head -c 3000000 /dev/zero | tr '\\0' a\n"
                         "head -c 2000000 /dev/zero | tr '\\0' b >&2\n");
    ShellResult r = Shell::run(p, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(3000000, 'a'));
    EXPECT_EQ(r.err, std::string(2000000, 'b'));
}

TEST(ShellRun, ProgramKilledBySignalGivesNonzeroStatusAndItsOutput) {
    TempDir dir;
    auto p = writeScript(dir / "killed",
                         "head -c 200000 /dev/zero | tr '\\0' x\nprintf 'dying' >&2\nkill -9 $$\n");
    ShellResult r = Shell::run(p, {});
    EXPECT_EQ(r.status, 128 + 9);
    EXPECT_EQ(r.out, std::string(200000, 'x'));
    EXPECT_EQ(r.err, "dying");
}

TEST(ShellRun, ChildSeesOnlyTheStandardDescriptors) {
    // A descriptor opened without O_CLOEXEC must not leak into the child.
    int opened = open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    int leaky = dup2(opened, 57);  // well above what ls opens for itself
    close(opened);
    ASSERT_EQ(leaky, 57);
    ShellResult r = Shell::run("/bin/ls", {"/proc/self/fd"});
    close(leaky);
    EXPECT_EQ(r.status, 0);
    // ls itself opens the listed folder, which shows as one more descriptor.
    std::vector<std::string> fds;
    std::size_t start = 0;
    while (start < r.out.size()) {
        auto nl = r.out.find('\n', start);
        fds.push_back(r.out.substr(start, nl - start));
        start = nl + 1;
    }
    EXPECT_LE(fds.size(), 4u) << r.out;
    for (const auto& fd : fds) EXPECT_NE(fd, std::to_string(leaky)) << r.out;
}

TEST(ShellRun, ConcurrentRunsShareNothing) {
    TempDir dir;
    auto p = writeScript(dir / "echo",
                         "head -c 100000 /dev/zero | tr '\\0' \"$1\"\nprintf '%s' \"$1\" >&2\n"
                         "exit $2\n");
    std::vector<ShellResult> results(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            results[i] = Shell::run(p, {std::string(1, char('a' + i)), std::to_string(i)});
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(results[i].status, i);
        EXPECT_EQ(results[i].out, std::string(100000, char('a' + i)));
        EXPECT_EQ(results[i].err, std::string(1, char('a' + i)));
    }
}

// Input and output of megabytes at once (no deadlock on full pipes), and a
// program that reads none of its input (no broken-pipe signal for us).
TEST(ShellRun, InputIsWrittenWhileOutputIsRead) {
    std::string input;
    for (int i = 0; input.size() < 8'000'000; ++i) input += "line " + std::to_string(i) + "\n";
    const ShellResult echoed = Shell::runWithInput("/bin/cat", {}, input);
    EXPECT_EQ(echoed.status, 0);
    EXPECT_TRUE(echoed.out == input) << echoed.out.size() << " of " << input.size();

    const ShellResult ignored = Shell::runWithInput("/bin/sh", {"-c", "echo done"}, input);
    EXPECT_EQ(ignored, (ShellResult{0, "done\n", ""}));
    const ShellResult empty = Shell::runWithInput("/bin/cat", {}, "");
    EXPECT_EQ(empty, (ShellResult{0, "", ""}));
}

TEST(ShellQuoting, QuoteWordAndAppleScriptEscape) {
    EXPECT_EQ(Shell::quoteWord("a b"), "'a b'");
    EXPECT_EQ(Shell::quoteWord("it's"), "'it'\\''s'");
    EXPECT_EQ(Shell::quoteWord(""), "''");
    // Backslashes are doubled before quotes get theirs, so the added ones stay single.
    EXPECT_EQ(Shell::appleScriptEscape("a\\b\"c"), "a\\\\b\\\"c");
    EXPECT_EQ(Shell::adminScript("rm '/x \"y\"'"),
              "do shell script \"rm '/x \\\"y\\\"'\" with administrator privileges");
}

// A stand-in script runner that prints how it was called, one argument per line.
class ShellAdmin : public ::testing::Test {
  protected:
    TempDir dir;
    ToolConfig tools;
    void SetUp() override {
        tools.osascript = writeScript(dir / "osascript",
                                      "printf '%s\\n' \"$#\"\nfor a in \"$@\"; do printf '%s\\n' "
                                      "\"$a\"; done\n");
        tools.sh = "/bin/sh";
    }
};

TEST_F(ShellAdmin, ScriptRunnerGetsExactlyTwoArguments) {
    tools.adminViaOsascript = true;
    std::string line = "/bin/rm -rf '/a \"b\" \\c'";
    ShellResult r = Shell::admin(line, tools);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "2\n-e\n" + Shell::adminScript(line) + "\n");
}

TEST_F(ShellAdmin, LinuxRunsTheLineThroughPkexecAndSh) {
    tools.adminViaOsascript = false;
    // This stand-in grants the rights at once: it runs its arguments as given.
    tools.pkexec = writeScript(dir / "pkexec", "exec \"$@\"\n");
    std::string marker = dir / "a b";
    ShellResult r = Shell::admin("printf '%s' \"$0\" > " + Shell::quoteWord(marker), tools);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fixtures::readText(marker), "/bin/sh");

    ShellResult failing = Shell::admin("echo no >&2; exit 4", tools);
    EXPECT_EQ(failing, (ShellResult{4, "", "no\n"}));
}

TEST_F(ShellAdmin, DismissedAuthenticationIsACancel) {
    tools.adminViaOsascript = false;
    tools.pkexec = writeScript(dir / "pkexec",
                               "echo 'Error executing command as another user: "
                               "Request dismissed' >&2\nexit 126\n");
    ShellResult r = Shell::admin("true", tools);
    EXPECT_EQ(r.status, 126);
    EXPECT_NE(r.err.find("Request dismissed"), std::string::npos);
    EXPECT_EQ(r.outcome(), RunOutcome::cancelled);
}

TEST_F(ShellAdmin, NoAuthorizationIsAFailureWithoutTheCancelMarker) {
    tools.adminViaOsascript = false;
    tools.pkexec = writeScript(dir / "pkexec", "exit 127\n");
    ShellResult r = Shell::admin("true", tools);
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(r.outcome(), RunOutcome::notAuthorised);
    EXPECT_NE(r.err.find("not authorized"), std::string::npos);
}

TEST_F(ShellAdmin, MissingPkexecCannotStart) {
    tools.adminViaOsascript = false;
    tools.pkexec = dir / "nothing-here";
    ShellResult r = Shell::admin("true", tools);
    EXPECT_EQ(r.status, -1);
    EXPECT_FALSE(r.err.empty());
}

}  // namespace
}  // namespace kelvara
