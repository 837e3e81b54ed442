// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/limits.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>

namespace kelvara::Platform {

namespace {

long softLimit() {
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 1024;
    if (rl.rlim_cur == RLIM_INFINITY) return 1L << 20;
    return static_cast<long>(rl.rlim_cur);
}

// Open descriptors, counted in /proc (the listing's own one left out); a
// guess when /proc is not mounted.
long openDescriptors() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return 32;
    long n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return std::max(0L, n - 1);
}

}  // namespace

long raiseOpenFileLimit() {
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return -1;
    if (rl.rlim_cur != rl.rlim_max) {
        rlimit raised{rl.rlim_max, rl.rlim_max};
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
    }
    return rl.rlim_cur == RLIM_INFINITY ? 1L << 20 : static_cast<long>(rl.rlim_cur);
}

long freeDescriptors() {
    return std::max(0L, softLimit() - openDescriptors());
}

}  // namespace kelvara::Platform
