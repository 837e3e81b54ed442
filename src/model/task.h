// SPDX-License-Identifier: GPL-3.0-or-later
// The model's background work: the cancellation handle a task carries, the
// thread pool blocking tasks run on, and the queued step that brings a result
// back to the GUI thread only while the model still exists.
#pragma once

#include <QPointer>

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

namespace kelvara {

class AppModel;

// Cooperative cancellation of one background task. The model keeps one handle
// per registered task; the task holds another reference and polls it.
class TaskHandle {
  public:
    void cancel() { stop_.request_stop(); }
    bool cancelled() const { return stop_.stop_requested(); }

  private:
    std::stop_source stop_;
};

using TaskPtr = std::shared_ptr<TaskHandle>;

namespace Tasks {

// Makes the object that queued steps are delivered through; called on the GUI
// thread before the first task starts.
void prepareDispatcher();

// Runs blocking work on the model's pool. The pool is shared by every model,
// never destroyed, and wide enough (at least eight threads) that four walks,
// a listing, a deletion and a command all proceed on a two-core machine.
void run(std::function<void()> work);

// Counts a task that holds no thread yet (a scan waiting for its slot), so
// waitForIdle sees it; every begin() is matched by one end().
void begin();
void end();

// Queues a step for the GUI thread; it runs only if the model still exists.
void post(const QPointer<AppModel>& model, std::function<void(AppModel&)> step);

// Runs work(begin, end) over [0, n) in a few chunks at once, on threads of
// its own and on the caller's, and returns when every chunk is done: one
// GUI-thread step copies or hashes 100,000 paths in a fraction of the time.
// The pool is not used, so a busy pool never holds the caller up. A small n
// runs on the caller alone.
void forChunks(std::size_t n, const std::function<void(std::size_t, std::size_t)>& work);

// True once no task is counted any more, false after the time-out.
bool waitForIdle(int timeoutMs);

}  // namespace Tasks

// Containers this large are freed on a pool thread: releasing a folder's
// 100,000 rows or paths is a visible pause on the GUI thread.
inline constexpr std::size_t kReleaseInBackgroundFrom = 4096;

template <typename T>
void releaseInBackground(T value) {
    if (value.size() < kReleaseInBackgroundFrom) return;  // small: freed here
    auto held = std::make_shared<T>(std::move(value));
    Tasks::run([held]() mutable { held.reset(); });
}

}  // namespace kelvara
