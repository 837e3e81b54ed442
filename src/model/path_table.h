// SPDX-License-Identifier: GPL-3.0-or-later
// PathTable: views of paths held elsewhere, each with a number (a row), in
// one flat table (open addressing): indexing or selecting a folder's 100,000
// rows costs no allocation per path.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace kelvara {

class PathTable {
  public:
    static std::size_t hashOf(std::string_view path) { return std::hash<std::string_view>{}(path); }

    // Room for n paths without growing.
    void reserve(std::size_t n);
    // False (and the table unchanged) when the path is in it already: the
    // first number given for a path stays. The viewed bytes must outlive
    // the table, or the table be rebuilt when they move.
    bool insert(std::string_view path, int value = 0) { return insert(path, hashOf(path), value); }
    bool insert(std::string_view path, std::size_t hash, int value);
    // The path's number, or -1 when it is not in the table.
    int find(std::string_view path) const;
    bool contains(std::string_view path) const { return slotOf(path); }
    std::size_t count(std::string_view path) const { return contains(path) ? 1 : 0; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Equal paths, in any order; the numbers are not compared.
    bool operator==(const PathTable& other) const;

  private:
    struct Slot {
        std::size_t hash = 0;
        std::string_view path;  // data() is null in a free slot
        int value = 0;
    };

    const Slot* find(std::string_view path, std::size_t hash) const;
    bool slotOf(std::string_view path) const { return find(path, hashOf(path)) != nullptr; }
    void grow(std::size_t capacity);
    void place(const Slot& slot);

    std::vector<Slot> slots_;  // a power of two in size, at most half full
    std::size_t size_ = 0;
};

}  // namespace kelvara
