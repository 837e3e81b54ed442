// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/path_text.h"

namespace kelvara::Platform {

namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> passwordDatabaseHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result ||
        !result->pw_dir || result->pw_dir[0] != '/')
        return std::nullopt;
    std::string home = result->pw_dir;
    if (!isFolder(home)) return std::nullopt;
    return home;
}

HomeCheck checkHome() {
    const char* h = std::getenv("HOME");
    if (!h) {
        if (auto pw = passwordDatabaseHome()) return {*pw, {}};
        return {{}, "HOME is not set and the password database names no home folder"};
    }
    const std::string home = h;
    if (home.empty()) return {{}, "HOME is empty"};
    if (home[0] != '/') return {{}, "HOME is not an absolute path: " + home};
    struct stat st {};
    if (::stat(home.c_str(), &st) != 0) return {{}, "HOME does not exist: " + home};
    if (!S_ISDIR(st.st_mode)) return {{}, "HOME is not a folder: " + home};
    return {home, {}};
}

std::string homeFolder() {
    HomeCheck c = checkHome();
    if (c.problem.empty()) return c.home;
    if (auto pw = passwordDatabaseHome()) return *pw;
    return "/";
}

std::string temporaryFolder() {
    if (const char* t = std::getenv("TMPDIR"); t && *t) {
        std::string s = t;
        if (s.back() != '/') s += '/';
        return s;
    }
    return "/tmp/";
}

std::string xdgFolder(XdgBase base, const std::string& home) {
    const char* variable = "XDG_CACHE_HOME";
    const char* fallback = "/.cache";
    switch (base) {
        case XdgBase::cache:
            break;
        case XdgBase::data:
            variable = "XDG_DATA_HOME", fallback = "/.local/share";
            break;
        case XdgBase::config:
            variable = "XDG_CONFIG_HOME", fallback = "/.config";
            break;
        case XdgBase::state:
            variable = "XDG_STATE_HOME", fallback = "/.local/state";
            break;
    }
    if (const char* v = std::getenv(variable); v && v[0] == '/')
        return std::string(PathText::trimTrailingSlashes(v));
    return PathText::join(PathText::trimTrailingSlashes(home), fallback + 1);
}

std::string xdgFolder(XdgBase base) {
    return xdgFolder(base, homeFolder());
}

}  // namespace kelvara::Platform
