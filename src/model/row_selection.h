// SPDX-License-Identifier: GPL-3.0-or-later
// RowSelection: the browser's selected items, kept apart from the rest of the
// model's state. It holds the paths in the order they were picked, a set over
// them for questions by path, and the sum of their sizes while the rows it was
// taken from stay as they are. Selecting every row of a folder of 100,000
// entries must cost one short GUI-thread step: a big selection of rows takes
// effect with its count and sum at once, while its paths are copied and
// hashed on the pool, and a big list of paths has its set built there.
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

// The paths of a big selection of rows, copied on a pool thread from the
// model's rows (which stay where they are until settle() says the copy is
// over), with their set. Whoever comes first copies them, the pool or the
// first question; a later one waits for it.
class RowCopy {
  public:
    RowCopy(const std::vector<Entry>& entries, std::vector<int> rows);

    std::size_t size() const { return rows_.size(); }
    const std::vector<int>& rows() const { return rows_; }
    // Copies the paths unless they are copied or being copied.
    void run();
    // Once run() is over (here, when it was not begun): the copies and their set.
    std::shared_ptr<const std::vector<std::string>> list();
    SelectionSet takeSet();
    // Not wanted any more: a copy not begun is never made. False when one
    // is under way (it still reads the model's rows until it ends).
    bool abandon();
    // Until a copy under way is over.
    void finish();

  private:
    enum : int { kWaiting, kCopying, kDone };
    void wait();

    const std::vector<Entry>& entries_;
    const std::vector<int> rows_;
    std::shared_ptr<std::vector<std::string>> list_;
    SelectionSet set_;
    std::atomic<int> state_{kWaiting};
    std::mutex mutex_;
    std::condition_variable done_;
};

class RowSelection {
  public:
    RowSelection() = default;
    RowSelection(const RowSelection&) = delete;
    RowSelection& operator=(const RowSelection&) = delete;
    ~RowSelection();

    // The selected paths, shared, so that a confirmation of the selection
    // takes them as they are; replaced whole, never changed in place.
    using SharedPaths = std::shared_ptr<const std::vector<std::string>>;

    // In the order they were picked, each path once.
    const std::vector<std::string>& paths() const {
        settle();
        return *list_;
    }
    const SharedPaths& sharedPaths() const {
        settle();
        return list_;
    }
    // How many paths are selected, known without their copies.
    std::size_t size() const { return copy_ ? copy_->size() : list_->size(); }
    bool empty() const { return size() == 0; }
    bool contains(std::string_view path) const;
    const SelectionSet& set() const {
        settle();
        return index_->set();
    }
    // The rows a selection of rows was copied from are about to move or go:
    // every copy under way ends first, and the selection takes its paths.
    void settle() const;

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
    void rowsReplaced() {
        bytes_.reset();
        rows_.clear();
    }
    // Every selected path is a row of the rows it was taken from, which
    // are still the model's (so no row of it can have gone away).
    bool ofRowsShown() const { return !rows_.empty(); }
    // The rows were put in another order: the same paths, on other rows.
    void rowsReordered() { rows_.clear(); }
    // A row's size is about to become `bytes`: a kept sum follows it.
    void rowResized(const Entry& row, std::int64_t bytes);

  private:
    // The new selection: list, with each path's hash in hashes. distinct:
    // no path is in list twice, so that a big list's set can be built on a
    // pool thread; bytes: the sum of their sizes, when known.
    bool install(std::vector<std::string> list, std::vector<std::size_t> hashes,
                 bool distinct = false, std::optional<std::int64_t> bytes = {});
    // Holds list and index from now on (a copy under way ends first), and
    // lets the old ones go.
    void replace(SharedPaths list, std::shared_ptr<SelectionIndex> index,
                 std::optional<std::int64_t> bytes);

    // The selected paths and their set; while copy_ is under way they are
    // empty, and settle() takes the copy's.
    mutable SharedPaths list_ = std::make_shared<const std::vector<std::string>>();
    mutable std::shared_ptr<SelectionIndex> index_ =
        std::make_shared<SelectionIndex>(SelectionSet{});
    mutable std::shared_ptr<RowCopy> copy_;
    // Copies no longer wanted that were under way when the selection
    // changed: they still read the rows, so settle() waits for them too.
    mutable std::vector<std::shared_ptr<RowCopy>> retired_;
    // The rows (distinct, in order) the selection was taken from, while
    // they stay where they were; empty otherwise.
    std::vector<int> rows_;
    mutable std::optional<std::int64_t> bytes_;
};

}  // namespace kelvara
