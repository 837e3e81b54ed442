// SPDX-License-Identifier: GPL-3.0-or-later
// The walk pool: a fixed set of threads made on first use and kept for the
// life of the process. Threads serve the registered walks in turn.
#include "scan/walk_pool.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/limits.h"

namespace kelvara::WalkPool {

namespace {

int machineThreads() {
    static const int n = [] {
        unsigned hc = std::thread::hardware_concurrency();
        return static_cast<int>(std::clamp(hc == 0 ? 1u : hc, 1u, 64u));
    }();
    return n;
}

struct Pool {
    std::mutex lock;
    std::condition_variable wake;     // idle threads wait here
    std::condition_variable jobLeft;  // remove() waits here
    std::vector<WalkJob*> jobs;
    std::size_t next = 0;
    std::atomic<int> idle{0};
    int size = 1;

    Pool() {
        size = machineThreads();
        for (int i = 0; i < size; ++i) std::thread([this] { run(); }).detach();
    }

    static bool wants(const WalkJob* j) {
        return j->queued.load() > 0 && j->active.load() < j->maxWorkers;
    }

    WalkJob* pick() {
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            WalkJob* j = jobs[(next + k) % jobs.size()];
            if (wants(j)) {
                next = (next + k + 1) % jobs.size();
                return j;
            }
        }
        return nullptr;
    }

    void run() {
        std::unique_lock guard(lock);
        while (true) {
            // Counted idle before looking for work: a job that queues work
            // after our look sees us idle and wakes us (see notify()).
            idle.fetch_add(1);
            WalkJob* job = pick();
            if (!job) {
                wake.wait(guard);
                idle.fetch_sub(1);
                continue;
            }
            idle.fetch_sub(1);
            job->active.fetch_add(1);
            guard.unlock();
            job->work();
            guard.lock();
            if (job->active.fetch_sub(1) == 1) jobLeft.notify_all();
            // Left for fairness with work still queued (which nobody was
            // woken for, see Walk::push): hand it to an idle thread.
            if (wants(job) && idle.load() > 0) wake.notify_one();
        }
    }
};

Pool& pool() {
    // Never destroyed: its threads may still be waiting when the process exits.
    static Pool* p = new Pool;
    return *p;
}

std::atomic<int> gBudgetSet{0};  // 0: from the limit
std::atomic<int> gOpenFoldersHeld{0};

}  // namespace

// The threads themselves start with the first walk that uses them.
int threadCount() {
    return machineThreads();
}

void add(WalkJob* job) {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    p.jobs.push_back(job);
    p.wake.notify_all();
}

void remove(WalkJob* job) {
    Pool& p = pool();
    std::unique_lock guard(p.lock);
    p.jobLeft.wait(guard, [&] { return job->active.load() == 0; });
    p.jobs.erase(std::find(p.jobs.begin(), p.jobs.end(), job));
    if (p.next >= p.jobs.size()) p.next = 0;
}

void notify(WalkJob* job, int items) {
    Pool& p = pool();
    // queued was raised before this call; a thread that counted itself idle
    // after our look at `idle` sees the raised count in its own pick().
    if (p.idle.load() == 0 || job->active.load() >= job->maxWorkers) return;
    std::lock_guard guard(p.lock);
    int n = std::min(items, job->maxWorkers - job->active.load());
    if (n >= p.idle.load())
        p.wake.notify_all();
    else
        for (int i = 0; i < n; ++i) p.wake.notify_one();
}

bool othersWaiting(const WalkJob* self) {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    for (const WalkJob* j : p.jobs)
        if (j != self && Pool::wants(j)) return true;
    return false;
}

int openFolderBudget() {
    int set = gBudgetSet.load();
    if (set > 0) return set;
    // Those kept now and a quarter of the free ones: the rest of the program
    // keeps most of what it has not opened yet.
    return openFoldersHeld() +
           static_cast<int>(std::clamp(Platform::freeDescriptors() / 4, 1L, 4096L));
}
void setOpenFolderBudget(int b) {
    gBudgetSet.store(std::max(b, 0));
}

int workersForDescriptors() {
    return static_cast<int>(
        std::clamp(Platform::freeDescriptors() / 16, 1L, long{machineThreads()}));
}

void heldFolderOpened() {
    gOpenFoldersHeld.fetch_add(1, std::memory_order_relaxed);
}
void heldFolderClosed() {
    gOpenFoldersHeld.fetch_sub(1, std::memory_order_relaxed);
}
int openFoldersHeld() {
    return gOpenFoldersHeld.load(std::memory_order_relaxed);
}

}  // namespace kelvara::WalkPool
