// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/scan_diff.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace kelvara {

ScanDiff::ScanDiff(const ScanTree& older, const ScanTree& newer)
    : older_(older),
      newer_(newer),
      olderOf_(newer.size(), ScanTree::kNone),
      newerOf_(older.size(), ScanTree::kNone) {
    if (older.empty() || newer.empty()) return;
    // Folder pairs wait on a stack (no recursion: trees may be deep).
    std::vector<std::pair<Index, Index>> pending{{newer.root(), older.root()}};
    std::unordered_map<std::string_view, Index> byName;
    while (!pending.empty()) {
        auto [n, o] = pending.back();
        pending.pop_back();
        olderOf_[n] = o;
        newerOf_[o] = n;
        if (!newer.isFolder(n) || !older.isFolder(o)) continue;
        byName.clear();
        for (Index c = older.node(o).firstChild; c != ScanTree::kNone;
             c = older.node(c).nextSibling)
            byName.emplace(older.name(c), c);
        for (Index c = newer.node(n).firstChild; c != ScanTree::kNone;
             c = newer.node(c).nextSibling) {
            auto it = byName.find(newer.name(c));
            if (it == byName.end()) continue;
            // A folder that became a file (or the other way) is one gone and one new.
            if (newer.isFolder(c) != older.isFolder(it->second)) continue;
            if (newer.isFolder(c)) {
                pending.emplace_back(c, it->second);
            } else {
                olderOf_[c] = it->second;
                newerOf_[it->second] = c;
            }
        }
    }
}

ScanDiff::Row ScanDiff::row(Index n, Index o, bool apparent) const {
    auto sizeOf = [&](const ScanTree& t, Index i) -> std::int64_t {
        if (i == ScanTree::kNone) return 0;
        return apparent ? t.node(i).apparent : t.node(i).allocated;
    };
    Row r;
    r.newer = n;
    r.older = o;
    r.size = sizeOf(newer_, n);
    r.growth = r.size - sizeOf(older_, o);
    return r;
}

std::vector<ScanDiff::Row> ScanDiff::rows(Index newerFolder, Index olderFolder,
                                          bool apparent) const {
    std::vector<Row> out;
    if (newerFolder != ScanTree::kNone)
        for (Index c = newer_.node(newerFolder).firstChild; c != ScanTree::kNone;
             c = newer_.node(c).nextSibling)
            out.push_back(row(c, olderOf_[c], apparent));
    if (olderFolder != ScanTree::kNone)
        for (Index c = older_.node(olderFolder).firstChild; c != ScanTree::kNone;
             c = older_.node(c).nextSibling)
            if (newerOf_[c] == ScanTree::kNone) out.push_back(row(ScanTree::kNone, c, apparent));
    auto nameOf = [&](const Row& r) {
        return r.newer != ScanTree::kNone ? newer_.name(r.newer) : older_.name(r.older);
    };
    std::sort(out.begin(), out.end(), [&](const Row& a, const Row& b) {
        if (a.growth != b.growth) return a.growth > b.growth;
        return nameOf(a) < nameOf(b);
    });
    return out;
}

}  // namespace kelvara
