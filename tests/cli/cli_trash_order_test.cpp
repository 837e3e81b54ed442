// SPDX-License-Identifier: GPL-3.0-or-later
// kelvara-cli trash, watched with strace: the order of writes that keeps a
// move to the Trash safe across a crash. Every item's info file is linked
// under its final name and made durable (an fsync or syncfs) before the
// item is renamed into files/, and files/ is synced after the renames; a
// move of many items syncs once for the batch, not once per item.
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"
#include "tools/shell.h"

namespace kelvara {
namespace {

using fixtures::exists;
using fixtures::makeDirs;
using fixtures::readText;
using fixtures::TempDir;
using fixtures::writeText;

// The calls of a traced run that matter here, in order.
struct Call {
    enum Kind { link, sync, rename } kind;
    std::string name;  // link: the info file's final name; rename: the name in files/
};

std::vector<Call> tracedCalls(const std::string& log) {
    static const std::regex linkCall(R"re(linkat\(\d+, "[^"]*", \d+, "([^"]*)", 0\) = 0)re");
    static const std::regex syncCall(R"re((fsync|fdatasync|syncfs)\(\d+\)\s*= 0)re");
    static const std::regex renameCall(
        R"re(renameat2?\(AT_FDCWD, "[^"]*", \d+, "([^"]*)".*\) = 0)re");
    std::vector<Call> calls;
    std::istringstream in(log);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, linkCall))
            calls.push_back({Call::link, m[1]});
        else if (std::regex_search(line, m, syncCall))
            calls.push_back({Call::sync, {}});
        else if (std::regex_search(line, m, renameCall))
            calls.push_back({Call::rename, m[1]});
    }
    return calls;
}

TEST(CliTrashOrder, EachInfoFileIsDurableBeforeItsItemIsRenamedAndSyncsAreBatched) {
    if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    const std::string home = dir / "home";
    ASSERT_TRUE(makeDirs(home));
    ASSERT_TRUE(makeDirs(dir / "work/folder"));
    writeText(dir / "work/folder/inner", "inner");
    std::vector<std::string> items = {"folder"};
    for (int i = 0; i < 40; ++i) {
        items.push_back("f" + std::to_string(i));
        writeText(dir / ("work/" + items.back()), items.back());
    }
    // A name already in the Trash: the item goes in under the next free name.
    ASSERT_TRUE(makeDirs(home + "/.local/share/Trash/files"));
    ASSERT_TRUE(makeDirs(home + "/.local/share/Trash/info"));
    writeText(home + "/.local/share/Trash/files/f0", "old");
    writeText(home + "/.local/share/Trash/info/f0.trashinfo",
              "[Trash Info]\nPath=/old/f0\nDeletionDate=2020-01-01T00:00:00\n");

    const std::string log = dir / "trace.log";
    std::vector<std::string> argv = {
        "-c",
        "cd \"$1\" && shift && HOME=\"$1\" XDG_DATA_HOME= && export HOME XDG_DATA_HOME && "
        "shift && exec \"$@\" < /dev/null",
        "sh",
        dir / "work",
        home,
        "/usr/bin/strace",
        "-f",
        "-qq",
        "-o",
        log,
        "-e",
        "trace=linkat,renameat,renameat2,rename,fsync,fdatasync,syncfs",
        KELVARA_CLI,
        "trash",
        "--yes"};
    argv.insert(argv.end(), items.begin(), items.end());
    ShellResult r = Shell::run("/bin/sh", argv);
    if (r.status != 0 && r.err.find("ptrace") != std::string::npos)
        GTEST_SKIP() << "strace cannot trace here: " << r.err;
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    for (const auto& item : items) EXPECT_FALSE(exists(dir / ("work/" + item))) << item;
    EXPECT_EQ(readText(home + "/.local/share/Trash/files/f0"), "old");
    EXPECT_EQ(readText(home + "/.local/share/Trash/files/f0.2"), "f0");

    const std::vector<Call> calls = tracedCalls(readText(log));
    // Per info file name, the position of its link; per position, how many
    // syncs came before it.
    std::map<std::string, std::size_t> linkedAt;
    std::vector<std::size_t> syncsBefore(calls.size() + 1, 0);
    for (std::size_t i = 0; i < calls.size(); ++i)
        syncsBefore[i + 1] = syncsBefore[i] + (calls[i].kind == Call::sync ? 1 : 0);
    std::size_t renames = 0, lastRename = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].kind == Call::link) linkedAt[calls[i].name] = i;
        if (calls[i].kind != Call::rename) continue;
        ++renames;
        lastRename = i;
        auto info = linkedAt.find(calls[i].name + ".trashinfo");
        ASSERT_NE(info, linkedAt.end()) << calls[i].name << " was renamed before its info file";
        EXPECT_GT(syncsBefore[i], syncsBefore[info->second + 1])
            << calls[i].name << ": no sync between its info file and its rename";
    }
    EXPECT_EQ(renames, items.size());
    // files/ is synced after the last rename.
    EXPECT_GT(syncsBefore[calls.size()], syncsBefore[lastRename + 1]);
    // One sync for the info files of the batch and one for files/, not two per item.
    EXPECT_LE(syncsBefore[calls.size()], 4u);
}

}  // namespace
}  // namespace kelvara
