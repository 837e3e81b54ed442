// SPDX-License-Identifier: GPL-3.0-or-later
// Size-store benchmark: 1,000 removeSubtree calls on a store of 50,000
// folders, and the store's bytes per folder.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "scan/size_store.h"

using kelvara::SizeStore;

namespace {

// 50 x 20 x 49 folders (plus their parents), like the benchmark tree.
std::vector<std::pair<std::string, std::int64_t>> folders(const std::string& root) {
    std::vector<std::pair<std::string, std::int64_t>> v;
    for (int a = 0; a < 50; ++a)
        for (int b = 0; b < 20; ++b) {
            std::string db = root + "/top" + std::to_string(a) + "/mid" + std::to_string(b);
            for (int c = 0; c < 49; ++c) v.emplace_back(db + "/leaf" + std::to_string(c), c * 4096);
            v.emplace_back(db, 1 << 20);
        }
    for (int a = 0; a < 50; ++a) v.emplace_back(root + "/top" + std::to_string(a), 1 << 24);
    v.emplace_back(root, 1 << 30);
    return v;
}

}  // namespace

int main() {
    const std::string root = "/home/someone/Library/Developer/Xcode/DerivedData/benchmark";
    auto all = folders(root);
    const int kRounds = 5;
    double bestMs = 1e9;
    double perFolder = 0;
    std::size_t count = 0;
    for (int round = 0; round < kRounds; ++round) {
        SizeStore store;
        store.setMany(all);
        count = store.count();
        perFolder = static_cast<double>(store.memoryBytes()) / static_cast<double>(count);
        // 1,000 removals: 950 leaves, 40 middle folders (49 leaves each)
        // and 10 that were never stored.
        std::vector<std::string> victims;
        for (int i = 0; i < 950; ++i)
            victims.push_back(root + "/top" + std::to_string(i % 50) + "/mid" +
                              std::to_string((i / 50) % 20) + "/leaf" + std::to_string(i % 49));
        for (int i = 0; i < 40; ++i)
            victims.push_back(root + "/top" + std::to_string(i) + "/mid" + std::to_string(19));
        for (int i = 0; i < 10; ++i) victims.push_back(root + "/gone" + std::to_string(i));
        auto t0 = std::chrono::steady_clock::now();
        std::size_t removed = 0;
        for (const auto& p : victims) removed += store.removeSubtree(p).has_value();
        auto t1 = std::chrono::steady_clock::now();
        double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        if (ms < bestMs) bestMs = ms;
        if (removed == 0) return 1;
    }
    std::printf(
        "store: %zu folders, %.1f bytes per folder, 1000 removeSubtree calls: %.3f ms (best of "
        "%d)\n",
        count, perFolder, bestMs, kRounds);
    return 0;
}
