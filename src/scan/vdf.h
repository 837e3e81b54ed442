// SPDX-License-Identifier: GPL-3.0-or-later
// Reads Valve's KeyValues text format, in which Steam keeps its library list
// (libraryfolders.vdf), each installed game's manifest (appmanifest_ID.acf)
// and its settings (config/config.vdf): nested "key" "value" and
// "key" { ... } pairs.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::Vdf {

// One value: a text, or a block of pairs in file order.
struct Node {
    struct Entry;
    std::string text;
    bool isBlock = false;
    std::vector<Entry> children;

    // The first child with this key, compared without case (Steam writes
    // "CompatToolMapping" and "compattoolmapping" alike); nullptr if none.
    const Node* child(std::string_view key) const;
    // The text of the first child with this key; empty if none or a block.
    std::string value(std::string_view key) const;
    // The child found by following the keys one after the other.
    const Node* path(std::initializer_list<std::string_view> keys) const;
};

struct Node::Entry {
    std::string key;
    Node value;
};

// Blocks deeper than this are skipped: no Steam file nests that far, and a
// garbled file must not exhaust the stack.
inline constexpr int kMaxDepth = 32;

// The pairs of a whole file, as a block. Never fails: a garbled or cut file
// gives the pairs read before the fault.
Node parse(std::string_view text);

// The file's pairs; an unreadable file, or one larger than maxBytes, gives
// an empty block.
Node read(const std::string& path, std::size_t maxBytes = 8u << 20);

}  // namespace kelvara::Vdf
