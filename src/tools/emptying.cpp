#include "tools/emptying.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/path_text.h"

namespace kelvara::Emptying {

namespace {

double changedAt(const struct stat& st) {
    const auto& m = st.st_mtim;
    const auto& c = st.st_ctim;
    return std::max(double(m.tv_sec) + m.tv_nsec / 1e9, double(c.tv_sec) + c.tv_nsec / 1e9);
}

// Folders of a shared temporary folder that sessions and services keep
// while they run: X servers' and input methods' sockets, systemd's private
// temporary folders, lock files of X displays.
bool isSessionFolder(std::string_view name) {
    static const char* const kPatterns[] = {
        ".X11-unix",  ".ICE-unix", ".XIM-unix",         ".font-unix",
        ".Test-unix", ".X*-lock",  "systemd-private-*", "snap-private-tmp",
    };
    const std::string n(name);
    for (const char* p : kPatterns)
        if (::fnmatch(p, n.c_str(), 0) == 0) return true;
    return false;
}

// A folder counts as in use when something directly inside it is a socket
// or was touched recently.
bool folderLooksUsed(const std::string& folder, double cutoff) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return true;  // cannot tell: leave it
    bool used = false;
    while (dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISSOCK(st.st_mode) || changedAt(st) > cutoff) {
            used = true;
            break;
        }
    }
    ::closedir(d);
    return used;
}

bool isStaleOwnItem(const std::string& path, double cutoff) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (st.st_uid != ::geteuid()) return false;
    if (S_ISSOCK(st.st_mode)) return false;
    if (isSessionFolder(PathText::lastComponent(path))) return false;
    if (changedAt(st) > cutoff) return false;
    if (S_ISDIR(st.st_mode) && folderLooksUsed(path, cutoff)) return false;
    return true;
}

}  // namespace

std::vector<std::string> select(const CleanCategory& category,
                                const std::vector<std::string>& children, Date now) {
    if (category.emptying != CleanCategory::Emptying::staleOwnItems) return children;
    const double cutoff = now - kStaleSeconds;
    std::vector<std::string> out;
    for (const auto& child : children)
        if (isStaleOwnItem(child, cutoff)) out.push_back(child);
    return out;
}

std::string note(const CleanCategory& category) {
    if (category.emptying != CleanCategory::Emptying::staleOwnItems) return {};
    return "削除するのは自分のファイルのうち 24 時間以上変更されていないものだけです。ソケットと、"
           "使用中の systemd-private-*・.X11-unix・.ICE-unix などのフォルダは残します。";
}

}  // namespace kelvara::Emptying
