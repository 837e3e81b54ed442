// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/running_programs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kelvara::RunningPrograms {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A small file of /proc read whole (their sizes say 0, so read to the end).
std::string slurp(const std::string& path, std::size_t limit = 64 * 1024) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return out;
    char buf[4096];
    while (out.size() < limit) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::string linkTarget(const std::string& path) {
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n <= 0) return {};
    std::string t(buf, static_cast<std::size_t>(n));
    // An executable replaced since it started reads "... (deleted)".
    const std::string deleted = " (deleted)";
    if (t.size() > deleted.size() &&
        t.compare(t.size() - deleted.size(), deleted.size(), deleted) == 0)
        t.resize(t.size() - deleted.size());
    return t;
}

// A Flatpak app id: reverse-DNS, at least three parts, no path or option.
bool looksLikeAppId(const std::string& s) {
    if (s.empty() || s[0] == '-' || s.find('/') != std::string::npos) return false;
    if (std::count(s.begin(), s.end(), '.') < 2) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

void addKey(RunningProgram& p, const std::string& key) {
    if (key.empty()) return;
    std::string k = lower(key);
    if (std::find(p.keys.begin(), p.keys.end(), k) == p.keys.end()) p.keys.push_back(std::move(k));
}

}  // namespace

std::vector<std::string> splitCommandLine(const std::string& raw) {
    std::vector<std::string> args;
    std::size_t from = 0;
    while (from < raw.size()) {
        std::size_t end = raw.find('\0', from);
        if (end == std::string::npos) end = raw.size();
        args.push_back(raw.substr(from, end - from));
        from = end + 1;
    }
    return args;
}

std::string flatpakAppOf(const std::string& info) {
    bool inApplication = false;
    std::size_t from = 0;
    while (from < info.size()) {
        std::size_t end = info.find('\n', from);
        if (end == std::string::npos) end = info.size();
        std::string line = info.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inApplication = line == "[Application]";
            continue;
        }
        if (inApplication && line.rfind("name=", 0) == 0) return line.substr(5);
    }
    return {};
}

std::string snapOf(const std::string& path) {
    const std::string prefix = "/snap/";
    if (path.rfind(prefix, 0) != 0) return {};
    const auto end = path.find('/', prefix.size());
    if (end == std::string::npos) return {};
    const std::string name = path.substr(prefix.size(), end - prefix.size());
    // /snap/bin holds the launchers, not a snap.
    return name == "bin" ? std::string() : name;
}

std::vector<RunningProgram> read(const std::string& procRoot) {
    std::vector<RunningProgram> out;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(procRoot.c_str()), ::closedir);
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string pidText = e->d_name;
        if (pidText.empty() || !std::all_of(pidText.begin(), pidText.end(),
                                            [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string base = procRoot + "/" + pidText;
        RunningProgram p;
        p.pid = std::atoi(pidText.c_str());
        const std::string exe = linkTarget(base + "/exe");
        const std::vector<std::string> args = splitCommandLine(slurp(base + "/cmdline"));
        if (exe.empty() && args.empty()) continue;  // a kernel thread, or gone
        const std::string flatpakApp = flatpakAppOf(slurp(base + "/root/.flatpak-info"));
        std::string app = flatpakApp;
        const std::string argv0 = args.empty() ? std::string() : baseName(args[0]);
        // The sandbox's launchers name the app among their arguments.
        if (app.empty() && (argv0 == "bwrap" || argv0 == "flatpak" || argv0 == "flatpak-spawn")) {
            for (std::size_t i = 1; i < args.size() && app.empty(); ++i)
                if (looksLikeAppId(args[i])) app = args[i];
        }
        std::string snap = snapOf(exe);
        if (snap.empty() && !args.empty()) snap = snapOf(args[0]);
        addKey(p, baseName(exe));
        addKey(p, argv0);
        addKey(p, app);
        addKey(p, snap);
        if (p.keys.empty()) continue;
        p.name = !app.empty() ? app : !snap.empty() ? snap : !exe.empty() ? baseName(exe) : argv0;
        out.push_back(std::move(p));
    }
    std::sort(out.begin(), out.end(),
              [](const RunningProgram& a, const RunningProgram& b) { return a.pid < b.pid; });
    return out;
}

const RunningProgram* find(const std::vector<RunningProgram>& programs,
                           const std::vector<std::string>& names) {
    for (const auto& n : names) {
        const std::string want = lower(n);
        for (const auto& p : programs)
            if (std::find(p.keys.begin(), p.keys.end(), want) != p.keys.end()) return &p;
    }
    return nullptr;
}

}  // namespace kelvara::RunningPrograms
