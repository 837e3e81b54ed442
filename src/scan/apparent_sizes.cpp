// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/apparent_sizes.h"

#include <sys/stat.h>

#include <unordered_set>
#include <utility>
#include <vector>

#include "scan/long_path.h"
#include "scan/scanner.h"

namespace kelvara::ApparentSizes {

namespace {

class Summer final : public WalkObserver {
  public:
    Summer(std::string root, SizeStore& store) : path_(std::move(root)), store_(store) {}

    void enterFolder(const WalkEntry& f) override {
        std::size_t before = path_.size();
        if (!open_.empty()) {
            if (path_.empty() || path_.back() != '/') path_ += '/';
            path_ += f.name;
        }
        open_.push_back({before, f.apparent});
    }

    void entry(const WalkEntry& e, Kind kind) override {
        if (kind == Kind::Unreadable) return;
        if (kind == Kind::Other && !S_ISDIR(e.mode) && e.nlink > 1 &&
            !links_.insert({e.dev, e.ino}).second)
            return;
        open_.back().total += e.apparent;
    }

    void listed(bool) override {}

    void leaveFolder() override {
        const Open o = open_.back();
        open_.pop_back();
        batch_.emplace_back(path_, o.total);
        if (batch_.size() >= 2048) flush();
        path_.resize(o.pathLength);
        if (open_.empty())
            rootTotal_ = o.total;
        else
            open_.back().total += o.total;
    }

    void flush() {
        if (!batch_.empty()) store_.setMany(batch_);
        batch_.clear();
    }

    std::int64_t rootTotal() const { return rootTotal_; }

  private:
    struct Open {
        std::size_t pathLength;
        std::int64_t total;
    };
    struct Key {
        std::uint64_t dev, ino;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return k.ino * 0x9E3779B97F4A7C15ULL ^ k.dev; }
    };
    std::string path_;
    SizeStore& store_;
    std::vector<Open> open_;
    std::vector<std::pair<std::string, std::int64_t>> batch_;
    std::unordered_set<Key, KeyHash> links_;
    std::int64_t rootTotal_ = 0;
};

}  // namespace

std::optional<std::int64_t> measure(const std::string& root, SizeStore& store,
                                    const std::function<bool()>& shouldCancel) {
    struct stat st;
    if (LongPath::stat(root, &st, false) != 0) return std::nullopt;
    if (!S_ISDIR(st.st_mode)) return static_cast<std::int64_t>(st.st_size);
    Summer summer(root, store);
    bool cancelled = false;
    SizeStore allocated;  // the walk's own figures, not wanted here
    Scanner::scan(root, allocated, {},
                  [&] {
                      if (shouldCancel && shouldCancel()) cancelled = true;
                      return cancelled;
                  },
                  {.workers = 1, .observer = &summer});
    if (cancelled) return std::nullopt;
    summer.flush();
    return summer.rootTotal();
}

}  // namespace kelvara::ApparentSizes
