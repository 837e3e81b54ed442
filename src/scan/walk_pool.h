// SPDX-License-Identifier: GPL-3.0-or-later
// The one pool of threads that every tree walk in the process draws its
// workers from, so that several walks at once never multiply threads.
#pragma once

#include <atomic>

namespace kelvara {

// A unit of work that pool threads serve: a walk with folders queued.
class WalkJob {
  public:
    virtual ~WalkJob() = default;
    // Runs on a pool thread: processes queued work and returns when the
    // queue is empty or after a fair share (so other walks get a turn).
    virtual void work() = 0;

    // Scheduling state, managed by the pool and the job.
    std::atomic<int> queued{0};  // work items waiting in the job's queue
    std::atomic<int> active{0};  // pool threads inside work() (changed under the pool's lock)
    int maxWorkers = 1;
};

namespace WalkPool {

// Number of pool threads; the default number of workers of a walk.
int threadCount();

// Registers a job; pool threads start serving it as soon as it has work.
void add(WalkJob* job);
// Unregisters a job, waiting until no pool thread is inside its work().
void remove(WalkJob* job);
// Tells idle pool threads that `job` has new work (cheap when none is idle).
void notify(WalkJob* job, int items);
// Whether another registered job is waiting for a thread.
bool othersWaiting(const WalkJob* self);

// Folder descriptors that walks may keep open for later children, summed
// over all walks in the process; beyond it a folder is reopened by relative
// path from an ancestor instead. Those kept now and a quarter of the
// descriptors still free when asked, unless a test set one (0 goes back to
// that).
int openFolderBudget();
void setOpenFolderBudget(int budget);

// Workers one walk may use at once so that, each with the two descriptors
// it may open at a time, they take at most an eighth of the descriptors
// still free (at most threadCount(), at least one).
int workersForDescriptors();

// The count of folder descriptors walks keep open: changed by the walks as
// they keep and close them, read to compare with the budget.
void heldFolderOpened();
void heldFolderClosed();
int openFoldersHeld();

}  // namespace WalkPool
}  // namespace kelvara
