// PathViewSet: a set of views of paths held elsewhere, stored flat (open
// addressing), so that selecting a folder's 100,000 rows costs no allocation
// per path.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace kelvara {

class PathViewSet {
  public:
    // Room for n paths without growing.
    void reserve(std::size_t n);
    // False when the path is in the set already. The viewed bytes must
    // outlive the set.
    bool insert(std::string_view path);
    bool contains(std::string_view path) const { return find(path, hashOf(path)) != nullptr; }
    std::size_t count(std::string_view path) const { return contains(path) ? 1 : 0; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Equal as sets: the same paths, in any order.
    bool operator==(const PathViewSet& other) const;

  private:
    struct Slot {
        std::size_t hash = 0;
        std::string_view path;  // data() is null in a free slot
    };

    static std::size_t hashOf(std::string_view path) { return std::hash<std::string_view>{}(path); }
    const Slot* find(std::string_view path, std::size_t hash) const;
    void grow(std::size_t capacity);
    void place(Slot slot);

    std::vector<Slot> slots_;  // a power of two in size, at most half full
    std::size_t size_ = 0;
};

}  // namespace kelvara
