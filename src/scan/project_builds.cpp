// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/project_builds.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/path_text.h"

namespace kelvara::ProjectBuilds {

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

bool taggedAt(int dirFd) {
    int fd = ::openat(dirFd, "CACHEDIR.TAG", O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    const std::size_t want = std::strlen(kCacheDirSignature);
    char buf[64];
    std::size_t have = 0;
    while (have < want) {
        ssize_t n = ::read(fd, buf + have, want - have);
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return have == want && std::memcmp(buf, kCacheDirSignature, want) == 0;
}

// What a folder's listing tells about the build layouts of its children.
struct Beside {
    bool cargo = false;   // a Cargo.toml
    bool gradle = false;  // a Gradle build script
};

struct Pending {
    std::string path;
    int depth;
    Beside parent;
};

// A CMake build folder: CMakeCache.txt names the source folder
// (CMAKE_HOME_DIRECTORY); the build folder must not be it nor hold it.
bool isCMakeBuildFolder(int dirFd, const struct stat& folder) {
    int fd = ::openat(dirFd, "CMakeCache.txt", O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[16384];
        // The variable is written near the top; a bounded read suffices.
        while (text.size() < (1u << 20)) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    const std::string key = "\nCMAKE_HOME_DIRECTORY:INTERNAL=";
    std::size_t at = text.find(key);
    if (at == std::string::npos) return false;
    at += key.size();
    const std::string source = text.substr(at, text.find('\n', at) - at);
    const auto resolved = ProtectedPlaces::resolve(source);
    if (!resolved) return false;
    for (const auto& id : resolved->chain)
        if (id.dev == folder.st_dev && id.ino == folder.st_ino) return false;
    return true;
}

bool isBuildOutput(int fd, const struct stat& st, const std::string& name, const Beside& parent) {
    if (name == "target" && parent.cargo) return true;
    if (name == "build" && parent.gradle) return true;
    return isCMakeBuildFolder(fd, st);
}

bool isProtected(const Options& options, const struct stat& st) {
    return options.protectedIds && options.protectedIds->count({st.st_dev, st.st_ino});
}

}  // namespace

bool isTaggedCacheDir(const std::string& folder) {
    int fd = ::open(folder.c_str(), kDirFlags);
    if (fd < 0) return false;
    const bool tagged = taggedAt(fd);
    ::close(fd);
    return tagged;
}

std::vector<std::string> find(const std::vector<std::string>& bases, const Options& options,
                              const std::function<bool()>& cancelled) {
    const std::unordered_set<std::string> skip(options.skip.begin(), options.skip.end());
    std::vector<std::string> found;
    for (const auto& base : bases) {
        struct stat baseSt {};
        if (::stat(base.c_str(), &baseSt) != 0 || !S_ISDIR(baseSt.st_mode)) continue;
        std::vector<Pending> todo{{base, 0}};
        while (!todo.empty()) {
            if (cancelled && cancelled()) return {};
            Pending cur = std::move(todo.back());
            todo.pop_back();
            // The base is followed when it is a link; nothing below it is.
            int fd =
                ::open(cur.path.c_str(), cur.depth == 0 ? (kDirFlags & ~O_NOFOLLOW) : kDirFlags);
            if (fd < 0) continue;
            struct stat st {};
            if (::fstat(fd, &st) != 0 || st.st_dev != baseSt.st_dev) {
                ::close(fd);
                continue;
            }
            if (cur.depth > 0 && taggedAt(fd) &&
                isBuildOutput(fd, st, std::string(PathText::lastComponent(cur.path)), cur.parent) &&
                !isProtected(options, st)) {
                found.push_back(cur.path);
                ::close(fd);
                continue;
            }
            DIR* dir = ::fdopendir(fd);
            if (!dir) {
                ::close(fd);
                continue;
            }
            bool hasPackageJson = false;
            Beside beside;
            std::vector<std::string> folders;
            while (dirent* ent = ::readdir(dir)) {
                const char* name = ent->d_name;
                if (name[0] == '.') continue;  // hidden ones, "." and ".."
                unsigned char type = ent->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat cst {};
                    if (::fstatat(::dirfd(dir), name, &cst, AT_SYMLINK_NOFOLLOW) != 0) continue;
                    type = S_ISDIR(cst.st_mode)   ? DT_DIR
                           : S_ISREG(cst.st_mode) ? DT_REG
                                                  : DT_UNKNOWN;
                }
                if (type == DT_REG && std::strcmp(name, "package.json") == 0)
                    hasPackageJson = true;
                else if (type == DT_REG && std::strcmp(name, "Cargo.toml") == 0)
                    beside.cargo = true;
                else if (type == DT_REG && (std::strcmp(name, "build.gradle") == 0 ||
                                            std::strcmp(name, "build.gradle.kts") == 0 ||
                                            std::strcmp(name, "settings.gradle") == 0 ||
                                            std::strcmp(name, "settings.gradle.kts") == 0))
                    beside.gradle = true;
                else if (type == DT_DIR)
                    folders.emplace_back(name);
            }
            ::closedir(dir);
            std::sort(folders.begin(), folders.end());
            // Pushed in reverse so that the search goes in name order.
            for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
                std::string child = PathText::join(cur.path, *it);
                if (skip.count(child)) continue;
                if (hasPackageJson && *it == "node_modules") {
                    struct stat nst {};
                    if (::lstat(child.c_str(), &nst) == 0 && !isProtected(options, nst))
                        found.push_back(std::move(child));
                    continue;
                }
                if (cur.depth + 1 > options.maxDepth) continue;
                todo.push_back({std::move(child), cur.depth + 1, beside});
            }
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace kelvara::ProjectBuilds
