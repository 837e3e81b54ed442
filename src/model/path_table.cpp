// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/path_table.h"

#include <utility>

namespace kelvara {

void PathTable::reserve(std::size_t n) {
    std::size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    if (capacity > slots_.size()) grow(capacity);
}

const PathTable::Slot* PathTable::find(std::string_view path, std::size_t hash) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.path.data() == nullptr) return nullptr;
        if (s.hash == hash && s.path == path) return &s;
    }
}

int PathTable::find(std::string_view path) const {
    const Slot* s = find(path, hashOf(path));
    return s ? s->value : -1;
}

void PathTable::place(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots_[i].path.data() != nullptr) i = (i + 1) & mask;
    slots_[i] = slot;
}

void PathTable::grow(std::size_t capacity) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
    for (const Slot& s : old)
        if (s.path.data() != nullptr) place(s);
}

bool PathTable::insert(std::string_view path, std::size_t hash, int value) {
    // A default view would read as a free slot; an empty path gets a real one.
    if (path.data() == nullptr) path = std::string_view("", 0);
    if (find(path, hash) != nullptr) return false;
    if (2 * (size_ + 1) > slots_.size()) grow(slots_.empty() ? 16 : 2 * slots_.size());
    place({hash, path, value});
    ++size_;
    return true;
}

bool PathTable::operator==(const PathTable& other) const {
    if (size_ != other.size_) return false;
    for (const Slot& s : slots_)
        if (s.path.data() != nullptr && other.find(s.path, s.hash) == nullptr) return false;
    return true;
}

}  // namespace kelvara
