// SPDX-License-Identifier: GPL-3.0-or-later
// Writes reproducible trees for the scan benchmark: the same shape, names and
// file lengths on every run (a fixed pseudo-random sequence per folder).
//   kelvara_gen_tree wide DIR       ~1,000,000 entries in ~50,000 folders
//   kelvara_gen_tree chain DIR N    a chain N folders deep, a file per level
//   kelvara_gen_tree links DIR      ~200,000 files, a fifth of them hard links
//   kelvara_gen_tree spread DIR F N F folders of N small files each
//   kelvara_gen_tree flat DIR N     one folder of N empty files
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// 60 % empty, 35 % up to 2 KB, 5 % up to 32 KB.
std::size_t lengthFor(std::uint64_t r) {
    unsigned p = r % 100;
    if (p < 60) return 0;
    if (p < 95) return 1 + (r >> 8) % 2048;
    return 1 + (r >> 8) % 32768;
}

void die(const char* what, const std::string& path) {
    std::fprintf(stderr, "kelvara_gen_tree: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    std::exit(1);
}

void makeDir(const std::string& p) {
    if (::mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) die("mkdir", p);
}

void writeFileAt(int dirFd, const char* name, std::size_t length) {
    static const std::string data(32768, 'k');
    int fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) die("create", name);
    if (length && ::write(fd, data.data(), length) != static_cast<ssize_t>(length))
        die("write", name);
    ::close(fd);
}

void fillFolder(const std::string& dir, std::uint64_t seed, int files) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) die("open", dir);
    char name[32];
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, "file%03d.dat", i);
        writeFileAt(fd, name, lengthFor(mix(seed * 1000 + i)));
    }
    ::close(fd);
}

// 50 top folders x 20 x 49 leaves = 50,050 folders; 19 files per leaf and
// a few above: about 1,000,000 entries.
void wide(const std::string& root) {
    makeDir(root);
    std::vector<std::thread> threads;
    for (int a = 0; a < 50; ++a) {
        threads.emplace_back([&root, a] {
            std::string da = root + "/top" + std::to_string(a);
            makeDir(da);
            fillFolder(da, mix(a), 10);
            for (int b = 0; b < 20; ++b) {
                std::string db = da + "/mid" + std::to_string(b);
                makeDir(db);
                fillFolder(db, mix(a * 100 + b + 7), 10);
                for (int c = 0; c < 49; ++c) {
                    std::string dc = db + "/leaf" + std::to_string(c);
                    makeDir(dc);
                    fillFolder(dc, mix((a * 100 + b) * 100 + c + 99), 19);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
}

void chain(const std::string& root, int depth) {
    makeDir(root);
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth; ++i) {
        writeFileAt(fd, "f", lengthFor(mix(i)) + 1);
        if (::mkdirat(fd, "level", 0755) != 0 && errno != EEXIST) die("mkdirat", "level");
        int next = ::openat(fd, "level", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) die("openat", "level");
        ::close(fd);
        fd = next;
    }
    ::close(fd);
}

// 10,000 folders of 20 files; every fifth file is a hard link to a file
// of another folder.
void links(const std::string& root) {
    makeDir(root);
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&root, t] {
            for (int d = t; d < 10000; d += 16) {
                std::string dir = root + "/g" + std::to_string(d / 100) + "/d" + std::to_string(d);
                makeDir(root + "/g" + std::to_string(d / 100));
                makeDir(dir);
                int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                char name[32];
                for (int i = 0; i < 16; ++i) {
                    std::snprintf(name, sizeof name, "own%02d", i);
                    writeFileAt(fd, name, 1 + mix(d * 100 + i) % 8192);
                }
                ::close(fd);
            }
        });
    }
    for (auto& t : threads) t.join();
    // Links after all originals exist: 4 per folder, to folder (d + 37) % 10000.
    for (int d = 0; d < 10000; ++d) {
        int other = (d + 37) % 10000;
        std::string dir = root + "/g" + std::to_string(d / 100) + "/d" + std::to_string(d);
        std::string from = root + "/g" + std::to_string(other / 100) + "/d" + std::to_string(other);
        for (int i = 0; i < 4; ++i) {
            std::string target = from + "/own" + (i < 10 ? "0" : "") + std::to_string(i * 3);
            std::string link = dir + "/link" + std::to_string(i);
            if (::link(target.c_str(), link.c_str()) != 0 && errno != EEXIST) die("link", link);
        }
    }
}

// `folders` folders of `files` small files each, written by several threads.
void spread(const std::string& root, int folders, int files) {
    makeDir(root);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&root, t, folders, files] {
            for (int d = t; d < folders; d += 8) {
                std::string dir = root + "/d" + std::to_string(d);
                makeDir(dir);
                fillFolder(dir, mix(d + 1), files);
            }
        });
    }
    for (auto& t : threads) t.join();
}

void flat(const std::string& root, int files) {
    makeDir(root);
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) die("open", root);
    char name[32];
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, "entry%07d", i);
        writeFileAt(fd, name, 0);
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kelvara_gen_tree wide|chain|links|spread|flat DIR [N...]\n");
        return 2;
    }
    std::string mode = argv[1], dir = argv[2];
    if (mode == "wide")
        wide(dir);
    else if (mode == "chain")
        chain(dir, argc > 3 ? std::atoi(argv[3]) : 2000);
    else if (mode == "links")
        links(dir);
    else if (mode == "spread" && argc > 4)
        spread(dir, std::atoi(argv[3]), std::atoi(argv[4]));
    else if (mode == "flat" && argc > 3)
        flat(dir, std::atoi(argv[3]));
    else
        return 2;
    return 0;
}
