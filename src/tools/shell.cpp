// SPDX-License-Identifier: GPL-3.0-or-later
// The command runner: the platform's spawn with an argument vector, both
// output pipes drained in one poll loop before the exit status is taken.
#include "tools/shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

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

bool plainWordChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-' || c == '+' || c == '=' || c == ',';
}

// The process groups of the commands running now, so that stopAll() can
// end them when the program quits.
std::mutex& groupsMutex() {
    static std::mutex m;
    return m;
}
std::set<pid_t>& runningGroups() {
    static std::set<pid_t> groups;
    return groups;
}

class RunningGroup {
  public:
    explicit RunningGroup(pid_t pid) : pid_(pid) {
        std::lock_guard lock(groupsMutex());
        runningGroups().insert(pid_);
    }
    ~RunningGroup() {
        std::lock_guard lock(groupsMutex());
        runningGroups().erase(pid_);
    }
    RunningGroup(const RunningGroup&) = delete;
    RunningGroup& operator=(const RunningGroup&) = delete;

  private:
    pid_t pid_;
};

using Clock = std::chrono::steady_clock;

// How long a stopped command is given to end after SIGTERM before SIGKILL,
// and how long its streams are still read after that (a child that left
// the group may hold them open for ever).
constexpr auto kTermGrace = std::chrono::seconds(3);
constexpr auto kDrainGrace = std::chrono::seconds(2);

// Reads both streams until both have ended, writing the input to the
// child's standard input meanwhile (closed once all is written, unless it is
// held open, or when the child stops reading). One thread suffices: poll()
// wakes on whichever pipe is ready, so no pipe can fill up and stall the
// child while this side waits on another. A stop or the time limit ends the
// child's group; the result says which.
struct Drain {
    int outFd = -1, errFd = -1, inFd = -1;
    const std::string* input = nullptr;
    bool holdInput = false;
    pid_t group = -1;
    std::chrono::milliseconds timeLimit = TimeLimit::none;
    StopFlag stop;

    std::string out, err;
    bool stopped = false, timedOut = false;

    void run() {
        pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
        std::string* sinks[2] = {&out, &err};
        std::size_t written = 0;
        auto closeInput = [&] {
            if (fds[2].fd >= 0) ::close(fds[2].fd);
            fds[2].fd = -1;
        };
        auto inputDone = [&] {
            // Held open: nothing more to write, but its end is the word to stop.
            if (holdInput)
                fds[2].events = 0;
            else
                closeInput();
        };
        if (inFd >= 0 && (!input || input->empty())) inputDone();
        const Clock::time_point started = Clock::now();
        std::optional<Clock::time_point> endedAt;  // when the group was told to end
        bool killed = false;
        char buf[65536];
        int open = 2;
        while (open > 0) {
            const Clock::time_point now = Clock::now();
            if (!endedAt) {
                const bool stopNow = stop && stop->load();
                const bool late = timeLimit.count() > 0 && now - started >= timeLimit;
                if (stopNow || late) {
                    (stopNow ? stopped : timedOut) = true;
                    endedAt = now;
                    closeInput();
                    ::kill(-group, SIGTERM);
                }
            } else if (!killed && now - *endedAt >= kTermGrace) {
                killed = true;
                ::kill(-group, SIGKILL);
            } else if (killed && now - *endedAt >= kTermGrace + kDrainGrace) {
                break;
            }
            const bool watching = stop != nullptr || timeLimit.count() > 0 || endedAt;
            const int n = poll(fds, 3, watching ? 100 : -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[2].fd >= 0 && fds[2].revents != 0) {
                if ((fds[2].revents & POLLOUT) && input && written < input->size()) {
                    const ssize_t put =
                        ::write(fds[2].fd, input->data() + written, input->size() - written);
                    if (put > 0) written += static_cast<std::size_t>(put);
                    if (put < 0 && errno != EINTR && errno != EAGAIN)
                        closeInput();
                    else if (written == input->size())
                        inputDone();
                } else if (fds[2].revents & (POLLERR | POLLHUP)) {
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
};

}  // namespace

std::string CommandLine::text() const {
    std::string line = word(program);
    for (const auto& a : args) line += " " + word(a);
    return line;
}

ShellResult run(const CommandLine& command, const RunOptions& options) {
    const std::string& program = command.program;
    const bool withInput = options.input.has_value();
    Pipe outPipe, errPipe, inPipe;
    if (!outPipe.open() || !errPipe.open() || (withInput && !inPipe.open()))
        return launchFailure(program, errno);

    std::vector<std::string> set = options.environment;
    std::vector<std::string> unset;
    if (options.parsedOutput) {
        set.push_back("LC_ALL=C");
        set.push_back(std::string("PATH=") + kFixedPath);
        // gettext reads LANGUAGE before LC_ALL for the messages' language.
        unset.push_back("LANGUAGE");
    }
    std::optional<std::vector<std::string>> environment;
    if (!set.empty() || !unset.empty()) environment = Platform::environmentWith(set, unset);

    // Without input, standard input is this process's; the working folder
    // is always this process's. The child leads its own process group, so
    // that a stop ends whatever it started too.
    const Platform::Spawned child = Platform::spawn(
        program, command.args,
        {withInput ? inPipe.read : Platform::kInheritStream, outPipe.write, errPipe.write},
        /*ownGroup=*/true, environment ? &*environment : nullptr, /*endWithParent=*/true);
    if (child.pid <= 0) return launchFailure(program, child.error);
    RunningGroup registered(child.pid);

    outPipe.closeWrite();
    errPipe.closeWrite();
    inPipe.closeRead();
    Drain drain;
    drain.outFd = outPipe.read;
    drain.errFd = errPipe.read;
    drain.group = child.pid;
    drain.timeLimit = options.timeLimit;
    drain.stop = options.stop;
    if (withInput) {
        ::fcntl(inPipe.write, F_SETFL, ::fcntl(inPipe.write, F_GETFL) | O_NONBLOCK);
        drain.inFd = inPipe.write;
        drain.input = &*options.input;
        drain.holdInput = options.holdInput;
        QuietBrokenPipe quiet;
        drain.run();
        inPipe.write = -1;  // closed by the drain
    } else {
        drain.run();
    }
    // Closed before the wait: should polling ever fail, a child still
    // writing gets EPIPE instead of blocking the wait forever.
    outPipe.closeRead();
    errPipe.closeRead();
    int signal = 0;
    const int status = Platform::waitFor(child.pid, &signal);
    ShellResult r{status, PathText::repairUtf8(drain.out), PathText::repairUtf8(drain.err), signal};
    if (drain.stopped) r.marked = RunOutcome::cancelled;
    if (drain.timedOut) {
        r.timedOut = true;
        r.marked = RunOutcome::failed;
    }
    return r;
}

ShellResult run(const std::string& program, const std::vector<std::string>& args) {
    return run(CommandLine{program, args});
}

ShellResult runWithInput(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input) {
    RunOptions options;
    options.input = input;
    return run(CommandLine{program, args}, options);
}

void stopAll() {
    std::set<pid_t> groups;
    {
        std::lock_guard lock(groupsMutex());
        groups = runningGroups();
    }
    if (groups.empty()) return;
    for (pid_t g : groups) ::kill(-g, SIGTERM);
    // A moment for them to end by themselves, then for good.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lock(groupsMutex());
        if (runningGroups().empty()) return;
    }
    std::lock_guard lock(groupsMutex());
    for (pid_t g : runningGroups()) ::kill(-g, SIGKILL);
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

std::string word(const std::string& text) {
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return plainWordChar(static_cast<unsigned char>(c));
        }))
        return text;
    return quoteWord(text);
}

std::string programWord(const std::string& program) {
    return word(program);
}

std::string adminScript(const std::string& commandLine) {
    return "do shell script \"" + appleScriptEscape(commandLine) +
           "\" with administrator privileges";
}

ShellResult admin(const std::string& commandLine, const ToolConfig& tools) {
    if (tools.adminViaOsascript) {
        ShellResult r = run(tools.osascript, {"-e", adminScript(commandLine)});
        // The script runner's own code for a dismissed authentication.
        if (r.status != 0 && r.err.find("-128") != std::string::npos)
            r.marked = RunOutcome::cancelled;
        return r;
    }

    // A line longer than the kernel takes as one argument (128 KiB on Linux)
    // reaches the privileged shell on its standard input instead.
    ShellResult r = commandLine.size() <= kLongestCommandArgument
                        ? run(tools.pkexec, {tools.sh, "-c", commandLine})
                        : runWithInput(tools.pkexec, {tools.sh, "-s"}, commandLine + "\n");
    // pkexec's own failures: 126 when the authentication dialog was
    // dismissed, 127 when not authorised or no agent could ask.
    if (r.status == 126 && r.out.empty()) {
        r.marked = RunOutcome::cancelled;
    } else if (r.status == 127) {
        if (!r.err.empty() && r.err.back() != '\n') r.err += '\n';
        r.err +=
            "Administrator rights were not granted: not authorized, or no authentication agent "
            "is running (pkexec exit status 127).";
        r.marked = RunOutcome::notAuthorised;
    }
    return r;
}

std::optional<std::string> adminUnavailableExplanation(const ShellResult& result) {
    if (result.status == 0 || result.outcome() == RunOutcome::cancelled) return std::nullopt;
    const std::string& e = result.err;
    auto has = [&](const char* needle) { return e.find(needle) != std::string::npos; };
    const bool polkitUnreachable =
        has("org.freedesktop.PolicyKit1") || has("Error checking for authorization") ||
        has("org.freedesktop.DBus.Error.ServiceUnknown") || has("Could not connect");
    const bool noAgent = has("No authentication agent");
    const bool pkexecFailed =
        result.status == 127 &&
        (has("pkexec exit status 127") || result.outcome() == RunOutcome::notAuthorised);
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
