// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/scan_tree.h"

#include <cstring>

namespace kelvara {

ScanTree::ScanTree() = default;
ScanTree::~ScanTree() = default;
ScanTree::ScanTree(ScanTree&&) noexcept = default;
ScanTree& ScanTree::operator=(ScanTree&&) noexcept = default;

std::string_view ScanTree::name(Index i) const {
    const Node& n = node(i);
    const char* block = names_[n.nameOffset >> 32].get();
    return {block + (n.nameOffset & 0xFFFFFFFFu), n.nameLength};
}

std::string ScanTree::path(Index i) const {
    std::vector<Index> chain;
    for (Index x = i; x != kNone; x = node(x).parent) chain.push_back(x);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin() && (out.empty() || out.back() != '/')) out += '/';
        out += name(*it);
    }
    return out;
}

ScanTree::Index ScanTree::find(std::string_view path) const {
    if (empty()) return kNone;
    std::string_view rootName = name(root());
    while (rootName.size() > 1 && rootName.back() == '/') rootName.remove_suffix(1);
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.substr(0, rootName.size()) != rootName) return kNone;
    std::string_view rest = path.substr(rootName.size());
    if (!rest.empty() && rest.front() != '/' && rootName != "/") return kNone;
    Index at = root();
    while (!rest.empty()) {
        while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        if (rest.empty()) break;
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        Index found = kNone;
        for (Index c = node(at).firstChild; c != kNone; c = node(c).nextSibling)
            if (name(c) == part) {
                found = c;
                break;
            }
        if (found == kNone) return kNone;
        at = found;
    }
    return at;
}

std::vector<ScanTree::Index> ScanTree::children(Index folder) const {
    std::vector<Index> out;
    for (Index c = node(folder).firstChild; c != kNone; c = node(c).nextSibling) out.push_back(c);
    return out;
}

std::size_t ScanTree::folderCount() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < count_; ++i) n += isFolder(static_cast<Index>(i));
    return n;
}

ScanTree::Index ScanTree::add(Index parent, Index lastSibling, std::string_view nm,
                              std::uint8_t flags, std::int64_t apparent, std::int64_t allocated) {
    if (count_ >= kNone || nm.size() >= (1u << 24)) return kNone;
    std::uint64_t offset;
    if (nm.size() > kNameBlock / 4) {
        // A long name gets a block of its own, so blocks stay well filled.
        names_.push_back(std::make_unique<char[]>(nm.size()));
        std::memcpy(names_.back().get(), nm.data(), nm.size());
        nameBytes_ += nm.size();
        offset = static_cast<std::uint64_t>(names_.size() - 1) << 32;
    } else {
        if (nameUsed_ + nm.size() > kNameBlock) {
            names_.push_back(std::make_unique_for_overwrite<char[]>(kNameBlock));
            nameBytes_ += kNameBlock;
            nameBlock_ = names_.size() - 1;
            nameUsed_ = 0;
        }
        if (!nm.empty()) std::memcpy(names_[nameBlock_].get() + nameUsed_, nm.data(), nm.size());
        offset = (static_cast<std::uint64_t>(nameBlock_) << 32) | nameUsed_;
        nameUsed_ += nm.size();
    }
    const auto i = static_cast<Index>(count_);
    if ((count_ & kBlockMask) == 0)
        blocks_.push_back(std::make_unique_for_overwrite<Node[]>(std::size_t{1} << kBlockBits));
    ++count_;
    Node& n = node(i);
    n.nameOffset = offset;
    n.nameLength = static_cast<std::uint32_t>(nm.size());
    n.flags = flags;
    n.parent = parent;
    n.firstChild = kNone;
    n.nextSibling = kNone;
    n.apparent = apparent;
    n.allocated = allocated;
    if (parent != kNone) {
        if (lastSibling == kNone)
            node(parent).firstChild = i;
        else
            node(lastSibling).nextSibling = i;
    }
    return i;
}

std::size_t ScanTree::memoryBytes() const {
    return blocks_.size() * (sizeof(Node) << kBlockBits) + nameBytes_ +
           (blocks_.capacity() + names_.capacity()) * sizeof(void*);
}

}  // namespace kelvara
