// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/scan_tree_builder.h"

#include <sys/stat.h>

#include <unordered_set>
#include <vector>

#include "scan/scanner.h"

namespace kelvara::ScanTreeBuilder {

namespace {

class Builder final : public WalkObserver {
  public:
    explicit Builder(ScanTree& tree) : tree_(tree) {}

    void enterFolder(const WalkEntry& f) override {
        const ScanTree::Index parent = open_.empty() ? ScanTree::kNone : open_.back().index;
        const ScanTree::Index last = open_.empty() ? ScanTree::kNone : open_.back().last;
        ScanTree::Index i =
            tree_.add(parent, last, f.name, ScanTree::Folder, f.apparent, f.allocated);
        if (!open_.empty()) open_.back().last = i;
        open_.push_back({i, ScanTree::kNone});
    }

    void entry(const WalkEntry& e, Kind kind) override {
        std::uint8_t flags = 0;
        if (kind == Kind::OtherFileSystem) flags = ScanTree::Folder | ScanTree::Excluded;
        if (kind == Kind::Unreadable) flags = ScanTree::ReadError;
        if (kind == Kind::Other && !S_ISREG(e.mode)) flags |= ScanTree::NotRegular;
        if (kind == Kind::Other && e.nlink > 1) flags |= ScanTree::HardLink;
        Open& o = open_.back();
        ScanTree::Index i = tree_.add(o.index, o.last, e.name, flags, e.apparent, e.allocated);
        o.last = i;
        // As the walker counts: another file system's folder by its own size,
        // a file with several links once.
        if (kind == Kind::Other && e.nlink > 1 && !links_.insert({e.dev, e.ino}).second) return;
        ScanTree::Node& p = tree_.node(o.index);
        p.apparent += e.apparent;
        p.allocated += e.allocated;
    }

    void listed(bool failed) override {
        if (failed) tree_.node(open_.back().index).flags |= ScanTree::ReadError;
    }

    void leaveFolder() override {
        const ScanTree::Index i = open_.back().index;
        open_.pop_back();
        if (open_.empty()) return;
        ScanTree::Node& p = tree_.node(open_.back().index);
        p.apparent += tree_.node(i).apparent;
        p.allocated += tree_.node(i).allocated;
    }

  private:
    struct Open {
        ScanTree::Index index;
        ScanTree::Index last;
    };
    struct Key {
        std::uint64_t dev, ino;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return k.ino * 0x9E3779B97F4A7C15ULL ^ k.dev; }
    };
    ScanTree& tree_;
    std::vector<Open> open_;
    std::unordered_set<Key, KeyHash> links_;
};

}  // namespace

bool walk(const std::string& root, ScanTree& tree, std::int64_t timestamp,
          const std::function<bool()>& shouldCancel) {
    tree = ScanTree();
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    tree.header.progname = "kelvara";
    tree.header.timestamp = timestamp;
    Builder builder(tree);
    bool cancelled = false;
    SizeStore store;
    Scanner::scan(root, store, {},
                  [&] {
                      if (shouldCancel && shouldCancel()) cancelled = true;
                      return cancelled;
                  },
                  {.workers = 1, .observer = &builder});
    return !cancelled && !tree.empty();
}

}  // namespace kelvara::ScanTreeBuilder
