// What the model's tests share: a scanner that holds walks at a gate, and a
// fixture that builds a model over a temporary home with stand-in probes.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "platform/trash.h"

namespace kelvara::fixtures {

// Walks that wait at a gate until the test opens them. Each walk records its
// root on start; an opened walk stores its configured size for the root and
// returns its configured counts; a cancelled walk returns what it "counted"
// so far (files 1000) and stores nothing, like an interrupted real walk.
class GatedScanner {
  public:
    struct Result {
        std::int64_t bytes = 4096;
        std::int64_t files = 1;
        std::int64_t dirs = 1;
        std::int64_t unreadable = 0;
    };

    AppModel::Config::ScannerFn fn() {
        return [this](const std::string& root, SizeStore& store,
                      const std::function<void(std::int64_t)>& progress,
                      const std::function<bool()>& shouldCancel) {
            int walk;
            {
                std::lock_guard lock(m_);
                walk = static_cast<int>(started_.size());
                started_.push_back(root);
            }
            cv_.notify_all();
            std::unique_lock lock(m_);
            while (true) {
                if (open_.count(root) || openAll_) break;
                if (progressFor_.count(root) || progressForWalk_.count(walk)) {
                    const std::int64_t p =
                        progressForWalk_.count(walk) ? progressForWalk_[walk] : progressFor_[root];
                    progressForWalk_.erase(walk);
                    if (!progressForWalk_.count(walk)) progressFor_.erase(root);
                    lock.unlock();
                    if (progress) progress(p);
                    lock.lock();
                    ++progressCalls_;
                    cv_.notify_all();
                    continue;
                }
                if (shouldCancel && (lock.unlock(), shouldCancel())) {
                    lock.lock();
                    ++cancelledWalks_;
                    cv_.notify_all();
                    return ScanStats{0, 1000, 0, 0};
                }
                if (!lock.owns_lock()) lock.lock();
                cv_.wait_for(lock, std::chrono::milliseconds(2));
            }
            Result r = results_.count(root) ? results_[root] : Result{};
            if (perWalk_.count(walk)) r = perWalk_[walk];
            if (open_.count(root) && open_[root] > 0 && --open_[root] == 0) open_.erase(root);
            store.set(root, r.bytes);
            ++finished_;
            lock.unlock();
            cv_.notify_all();
            return ScanStats{r.bytes, r.files, r.dirs, r.unreadable};
        };
    }

    // Lets the next `times` walks of root finish.
    void open(const std::string& root, int times = 1) {
        {
            std::lock_guard lock(m_);
            open_[root] += times;
        }
        cv_.notify_all();
    }
    void openAll() {
        {
            std::lock_guard lock(m_);
            openAll_ = true;
        }
        cv_.notify_all();
    }
    // The running walk of root reports p bytes.
    void reportProgress(const std::string& root, std::int64_t p) {
        {
            std::lock_guard lock(m_);
            progressFor_[root] = p;
        }
        cv_.notify_all();
    }
    // The n-th walk reports p bytes.
    void reportProgressOfWalk(int n, std::int64_t p) {
        {
            std::lock_guard lock(m_);
            progressForWalk_[n] = p;
        }
        cv_.notify_all();
    }
    int progressCalls() const {
        std::lock_guard lock(m_);
        return progressCalls_;
    }
    // Waits without turning the event loop (so queued steps stay queued).
    template <class Pred>
    bool waitHere(Pred pred, int timeoutMs = 10000) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(); });
    }
    void setResult(const std::string& root, Result r) {
        std::lock_guard lock(m_);
        results_[root] = r;
    }
    // The result of the n-th walk (0-based, in start order), whatever its root.
    void setResultOfWalk(int n, Result r) {
        std::lock_guard lock(m_);
        perWalk_[n] = r;
    }
    std::vector<std::string> started() const {
        std::lock_guard lock(m_);
        return started_;
    }
    int cancelledWalks() const {
        std::lock_guard lock(m_);
        return cancelledWalks_;
    }
    int finished() const {
        std::lock_guard lock(m_);
        return finished_;
    }

  private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> started_;
    std::map<std::string, int> open_;
    std::map<std::string, std::int64_t> progressFor_;
    std::map<int, std::int64_t> progressForWalk_;
    std::map<std::string, Result> results_;
    std::map<int, Result> perWalk_;
    bool openAll_ = false;
    int cancelledWalks_ = 0;
    int finished_ = 0;
    int progressCalls_ = 0;

  public:
    // For waitHere predicates (called with the lock held).
    int progressCallsLocked() const { return progressCalls_; }
    std::size_t startedLocked() const { return started_.size(); }
    int finishedLocked() const { return finished_; }
};

// A folder category over the given patterns.
inline CleanCategory folderCategory(const std::string& id, std::vector<std::string> patterns,
                                    bool scanOnLaunch = true, Risk risk = Risk::safe,
                                    const std::string& name = "") {
    CleanCategory c;
    c.id = id;
    c.group = "テスト";
    c.name = name.empty() ? "名前 " + id : name;
    c.icon = "folder";
    c.detail = "detail";
    c.risk = risk;
    c.kind = CategoryKind::folders;
    c.patterns = std::move(patterns);
    c.scanOnLaunch = scanOnLaunch;
    return c;
}

// A temporary home and a model over it, with a fixed clock and disk probe.
class ModelTest : public ::testing::Test {
  public:
    TempDir root{"kelvara-model"};
    std::string home = root.sub("home");
    std::vector<CleanCategory> categories;
    ToolConfig tools;
    int diskProbes = 0;
    std::vector<std::vector<std::string>> revealed;
    double clock = 1000.0;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<GatedScanner> gate;  // set before makeModel() to hold walks
    AppModel::Config::DeleterFn deleter;
    // The trash folders the model sees; by default only the (fixture's) home
    // trash, so no test ever reaches a trash of this machine's volumes.
    std::function<std::vector<std::string>()> trashFolders;
    std::optional<std::string> initialSelection;
    int initialDelayMs = 1500;
    std::optional<Flavour> flavour;  // the process's (macOS in tests) unless set

    void SetUp() override { makeDirs(home); }

    void TearDown() override {
        if (gate) gate->openAll();
        model.reset();
        EXPECT_TRUE(AppModel::waitForBackgroundTasks(20000));
    }

    AppModel& makeModel() {
        AppModel::Config c;
        c.home = home;
        c.categories = categories;
        c.tools = tools;
        c.initialSelection = initialSelection;
        c.initialSelectionDelayMs = initialDelayMs;
        if (flavour) c.flavour = *flavour;
        c.clock = [this] { return clock; };
        c.diskProbe = [this] {
            ++diskProbes;
            return std::optional<DiskInfo>(DiskInfo{1000 + diskProbes, 500, 400});
        };
        c.reveal = [this](const std::vector<std::string>& paths) { revealed.push_back(paths); };
        c.openSettings = [] {};
        if (gate) c.scanner = gate->fn();
        if (deleter) c.deleter = deleter;
        c.trashFolders = trashFolders ? trashFolders : [] {
            return Platform::trashFolders(Platform::MountTable{});
        };
        model = std::make_unique<AppModel>(std::move(c));
        // The window's selection handling, as the shell wires it.
        QObject::connect(model.get(), &AppModel::selectedIDChanged, model.get(),
                         [m = model.get()] { m->didChangeSelection(); });
        return *model;
    }

    const CleanCategory& cat(const std::string& id) const {
        for (const auto& c : model->categories())
            if (c.id == id) return c;
        throw std::runtime_error("no category " + id);
    }

    bool waitIdle(int timeoutMs = 20000) {
        return waitFor([this] { return !model->hasRunningTasks(); }, timeoutMs);
    }
    bool waitStatus(const std::string& id, CategoryState::Status s, int timeoutMs = 15000) {
        return waitFor([&] { return model->state(id).status == s; }, timeoutMs);
    }
};

}  // namespace kelvara::fixtures
