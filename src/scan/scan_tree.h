// SPDX-License-Identifier: GPL-3.0-or-later
// A whole scan held compactly in memory: one 40-byte node per entry and its
// name's bytes once, in large blocks (no per-entry allocation, and growing
// never copies what is already there). Built by the export reader or from a
// live walk; read by the opened-scan browser and the comparison.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

class ScanTree {
  public:
    using Index = std::uint32_t;
    static constexpr Index kNone = 0xFFFFFFFFu;

    enum Flag : std::uint8_t {
        Folder = 1,
        ReadError = 2,  // the folder could not be listed (fully), or the entry examined
        Excluded = 4,   // left out by the scanner (another file system, a pattern...)
        NotRegular = 8,
        HardLink = 16,  // one of several links to a file
    };

    struct Node {
        std::uint64_t nameOffset;  // name block << 32 | offset in it
        std::uint32_t nameLength : 24;
        std::uint32_t flags : 8;
        Index parent;
        Index firstChild;
        Index nextSibling;
        // The entry's own sizes; for a folder, its subtree's (hard links
        // counted once, where the scan met them first).
        std::int64_t apparent;
        std::int64_t allocated;
    };

    // What the file's header said.
    struct Header {
        std::string progname;
        std::string progver;
        std::int64_t timestamp = 0;
    };

    ScanTree();
    ~ScanTree();
    ScanTree(ScanTree&&) noexcept;
    ScanTree& operator=(ScanTree&&) noexcept;

    Header header;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The root (index 0) is named by the scanned path.
    static constexpr Index root() { return 0; }

    const Node& node(Index i) const { return blocks_[i >> kBlockBits][i & kBlockMask]; }
    Node& node(Index i) { return blocks_[i >> kBlockBits][i & kBlockMask]; }
    std::string_view name(Index i) const;
    bool isFolder(Index i) const { return node(i).flags & Folder; }

    // The full path of an entry: the root's name, then "/" and each name.
    std::string path(Index i) const;
    // The entry at `path` (the root's name, or below it), or kNone.
    Index find(std::string_view path) const;
    // The children of a folder, in the scan's order.
    std::vector<Index> children(Index folder) const;
    std::size_t folderCount() const;

    // Building: a new node (linked after `lastSibling` of `parent`, or as its
    // first child when that is kNone) and its name. Fails (kNone) past the
    // index range or a name longer than 16 MB.
    Index add(Index parent, Index lastSibling, std::string_view name, std::uint8_t flags,
              std::int64_t apparent, std::int64_t allocated);
    // Memory held for nodes and names.
    std::size_t memoryBytes() const;

  private:
    static constexpr unsigned kBlockBits = 16;
    static constexpr std::uint32_t kBlockMask = (1u << kBlockBits) - 1;
    static constexpr std::size_t kNameBlock = 1 << 20;

    std::vector<std::unique_ptr<Node[]>> blocks_;
    std::size_t count_ = 0;
    std::vector<std::unique_ptr<char[]>> names_;  // each kNameBlock, or one long name
    std::size_t nameUsed_ = kNameBlock;           // in the last regular block
    std::size_t nameBlock_ = 0;                   // index of that block
    std::size_t nameBytes_ = 0;                   // allocated for names
};

}  // namespace kelvara
