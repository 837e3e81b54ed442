// SPDX-License-Identifier: GPL-3.0-or-later
// Bounds how many category scans walk at once (four), handing slots to
// waiters strictly first come, first served. A waiting caller holds no
// thread: acquire takes a continuation that runs once the slot is granted.
#pragma once

#include <functional>

namespace kelvara {

class ScanLimiter {
  public:
    explicit ScanLimiter(int limit = 4);
    ~ScanLimiter();
    ScanLimiter(const ScanLimiter&) = delete;
    ScanLimiter& operator=(const ScanLimiter&) = delete;

    // Runs `granted` once the caller holds a slot: at once, on the calling
    // thread, when one is free; otherwise on the thread of the release() that
    // hands its slot over. `granted` must be quick (post the real work
    // elsewhere). Never fails; cancellation does not cut it short: a
    // cancelled waiter still receives its slot and must release it.
    void acquire(std::function<void()> granted);

    // Gives a held slot back; passes it straight to the oldest waiter if any.
    void release();

    int limit() const;
    int running() const;
    int waiting() const;

  private:
    struct Impl;
    Impl* impl_;
};

}  // namespace kelvara
