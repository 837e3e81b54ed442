// SPDX-License-Identifier: GPL-3.0-or-later
// kelvara-cli trash / rm: the question, the refusal without a terminal, and
// what is reported afterwards.
#include <unistd.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"
#include "tools/shell.h"

namespace kelvara {
namespace {

using fixtures::exists;
using fixtures::makeDirs;
using fixtures::TempDir;
using fixtures::writeText;

class CliDelete : public ::testing::Test {
  protected:
    TempDir dir;
    std::string home = dir / "home";
    void SetUp() override {
        ASSERT_TRUE(makeDirs(home));
        makeDirs(dir / "work");
        makeDirs(dir / "work/folder");
        writeText(dir / "work/folder/inner", std::string(10000, 'x'));
        writeText(dir / "work/file one", "1");
    }
    // Runs kelvara-cli in dir/work with a fixture home and no terminal on stdin.
    ShellResult cli(const std::vector<std::string>& args,
                    const std::string& stdinFrom = "/dev/null") {
        std::vector<std::string> argv = {
            "-c",
            "cd \"$1\" && shift && HOME=\"$1\" XDG_DATA_HOME= && export HOME XDG_DATA_HOME && "
            "shift && in=\"$1\" && shift && exec \"$@\" < \"$in\"",
            "sh",
            dir / "work",
            home,
            stdinFrom,
            KELVARA_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        return Shell::run("/bin/sh", argv);
    }
};

TEST_F(CliDelete, WithoutATerminalOrYesItRefusesAndRemovesNothing) {
    for (const char* command : {"rm", "trash"}) {
        SCOPED_TRACE(command);
        ShellResult r = cli({command, "folder", "file one"});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
        EXPECT_TRUE(exists(dir / "work/folder/inner"));
        EXPECT_TRUE(exists(dir / "work/file one"));
        EXPECT_FALSE(exists(home + "/.local/share/Trash/files"));
    }
}

TEST_F(CliDelete, YesDeletesRelativePathsFromTheWorkingFolder) {
    ShellResult r = cli({"rm", "--yes", "folder", "./file one"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(exists(dir / "work/folder"));
    EXPECT_FALSE(exists(dir / "work/file one"));
    // The list shows the absolute paths that were deleted.
    EXPECT_NE(r.out.find(dir / "work/folder\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(dir / "work/file one\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("freed"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(home + "/.local/share/Trash"));
}

TEST_F(CliDelete, TrashMovesIntoTheHomeTrash) {
    ShellResult r = cli({"trash", "--yes", "folder"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(exists(dir / "work/folder"));
    EXPECT_TRUE(exists(home + "/.local/share/Trash/files/folder/inner"));
    EXPECT_TRUE(exists(home + "/.local/share/Trash/info/folder.trashinfo"));
    // A move to the Trash frees nothing yet, and the report says so.
    EXPECT_EQ(r.out.find("freed"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Moved 1 item ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(") to the Trash; empty the Trash to free the space.\n"), std::string::npos)
        << r.out;
}

TEST_F(CliDelete, FailuresAreListedAndMakeTheExitNonZero) {
    ShellResult r = cli({"rm", "--yes", "missing", "file one"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(exists(dir / "work/file one"));
    EXPECT_NE(r.err.find("failed: " + dir / "work/missing: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file"), std::string::npos) << r.err;
}

TEST_F(CliDelete, UsageErrors) {
    EXPECT_EQ(cli({"rm"}).status, 2);
    EXPECT_EQ(cli({"rm", "--bogus", "file one"}).status, 2);
    EXPECT_TRUE(exists(dir / "work/file one"));
}

TEST_F(CliDelete, AsksOnATerminalAndHonoursTheAnswer) {
    if (access("/usr/bin/script", X_OK) != 0)
        GTEST_SKIP() << "util-linux script (a pty) is missing";
    if (int pty = posix_openpt(O_RDWR | O_NOCTTY); pty < 0)
        GTEST_SKIP() << "this machine has no pseudo-terminals (/dev/pts)";
    else
        close(pty);
    // script(1) gives the command a terminal; the answer comes from a file.
    auto onTerminal = [&](const std::string& answer, const std::string& target) {
        writeText(dir / "answer", answer);
        std::string line = "'" KELVARA_CLI "' rm " + Shell::quoteWord(target);
        return Shell::run(
            "/bin/sh",
            {"-c", "HOME=\"$1\" XDG_DATA_HOME= exec /usr/bin/script -qec \"$2\" /dev/null < \"$3\"",
             "sh", home, line, dir / "answer"});
    };
    ShellResult no = onTerminal("n\n", dir / "work/file one");
    EXPECT_NE(no.status, 0);
    EXPECT_TRUE(exists(dir / "work/file one"));
    ShellResult yes = onTerminal("y\n", dir / "work/file one");
    EXPECT_EQ(yes.status, 0) << yes.out << yes.err;
    EXPECT_FALSE(exists(dir / "work/file one"));
}

}  // namespace
}  // namespace kelvara
