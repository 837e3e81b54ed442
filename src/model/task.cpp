// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/task.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "model/app_model.h"

#if defined(__SANITIZE_THREAD__)
// Qt's event queue is not built with the thread sanitizer, so the hand-over
// of a posted event from a worker to the GUI thread is invisible to it; these
// mark that hand-over, so the event's deletion is not reported as a race.
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define KELVARA_TSAN_ACQUIRE(p) __tsan_acquire(p)
#define KELVARA_TSAN_RELEASE(p) __tsan_release(p)
#else
#define KELVARA_TSAN_ACQUIRE(p) ((void)(p))
#define KELVARA_TSAN_RELEASE(p) ((void)(p))
#endif

namespace kelvara::Tasks {

namespace {

std::atomic<int> gOutstanding{0};

// The threads blocking work runs on. Threads are made as work arrives (up to
// the limit) and then wait for more; they are never joined, because a task
// may outlive every model (a walk that has not noticed its cancellation).
// Plain standard primitives, so the hand-over of each task is visible to the
// thread sanitizer.
class Pool {
  public:
    Pool() : limit_(std::max(8, 2 * static_cast<int>(std::thread::hardware_concurrency()))) {}

    void start(std::function<void()> work) {
        std::lock_guard lock(m_);
        queue_.push_back(std::move(work));
        if (static_cast<int>(queue_.size()) <= idle_) {
            cv_.notify_one();
        } else if (threads_ < limit_) {
            ++threads_;
            std::thread([this] { loop(); }).detach();
        }
        // Otherwise every thread is busy: the work waits for the first to finish.
    }

  private:
    void loop() {
        std::unique_lock lock(m_);
        for (;;) {
            while (queue_.empty()) {
                ++idle_;
                cv_.wait(lock);
                --idle_;
            }
            std::function<void()> work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            work();
            work = nullptr;  // release what the task held before taking the next
            lock.lock();
        }
    }

    const int limit_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    int threads_ = 0;
    int idle_ = 0;
};

Pool& pool() {
    static Pool* p = new Pool;  // never destroyed, see above
    return *p;
}

// Steps for the GUI thread wait in this queue; each posted event runs the
// oldest one, so steps keep their order and each is one event-loop step.
struct Step {
    QPointer<AppModel> model;
    std::function<void(AppModel&)> run;
};

class Dispatcher : public QObject {
  public:
    void push(Step step) {
        {
            std::lock_guard lock(m_);
            steps_.push_back(std::move(step));
        }
        auto* wake = new QEvent(QEvent::User);
        KELVARA_TSAN_RELEASE(wake);
        QCoreApplication::postEvent(this, wake);
    }

  protected:
    void customEvent(QEvent* wake) override {
        KELVARA_TSAN_ACQUIRE(wake);
        Step step;
        {
            std::lock_guard lock(m_);
            if (steps_.empty()) return;
            step = std::move(steps_.front());
            steps_.pop_front();
        }
        if (AppModel* m = step.model.data()) step.run(*m);
    }

  private:
    std::mutex m_;
    std::deque<Step> steps_;
};

// Asked once, when the model is made: the C library reads the count from
// /sys each time, and forChunks runs on the GUI thread.
std::size_t coreCount() {
    static const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return cores;
}

Dispatcher*& dispatcherSlot() {
    static Dispatcher* d = nullptr;
    return d;
}

}  // namespace

void prepareDispatcher() {
    // Lives on the GUI thread for the rest of the process; steps are queued
    // to it rather than to the model, so posting never touches a model that
    // the GUI thread may be destroying.
    if (!dispatcherSlot()) dispatcherSlot() = new Dispatcher;
    coreCount();
}

void begin() {
    gOutstanding.fetch_add(1, std::memory_order_acq_rel);
}

void end() {
    gOutstanding.fetch_sub(1, std::memory_order_acq_rel);
}

void run(std::function<void()> work) {
    begin();
    pool().start([work = std::move(work)] {
        work();
        end();
    });
}

void post(const QPointer<AppModel>& model, std::function<void(AppModel&)> step) {
    Dispatcher* target = dispatcherSlot();
    if (!target) return;
    target->push(Step{model, std::move(step)});
}

void forChunks(std::size_t n, const std::function<void(std::size_t, std::size_t)>& work) {
    constexpr std::size_t kSmall = 8192;
    const std::size_t cores = coreCount();
    const std::size_t parts = std::min<std::size_t>({8, cores, (n + kSmall - 1) / kSmall});
    if (parts <= 1) {
        if (n > 0) work(0, n);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(parts - 1);
    const auto chunk = [&](std::size_t k) { return std::pair{n * k / parts, n * (k + 1) / parts}; };
    for (std::size_t k = 1; k < parts; ++k)
        helpers.emplace_back([&work, range = chunk(k)] { work(range.first, range.second); });
    const auto first = chunk(0);
    work(first.first, first.second);
    for (auto& t : helpers) t.join();
}

bool waitForIdle(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (gOutstanding.load(std::memory_order_acquire) > 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace kelvara::Tasks
