// SPDX-License-Identifier: GPL-3.0-or-later
// The limiter's state is guarded by one mutex; continuations always run
// after it is released, so they may call acquire() or release() themselves.
#include "scan/scan_limiter.h"

#include <deque>
#include <mutex>
#include <vector>

namespace kelvara {

struct ScanLimiter::Impl {
    mutable std::mutex lock;
    int limit;
    int running = 0;
    std::deque<std::function<void()>> waiters;
};

namespace {
// Hand-overs started on this thread while one is already running: a waiter
// whose continuation releases at once (a cancelled scan) must not make the
// stack grow with every waiter behind it.
thread_local std::vector<std::function<void()>>* tHandOvers = nullptr;
}  // namespace

ScanLimiter::ScanLimiter(int limit) : impl_(new Impl) {
    impl_->limit = limit < 1 ? 1 : limit;
}

ScanLimiter::~ScanLimiter() {
    delete impl_;
}

void ScanLimiter::acquire(std::function<void()> granted) {
    {
        std::lock_guard guard(impl_->lock);
        if (impl_->running >= impl_->limit) {
            impl_->waiters.push_back(std::move(granted));
            return;
        }
        ++impl_->running;
    }
    if (granted) granted();
}

void ScanLimiter::release() {
    std::function<void()> next;
    {
        std::lock_guard guard(impl_->lock);
        if (impl_->waiters.empty()) {
            if (impl_->running > 0) --impl_->running;
            return;
        }
        // The slot passes straight to the oldest waiter; running stays.
        next = std::move(impl_->waiters.front());
        impl_->waiters.pop_front();
    }
    if (tHandOvers) {
        tHandOvers->push_back(std::move(next));
        return;
    }
    std::vector<std::function<void()>> pending;
    pending.push_back(std::move(next));
    tHandOvers = &pending;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        std::function<void()> f = std::move(pending[i]);
        if (f) f();
    }
    tHandOvers = nullptr;
}

int ScanLimiter::limit() const {
    return impl_->limit;
}

int ScanLimiter::running() const {
    std::lock_guard guard(impl_->lock);
    return impl_->running;
}

int ScanLimiter::waiting() const {
    std::lock_guard guard(impl_->lock);
    return static_cast<int>(impl_->waiters.size());
}

}  // namespace kelvara
