// SPDX-License-Identifier: GPL-3.0-or-later
// The size store keeps its paths as a tree of components: a folder's key costs
// one small node (its last name and its parent), not a copy of the full path,
// and a subtree is found and forgotten without looking at any other key.
#include "scan/size_store.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/path_text.h"

namespace kelvara {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// The virtual node above every key; keys are split at every "/" with empty
// components kept ("/a" is "" then "a", "/" is "" then ""), so joining the
// components with "/" gives back exactly the key that was stored.
constexpr std::uint32_t kTop = 0;
constexpr std::uint32_t kChunkBits = 12;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;

struct Node {
    std::string name;
    std::int64_t size = 0;
    std::int64_t newest = 0;  // seconds; 0: not known
    std::uint32_t parent = kNone;
    std::uint32_t firstChild = kNone;
    std::uint32_t nextSibling = kNone;
    std::uint32_t prevSibling = kNone;
    std::uint32_t hash = 0;
    bool hasSize = false;
    bool live = false;
    bool hasLinks = false;  // an entry in Impl::links
    bool pinned = false;    // a category root's own size: walks leave it
    bool detached = false;  // pinned, on another file system than its parent
    bool walking = false;   // a root its own walk is measuring: enclosing walks keep it
    // The request (see forgetForWalk) of the walk that measures this folder
    // as a root or on the way down to a pinned root; 0: none.
    // 32 bits keep the node at its size; 4 billion scans in one session
    // do not happen (and a saturated mark only stops changes early).
    std::uint32_t request = 0;
};

std::uint32_t requestMark(std::uint64_t request) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(request, 0xFFFFFFFEu));
}

struct LinkInfo {
    std::int64_t counted = 0;
    std::vector<SizeStore::LinkedFile> files;
};

std::uint32_t hashName(std::uint32_t parent, std::string_view name) {
    // FNV-1a over the parent's id and the name, folded to 32 bits.
    std::uint64_t h = 1469598103934665603ULL ^ parent;
    h *= 1099511628211ULL;
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// How much the allocator really takes for a string's heap buffer, if any.
std::size_t heapBytes(const std::string& s) {
    if (s.capacity() <= 15) return 0;
    return ((s.capacity() + 1 + 8 + 15) / 16) * 16;
}

}  // namespace

struct SizeStore::Impl {
    mutable std::mutex lock;
    // Nodes live in fixed chunks so that growing never moves them and never
    // leaves half of a doubled array unused.
    std::vector<std::unique_ptr<Node[]>> chunks;
    std::uint32_t nodeCount = 0;  // slots handed out (live or on the free list)
    std::uint32_t freeList = kNone;
    std::size_t liveNodes = 0;
    std::size_t sized = 0;
    std::size_t nameHeap = 0;
    // Open addressing with linear probing over node ids, keyed by
    // (parent, name); deletion shifts back, so there are no tombstones.
    std::vector<std::uint32_t> table;
    std::size_t tableUsed = 0;
    // Only folders whose subtree holds hard-linked files have an entry.
    std::unordered_map<std::uint32_t, LinkInfo> links;

    Impl() {
        std::uint32_t top = allocNode();
        (void)top;  // always id 0
        table.assign(64, kNone);
    }

    Node& node(std::uint32_t id) { return chunks[id >> kChunkBits][id & (kChunkSize - 1)]; }
    const Node& node(std::uint32_t id) const {
        return chunks[id >> kChunkBits][id & (kChunkSize - 1)];
    }

    std::uint32_t allocNode() {
        std::uint32_t id;
        if (freeList != kNone) {
            id = freeList;
            freeList = node(id).nextSibling;
        } else {
            if ((nodeCount >> kChunkBits) >= chunks.size())
                chunks.push_back(std::make_unique<Node[]>(kChunkSize));
            id = nodeCount++;
        }
        Node& n = node(id);
        n.parent = n.firstChild = n.nextSibling = n.prevSibling = kNone;
        n.hasSize = false;
        n.hasLinks = false;
        n.pinned = n.detached = n.walking = false;
        n.request = 0;
        n.size = 0;
        n.newest = 0;
        n.live = true;
        ++liveNodes;
        return id;
    }

    void dropLinks(std::uint32_t id) {
        Node& n = node(id);
        if (!n.hasLinks) return;
        links.erase(id);
        n.hasLinks = false;
    }

    void freeNode(std::uint32_t id) {
        dropLinks(id);
        Node& n = node(id);
        nameHeap -= heapBytes(n.name);
        std::string().swap(n.name);
        if (n.hasSize) --sized;
        n.hasSize = false;
        n.pinned = n.detached = n.walking = false;
        n.request = 0;
        n.live = false;
        n.nextSibling = freeList;
        freeList = id;
        --liveNodes;
    }

    std::size_t mask() const { return table.size() - 1; }

    std::uint32_t find(std::uint32_t parent, std::string_view name) const {
        std::uint32_t h = hashName(parent, name);
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            std::uint32_t id = table[i];
            if (id == kNone) return kNone;
            const Node& n = node(id);
            if (n.hash == h && n.parent == parent && n.name == name) return id;
        }
    }

    void tableInsert(std::uint32_t id) {
        for (std::size_t i = node(id).hash & mask();; i = (i + 1) & mask()) {
            if (table[i] == kNone) {
                table[i] = id;
                return;
            }
        }
    }

    void grow() {
        std::vector<std::uint32_t> old(table.size() * 2, kNone);
        old.swap(table);
        for (std::uint32_t id : old)
            if (id != kNone) tableInsert(id);
    }

    void tableErase(std::uint32_t id) {
        std::size_t i = node(id).hash & mask();
        while (table[i] != id) i = (i + 1) & mask();
        // Backward-shift deletion keeps every probe chain unbroken.
        std::size_t hole = i;
        for (std::size_t j = (hole + 1) & mask(); table[j] != kNone; j = (j + 1) & mask()) {
            std::size_t home = node(table[j]).hash & mask();
            bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
            if (movable) {
                table[hole] = table[j];
                hole = j;
            }
        }
        table[hole] = kNone;
        --tableUsed;
    }

    std::uint32_t child(std::uint32_t parent, std::string_view name, bool create) {
        std::uint32_t id = find(parent, name);
        if (id != kNone || !create) return id;
        if ((tableUsed + 1) * 2 > table.size()) grow();
        id = allocNode();
        Node& n = node(id);
        n.name.assign(name.data(), name.size());
        nameHeap += heapBytes(n.name);
        n.parent = parent;
        n.hash = hashName(parent, name);
        Node& p = node(parent);
        n.nextSibling = p.firstChild;
        if (p.firstChild != kNone) node(p.firstChild).prevSibling = id;
        p.firstChild = id;
        tableInsert(id);
        ++tableUsed;
        return id;
    }

    // Resolves a key to its node, component by component.
    std::uint32_t lookup(std::string_view path, bool create) {
        std::uint32_t cur = kTop;
        std::size_t start = 0;
        while (true) {
            std::size_t slash = path.find('/', start);
            std::string_view comp = path.substr(
                start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
            cur = child(cur, comp, create);
            if (cur == kNone || slash == std::string_view::npos) return cur;
            start = slash + 1;
        }
    }

    void unlink(std::uint32_t id) {
        Node& n = node(id);
        if (n.prevSibling != kNone)
            node(n.prevSibling).nextSibling = n.nextSibling;
        else
            node(n.parent).firstChild = n.nextSibling;
        if (n.nextSibling != kNone) node(n.nextSibling).prevSibling = n.prevSibling;
        n.prevSibling = n.nextSibling = kNone;
    }

    // Frees every node strictly below id, iteratively (trees may be
    // thousands of levels deep).
    void freeDescendants(std::uint32_t id) {
        std::vector<std::uint32_t> todo;
        for (std::uint32_t c = node(id).firstChild; c != kNone; c = node(c).nextSibling)
            todo.push_back(c);
        node(id).firstChild = kNone;
        while (!todo.empty()) {
            std::uint32_t c = todo.back();
            todo.pop_back();
            for (std::uint32_t g = node(c).firstChild; g != kNone; g = node(g).nextSibling)
                todo.push_back(g);
            tableErase(c);
            freeNode(c);
        }
    }

    // Drops nodes that hold neither a size nor children, walking upwards.
    void prune(std::uint32_t id) {
        while (id != kTop && id != kNone) {
            Node& n = node(id);
            if (n.hasSize || n.firstChild != kNone) return;
            std::uint32_t parent = n.parent;
            unlink(id);
            tableErase(id);
            freeNode(id);
            id = parent;
        }
    }

    void setSize(std::uint32_t id, std::int64_t bytes) {
        Node& n = node(id);
        if (n.pinned) return;
        if (!n.hasSize) ++sized;
        n.hasSize = true;
        n.size = bytes;
    }
};

SizeStore::SizeStore() : impl_(new Impl) {}
SizeStore::~SizeStore() {
    delete impl_;
}

std::optional<std::int64_t> SizeStore::get(const std::string& path) const {
    std::lock_guard guard(impl_->lock);
    std::uint32_t id = impl_->lookup(path, false);
    if (id == kNone || !impl_->node(id).hasSize) return std::nullopt;
    return impl_->node(id).size;
}

void SizeStore::set(const std::string& path, std::int64_t bytes) {
    std::lock_guard guard(impl_->lock);
    impl_->setSize(impl_->lookup(path, true), bytes);
}

std::optional<std::int64_t> SizeStore::newestChange(const std::string& path) const {
    std::lock_guard guard(impl_->lock);
    std::uint32_t id = impl_->lookup(path, false);
    if (id == kNone || !impl_->node(id).hasSize || impl_->node(id).newest == 0) return std::nullopt;
    return impl_->node(id).newest;
}

void SizeStore::setMany(const std::vector<std::pair<std::string, std::int64_t>>& sizes,
                        const std::vector<std::int64_t>& newest) {
    std::lock_guard guard(impl_->lock);
    // Walkers hand over folders in the order they finish, so neighbouring
    // keys share long beginnings: resolve only the components after the part
    // shared with the previous key (a folder 10,000 levels deep must not cost
    // 10,000 lookups per key).
    std::string_view prev;
    std::vector<std::pair<std::size_t, std::uint32_t>> prevComps;  // (end offset, node)
    std::vector<std::pair<std::size_t, std::uint32_t>> comps;
    for (std::size_t index = 0; index < sizes.size(); ++index) {
        const auto& [path, bytes] = sizes[index];
        std::string_view key(path);
        std::size_t common = 0;
        std::size_t limit = std::min(prev.size(), key.size());
        while (common < limit && prev[common] == key[common]) ++common;
        // Components of the previous key that end before the first
        // difference, or exactly at it where the new key ends a component too.
        comps.clear();
        for (const auto& c : prevComps) {
            if (c.first < common ||
                (c.first == common && (common == key.size() || key[common] == '/')))
                comps.push_back(c);
            else
                break;
        }
        std::uint32_t cur = comps.empty() ? kTop : comps.back().second;
        std::size_t start = comps.empty() ? 0 : comps.back().first + 1;
        if (comps.empty() || comps.back().first < key.size()) {
            while (true) {
                std::size_t slash = key.find('/', start);
                std::size_t end = slash == std::string_view::npos ? key.size() : slash;
                cur = impl_->child(cur, key.substr(start, end - start), true);
                comps.emplace_back(end, cur);
                if (slash == std::string_view::npos) break;
                start = slash + 1;
            }
        }
        impl_->setSize(cur, bytes);
        impl_->node(cur).newest = index < newest.size() ? newest[index] : 0;
        prev = key;
        prevComps.swap(comps);
    }
}

std::optional<std::int64_t> SizeStore::removeSubtree(const std::string& path) {
    std::lock_guard guard(impl_->lock);
    Impl& s = *impl_;
    std::optional<std::int64_t> result;
    // The path itself.
    std::uint32_t self = s.lookup(path, false);
    if (self != kNone) {
        Node& n = s.node(self);
        if (n.hasSize) {
            result = n.size;
            n.hasSize = false;
            --s.sized;
        }
        n.pinned = n.detached = n.walking = false;
        s.dropLinks(self);
    }
    // Everything whose key begins with path + "/" (or with path, when it
    // already ends with "/"): the strict descendants of the node for that
    // prefix without its final "/". For "/a/" that is the node "/a", whose
    // child "" is the key "/a/" itself.
    std::string_view prefix(path);
    if (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
    std::uint32_t base = s.lookup(prefix, false);
    if (base != kNone) {
        s.freeDescendants(base);
        s.prune(base);
    }
    return result;
}

void SizeStore::pin(const std::string& path, std::int64_t bytes, bool detached,
                    std::uint64_t request) {
    std::lock_guard guard(impl_->lock);
    Impl& s = *impl_;
    const std::uint32_t id = s.lookup(path, true);
    Node& n = s.node(id);
    n.pinned = false;
    s.setSize(id, bytes);
    n.pinned = true;
    n.detached = detached;
    n.walking = false;
    if (request) n.request = requestMark(request);
    // The counted hard-linked bytes that go with this size: a walk rooted
    // here meets every linked file below first here, so it counts each one
    // once. An enclosing walk may have written its own record for the root
    // between the root's walk and now, leaving out files it met first
    // elsewhere; the links lying below are the same in both walks' records.
    if (!n.hasLinks) return;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    std::int64_t counted = 0;
    std::vector<std::uint32_t> todo{id};
    while (!todo.empty()) {
        const std::uint32_t at = todo.back();
        todo.pop_back();
        for (const auto& f : s.links.at(at).files)
            if (seen.emplace(f.dev, f.ino).second) counted += f.bytes;
        for (std::uint32_t c = s.node(at).firstChild; c != kNone; c = s.node(c).nextSibling)
            if (s.node(c).hasLinks) todo.push_back(c);
    }
    s.links.at(id).counted = counted;
}

void SizeStore::forgetForWalk(const std::string& path, std::uint64_t request) {
    std::lock_guard guard(impl_->lock);
    Impl& s = *impl_;
    // The root stays while its walk runs, so that a walk of an enclosing
    // folder starting meanwhile keeps it (and the way to it) as it keeps a
    // pinned root.
    const std::uint32_t self = s.lookup(path, true);
    {
        Node& n = s.node(self);
        if (n.hasSize) --s.sized;
        n.hasSize = false;
        n.pinned = n.detached = false;
        n.walking = true;
        n.request = requestMark(request);
        s.dropLinks(self);
    }
    std::string_view prefix(path);
    if (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
    const std::uint32_t base = s.lookup(prefix, false);
    if (base == kNone) return;
    // Frees every node below base that is neither pinned nor on the way to a
    // pinned one; the way keeps its nodes, without their sizes. One pass
    // finds the pins, a second one frees around them.
    std::unordered_set<std::uint32_t> way;
    std::vector<std::uint32_t> todo;
    for (std::uint32_t c = s.node(base).firstChild; c != kNone; c = s.node(c).nextSibling)
        todo.push_back(c);
    while (!todo.empty()) {
        const std::uint32_t id = todo.back();
        todo.pop_back();
        if (s.node(id).pinned || s.node(id).walking) {
            for (std::uint32_t up = s.node(id).parent; up != base && way.insert(up).second;
                 up = s.node(up).parent) {
            }
            continue;
        }
        for (std::uint32_t c = s.node(id).firstChild; c != kNone; c = s.node(c).nextSibling)
            todo.push_back(c);
    }
    todo.push_back(base);
    while (!todo.empty()) {
        const std::uint32_t id = todo.back();
        todo.pop_back();
        for (std::uint32_t c = s.node(id).firstChild; c != kNone;) {
            const std::uint32_t next = s.node(c).nextSibling;
            Node& n = s.node(c);
            if (n.pinned || n.walking) {
                // kept with its subtree
            } else if (way.count(c)) {
                if (n.hasSize) --s.sized;
                n.hasSize = false;
                n.request = requestMark(request);
                s.dropLinks(c);
                todo.push_back(c);
            } else {
                s.freeDescendants(c);
                s.unlink(c);
                s.tableErase(c);
                s.freeNode(c);
            }
            c = next;
        }
    }
    // Not pruned: the root's own node carries the mark of its walk.
}

void SizeStore::adjust(const std::string& ancestorsOf, std::int64_t by, std::int64_t linkedBy,
                       std::uint64_t measuredBefore) {
    std::lock_guard guard(impl_->lock);
    // Parents are views into the path: "/a" gives "/", "a" gives "".
    std::string_view p = PathText::parentFolder(ancestorsOf);
    while (!p.empty()) {
        std::uint32_t id = impl_->lookup(p, false);
        // A folder measured by a walk asked for with the change's own (or a
        // later) one counts the change already, and so does everything above
        // it: that walk passes its own change up when it ends.
        if (id != kNone && impl_->node(id).request >= measuredBefore) break;
        if (id != kNone && impl_->node(id).hasSize) {
            Node& n = impl_->node(id);
            std::int64_t v = n.size;
            // Saturating add: a huge delta must not wrap around.
            std::int64_t next;
            if (__builtin_add_overflow(v, by, &next)) next = by > 0 ? INT64_MAX : 0;
            n.size = next < 0 ? 0 : next;
        }
        if (linkedBy && id != kNone && impl_->node(id).hasLinks) {
            auto& counted = impl_->links[id].counted;
            counted = std::max<std::int64_t>(counted + linkedBy, 0);
        }
        // The folder above a root on another file system never counted it.
        if (id != kNone && impl_->node(id).detached) break;
        if (p == "/") break;
        p = PathText::parentFolder(p);
    }
}

void SizeStore::setLinks(std::vector<FolderLinks>& folders) {
    std::lock_guard guard(impl_->lock);
    for (auto& f : folders) {
        const std::uint32_t id = impl_->lookup(f.path, true);
        // A pinned root keeps the hard-linked bytes its own walk counted,
        // which its size holds.
        if (impl_->node(id).pinned) continue;
        impl_->node(id).hasLinks = true;
        LinkInfo& info = impl_->links[id];
        info.counted = f.counted;
        info.files = std::move(f.files);
    }
}

std::int64_t SizeStore::linkedBytes(const std::string& path) const {
    std::lock_guard guard(impl_->lock);
    const std::uint32_t id = impl_->lookup(path, false);
    if (id == kNone || !impl_->node(id).hasLinks) return 0;
    return impl_->links.at(id).counted;
}

void SizeStore::collectLinks(const std::string& path, std::vector<LinkedFile>& out) const {
    std::lock_guard guard(impl_->lock);
    const Impl& s = *impl_;
    const std::uint32_t top = impl_->lookup(path, false);
    if (top == kNone || !s.node(top).hasLinks) return;
    // Every folder holding links below has an entry, and so do the folders
    // on the way to it: only those are entered.
    std::vector<std::uint32_t> todo{top};
    while (!todo.empty()) {
        const std::uint32_t id = todo.back();
        todo.pop_back();
        const auto& files = s.links.at(id).files;
        out.insert(out.end(), files.begin(), files.end());
        for (std::uint32_t c = s.node(id).firstChild; c != kNone; c = s.node(c).nextSibling)
            if (s.node(c).hasLinks) todo.push_back(c);
    }
}

std::size_t SizeStore::count() const {
    std::lock_guard guard(impl_->lock);
    return impl_->sized;
}

std::size_t SizeStore::memoryBytes() const {
    std::lock_guard guard(impl_->lock);
    const Impl& s = *impl_;
    return sizeof(Impl) + s.chunks.size() * (kChunkSize * sizeof(Node) + 16) +
           s.chunks.capacity() * sizeof(void*) + s.table.capacity() * sizeof(std::uint32_t) +
           s.nameHeap;
}

}  // namespace kelvara
