// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/root_nesting.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "platform/path_text.h"

namespace kelvara::RootNesting {

namespace {

bool hasWildcard(std::string_view component) {
    return component.find_first_of("*?[") != std::string::npos;
}

// The leading components of a pattern without a wildcard, joined again.
std::string fixedPrefix(const std::string& pattern) {
    std::string out;
    for (const std::string_view comp : PathText::components(pattern)) {
        if (hasWildcard(comp)) break;
        out += '/';
        out += comp;
    }
    return out.empty() ? "/" : out;
}

bool isRealFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The excluded places strictly below path.
std::vector<std::string> below(const std::string& path, const std::vector<std::string>& excluded) {
    std::vector<std::string> out;
    for (const auto& e : excluded)
        if (PathText::isBelow(e, path)) out.push_back(e);
    return out;
}

void collect(const std::string& item, const std::vector<std::string>& excluded,
             const std::function<std::vector<std::string>(const std::string&)>& children,
             std::unordered_set<std::string>& seen, std::vector<std::string>& out) {
    // An explicit stack: the excluded place may lie deep below the item.
    std::vector<std::string> todo{item};
    while (!todo.empty()) {
        std::string p = std::move(todo.back());
        todo.pop_back();
        if (std::find(excluded.begin(), excluded.end(), p) != excluded.end()) continue;
        if (std::any_of(excluded.begin(), excluded.end(),
                        [&](const std::string& e) { return PathText::isBelow(p, e); }))
            continue;
        const auto inner = below(p, excluded);
        if (inner.empty() || !isRealFolder(p)) {
            if (seen.insert(p).second) out.push_back(std::move(p));
            continue;
        }
        auto kids = children(p);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.push_back(std::move(*it));
    }
}

}  // namespace

std::vector<std::string> inside(const std::vector<std::string>& candidates,
                                const std::vector<std::string>& roots) {
    std::vector<std::string> out;
    for (const auto& c : candidates) {
        if (std::find(out.begin(), out.end(), c) != out.end()) continue;
        if (std::any_of(roots.begin(), roots.end(),
                        [&](const std::string& r) { return PathText::isBelow(c, r); }))
            out.push_back(c);
    }
    return out;
}

std::vector<std::string> outermost(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        bool covered = false;
        for (std::size_t j = 0; j < paths.size() && !covered; ++j) {
            if (i == j) continue;
            covered = PathText::isBelow(paths[i], paths[j]) || (paths[i] == paths[j] && j < i);
        }
        if (!covered) out.push_back(paths[i]);
    }
    return out;
}

bool mayMeet(const std::string& pattern, const std::vector<std::string>& roots) {
    const std::string prefix = fixedPrefix(pattern);
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& r) {
        return PathText::isWithin(prefix, r) || PathText::isBelow(r, prefix);
    });
}

std::int64_t excludedBytesBelow(const std::string& path, const std::vector<std::string>& excluded,
                                const SizeStore& store) {
    std::int64_t sum = 0;
    for (const auto& e : outermost(below(path, excluded))) sum += store.get(e).value_or(0);
    return sum;
}

std::int64_t total(const std::vector<std::string>& roots, const std::vector<std::string>& excluded,
                   const SizeStore& store) {
    std::int64_t sum = 0;
    for (const auto& r : roots) sum += store.get(r).value_or(0);
    // Each excluded place once, even when two roots hold it.
    for (const auto& e : outermost(inside(excluded, roots))) sum -= store.get(e).value_or(0);
    return std::max<std::int64_t>(sum, 0);
}

std::vector<std::string> emptyingTargets(
    const std::vector<std::string>& folders, const std::vector<std::string>& excluded,
    const std::function<std::vector<std::string>(const std::string&)>& children) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& f : folders)
        for (const auto& child : children(f)) collect(child, excluded, children, seen, out);
    return out;
}

std::vector<std::string> deletionTargets(
    const std::vector<std::string>& items, const std::vector<std::string>& excluded,
    const std::function<std::vector<std::string>(const std::string&)>& children) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& item : items) collect(item, excluded, children, seen, out);
    return out;
}

void applyToRows(std::vector<Entry>& rows, const std::vector<std::string>& excluded,
                 const SizeStore& store) {
    if (excluded.empty() || rows.empty()) return;
    // The folders the rows are children of: one for a folder's listing, a
    // few for a category's roots. Only excluded places below them matter, and
    // each one touches just the row on its way down.
    std::vector<std::string> parents;
    for (const auto& r : rows) {
        std::string parent(PathText::parentFolder(r.path));
        if (parent.empty()) continue;
        if (std::find(parents.begin(), parents.end(), parent) == parents.end())
            parents.push_back(std::move(parent));
    }
    std::unordered_set<std::string> dropped;
    std::unordered_set<std::string> holders;
    std::vector<std::string> relevant;
    for (const auto& e : excluded)
        for (const auto& p : parents) {
            if (!PathText::isBelow(e, p)) continue;
            relevant.push_back(e);
            const std::size_t from = p == "/" ? 1 : p.size() + 1;
            const std::size_t end = e.find('/', from);
            if (end == std::string::npos)
                dropped.insert(e);
            else
                holders.insert(e.substr(0, end));
        }
    if (relevant.empty()) return;
    std::vector<Entry> kept;
    kept.reserve(rows.size());
    for (auto& r : rows) {
        if (dropped.count(r.path)) continue;
        if (r.isDir && r.size && holders.count(r.path)) {
            const std::int64_t left = excludedBytesBelow(r.path, relevant, store);
            *r.size = std::max<std::int64_t>(*r.size - left, 0);
        }
        kept.push_back(std::move(r));
    }
    rows = std::move(kept);
}

}  // namespace kelvara::RootNesting
