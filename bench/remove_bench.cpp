// Removes the given paths for good through the engine's deletion, as the
// window's "delete for good" does, and exits 0 only when every one is gone.
// The deletion benchmark times it against rm -rf of the same trees.
//   kelvara_remove_bench PATH...
#include <cstdio>
#include <string>
#include <vector>

#include "tools/cleaner.h"

int main(int argc, char** argv) {
    std::vector<std::string> paths(argv + 1, argv + argc);
    if (paths.empty()) {
        std::fprintf(stderr, "usage: kelvara_remove_bench PATH...\n");
        return 2;
    }
    kelvara::DeleteOutcome out = kelvara::Cleaner::deleteItems(paths, true, {});
    for (const auto& f : out.failed)
        std::fprintf(stderr, "kelvara_remove_bench: %s\n", f.error.description.c_str());
    return out.failed.empty() ? 0 : 1;
}
