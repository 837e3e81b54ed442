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

std::string setUpRuntimeFolder() {
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && isPrivateFolder(r)) return {};
    const std::string session = "/run/user/" + std::to_string(::getuid());
    if (isPrivateFolder(session)) {
        ::setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
        return {};
    }
    std::string base = "/tmp";
    if (const char* t = std::getenv("TMPDIR"); t && t[0] == '/') {
        struct stat st {};
        if (::stat(t, &st) == 0 && S_ISDIR(st.st_mode) && ::access(t, W_OK | X_OK) == 0) base = t;
    }
    std::string pattern =
        PathText::join(PathText::trimTrailingSlashes(base), "kelvara-runtime-XXXXXX");
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return {};  // Qt then warns and does its best
    const std::string made = buf.data();
    ::chmod(made.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", made.c_str(), 1);
    return made;
}

}  // namespace kelvara::Platform
