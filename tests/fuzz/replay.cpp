// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a fuzz target over the files of the folders given, so that the
// ordinary build compiles the target and its seeds keep passing without
// libFuzzer.
#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    int files = 0;
    for (int a = 1; a < argc; ++a) {
        DIR* d = ::opendir(argv[a]);
        if (!d) {
            std::fprintf(stderr, "cannot open %s\n", argv[a]);
            return 1;
        }
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(std::string(argv[a]) + "/" + e->d_name, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
            ++files;
        }
        ::closedir(d);
    }
    std::printf("%d inputs\n", files);
    return files > 0 ? 0 : 1;
}
