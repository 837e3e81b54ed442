// SPDX-License-Identifier: GPL-3.0-or-later
// kelvara-cli trash-list and restore: the listing in both forms, restoring
// by the place in the Trash or by the original place, the conflict options
// and the exit statuses.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/temp_dir.h"
#include "fixtures/trash_list.h"
#include "tools/shell.h"

namespace kelvara {
namespace {

using fixtures::exists;
using fixtures::makeDirs;
using fixtures::readText;
using fixtures::TempDir;
using fixtures::writeText;

class CliRestore : public ::testing::Test {
  protected:
    TempDir dir;
    std::string home = dir / "home";
    std::string trash = dir / "home/.local/share/Trash";
    void SetUp() override {
        ASSERT_TRUE(makeDirs(home));
        makeDirs(dir / "work/folder");
        writeText(dir / "work/folder/inner", "inner");
        writeText(dir / "work/note.txt", "old note");
    }
    // kelvara-cli in dir/work with a fixture home and no terminal on stdin.
    ShellResult cli(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {
            "-c",
            "cd \"$1\" && shift && HOME=\"$1\" XDG_DATA_HOME= && export HOME XDG_DATA_HOME && "
            "shift && exec \"$@\" < /dev/null",
            "sh",
            dir / "work",
            home,
            KELVARA_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        return Shell::run("/bin/sh", argv);
    }
};

TEST_F(CliRestore, ListsTheTrashAsTextAndJson) {
    ASSERT_EQ(cli({"trash", "--yes", "folder", "note.txt"}).status, 0);
    ShellResult text = cli({"trash-list"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(" " + dir / "work/folder\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(" " + dir / "work/note.txt\n"), std::string::npos) << text.out;

    ShellResult j = cli({"trash-list", "--json"});
    ASSERT_EQ(j.status, 0) << j.err;
    const auto doc = nlohmann::json::parse(j.out);
    ASSERT_EQ(doc.size(), 2u) << j.out;
    for (const auto& item : doc) {
        const std::string path = item["path"];
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_EQ(item["file"], trash + "/files/" + name);
        EXPECT_EQ(item["info"], trash + "/info/" + name + ".trashinfo");
        EXPECT_EQ(item["trash"], trash);
        EXPECT_TRUE(item["deleted"].is_number());
    }
    ShellResult bad = cli({"trash-list", "--long"});
    EXPECT_EQ(bad.status, 2);
}

TEST_F(CliRestore, RestoresByTheOriginalPlaceOrTheOneInTheTrash) {
    ASSERT_EQ(cli({"trash", "--yes", "folder", "note.txt"}).status, 0);
    // Without a terminal nothing happens unless --yes says so.
    ShellResult asked = cli({"restore", "note.txt"});
    EXPECT_EQ(asked.status, 2);
    EXPECT_FALSE(exists(dir / "work/note.txt"));

    ShellResult r = cli({"restore", "--yes", "note.txt", trash + "/files/folder"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(readText(dir / "work/note.txt"), "old note");
    EXPECT_EQ(readText(dir / "work/folder/inner"), "inner");
    EXPECT_FALSE(exists(trash + "/info/note.txt.trashinfo"));
    EXPECT_EQ(cli({"trash-list"}).out, "");

    ShellResult none = cli({"restore", "--yes", "note.txt"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("not in the Trash: " + dir / "work/note.txt"), std::string::npos)
        << none.err;
}

TEST_F(CliRestore, ATakenPlaceNeedsAChoiceAndIsNeverOverwritten) {
    struct Case {
        std::vector<std::string> options;
        int status;
        bool restoredBeside;
    };
    const Case cases[] = {
        {{}, 2, false},
        {{"--skip"}, 1, false},
        {{"--keep-both"}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "no option" : c.options[0]);
        writeText(dir / "work/note.txt", "old note");
        ASSERT_EQ(cli({"trash", "--yes", "note.txt"}).status, 0);
        writeText(dir / "work/note.txt", "new note");
        std::vector<std::string> args = {"restore", "--yes"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("note.txt");
        ShellResult r = cli(args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(readText(dir / "work/note.txt"), "new note");
        EXPECT_EQ(exists(dir / "work/note (2).txt"), c.restoredBeside);
        EXPECT_EQ(cli({"trash-list"}).out.empty(), c.restoredBeside);
        fixtures::removeTree(trash);
        fixtures::removeTree(dir / "work/note (2).txt");
    }
    EXPECT_EQ(cli({"restore", "--skip", "--keep-both", "x"}).status, 2);
}

// Both listings show the same lines once Kelvara has restored some items,
// names that are neither UTF-8 nor one line among them.
TEST_F(CliRestore, ItsListAgreesWithTrashList) {
    if (access("/usr/bin/trash-list", X_OK) != 0) GTEST_SKIP() << "trash-cli is not installed";
    const std::string odd = "two\nlines \xFF";
    writeText(dir / ("work/" + odd), "odd");
    writeText(dir / "work/plain", "plain");
    ASSERT_EQ(cli({"trash", "--yes", "folder", "note.txt", odd, "plain"}).status, 0);
    ShellResult r = cli({"restore", "--yes", odd, "note.txt"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(readText(dir / ("work/" + odd)), "odd");

    std::vector<std::string> ours;
    const std::string out = cli({"trash-list"}).out;
    for (std::size_t s = 0; s < out.size();) {
        const std::size_t e = out.find('\n', s);
        ours.push_back(out.substr(s, e - s));
        s = e + 1;
    }
    auto theirs = fixtures::trashListedUnder(
                      dir.path() + "/", {.env = {{"HOME", home}, {"XDG_DATA_HOME", std::nullopt}}})
                      .lines;
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours.size(), 2u);
}

}  // namespace
}  // namespace kelvara
