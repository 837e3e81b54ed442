// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/path_text.h"
#include "platform/paths.h"

namespace kelvara::Platform {

std::string adoptUsableHome() {
    HomeCheck check = checkHome();
    if (check.problem.empty()) {
        // An unset HOME was answered from the password database; say so to
        // everything that reads the variable itself.
        ::setenv("HOME", check.home.c_str(), 1);
        return {};
    }
    if (auto pw = passwordDatabaseHome()) {
        ::setenv("HOME", pw->c_str(), 1);
        return {};
    }
    return check.problem;
}

bool isPrivateFolder(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

namespace {

bool usableFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

// A fresh 0700 folder inside `base`, or empty when none can be made there.
std::string makePrivateFolderIn(const std::string& base) {
    std::string pattern =
        PathText::join(PathText::trimTrailingSlashes(base), "kelvara-runtime-XXXXXX");
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return {};
    const std::string made = buf.data();
    ::chmod(made.c_str(), 0700);
    return made;
}

}  // namespace

std::string setUpRuntimeFolder() {
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && isPrivateFolder(r)) return {};
    const std::string session = "/run/user/" + std::to_string(::getuid());
    if (isPrivateFolder(session)) {
        ::setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
        return {};
    }
    // The temporary folder first; when neither it nor /tmp takes a folder of
    // ours, the user's cache folder (or the home itself), which is theirs to
    // write and never the root of the file system.
    std::vector<std::string> bases;
    if (const char* t = std::getenv("TMPDIR"); t && usableFolder(t)) bases.emplace_back(t);
    bases.emplace_back("/tmp");
    const std::string home = homeFolder();
    if (!home.empty() && home != "/") {
        bases.push_back(xdgFolder(XdgBase::cache, home));
        bases.push_back(home);
    }
    for (const std::string& base : bases) {
        if (!usableFolder(base)) continue;
        const std::string made = makePrivateFolderIn(base);
        if (made.empty()) continue;
        ::setenv("XDG_RUNTIME_DIR", made.c_str(), 1);
        return made;
    }
    return {};  // Qt then warns and does its best
}

}  // namespace kelvara::Platform
