// SPDX-License-Identifier: GPL-3.0-or-later
// Revealing files and opening links through the desktop's own programs,
// started with the platform's spawn. Revealing waits for its programs, each
// within its time, so it can tell whether anything answered (callers run it
// off the GUI thread); a link is opened and reaped on a helper thread.
#include "platform/desktop.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

#include "platform/path_text.h"
#include "platform/spawn.h"

namespace kelvara::Platform {

namespace {

// Starts a program with its output thrown away; -1 when it cannot start.
pid_t spawnQuiet(const std::string& program, const std::vector<std::string>& args) {
    const Spawned child = spawn(program, args, SpawnStreams{});
    return child.pid > 0 ? child.pid : -1;
}

// Starts a program and reaps it on a detached thread: the desktop handler
// may take its time, and nobody waits for what it starts in turn.
void startDetached(const std::string& program, const std::vector<std::string>& args) {
    pid_t pid = spawnQuiet(program, args);
    if (pid <= 0) return;
    std::thread([pid] { waitFor(pid); }).detach();
}

// Runs a program in a process group of its own and waits for it at most
// `seconds`. One that takes longer is killed with its whole group (a shell
// script's own children too) and reaped, so nothing of it is left running.
RevealOutcome runBounded(const std::string& program, const std::vector<std::string>& args,
                         int seconds) {
    RevealOutcome out;
    out.program = program;
    const Spawned child = spawn(program, args, SpawnStreams{}, /*ownGroup=*/true);
    if (child.pid <= 0) {
        out.status = RevealOutcome::Status::notStarted;
        out.error = child.error;
        return out;
    }
    // Waited for without reaping first: while the ended child is not reaped
    // its id (and so its group's) cannot be given to another process, so
    // killing the group never hits a stranger.
    const timespec step{0, 20 * 1000 * 1000};
    const long steps = std::max(1, seconds) * 50L;
    for (long i = 0; i < steps; ++i) {
        siginfo_t info{};
        const int r =
            waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || info.si_pid == child.pid) {
            const bool succeeded = r == 0 && info.si_code == CLD_EXITED && info.si_status == 0;
            // A failed helper takes what it left in its group along.
            if (!succeeded) kill(-child.pid, SIGKILL);
            const int status = waitFor(child.pid);
            if (succeeded) return out;
            out.status = RevealOutcome::Status::failed;
            out.exitStatus = status;
            return out;
        }
        nanosleep(&step, nullptr);
    }
    kill(-child.pid, SIGKILL);
    waitFor(child.pid);
    out.status = RevealOutcome::Status::timedOut;
    out.seconds = seconds;
    return out;
}

bool executable(const std::string& program) {
    return !program.empty() && access(program.c_str(), X_OK) == 0;
}

// ShowItems over the session bus, with whichever bus client is installed;
// nothing when neither is (the outcome of a client that ran otherwise).
std::optional<RevealOutcome> showItemsOverBus(const std::vector<std::string>& uris,
                                              const RevealTools& tools) {
    if (executable(tools.dbusSend)) {
        std::string array = "array:string:";
        for (std::size_t i = 0; i < uris.size(); ++i) array += (i ? "," : "") + uris[i];
        const std::string timeout = "--reply-timeout=" + std::to_string(tools.busSeconds * 1000);
        return runBounded(
            tools.dbusSend,
            {"--session", "--print-reply", timeout, "--dest=org.freedesktop.FileManager1",
             "--type=method_call", "/org/freedesktop/FileManager1",
             "org.freedesktop.FileManager1.ShowItems", array, "string:"},
            tools.busSeconds + 1);
    }
    if (executable(tools.gdbus)) {
        // The URIs are percent-encoded, so they hold no quote to escape.
        std::string array = "[";
        for (std::size_t i = 0; i < uris.size(); ++i) array += (i ? ", '" : "'") + uris[i] + "'";
        array += "]";
        return runBounded(
            tools.gdbus,
            {"call", "--session", "--timeout", std::to_string(tools.busSeconds), "--dest",
             "org.freedesktop.FileManager1", "--object-path", "/org/freedesktop/FileManager1",
             "--method", "org.freedesktop.FileManager1.ShowItems", array, ""},
            tools.busSeconds + 1);
    }
    return std::nullopt;
}

}  // namespace

std::string fileUri(const std::string& path) {
    return "file://" + PathText::percentEncode(path);
}

RevealOutcome reveal(const std::vector<std::string>& paths, const RevealTools& tools) {
    if (paths.empty()) return {};
    std::vector<std::string> uris;
    for (const auto& p : paths) uris.push_back(fileUri(p));
    if (auto bus = showItemsOverBus(uris, tools); bus && bus->shown()) return *bus;
    // No file manager answered on the bus (or there is none): its folder.
    const std::string folder(PathText::parentFolder(paths.front()));
    return runBounded(tools.opener, {fileUri(folder)}, tools.openerSeconds);
}

RevealOutcome revealWithOpener(const std::vector<std::string>& paths, const RevealTools& tools) {
    if (paths.empty()) return {};
    std::vector<std::string> args = {"-R"};
    args.insert(args.end(), paths.begin(), paths.end());
    return runBounded(tools.opener, args, tools.openerSeconds);
}

void openUrl(const std::string& opener, const std::string& url) {
    if (url.empty()) return;
    std::thread([opener, url] { startDetached(opener, {url}); }).detach();
}

}  // namespace kelvara::Platform
