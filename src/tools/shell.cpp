// The command runner: posix_spawn with an argument vector, both output pipes
// drained in one poll loop before the exit status is taken.
#include "tools/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/path_text.h"

extern char** environ;

namespace kelvara::Shell {

namespace {

ShellResult launchFailure(const std::string& program, int err) {
    return ShellResult{-1, "", "cannot run " + program + ": " + std::strerror(err)};
}

// Moves a descriptor above the standard three so that the dup2 file actions
// cannot clobber it (possible when this process runs with 0-2 closed).
int liftAboveStdio(int fd) {
    if (fd > STDERR_FILENO) return fd;
    int lifted = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int saved = errno;
    close(fd);
    errno = saved;
    return lifted;
}

struct Pipe {
    int read = -1;
    int write = -1;
    bool open() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read = liftAboveStdio(fds[0]);
        write = liftAboveStdio(fds[1]);
        return read >= 0 && write >= 0;
    }
    void closeRead() {
        if (read >= 0) close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) close(write);
        write = -1;
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
};

// Reads both streams until both have ended. One thread suffices: poll()
// wakes on whichever pipe has data, so neither can fill up and stall the child.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    char buf[65536];
    int open = 2;
    while (open > 0) {
        int n = poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1;  // poll ignores negative descriptors
                --open;
            }
        }
    }
}

// The exit status, 128 + the signal when one ended it (as shells report
// it), -1 when it cannot be had; *signal the signal or 0.
int waitStatus(pid_t pid, int* signal) {
    int st = 0;
    *signal = 0;
    while (waitpid(pid, &st, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) {
        *signal = WTERMSIG(st);
        return 128 + *signal;
    }
    return -1;
}

bool isAsciiSafeWord(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

ShellResult run(const std::string& program, const std::vector<std::string>& args) {
    // posix_spawn reports a failed exec through its return value on glibc, but
    // other C libraries let the child exit with 127 instead, which would be
    // indistinguishable from the program's own status. Checking first gives
    // the clear answer for the common cases (missing, not executable, a folder).
    if (program.empty() || program.find('\0') != std::string::npos)
        return launchFailure(program, ENOENT);
    if (access(program.c_str(), X_OK) != 0) return launchFailure(program, errno);
    struct stat st {};
    if (stat(program.c_str(), &st) != 0) return launchFailure(program, errno);
    if (!S_ISREG(st.st_mode)) return launchFailure(program, EACCES);

    Pipe outPipe, errPipe;
    if (!outPipe.open() || !errPipe.open()) return launchFailure(program, errno);

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe.write, STDERR_FILENO);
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
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return launchFailure(program, rc);

    outPipe.closeWrite();
    errPipe.closeWrite();
    std::string out, err;
    drain(outPipe.read, errPipe.read, out, err);
    // Closed before the wait: should polling ever fail, a child still
    // writing gets EPIPE instead of blocking the wait forever.
    outPipe.closeRead();
    errPipe.closeRead();
    int signal = 0;
    int status = waitStatus(pid, &signal);
    return ShellResult{status, PathText::repairUtf8(out), PathText::repairUtf8(err), signal};
}

std::string quoteWord(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    q += '\'';
    return q;
}

std::string appleScriptEscape(const std::string& commandLine) {
    std::string s;
    s.reserve(commandLine.size());
    for (char c : commandLine)
        if (c == '\\')
            s += "\\\\";
        else
            s += c;
    std::string t;
    t.reserve(s.size());
    for (char c : s)
        if (c == '"')
            t += "\\\"";
        else
            t += c;
    return t;
}

std::string programWord(const std::string& program) {
    return isAsciiSafeWord(program) ? program : quoteWord(program);
}

std::string adminScript(const std::string& commandLine) {
    return "do shell script \"" + appleScriptEscape(commandLine) +
           "\" with administrator privileges";
}

ShellResult admin(const std::string& commandLine, const ToolConfig& tools) {
    if (tools.adminViaOsascript) return run(tools.osascript, {"-e", adminScript(commandLine)});

    ShellResult r = run(tools.pkexec, {tools.sh, "-c", commandLine});
    auto appendLine = [&](const char* text) {
        if (!r.err.empty() && r.err.back() != '\n') r.err += '\n';
        r.err += text;
    };
    // pkexec's own failures: 126 when the authentication dialog was
    // dismissed, 127 when not authorised or no agent could ask. Callers look
    // for the script runner's cancel marker, so the dismissal carries it.
    if (r.status == 126)
        appendLine("User canceled. (-128)");
    else if (r.status == 127)
        appendLine(
            "Administrator rights were not granted: not authorized, or no authentication agent "
            "is running (pkexec exit status 127).");
    return r;
}

std::optional<std::string> adminUnavailableExplanation(const ShellResult& result) {
    if (result.status == 0 || result.err.find("-128") != std::string::npos) return std::nullopt;
    const std::string& e = result.err;
    auto has = [&](const char* needle) { return e.find(needle) != std::string::npos; };
    const bool polkitUnreachable =
        has("org.freedesktop.PolicyKit1") || has("Error checking for authorization") ||
        has("org.freedesktop.DBus.Error.ServiceUnknown") || has("Could not connect");
    const bool noAgent = has("No authentication agent");
    const bool pkexecFailed = result.status == 127 && has("pkexec exit status 127");
    if (!polkitUnreachable && !noAgent && !pkexecFailed) return std::nullopt;
    const char* steps =
        "デスクトップにログインしたセッションから Kelvara を起動するか、polkit の認証エージェント "
        "(polkit-gnome-authentication-agent-1、polkit-kde-authentication-agent-1、lxpolkit "
        "など) を起動してから、もう一度お試しください。端末からは sudo で同じ操作ができます。";
    if (polkitUnreachable)
        return std::string(
                   "管理者権限を確認できませんでした: polkit "
                   "(システムの権限サービス) に接続できません。polkit "
                   "がインストールされ動いていることを確認してください (例: systemctl status "
                   "polkit)。") +
               steps;
    if (noAgent)
        return std::string(
                   "管理者パスワードを尋ねられませんでした: polkit の認証エージェントが動いていま"
                   "せん。") +
               steps;
    return std::string(
               "管理者権限を得られませんでした: このユーザーに管理者権限がないか、パスワードを"
               "尋ねる polkit の認証エージェントが動いていません。") +
           steps;
}

std::string adminFailureText(const ShellResult& result) {
    if (auto explained = adminUnavailableExplanation(result)) return *explained;
    std::string text = result.out + "\n" + result.err;
    const char* ws = " \t\r\n";
    auto first = text.find_first_not_of(ws);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(ws) - first + 1);
}

}  // namespace kelvara::Shell
