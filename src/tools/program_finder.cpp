// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/program_finder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/path_text.h"
#include "platform/paths.h"

namespace kelvara::ProgramFinder {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> splitPath(const char* value) {
    std::vector<std::string> dirs;
    if (!value) return dirs;
    std::string s(value);
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find(':', start);
        if (end == std::string::npos) end = s.size();
        std::string dir = s.substr(start, end - start);
        // Empty and relative entries name the working folder: never searched.
        if (!dir.empty() && dir[0] == '/') dirs.push_back(dir);
        start = end + 1;
    }
    return dirs;
}

// Where the tools install themselves for one user when the desktop session
// was started without them on PATH.
std::vector<std::string> userInstallDirs() {
    const std::string home = Platform::homeFolder();
    return {home + "/.local/bin",     home + "/bin",           home + "/.local/share/pnpm",
            home + "/go/bin",         "/usr/local/go/bin",     home + "/miniconda3/bin",
            home + "/miniforge3/bin", home + "/anaconda3/bin", home + "/.conda/bin",
            "/opt/conda/bin"};
}

}  // namespace

namespace {

// Whether nobody but root can change this entry: owned by root and not
// writable by group or others. A sticky folder owned by root (such as /tmp)
// lets nobody replace another's entry, so it may be passed through.
bool onlyRootChanges(const struct stat& st) {
    if (st.st_uid != 0) return false;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

}  // namespace

bool safeForAdministrator(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    // Walked component by component with each link followed by hand, so
    // that every folder on the way to the program, and to every link's
    // target, is checked: a root-owned link in a root-owned folder that
    // points into a user's folder is as unsafe as the user's folder.
    std::vector<std::string> todo;  // components still to walk, last first
    auto pushComponents = [&](const std::string& p) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= p.size()) {
            std::size_t slash = p.find('/', start);
            if (slash == std::string::npos) slash = p.size();
            if (slash > start) parts.push_back(p.substr(start, slash - start));
            start = slash + 1;
        }
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(*it);
    };
    struct stat st {};
    if (::lstat("/", &st) != 0 || !onlyRootChanges(st)) return false;
    std::string current;  // resolved so far, no links in it; "" is "/"
    pushComponents(path);
    int links = 0;
    while (!todo.empty()) {
        const std::string part = todo.back();
        todo.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            current = std::string(PathText::parentFolder(current.empty() ? "/" : current));
            if (current == "/") current.clear();
            continue;
        }
        const std::string next = current + "/" + part;
        if (::lstat(next.c_str(), &st) != 0) return false;
        if (S_ISLNK(st.st_mode)) {
            if (++links > 40) return false;
            std::string target(4096, '\0');
            const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return false;
            target.resize(static_cast<std::size_t>(n));
            // The link's own folder was checked on the way here; its target
            // is walked like the rest of the path.
            if (target[0] == '/') current.clear();
            pushComponents(target);
            continue;
        }
        if (!onlyRootChanges(st)) return false;
        current = next;
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::string> find(const std::string& name, const ToolConfig& tools, RunAs runAs) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    if (auto it = tools.programs.find(name); it != tools.programs.end()) {
        if (it->second.empty() || !isExecutableFile(it->second)) return std::nullopt;
        return it->second;
    }
    // What runs as root is checked the same whether Kelvara is root itself or
    // hands the program to the helper.
    const bool asRoot = runAs == RunAs::administrator || tools.runningAsRoot;
    std::vector<std::string> dirs;
    if (runAs == RunAs::user && tools.searchUserPath) {
        dirs = splitPath(std::getenv("PATH"));
        for (auto& d : userInstallDirs()) dirs.push_back(std::move(d));
    }
    for (const auto& d : tools.systemDirs) dirs.push_back(d);
    for (const auto& d : dirs) {
        std::string candidate = d + "/" + name;
        if (!isExecutableFile(candidate)) continue;
        if (asRoot && !safeForAdministrator(candidate)) continue;
        return candidate;
    }
    return std::nullopt;
}

}  // namespace kelvara::ProgramFinder
