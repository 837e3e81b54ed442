// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/limits.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvara {
namespace {

// In a child, whose limits can be lowered without touching the test runner.
TEST(OpenFileLimit, SoftLimitIsRaisedToTheHardOne) {
    struct Case {
        rlim_t soft, hard;
    } cases[] = {{40, 40}, {64, 4096}, {1024, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.soft) + "/" + std::to_string(c.hard));
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            rlimit rl{c.soft, c.hard};
            if (setrlimit(RLIMIT_NOFILE, &rl) != 0) _exit(10);
            long now = Platform::raiseOpenFileLimit();
            if (getrlimit(RLIMIT_NOFILE, &rl) != 0) _exit(11);
            _exit(rl.rlim_cur == c.hard && rl.rlim_max == c.hard && now == long(c.hard) ? 0 : 12);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
}  // namespace kelvara
