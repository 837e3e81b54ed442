// SPDX-License-Identifier: GPL-3.0-or-later
// The model and the screens never call the file system themselves: the
// headers of stat, directory reading and file opening stay out of their
// sources (what must look at a file asks the platform layer, from a
// background task).
#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The files below a folder of the source tree (recursively), by path.
void sourcesUnder(const std::string& folder, std::vector<std::string>& out) {
    DIR* dir = ::opendir(folder.c_str());
    ASSERT_NE(dir, nullptr) << folder;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        if (e->d_type == DT_DIR)
            sourcesUnder(path, out);
        else if (name.ends_with(".cpp") || name.ends_with(".h"))
            out.push_back(path);
    }
    ::closedir(dir);
}

TEST(LayerIncludes, NoFileSystemHeadersInTheModelOrTheScreens) {
    const char* const forbidden[] = {"<sys/stat.h>", "<dirent.h>", "<fcntl.h>"};
    for (const char* layer : {"/src/model", "/src/ui"}) {
        std::vector<std::string> files;
        sourcesUnder(std::string(KELVARA_SOURCE_DIR) + layer, files);
        ASSERT_FALSE(files.empty()) << layer;
        for (const auto& file : files) {
            std::ifstream in(file);
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                if (line.rfind("#include", 0) != 0) continue;
                for (const char* header : forbidden)
                    EXPECT_EQ(line.find(header), std::string::npos) << file << ":" << n;
            }
        }
    }
}

}  // namespace
