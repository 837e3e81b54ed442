// SPDX-License-Identifier: GPL-3.0-or-later
// RowSelection: the browser's selected items, kept apart from the rest of the
// model's state. It holds the paths in the order they were picked, a set over
// them for questions by path, and the sum of their sizes while the rows it was
// taken from stay as they are. Selecting every row of a folder of 100,000
// entries must cost one GUI-thread step: the copies and hashes go in chunks
// on several threads, and a big selection's set is built on the pool while
// the selection already takes effect.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/records.h"
#include "model/path_table.h"

namespace kelvara {

// The selected paths, as views of the strings in the selection list (which
// is only ever replaced whole, so the views stay valid with it).
using SelectionSet = PathTable;

// The set over a selection's paths, which a big selection of rows has built
// on a pool thread: the selection takes effect at once, and the set is there
// by the time anything asks whether a path is selected. Whoever comes first
// builds it, the pool or the first question; a later one waits for it.
class SelectionIndex {
  public:
    // A set built already.
    explicit SelectionIndex(SelectionSet built);
    // A set to build over list, whose paths are distinct, with their hashes.
    SelectionIndex(std::shared_ptr<const std::vector<std::string>> list,
                   std::vector<std::size_t> hashes);

    const SelectionSet& set();
    // Builds the set unless it is built or being built.
    void build();
    // The selection was replaced: a build not begun yet is not needed.
    void abandon() { abandoned_ = true; }
    bool abandoned() const { return abandoned_; }

  private:
    enum : int { kWaiting, kBuilding, kBuilt };
    std::shared_ptr<const std::vector<std::string>> list_;
    std::vector<std::size_t> hashes_;
    SelectionSet set_;
    std::atomic<int> state_{kWaiting};
    std::atomic<bool> abandoned_{false};
    std::mutex mutex_;
    std::condition_variable built_;
};

class RowSelection {
  public:
    // The selected paths, shared, so that a confirmation of the selection
    // takes them as they are; replaced whole, never changed in place.
    using SharedPaths = std::shared_ptr<const std::vector<std::string>>;

    // In the order they were picked, each path once.
    const std::vector<std::string>& paths() const { return *list_; }
    const SharedPaths& sharedPaths() const { return list_; }
    bool empty() const { return list_->empty(); }
    bool contains(std::string_view path) const;
    const SelectionSet& set() const { return index_->set(); }

    // Each of these replaces the selection and returns whether it changed:
    // a selection equal as a set to the one held is kept, and its owner
    // tells nobody.
    //
    // These paths; one given twice counts once, where it first came.
    bool select(const std::vector<std::string>& paths);
    // One item that need not be a row (a tile inside a folder's tile on the
    // map), with its size as the caller knows it.
    bool selectItem(const std::string& path, std::int64_t bytes);
    // The rows of `rows` in each range (first, last) of row numbers, in
    // order, clipped to the rows there are; rowOfPath is the first row of
    // each path of `rows`.
    bool selectRows(const std::vector<std::pair<int, int>>& ranges, const std::vector<Entry>& rows,
                    const PathTable& rowOfPath);

    // The rows of `rows` that are selected, in row order.
    std::vector<Entry> entriesIn(const std::vector<Entry>& rows) const;
    // The sum of the selected rows' sizes (0 for items not among them); kept
    // until rowsReplaced, as the footer asks on every selection change.
    std::int64_t bytesIn(const std::vector<Entry>& rows, const PathTable& rowOfPath) const;
    // The rows the sum was taken over were replaced: it is taken again.
    void rowsReplaced() { bytes_.reset(); }
    // A row's size is about to become `bytes`: a kept sum follows it.
    void rowResized(const Entry& row, std::int64_t bytes);

  private:
    // The new selection: list, with each path's hash in hashes. distinct:
    // no path is in list twice, so that a big list's set can be built on a
    // pool thread; bytes: the sum of their sizes, when known.
    bool install(std::vector<std::string> list, std::vector<std::size_t> hashes,
                 bool distinct = false, std::optional<std::int64_t> bytes = {});

    SharedPaths list_ = std::make_shared<const std::vector<std::string>>();
    std::shared_ptr<SelectionIndex> index_ = std::make_shared<SelectionIndex>(SelectionSet{});
    mutable std::optional<std::int64_t> bytes_;
};

}  // namespace kelvara
