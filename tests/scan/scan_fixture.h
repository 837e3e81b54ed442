// Helpers for the scan engine's tests: temporary trees built with plain
// system calls (names are bytes) and GNU du as the reference measurement.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvara::test {

// A fresh folder under /tmp, removed (with everything in it) at the end.
class TempDir {
  public:
    TempDir() {
        char tmpl[] = "/tmp/kelvara-scan-XXXXXX";
        if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        // rm copes with any depth; make unreadable test folders removable first.
        std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", path_.c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  private:
    std::string path_;
};

inline void mkdirOrDie(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        throw std::runtime_error("mkdir " + path);
}

inline void writeFile(const std::string& path, std::size_t bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("open " + path);
    std::string chunk(bytes < 65536 ? bytes : 65536, 'x');
    std::size_t left = bytes;
    while (left > 0) {
        std::size_t n = left < chunk.size() ? left : chunk.size();
        if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) {
            ::close(fd);
            throw std::runtime_error("write " + path);
        }
        left -= n;
    }
    ::close(fd);
}

// A file with a hole: large length, few allocated blocks.
inline void writeSparse(const std::string& path, off_t length) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, length) != 0 || ::pwrite(fd, "y", 1, length / 2) != 1)
        throw std::runtime_error("sparse " + path);
    ::close(fd);
}

inline std::int64_t allocatedOf(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

// Runs a command and returns its standard output.
inline std::string capture(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = ::pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// `du -sxB1 path`: the total in bytes (du may complain about unreadable
// places and still print its figure).
inline std::int64_t duTotal(const std::string& path) {
    std::string out = capture("du -sxB1 " + shellQuote(path) + " 2>/dev/null");
    return std::strtoll(out.c_str(), nullptr, 10);
}

// `du -0xB1 path`: every folder's total, keyed by du's path for it.
inline std::map<std::string, std::int64_t> duFolders(const std::string& path) {
    std::map<std::string, std::int64_t> sizes;
    std::string out = capture("du -0xB1 " + shellQuote(path) + " 2>/dev/null");
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\0', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            sizes[line.substr(tab + 1)] = std::strtoll(line.c_str(), nullptr, 10);
        start = end + 1;
    }
    return sizes;
}

// A chain of `depth` nested folders "d" below `top`, made relative to open
// descriptors (the full path soon exceeds PATH_MAX); a small file at the
// bottom. Returns the full path of the deepest folder.
inline std::string makeChain(const std::string& top, int depth, const char* name = "d") {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = top;
    for (int i = 0; i < depth; ++i) {
        if (::mkdirat(fd, name, 0755) != 0) throw std::runtime_error("mkdirat");
        int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        path += "/";
        path += name;
    }
    int f = ::openat(fd, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (f >= 0) {
        (void)!::write(f, "leaf", 4);
        ::close(f);
    }
    ::close(fd);
    return path;
}

// The descriptors this process has open.
inline int openDescriptors() {
    std::string out = capture("ls /proc/" + std::to_string(::getpid()) + "/fd | wc -l");
    return std::atoi(out.c_str());
}

}  // namespace kelvara::test
