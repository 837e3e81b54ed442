// SPDX-License-Identifier: GPL-3.0-or-later
// The scan limiter: four slots, strict first-come-first-served hand-over,
// continuations run outside the limiter's lock, cancelled waiters included.
#include "scan/scan_limiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvara {
namespace {

TEST(ScanLimiter, FifthCallerWaitsAndReceivesTheHandedOverSlot) {
    ScanLimiter l;
    EXPECT_EQ(l.limit(), 4);
    int granted = 0;
    for (int i = 0; i < 4; ++i) l.acquire([&] { ++granted; });
    EXPECT_EQ(granted, 4);
    EXPECT_EQ(l.running(), 4);
    bool fifth = false;
    l.acquire([&] { fifth = true; });
    EXPECT_FALSE(fifth);
    EXPECT_EQ(l.waiting(), 1);
    l.release();
    EXPECT_TRUE(fifth);
    EXPECT_EQ(l.running(), 4);
    EXPECT_EQ(l.waiting(), 0);
    for (int i = 0; i < 4; ++i) l.release();
    EXPECT_EQ(l.running(), 0);
}

TEST(ScanLimiter, WaitersAreServedInArrivalOrder) {
    ScanLimiter l(1);
    l.acquire([] {});
    std::vector<char> order;
    for (char c : {'A', 'B', 'C'}) l.acquire([&order, c] { order.push_back(c); });
    EXPECT_TRUE(order.empty());
    l.release();
    EXPECT_EQ(order, std::vector<char>({'A'}));
    // A newcomer while a slot is handed over queues behind B and C.
    l.acquire([&order] { order.push_back('D'); });
    l.release();
    l.release();
    l.release();
    EXPECT_EQ(order, std::vector<char>({'A', 'B', 'C', 'D'}));
    EXPECT_EQ(l.running(), 1);
    l.release();
    EXPECT_EQ(l.running(), 0);
}

TEST(ScanLimiter, CancelledWaitersGiveTheirSlotBackFromTheContinuation) {
    // Every waiter is "cancelled": its continuation releases at once. The
    // hand-over must reach the last waiter without nesting one call per
    // waiter, and the limiter's lock must not be held during continuations.
    ScanLimiter l(1);
    l.acquire([] {});
    constexpr int kWaiters = 100000;
    int served = 0;
    for (int i = 0; i < kWaiters; ++i)
        l.acquire([&] {
            ++served;
            EXPECT_EQ(l.running(), 1);  // would deadlock if called under the lock
            l.release();
        });
    EXPECT_EQ(l.waiting(), kWaiters);
    l.release();
    EXPECT_EQ(served, kWaiters);
    EXPECT_EQ(l.running(), 0);
    EXPECT_EQ(l.waiting(), 0);
}

TEST(ScanLimiter, ManyThreadsNeverExceedTheLimit) {
    // Callers on eight threads; a granted slot is worked off on one of six
    // worker threads, as a scan task would, and released from there.
    ScanLimiter l;
    constexpr int kTasks = 2000;
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> granted;  // tickets whose slot is held, waiting for a worker
    int done = 0;
    std::atomic<int> inside{0}, maxInside{0};
    bool stop = false;
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w)
        workers.emplace_back([&] {
            std::unique_lock g(m);
            while (true) {
                cv.wait(g, [&] { return stop || !granted.empty(); });
                if (granted.empty()) return;
                granted.pop_back();
                g.unlock();
                int now = inside.fetch_add(1) + 1;
                int seen = maxInside.load();
                while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();
                inside.fetch_sub(1);
                l.release();
                g.lock();
                ++done;
                cv.notify_all();
            }
        });
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t)
        callers.emplace_back([&] {
            for (int i = 0; i < kTasks / 8; ++i)
                l.acquire([&, i] {
                    std::lock_guard g(m);
                    granted.push_back(i);
                    cv.notify_all();
                });
        });
    for (auto& c : callers) c.join();
    {
        std::unique_lock g(m);
        EXPECT_TRUE(cv.wait_for(g, std::chrono::seconds(60), [&] { return done == kTasks; }));
        stop = true;
        cv.notify_all();
    }
    for (auto& w : workers) w.join();
    EXPECT_LE(maxInside.load(), 4);
    EXPECT_GE(maxInside.load(), 1);
    EXPECT_EQ(l.running(), 0);
    EXPECT_EQ(l.waiting(), 0);
}

}  // namespace
}  // namespace kelvara
