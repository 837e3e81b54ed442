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

bool safeForAdministrator(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    std::string p = path;
    while (true) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) return false;
        if (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            // A sticky folder such as /tmp lets nobody replace another's entry.
            const bool stickyDir = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && st.st_uid == 0;
            if (!stickyDir) return false;
        }
        if (p == "/") return true;
        p = std::string(PathText::parentFolder(p));
    }
}

std::optional<std::string> find(const std::string& name, const ToolConfig& tools, RunAs runAs) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    if (auto it = tools.programs.find(name); it != tools.programs.end()) {
        if (it->second.empty() || !isExecutableFile(it->second)) return std::nullopt;
        return it->second;
    }
    std::vector<std::string> dirs;
    if (runAs == RunAs::user && tools.searchUserPath) {
        dirs = splitPath(std::getenv("PATH"));
        for (auto& d : userInstallDirs()) dirs.push_back(std::move(d));
    }
    for (const auto& d : tools.systemDirs) dirs.push_back(d);
    for (const auto& d : dirs) {
        std::string candidate = d + "/" + name;
        if (!isExecutableFile(candidate)) continue;
        if (runAs == RunAs::administrator && !safeForAdministrator(candidate)) continue;
        return candidate;
    }
    return std::nullopt;
}

}  // namespace kelvara::ProgramFinder
