// SPDX-License-Identifier: GPL-3.0-or-later
// The command line refuses a home folder it cannot use before doing anything.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"

using namespace kelvara;

namespace {
int entriesIn(const std::string& folder) {
    int n = 0;
    DIR* d = opendir(folder.c_str());
    if (!d) return -1;
    while (dirent* e = readdir(d))
        n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
    closedir(d);
    return n;
}
}  // namespace

TEST(CliEnvironment, AnUnusableHomeIsRefusedAtStart) {
    fixtures::TempDir work;
    fixtures::TempDir home;
    const std::string file = work.sub("a-file");
    std::ofstream(file) << "x";
    struct Case {
        std::optional<std::string> home;
        int status;
    };
    const std::vector<Case> cases = {
        {"", 2},   {"relative/home", 2}, {".", 2},          {work.sub("missing-home"), 2},
        {file, 2}, {home.path(), 0},     {std::nullopt, 0},  // the password database's home, as
                                                             // login shells do
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home.value_or("(unset)"));
        fixtures::ProgramOptions o;
        o.env["HOME"] = c.home;
        o.workingDir = work.path();
        // Refused homes get a command that would make the home Trash's
        // folders; the others one that touches nothing.
        const auto r = c.status == 2 ? fixtures::runProgram(
                                           {KELVARA_CLI, "trash", "--yes", work.sub("none")}, o)
                                     : fixtures::runProgram({KELVARA_CLI, "catalog"}, o);
        if (c.status == 2) {
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find("HOME"), std::string::npos) << r.err;
            // Nothing was made in the working folder (a Trash for a relative
            // home) or for the missing home.
            EXPECT_EQ(entriesIn(work.path()), 1);
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
        }
    }
}
