#include "model/task.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "model/app_model.h"

namespace kelvara::Tasks {

namespace {

std::atomic<int> gOutstanding{0};

QThreadPool& pool() {
    // Deliberately never destroyed: a task may outlive every model (a walk
    // that has not noticed its cancellation yet), and destroying the pool
    // would block the exit on it.
    static QThreadPool* p = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(std::max(8, 2 * QThread::idealThreadCount()));
        return made;
    }();
    return *p;
}

QObject*& dispatcherSlot() {
    static QObject* d = nullptr;
    return d;
}

}  // namespace

void prepareDispatcher() {
    // Lives on the GUI thread for the rest of the process; steps are queued
    // to it rather than to the model, so posting never touches a model that
    // another thread may be destroying.
    if (!dispatcherSlot()) dispatcherSlot() = new QObject;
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
    QObject* target = dispatcherSlot();
    if (!target) return;
    QMetaObject::invokeMethod(
        target,
        [model, step = std::move(step)] {
            if (AppModel* m = model.data()) step(*m);
        },
        Qt::QueuedConnection);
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
