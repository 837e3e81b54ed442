// SPDX-License-Identifier: GPL-3.0-or-later
// kelvara-admin-helper: root's part of Kelvara, started through pkexec with
// the confirmed work on its standard input (see tools/admin_protocol.h).
// It takes nothing from its caller but that request: no arguments, and the
// environment only when it runs without administrator rights it was given
// (a test or a build tree, where it can do nothing its caller could not).
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/admin_helper.h"
#include "tools/admin_runner.h"
#include "tools/tool_config.h"

namespace {

// Set by SIGTERM (pkexec's parent ended, or the user's session): the work
// stops the way the end of the input stops it.
std::atomic<bool>* stopRequested = nullptr;

void requestStop(int) {
    if (stopRequested) stopRequested->store(true);
}

}  // namespace

int main(int argc, char** argv) {
    (void)argv;
    // Ends with Kelvara: a helper whose caller is gone has nobody to answer
    // (SIGTERM stops the command running, whose own process group the
    // runner ends).
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() == 1) return 3;
    ::signal(SIGPIPE, SIG_IGN);
    if (argc != 1) {
        std::fputs("kelvara-admin-helper takes no arguments: the request comes on standard input\n",
                   stderr);
        return 2;
    }
    ::umask(022);

    kelvara::ToolConfig tools;
    // pkexec names the user who asked; then rights were given and nothing of
    // the caller's environment is trusted.
    const bool elevated = std::getenv("PKEXEC_UID") != nullptr || ::getuid() != ::geteuid();
    if (!elevated)
        if (const char* given = std::getenv(kelvara::AdminRunner::kProgramsVariable))
            kelvara::AdminRunner::decodePrograms(given, tools);
    tools.runningAsRoot = ::geteuid() == 0;
    // Whose protected places (the home and what it holds) removal keeps:
    // the user pkexec names, else the caller's own.
    std::string home;
    uid_t user = ::getuid();
    if (const char* asked = std::getenv("PKEXEC_UID"))
        user = static_cast<uid_t>(std::strtoul(asked, nullptr, 10));
    if (const passwd* pw = ::getpwuid(user); pw && pw->pw_dir) home = pw->pw_dir;
    if (!elevated)
        if (const char* own = std::getenv("HOME"); own && *own) home = own;
    ::clearenv();
    ::setenv("PATH", kelvara::Shell::kFixedPath, 1);
    ::setenv("LC_ALL", "C", 1);
    kelvara::Shell::StopFlag stop = kelvara::Shell::makeStopFlag();
    stopRequested = stop.get();
    struct sigaction sa {};
    sa.sa_handler = requestStop;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);
    return kelvara::AdminHelper::serve(STDIN_FILENO, STDOUT_FILENO, tools, stop, home);
}
