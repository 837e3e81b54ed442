#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kelvara::Platform {

std::string homeFolder() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result &&
        result->pw_dir && *result->pw_dir)
        return result->pw_dir;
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

}  // namespace kelvara::Platform
