// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/row_selection.h"

#include <algorithm>

#include "model/task.h"

namespace kelvara {

SelectionIndex::SelectionIndex(SelectionSet built) : set_(std::move(built)), state_(kBuilt) {}

SelectionIndex::SelectionIndex(std::shared_ptr<const std::vector<std::string>> list,
                               std::vector<std::size_t> hashes)
    : list_(std::move(list)), hashes_(std::move(hashes)) {}

void SelectionIndex::build() {
    int expected = kWaiting;
    if (!state_.compare_exchange_strong(expected, kBuilding)) return;
    SelectionSet set;
    set.reserve(list_->size());
    for (std::size_t i = 0; i < list_->size(); ++i)
        set.insert(std::string_view((*list_)[i]), hashes_[i], 0);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        set_ = std::move(set);
        state_ = kBuilt;
    }
    built_.notify_all();
}

const SelectionSet& SelectionIndex::set() {
    if (state_.load() == kBuilt) return set_;
    build();  // not begun yet: built right here
    std::unique_lock<std::mutex> lock(mutex_);
    built_.wait(lock, [this] { return state_.load() == kBuilt; });
    return set_;
}

RowCopy::RowCopy(const std::vector<Entry>& entries, std::vector<int> rows)
    : entries_(entries), rows_(std::move(rows)) {}

void RowCopy::run() {
    int expected = kWaiting;
    if (!state_.compare_exchange_strong(expected, kCopying)) return;
    auto list = std::make_shared<std::vector<std::string>>(rows_.size());
    std::vector<std::size_t> hashes(rows_.size());
    Tasks::forChunks(rows_.size(), [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            (*list)[i] = entries_[static_cast<std::size_t>(rows_[i])].path;
            hashes[i] = PathTable::hashOf((*list)[i]);
        }
    });
    // Distinct rows of distinct paths: every insertion is a new path.
    SelectionSet set;
    set.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i)
        set.insert(std::string_view((*list)[i]), hashes[i], 0);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        list_ = std::move(list);
        set_ = std::move(set);
        state_ = kDone;
    }
    done_.notify_all();
}

void RowCopy::wait() {
    if (state_.load() == kDone) return;
    run();  // not begun yet: copied right here
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return state_.load() == kDone; });
}

std::shared_ptr<const std::vector<std::string>> RowCopy::list() {
    wait();
    return list_;
}

SelectionSet RowCopy::takeSet() {
    wait();
    return std::move(set_);
}

bool RowCopy::abandon() {
    int expected = kWaiting;
    return state_.compare_exchange_strong(expected, kDone) || expected == kDone;
}

void RowCopy::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return state_.load() == kDone; });
}

RowSelection::~RowSelection() {
    if (copy_ && !copy_->abandon()) copy_->finish();
    for (const auto& copy : retired_) copy->finish();
}

void RowSelection::settle() const {
    for (const auto& copy : retired_) copy->finish();
    retired_.clear();
    if (!copy_) return;
    std::shared_ptr<RowCopy> copy = std::move(copy_);
    copy_.reset();
    list_ = copy->list();
    index_ = std::make_shared<SelectionIndex>(copy->takeSet());
}

bool RowSelection::contains(std::string_view path) const {
    if (empty()) return false;
    return set().count(path) > 0;
}

bool RowSelection::select(const std::vector<std::string>& paths) {
    if (paths.empty() && empty()) return false;
    // The copies and their hashes first, in a few chunks at once, then the
    // set over them.
    std::vector<std::string> list(paths.size());
    std::vector<std::size_t> hashes(paths.size());
    Tasks::forChunks(paths.size(), [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            list[i] = paths[i];
            hashes[i] = PathTable::hashOf(list[i]);
        }
    });
    return install(std::move(list), std::move(hashes));
}

bool RowSelection::selectItem(const std::string& path, std::int64_t bytes) {
    return install({path}, {PathTable::hashOf(path)}, true, bytes);
}

bool RowSelection::selectRows(const std::vector<std::pair<int, int>>& ranges,
                              const std::vector<Entry>& entries, const PathTable& rowOfPath) {
    const int n = static_cast<int>(entries.size());
    std::vector<int> rows;
    // Ranges one after the other give every row once; others may repeat
    // rows, which the set then drops.
    bool ordered = true;
    for (const auto& [first, last] : ranges) {
        const int from = std::max(first, 0), to = std::min(last, n - 1);
        if (from > to) continue;
        if (!rows.empty() && from <= rows.back()) ordered = false;
        for (int row = from; row <= to; ++row) rows.push_back(row);
    }
    if (rows.empty() && empty()) return false;
    // Distinct rows hold distinct paths when every path is on one row.
    const bool distinct = ordered && rowOfPath.size() == entries.size();
    if (distinct && rows.size() >= kReleaseInBackgroundFrom &&
        (rows.size() != size() || !rows_.empty())) {
        // Of the same rows as the selection held, it is the same selection;
        // of other rows (or of as many again), another one. Either way the
        // paths need not be looked at here: they are copied on the pool.
        if (rows == rows_) return false;
        std::int64_t sum = 0;
        for (int row : rows) sum += entries[static_cast<std::size_t>(row)].size.value_or(0);
        auto copy = std::make_shared<RowCopy>(entries, rows);
        Tasks::run([copy] { copy->run(); });
        replace(std::make_shared<const std::vector<std::string>>(),
                std::make_shared<SelectionIndex>(SelectionSet{}), sum);
        copy_ = std::move(copy);
        rows_ = std::move(rows);
        return true;
    }
    std::vector<std::string> list(rows.size());
    std::vector<std::size_t> hashes(rows.size());
    std::vector<std::int64_t> bytes(rows.size());
    Tasks::forChunks(rows.size(), [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const Entry& e = entries[static_cast<std::size_t>(rows[i])];
            list[i] = e.path;
            hashes[i] = PathTable::hashOf(list[i]);
            bytes[i] = e.size.value_or(0);
        }
    });
    std::optional<std::int64_t> sum;
    if (distinct) {
        // The rows' sizes are at hand: the sum needs no look-up by path.
        sum = 0;
        for (std::int64_t b : bytes) *sum += b;
    }
    return install(std::move(list), std::move(hashes), distinct, sum);
}

void RowSelection::replace(SharedPaths list, std::shared_ptr<SelectionIndex> index,
                           std::optional<std::int64_t> bytes) {
    // A copy not wanted any more never begins; one under way ends on its
    // own, and the rows stay where they are until it did.
    if (copy_) {
        if (!copy_->abandon()) retired_.push_back(std::move(copy_));
        copy_.reset();
    }
    std::swap(list_, list);
    std::swap(index_, index);
    bytes_ = bytes;
    rows_.clear();
    // The old set views the old list: both go together, off this thread.
    if (list->size() < kReleaseInBackgroundFrom) return;
    index->abandon();
    auto held = std::make_shared<std::pair<decltype(index), decltype(list)>>(std::move(index),
                                                                             std::move(list));
    Tasks::run([held]() mutable { held.reset(); });
}

bool RowSelection::install(std::vector<std::string> paths, std::vector<std::size_t> hashes,
                           bool distinct, std::optional<std::int64_t> bytes) {
    // Nothing selected any more: the paths held (still being copied,
    // maybe) need not be looked at.
    if (paths.empty()) {
        replace(std::make_shared<const std::vector<std::string>>(),
                std::make_shared<SelectionIndex>(SelectionSet{}), bytes);
        return true;
    }
    // Compared with the paths held, so those are there first.
    settle();
    // The set views the strings of the shared list, which never moves them.
    auto list = std::make_shared<std::vector<std::string>>(std::move(paths));
    std::shared_ptr<SelectionIndex> index;
    // The old set views the old list: both go together, off this thread.
    auto release = [](std::shared_ptr<SelectionIndex> index,
                      std::shared_ptr<const std::vector<std::string>> list) {
        if (list->size() < kReleaseInBackgroundFrom) return;
        index->abandon();
        auto held = std::make_shared<std::pair<decltype(index), decltype(list)>>(std::move(index),
                                                                                 std::move(list));
        Tasks::run([held]() mutable { held.reset(); });
    };
    if (distinct && list->size() >= kReleaseInBackgroundFrom) {
        // Equal as sets only with as many paths, each of them selected now.
        if (list->size() == list_->size()) {
            const SelectionSet& now = set();
            bool same = true;
            for (const std::string& path : *list)
                if (!now.contains(path)) {
                    same = false;
                    break;
                }
            if (same) return false;
        }
        index = std::make_shared<SelectionIndex>(list, std::move(hashes));
        Tasks::run([index] {
            if (!index->abandoned()) index->build();
        });
    } else {
        SelectionSet set;
        set.reserve(list->size());
        bool repeated = false;
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (!set.insert(std::string_view((*list)[i]), hashes[i], 0)) {
                repeated = true;
                break;
            }
        }
        if (repeated) {
            // A path given twice counts once, where it first came.
            auto unique = std::make_shared<std::vector<std::string>>();
            unique->reserve(list->size());
            set = SelectionSet{};
            set.reserve(list->size());
            for (std::size_t i = 0; i < list->size(); ++i) {
                unique->push_back(std::move((*list)[i]));
                if (!set.insert(std::string_view(unique->back()), hashes[i], 0)) unique->pop_back();
            }
            list = std::move(unique);
        }
        index = std::make_shared<SelectionIndex>(std::move(set));
        if (list->size() == list_->size() && index->set() == this->set()) {
            release(std::move(index), std::move(list));
            return false;
        }
    }
    replace(std::move(list), std::move(index), bytes);
    return true;
}

std::vector<Entry> RowSelection::entriesIn(const std::vector<Entry>& rows) const {
    std::vector<Entry> out;
    if (empty()) return out;
    const SelectionSet& selected = set();
    for (const auto& e : rows)
        if (selected.count(std::string_view(e.path))) out.push_back(e);
    return out;
}

std::int64_t RowSelection::bytesIn(const std::vector<Entry>& entries,
                                   const PathTable& rowOfPath) const {
    if (empty()) return 0;
    if (bytes_) return *bytes_;
    std::int64_t sum = 0;
    // None of the selected paths is a row of an empty list.
    if (entries.empty()) {
        bytes_ = sum;
        return sum;
    }
    settle();
    if (rowOfPath.size() == entries.size()) {
        // Every path is on one row. The list picks rows in their order, so
        // the row after the last one found is tried before the index.
        std::size_t next = 0;
        for (const std::string& path : *list_) {
            std::size_t row;
            if (next < entries.size() && entries[next].path == path) {
                row = next;
            } else {
                const int found = rowOfPath.find(path);
                if (found < 0) continue;
                row = static_cast<std::size_t>(found);
            }
            sum += entries[row].size.value_or(0);
            next = row + 1;
        }
    } else {
        const SelectionSet& selected = set();
        for (const auto& e : entries)
            if (selected.count(std::string_view(e.path))) sum += e.size.value_or(0);
    }
    bytes_ = sum;
    return sum;
}

void RowSelection::rowResized(const Entry& row, std::int64_t bytes) {
    if (bytes_ && set().count(std::string_view(row.path))) *bytes_ += bytes - row.size.value_or(0);
}

}  // namespace kelvara
