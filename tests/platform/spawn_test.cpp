// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kelvara {
namespace {

TEST(Spawn, StartsWaitsAndTellsWhyNot) {
    struct Case {
        std::string program;
        int error;
    } refused[] = {{"/no/such/program", ENOENT}, {"/tmp", EACCES}, {"", ENOENT}};
    for (const auto& c : refused) {
        const auto s = Platform::spawn(c.program, {}, {});
        EXPECT_EQ(s.pid, -1) << c.program;
        EXPECT_EQ(s.error, c.error) << c.program;
    }
    int signal = -1;
    auto exited = Platform::spawn("/bin/sh", {"-c", "exit 3"}, {});
    ASSERT_GT(exited.pid, 0);
    EXPECT_EQ(Platform::waitFor(exited.pid, &signal), 3);
    EXPECT_EQ(signal, 0);
    auto killed = Platform::spawn("/bin/sh", {"-c", "kill -9 $$"}, {});
    ASSERT_GT(killed.pid, 0);
    EXPECT_EQ(Platform::waitFor(killed.pid, &signal), 128 + 9);
    EXPECT_EQ(signal, 9);
}

TEST(Spawn, StreamsAreTheGivenDescriptorsOrNothing) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // Standard input is /dev/null unless asked otherwise: `cat` ends at once.
    auto child = Platform::spawn("/bin/sh", {"-c", "cat; printf out; printf err >&2"},
                                 {Platform::kNullStream, fds[1], Platform::kNullStream});
    ::close(fds[1]);
    ASSERT_GT(child.pid, 0);
    std::string got;
    char buf[64];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
    ::close(fds[0]);
    EXPECT_EQ(Platform::waitFor(child.pid), 0);
    EXPECT_EQ(got, "out");
}

}  // namespace
}  // namespace kelvara
