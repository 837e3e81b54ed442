// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

extern char** environ;

namespace kelvara::Platform {

namespace {

int checkProgram(const std::string& program) {
    if (program.empty() || program.find('\0') != std::string::npos) return ENOENT;
    if (access(program.c_str(), X_OK) != 0) return errno;
    struct stat st {};
    if (stat(program.c_str(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EACCES;
    return 0;
}

void addStream(posix_spawn_file_actions_t* actions, int given, int target, int openFlags) {
    if (given == kNullStream)
        posix_spawn_file_actions_addopen(actions, target, "/dev/null", openFlags, 0);
    else if (given >= 0)
        posix_spawn_file_actions_adddup2(actions, given, target);
}

}  // namespace

namespace {

// fork and exec for what posix_spawn cannot do (PR_SET_PDEATHSIG). Between
// the fork and the exec the child calls only async-signal-safe functions:
// everything it needs is made ready before. An exec failure reaches the
// parent through a close-on-exec pipe.
Spawned forkAndExec(const std::string& program, char* const* argv, char* const* envp,
                    const SpawnStreams& streams, bool ownGroup) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return Spawned{-1, errno};
    const pid_t parent = ::getpid();
    int nullIn = -1, nullOut = -1;
    if (streams.in == kNullStream || streams.out == kNullStream || streams.err == kNullStream) {
        nullIn = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        nullOut = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        if (nullIn >= 0) ::close(nullIn);
        if (nullOut >= 0) ::close(nullOut);
        return Spawned{-1, e};
    }
    if (pid == 0) {
        auto fail = [&](int e) {
            [[maybe_unused]] auto n = ::write(report[1], &e, sizeof e);
            ::_exit(127);
        };
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have ended before the prctl: nobody waits any more.
        if (::getppid() != parent) ::_exit(127);
        if (ownGroup && ::setpgid(0, 0) != 0) fail(errno);
        struct Target {
            int given, fd, nullFd;
        } targets[] = {{streams.in, STDIN_FILENO, nullIn},
                       {streams.out, STDOUT_FILENO, nullOut},
                       {streams.err, STDERR_FILENO, nullOut}};
        for (const Target& t : targets) {
            const int from = t.given == kNullStream ? t.nullFd : t.given;
            if (from >= 0 && ::dup2(from, t.fd) < 0) fail(errno);
        }
        // Every other descriptor goes but the report pipe (closed by the exec).
        const unsigned keep = static_cast<unsigned>(report[1]);
        if (keep > STDERR_FILENO + 1) ::syscall(SYS_close_range, STDERR_FILENO + 1, keep - 1, 0);
        ::syscall(SYS_close_range, keep + 1, ~0U, 0);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
            ::sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program.c_str(), argv, envp);
        fail(errno);
    }
    ::close(report[1]);
    if (nullIn >= 0) ::close(nullIn);
    if (nullOut >= 0) ::close(nullOut);
    int e = 0;
    ssize_t got;
    while ((got = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof e)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return Spawned{-1, e};
    }
    return Spawned{pid, 0};
}

}  // namespace

Spawned spawn(const std::string& program, const std::vector<std::string>& args,
              const SpawnStreams& streams, bool ownGroup,
              const std::vector<std::string>* environment, bool endWithParent) {
    if (int e = checkProgram(program)) return Spawned{-1, e};

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<char*> envp;
    if (environment) {
        envp.reserve(environment->size() + 1);
        for (const auto& e : *environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    if (endWithParent)
        return forkAndExec(program, argv.data(), environment ? envp.data() : environ, streams,
                           ownGroup);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    addStream(&actions, streams.in, STDIN_FILENO, O_RDONLY);
    addStream(&actions, streams.out, STDOUT_FILENO, O_WRONLY);
    addStream(&actions, streams.err, STDERR_FILENO, O_WRONLY);
    // Descriptors other code opened without O_CLOEXEC must not leak into the
    // child either (a leaked pipe end would keep another reader from its EOF).
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownGroup) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(),
                               environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return Spawned{-1, rc};
    return Spawned{pid, 0};
}

std::vector<std::string> environmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset) {
    auto nameOf = [](std::string_view e) { return e.substr(0, e.find('=')); };
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view name = nameOf(entry);
        bool replaced = false;
        for (const auto& s : set)
            if (nameOf(s) == name) replaced = true;
        for (const auto& u : unset)
            if (u == name) replaced = true;
        if (!replaced) out.emplace_back(entry);
    }
    for (const auto& s : set) out.push_back(s);
    return out;
}

int waitFor(pid_t pid, int* signal) {
    int st = 0;
    if (signal) *signal = 0;
    while (waitpid(pid, &st, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) {
        if (signal) *signal = WTERMSIG(st);
        return 128 + WTERMSIG(st);
    }
    return -1;
}

}  // namespace kelvara::Platform
