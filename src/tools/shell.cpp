// The command runner: the platform's spawn with an argument vector, both
// output pipes drained in one poll loop before the exit status is taken.
#include "tools/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>

#include <cerrno>
#include <cstring>

#include "platform/path_text.h"
#include "platform/spawn.h"
#include "tools/tool_output.h"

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

// Reads both streams until both have ended, writing `input` to the child's
// standard input meanwhile when there is one (inFd >= 0, non-blocking; closed
// once all is written or the child stops reading). One thread suffices:
// poll() wakes on whichever pipe is ready, so no pipe can fill up and stall
// the child while this side waits on another.
void drain(int outFd, int errFd, std::string& out, std::string& err, int inFd = -1,
           const std::string* input = nullptr) {
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    std::string* sinks[2] = {&out, &err};
    std::size_t written = 0;
    auto closeInput = [&] {
        if (fds[2].fd >= 0) ::close(fds[2].fd);
        fds[2].fd = -1;
    };
    if (inFd >= 0 && (!input || input->empty())) closeInput();
    char buf[65536];
    int open = 2;
    while (open > 0) {
        int n = poll(fds, 3, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            if (fds[2].revents & POLLOUT) {
                const ssize_t put =
                    ::write(fds[2].fd, input->data() + written, input->size() - written);
                if (put > 0) written += static_cast<std::size_t>(put);
                if (written == input->size() || (put < 0 && errno != EINTR && errno != EAGAIN))
                    closeInput();
            } else {
                closeInput();  // the child closed its end
            }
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
    closeInput();
}

// Keeps a write to a pipe whose reader has gone from killing the process:
// SIGPIPE is blocked on this thread while it lasts, and one raised by those
// writes is taken off the thread before it is unblocked.
class QuietBrokenPipe {
  public:
    QuietBrokenPipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~QuietBrokenPipe() {
        if (!wasPending_) {
            const timespec none{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    QuietBrokenPipe(const QuietBrokenPipe&) = delete;
    QuietBrokenPipe& operator=(const QuietBrokenPipe&) = delete;

  private:
    sigset_t pipe_{};
    sigset_t old_{};
    bool wasPending_ = false;
};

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

static ShellResult runPiped(const std::string& program, const std::vector<std::string>& args,
                            const std::string* input) {
    Pipe outPipe, errPipe, inPipe;
    if (!outPipe.open() || !errPipe.open() || (input && !inPipe.open()))
        return launchFailure(program, errno);

    // Without input, standard input is this process's; the environment and
    // the working folder are always this process's.
    const Platform::Spawned child = Platform::spawn(
        program, args,
        {input ? inPipe.read : Platform::kInheritStream, outPipe.write, errPipe.write});
    if (child.pid <= 0) return launchFailure(program, child.error);

    outPipe.closeWrite();
    errPipe.closeWrite();
    inPipe.closeRead();
    std::string out, err;
    if (input) {
        ::fcntl(inPipe.write, F_SETFL, ::fcntl(inPipe.write, F_GETFL) | O_NONBLOCK);
        QuietBrokenPipe quiet;
        drain(outPipe.read, errPipe.read, out, err, inPipe.write, input);
        inPipe.write = -1;  // closed by drain
    } else {
        drain(outPipe.read, errPipe.read, out, err);
    }
    // Closed before the wait: should polling ever fail, a child still
    // writing gets EPIPE instead of blocking the wait forever.
    outPipe.closeRead();
    errPipe.closeRead();
    int signal = 0;
    const int status = Platform::waitFor(child.pid, &signal);
    return ShellResult{status, PathText::repairUtf8(out), PathText::repairUtf8(err), signal};
}

ShellResult run(const std::string& program, const std::vector<std::string>& args) {
    return runPiped(program, args, nullptr);
}

ShellResult runWithInput(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input) {
    return runPiped(program, args, &input);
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

    // A line longer than the kernel takes as one argument (128 KiB on Linux)
    // reaches the privileged shell on its standard input instead.
    ShellResult r = commandLine.size() <= kLongestCommandArgument
                        ? run(tools.pkexec, {tools.sh, "-c", commandLine})
                        : runWithInput(tools.pkexec, {tools.sh, "-s"}, commandLine + "\n");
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
    return ToolOutput::outputText(result);
}

}  // namespace kelvara::Shell
