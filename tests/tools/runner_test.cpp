// SPDX-License-Identifier: GPL-3.0-or-later
// The one runner of external programs: the environment of commands whose
// output is read, time limits, stops that end the whole process group, and
// the end of every command when the program quits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "fixtures/temp_dir.h"
#include "tools/shell.h"

namespace kelvara {
namespace {

using fixtures::exists;
using fixtures::readText;
using fixtures::TempDir;
using fixtures::writeScript;

// The process whose id the file holds has ended (a zombie nobody reaped
// yet, its parent gone, counts as ended).
bool gone(const std::string& pidFile) {
    const std::string text = readText(pidFile);
    if (text.empty()) return false;
    const std::string stat = readText("/proc/" + std::to_string(std::stol(text)) + "/stat");
    const std::size_t paren = stat.rfind(')');
    return stat.empty() ||
           (paren != std::string::npos && stat.size() > paren + 2 && stat[paren + 2] == 'Z');
}

void waitForFile(const std::string& path) {
    for (int i = 0; i < 500 && readText(path).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(Runner, ReadOutputIsInTheToolsOwnLanguageWithAFixedPath) {
    TempDir dir("kelvara-runner");
    const std::string tool = writeScript(
        dir / "tool",
        "printf '%s|%s|%s|%s\\n' \"$LC_ALL\" \"$PATH\" \"${LANGUAGE-unset}\" \"$LANG\"\n");
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    ::setenv("LANGUAGE", "ja", 1);
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    Shell::RunOptions parsed;
    parsed.parsedOutput = true;
    const ShellResult read = Shell::run({tool, {}}, parsed);
    const ShellResult plain = Shell::run({tool, {}});
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_ALL");
    EXPECT_EQ(read.out, std::string("C|") + Shell::kFixedPath + "|unset|ja_JP.UTF-8\n");
    EXPECT_EQ(plain.out.substr(0, 12), "ja_JP.UTF-8|") << "a command run for the user keeps it";
}

TEST(Runner, ATimeLimitEndsTheWholeGroup) {
    TempDir dir("kelvara-runner-limit");
    // The program starts a child of its own that would outlive it.
    const std::string tool =
        writeScript(dir / "tool", "sleep 100000 &\necho $! > \"$0.child\"\necho started\nwait\n");
    Shell::RunOptions options;
    options.timeLimit = std::chrono::milliseconds(300);
    const ShellResult r = Shell::run({tool, {}}, options);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.outcome(), RunOutcome::failed);
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(r.out, "started\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(gone(tool + ".child")) << "its child went with it";
}

TEST(Runner, AStopIsACancelAndASelfChosenStatusIsNot) {
    TempDir dir("kelvara-runner-stop");
    const std::string tool = writeScript(
        dir / "tool", "echo $$ > \"$0.pid\"\ntrap '' TERM\nwhile :; do sleep 1; done\n");
    Shell::RunOptions options;
    options.stop = Shell::makeStopFlag();
    std::thread stopper([&] {
        waitForFile(tool + ".pid");
        options.stop->store(true);
    });
    const ShellResult r = Shell::run({tool, {}}, options);
    stopper.join();
    EXPECT_EQ(r.outcome(), RunOutcome::cancelled);
    EXPECT_EQ(r.signal, SIGKILL) << "one that ignores SIGTERM is killed";
    EXPECT_TRUE(gone(tool + ".pid"));

    const std::string own = writeScript(dir / "own", "exit 126\n");
    const ShellResult status = Shell::run({own, {}});
    EXPECT_EQ(status.status, 126);
    EXPECT_EQ(status.outcome(), RunOutcome::failed);
    EXPECT_EQ(Shell::run({dir / "missing", {}}).outcome(), RunOutcome::unavailable);
}

TEST(Runner, StopAllEndsEveryRunningCommand) {
    TempDir dir("kelvara-runner-all");
    const std::string tool = writeScript(dir / "tool", "echo $$ > \"$0.pid\"\nexec sleep 100000\n");
    ShellResult r;
    std::thread running([&] { r = Shell::run({tool, {}}); });
    waitForFile(tool + ".pid");
    Shell::stopAll();
    running.join();
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_TRUE(gone(tool + ".pid"));
}

TEST(Runner, NoCommandOutlivesTheThreadThatWaitsForIt) {
    TempDir dir("kelvara-runner-orphan");
    // A helper process stands in for the program: it starts the command,
    // then is killed without a chance to end it.
    const std::string tool = writeScript(dir / "tool", "echo $$ > \"$0.pid\"\nexec sleep 100000\n");
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        Shell::run({tool, {}});
        ::_exit(0);
    }
    waitForFile(tool + ".pid");
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    for (int i = 0; i < 200 && !gone(tool + ".pid"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone(tool + ".pid"));
    EXPECT_NE(Shell::run({dir / "missing", {}}).err.find("cannot run"), std::string::npos);
}

TEST(Runner, OneQuotingForEveryCommandLine) {
    EXPECT_EQ(Shell::word("--vacuum-time=2weeks"), "--vacuum-time=2weeks");
    EXPECT_EQ(Shell::word("a b"), "'a b'");
    EXPECT_EQ(Shell::word("it's"), "'it'\\''s'");
    EXPECT_EQ(Shell::word(""), "''");
    EXPECT_EQ((Shell::CommandLine{"/usr/bin/snap", {"remove", "core 20", "--revision=1"}}.text()),
              "/usr/bin/snap remove 'core 20' --revision=1");
}

}  // namespace
}  // namespace kelvara
