// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/freed_bytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

namespace kelvara::FreedBytes {

namespace {

struct Key {
    std::uint64_t dev, ino;
    bool operator==(const Key&) const = default;
};
struct KeyHash {
    std::size_t operator()(const Key& k) const {
        return std::hash<std::uint64_t>{}(k.dev * 0x9E3779B97F4A7C15ULL ^ k.ino);
    }
};
struct Seen {
    std::uint32_t nlink = 0;
    std::uint32_t links = 0;  // links met inside the paths
    std::int64_t bytes = 0;
    std::size_t first = 0;  // the path credited with it
};

// The known size of a path, and the counted hard-linked bytes in it.
std::int64_t known(const std::string& path, const SizeStore& store) {
    if (auto s = store.get(path)) return *s;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

}  // namespace

std::vector<std::int64_t> shares(const std::vector<std::string>& paths, const SizeStore& store) {
    std::vector<std::int64_t> out(paths.size(), 0);
    std::unordered_map<Key, Seen, KeyHash> seen;
    std::vector<SizeStore::LinkedFile> found;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& p = paths[i];
        found.clear();
        if (store.get(p)) {
            out[i] = std::max<std::int64_t>(known(p, store) - store.linkedBytes(p), 0);
            store.collectLinks(p, found);
        } else {
            struct stat st {};
            if (::lstat(p.c_str(), &st) != 0) continue;
            const std::int64_t bytes = static_cast<std::int64_t>(st.st_blocks) * 512;
            if (!S_ISDIR(st.st_mode) && st.st_nlink >= 2)
                found.push_back({static_cast<std::uint64_t>(st.st_dev),
                                 static_cast<std::uint64_t>(st.st_ino),
                                 static_cast<std::uint32_t>(st.st_nlink), bytes});
            else
                out[i] = bytes;
        }
        for (const auto& f : found) {
            auto [it, fresh] = seen.try_emplace(Key{f.dev, f.ino});
            if (fresh) it->second = {f.nlink, 0, f.bytes, i};
            ++it->second.links;
        }
    }
    for (const auto& [key, s] : seen)
        if (s.links >= s.nlink) out[s.first] += s.bytes;
    return out;
}

std::int64_t pinned(const std::vector<std::string>& paths, const SizeStore& store) {
    std::int64_t knownSum = 0, freed = 0;
    for (const auto& p : paths) knownSum += known(p, store);
    for (auto s : shares(paths, store)) freed += s;
    return std::max<std::int64_t>(knownSum - freed, 0);
}

}  // namespace kelvara::FreedBytes
