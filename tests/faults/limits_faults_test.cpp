// SPDX-License-Identifier: GPL-3.0-or-later
// Faults of running short of open-file descriptors: removing trees far deeper
// than the descriptor table, and walking with many workers under a tiny
// limit. Running out of descriptors is never "unreadable" or "not removed":
// the engine works with fewer at once. Each row runs in a child process
// whose open-file limit (soft and hard, as `ulimit -n` sets them) is lowered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <string>

#include "fixtures/child_process.h"
#include "fixtures/sentinel.h"
#include "fixtures/temp_dir.h"
#include "tools/cleaner.h"

namespace kelvara {
namespace {

using fixtures::exists;
using fixtures::makeDirs;

// A chain of `depth` folders "d" with a small file at every level and, when
// `side` > 0, that many empty side folders per level listed after the chain
// link (so a folder's listing goes on after its deep child was removed).
std::string makeDeepTree(const std::string& root, int depth, int side) {
    makeDirs(root);
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth; ++i) {
        int f = openat(fd, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (f >= 0) {
            (void)!write(f, "x", 1);
            close(f);
        }
        mkdirat(fd, "d", 0755);
        for (int s = 0; s < side; ++s) mkdirat(fd, ("side" + std::to_string(s)).c_str(), 0755);
        int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    close(fd);
    return root;
}

// Something like /usr: many folders a few levels down, with a long chain in
// one corner. Returns the number of files and folders (the root included).
std::pair<int, int> makeUsrLikeTree(const std::string& root) {
    int files = 0, dirs = 1;
    makeDirs(root);
    for (int a = 0; a < 20; ++a) {
        for (int b = 0; b < 6; ++b) {
            for (int c = 0; c < 5; ++c) {
                for (int d = 0; d < 4; ++d) {
                    std::string leaf = root + "/top" + std::to_string(a) + "/mid" +
                                       std::to_string(b) + "/sub" + std::to_string(c) + "/leaf" +
                                       std::to_string(d);
                    makeDirs(leaf);
                    fixtures::writeFile(leaf + "/one", 3000, a * 100 + b);
                    ++files;
                }
            }
        }
    }
    dirs += 20 + 20 * 6 + 20 * 6 * 5 + 20 * 6 * 5 * 4;
    std::string chain = root + "/top0/mid0/sub0/leaf0";
    for (int i = 0; i < 60; ++i) {
        chain += "/c";
        makeDirs(chain);
        fixtures::writeFile(chain + "/f", 10, i);
        ++files;
        ++dirs;
    }
    return {files, dirs};
}

// Runs fn in a forked child whose open-file limit is `limit` and which holds
// `held` more descriptors of its own; fn's result is the exit status (128 +
// signal when it died).
int runWithLimit(int limit, int held, const std::function<int()>& fn) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (setrlimit(RLIMIT_NOFILE, &rl) != 0) _exit(125);
        for (int i = 0; i < held; ++i)
            if (open("/dev/null", O_RDONLY) < 0) _exit(124);
        _exit(fn() & 0xff);
    }
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

struct LimitCase {
    const char* name;
    int limit;
    enum Kind { kRemoval, kWalk } kind;
    int depth = 0;  // removal: levels of the chain
    int side = 0;   // removal: side folders per level
    int held = 0;   // descriptors the program holds besides (say a window's)
};

class DescriptorLimits : public ::testing::TestWithParam<LimitCase> {
  protected:
    fixtures::Sentinel sentinel;
    fixtures::TempDir dir{"kelvara-limits"};
    void TearDown() override { EXPECT_EQ(sentinel.changes(), ""); }
};

TEST_P(DescriptorLimits, NothingIsLostForWantOfDescriptors) {
    const LimitCase& c = GetParam();
    if (c.kind == LimitCase::kRemoval) {
        const std::string root = makeDeepTree(dir.sub("deep"), c.depth, c.side);
        int rc = runWithLimit(c.limit, c.held, [&] {
            DeleteOutcome out = Cleaner::deleteItems({root}, true, {});
            for (const auto& f : out.failed)
                std::fprintf(stderr, "%s\n", f.error.description.c_str());
            return out.deleted.size() == 1 && out.failed.empty() ? 0 : 1;
        });
        EXPECT_EQ(rc, 0) << "the removal failed (its error is printed above)";
        EXPECT_FALSE(exists(root));
        return;
    }
    // The command line's du with 15 workers, under `ulimit -n`, three times:
    // every run counts everything and nothing as unreadable.
    const std::string root = dir.sub("usr");
    auto [files, dirs] = makeUsrLikeTree(root);
    const std::int64_t bytes = fixtures::allocatedSize(root);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        fixtures::ProgramResult r = fixtures::runProgram(
            {"/bin/bash", "-c",
             "ulimit -n " + std::to_string(c.limit) + " && for ((i = 10; i < " +
                 std::to_string(10 + c.held) + "; i++)); do eval \"exec $i</dev/null\"; done" +
                 " && exec \"$0\" du --json --workers 15 \"$1\"",
             KELVARA_CLI, root});
        ASSERT_EQ(r.status, 0) << r.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m,
                                      std::regex("\"bytes\": (\\d+), \"files\": (\\d+), \"dirs\": "
                                                 "(\\d+), \"unreadable\": (\\d+)")))
            << r.out;
        EXPECT_EQ(m[4].str(), "0");
        EXPECT_EQ(std::stoll(m[1].str()), bytes);
        EXPECT_EQ(std::stoi(m[2].str()), files);
        EXPECT_EQ(std::stoi(m[3].str()), dirs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DescriptorLimits,
    ::testing::Values(
        // Debian's default limit: a 3,000-level chain once needed a descriptor per level.
        LimitCase{"removeChain3000Under1024", 1024, LimitCase::kRemoval, 3000, 0},
        // Far fewer descriptors than the levels kept open at once.
        LimitCase{"removeChain3000Under24", 24, LimitCase::kRemoval, 3000, 0},
        LimitCase{"removeCombUnder24", 24, LimitCase::kRemoval, 400, 2},
        LimitCase{"walkWith15WorkersUnder40", 40, LimitCase::kWalk},
        LimitCase{"walkWith15WorkersUnder20", 20, LimitCase::kWalk},
        // The program itself holds most of its descriptors already.
        LimitCase{"removeChain3000WhileMostAreHeld", 64, LimitCase::kRemoval, 3000, 0, 52},
        LimitCase{"walkWith15WorkersWhileMostAreHeld", 64, LimitCase::kWalk, 0, 0, 50}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvara
