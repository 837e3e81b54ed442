// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/emptying.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/path_text.h"
#include "scan/dir_names.h"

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

// How deep the temporary folders' rule looks; anything deeper is kept.
constexpr int kDeepest = 256;

bool isSpecial(mode_t mode) {
    return S_ISSOCK(mode) || S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

class StaleWalk {
  public:
    StaleWalk(double cutoff, std::vector<std::string>& out)
        : cutoff_(cutoff), me_(::geteuid()), out_(out) {}

    // The entry `name` of the open folder `parentFd` (its full path
    // `path`): true when it goes whole; otherwise what of it goes was added
    // to the answer. Another user's entries, sockets, FIFOs, devices, other
    // volumes and anything changed since the cutoff keep the folders
    // holding them.
    bool take(int parentFd, const char* name, const std::string& path, const struct stat& st,
              int depth) {
        if (st.st_uid != me_ || isSpecial(st.st_mode)) return false;
        const bool oldEnough = changedAt(st) <= cutoff_;
        if (!S_ISDIR(st.st_mode)) return oldEnough;
        if (depth >= kDeepest) return false;
        int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;  // cannot tell: leave it
        struct stat seen {};
        if (::fstat(fd, &seen) != 0 || seen.st_dev != st.st_dev || seen.st_ino != st.st_ino) {
            ::close(fd);
            return false;
        }
        int error = 0;
        const auto names = DirNames::read(fd, &error);
        if (!names) {
            ::close(fd);
            return false;
        }
        // What of the folder goes, if it cannot go whole.
        std::vector<std::string> parts;
        bool whole = oldEnough;
        for (const auto& n : *names) {
            struct stat cst {};
            if (::fstatat(fd, n.c_str(), &cst, AT_SYMLINK_NOFOLLOW) != 0) {
                whole = false;
                continue;
            }
            const std::string child = PathText::join(path, n);
            if (cst.st_dev != st.st_dev) {  // a volume mounted here stays
                whole = false;
                continue;
            }
            std::vector<std::string> inner;
            StaleWalk below(cutoff_, inner);
            if (below.take(fd, n.c_str(), child, cst, depth + 1)) {
                parts.push_back(child);
            } else {
                whole = false;
                parts.insert(parts.end(), std::make_move_iterator(inner.begin()),
                             std::make_move_iterator(inner.end()));
            }
        }
        ::close(fd);
        if (whole) return true;
        out_.insert(out_.end(), std::make_move_iterator(parts.begin()),
                    std::make_move_iterator(parts.end()));
        return false;
    }

  private:
    double cutoff_;
    uid_t me_;
    std::vector<std::string>& out_;
};

}  // namespace

std::vector<std::string> select(const CleanCategory& category,
                                const std::vector<std::string>& children, Date now) {
    if (category.emptying != CleanCategory::Emptying::staleOwnItems) return children;
    const double cutoff = now - kStaleSeconds;
    std::vector<std::string> out;
    for (const auto& child : children) {
        if (isSessionFolder(PathText::lastComponent(child))) continue;
        const std::string folder(PathText::parentFolder(child));
        const std::string name(PathText::lastComponent(child));
        int parentFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (parentFd < 0) continue;
        struct stat st {};
        if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            std::vector<std::string> parts;
            StaleWalk walk(cutoff, parts);
            if (walk.take(parentFd, name.c_str(), child, st, 0))
                out.push_back(child);
            else
                out.insert(out.end(), parts.begin(), parts.end());
        }
        ::close(parentFd);
    }
    return out;
}

std::string note(const CleanCategory& category) {
    if (category.emptying != CleanCategory::Emptying::staleOwnItems) return {};
    return "削除するのは自分のファイルのうち 24 時間以上変更されていないものだけです。ソケットと、"
           "使用中の systemd-private-*・.X11-unix・.ICE-unix などのフォルダは残します。";
}

}  // namespace kelvara::Emptying
