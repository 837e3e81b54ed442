// Revealing files and opening links through the desktop's own programs,
// started with the platform's spawn and reaped on a helper thread so that
// the caller never waits on the desktop.
#include "platform/desktop.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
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

// Waits for a child at most `seconds`; kills it when it takes longer.
// Returns its exit status, or -1 when it did not end normally.
int waitBounded(pid_t pid, int seconds) {
    timespec step{0, 20 * 1000 * 1000};
    for (int i = 0; i < seconds * 50; ++i) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        if (r < 0 && errno != EINTR) return -1;
        nanosleep(&step, nullptr);
    }
    kill(pid, SIGKILL);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

// Starts a program and reaps it on a detached thread: the desktop handler
// may take its time, and nobody waits for what it starts in turn.
void startDetached(const std::string& program, const std::vector<std::string>& args) {
    pid_t pid = spawnQuiet(program, args);
    if (pid <= 0) return;
    std::thread([pid] { waitFor(pid); }).detach();
}

bool showItemsOverBus(const std::vector<std::string>& uris) {
    if (access("/usr/bin/dbus-send", X_OK) == 0) {
        std::string array = "array:string:";
        for (std::size_t i = 0; i < uris.size(); ++i) array += (i ? "," : "") + uris[i];
        pid_t pid = spawnQuiet("/usr/bin/dbus-send",
                               {"--session", "--print-reply", "--reply-timeout=3000",
                                "--dest=org.freedesktop.FileManager1", "--type=method_call",
                                "/org/freedesktop/FileManager1",
                                "org.freedesktop.FileManager1.ShowItems", array, "string:"});
        if (pid > 0) return waitBounded(pid, 5) == 0;
    }
    if (access("/usr/bin/gdbus", X_OK) == 0) {
        // The URIs are percent-encoded, so they hold no quote to escape.
        std::string array = "[";
        for (std::size_t i = 0; i < uris.size(); ++i) array += (i ? ", '" : "'") + uris[i] + "'";
        array += "]";
        pid_t pid =
            spawnQuiet("/usr/bin/gdbus", {"call", "--session", "--timeout", "3", "--dest",
                                          "org.freedesktop.FileManager1", "--object-path",
                                          "/org/freedesktop/FileManager1", "--method",
                                          "org.freedesktop.FileManager1.ShowItems", array, ""});
        if (pid > 0) return waitBounded(pid, 5) == 0;
    }
    return false;
}

}  // namespace

std::string percentEncodePath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string fileUri(const std::string& path) {
    return "file://" + percentEncodePath(path);
}

void reveal(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    std::vector<std::string> uris;
    for (const auto& p : paths) uris.push_back(fileUri(p));
    std::string folder(PathText::parentFolder(paths.front()));
    // The bus call may wait for a file manager to start; the caller does not.
    std::thread([uris, folder] {
        if (!showItemsOverBus(uris)) startDetached("/usr/bin/xdg-open", {fileUri(folder)});
    }).detach();
}

void reveal(Flavour flavour, const std::vector<std::string>& paths) {
#ifdef __APPLE__
    // The Finder selects the items: `open -R` is the workspace's reveal.
    if (flavour == Flavour::macos) {
        if (paths.empty()) return;
        std::vector<std::string> args = {"-R"};
        args.insert(args.end(), paths.begin(), paths.end());
        std::thread([args] { startDetached("/usr/bin/open", args); }).detach();
        return;
    }
#else
    // Built for Linux there is no Finder (and /usr/bin/open may be another
    // program entirely): the desktop's file manager shows the items.
    (void)flavour;
#endif
    reveal(paths);
}

void openUrl(const std::string& url) {
    if (url.empty()) return;
#ifdef __APPLE__
    const char* opener = "/usr/bin/open";
#else
    const char* opener = "/usr/bin/xdg-open";
#endif
    std::thread([opener, url] { startDetached(opener, {url}); }).detach();
}

}  // namespace kelvara::Platform
