// SPDX-License-Identifier: GPL-3.0-or-later
// Starting programs: posix_spawn with an argument vector, never a shell.
// The command runner and the desktop's reveal start every program here.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kelvara::Platform {

// What a standard stream of the child is: one of these, or a descriptor.
inline constexpr int kInheritStream = -1;  // this process's own
inline constexpr int kNullStream = -2;     // /dev/null

struct SpawnStreams {
    int in = kNullStream;
    int out = kNullStream;
    int err = kNullStream;
};

struct Spawned {
    pid_t pid = -1;  // > 0 when started
    int error = 0;   // errno when it could not be started
};

// Starts `program` (an absolute path) with `args` after argv[0]. The child
// gets the given standard streams, no other descriptor of this process, an
// empty signal mask and the default action for the signals a program expects
// to find at their default (so a parent ignoring SIGPIPE does not leak that).
// The program is checked first (it must be an executable regular file):
// not every C library tells a failed exec apart from the program's own exit
// status 127.
// With `ownGroup` the child leads a new process group, so that whatever it
// starts in turn can be ended together with it.
// With `environment` ("NAME=value" texts) the child gets exactly those
// variables, else this process's. With `endWithParent` the child is sent
// SIGTERM when the thread that started it ends (PR_SET_PDEATHSIG), so that
// no command outlives the program that waits for it, even one that crashed.
Spawned spawn(const std::string& program, const std::vector<std::string>& args,
              const SpawnStreams& streams, bool ownGroup = false,
              const std::vector<std::string>* environment = nullptr, bool endWithParent = false);

// This process's environment with `set` ("NAME=value") in place of any
// variable of the same name and the names in `unset` left out.
std::vector<std::string> environmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset = {});

// Waits for the child to end: its exit status, 128 + the signal when one
// ended it (*signal is then set, else 0), -1 when it cannot be waited for.
int waitFor(pid_t pid, int* signal = nullptr);

}  // namespace kelvara::Platform
