// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the window's widget tests: small hand-made categories, a model
// over a temporary home whose walks can be held at a gate (so a scan stays
// "scanning" as long as a test needs).
#pragma once

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/reveal_recorder.h"
#include "fixtures/scan_gate.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "model/app_model.h"

namespace kelvara::fixtures {

inline CleanCategory category(const std::string& id, const std::string& group,
                              const std::string& name, CategoryKind kind = CategoryKind::folders,
                              Risk risk = Risk::safe, std::vector<std::string> patterns = {},
                              bool quickClean = false, bool scanOnLaunch = false,
                              const std::string& icon = "folder") {
    CleanCategory c;
    c.id = id;
    c.group = group;
    c.name = name;
    c.icon = icon;
    c.detail = name + " の説明";
    c.risk = risk;
    c.kind = kind;
    c.patterns = std::move(patterns);
    c.scanOnLaunch = scanOnLaunch;
    c.quickClean = quickClean;
    return c;
}

// The widgets below `in` with this object name (a list's rows, its texts).
template <typename T>
QList<T*> rows(QWidget* in, const char* name) {
    return in->findChildren<T*>(QString::fromLatin1(name));
}
inline bool has(QWidget* in, const char* name) {
    return !rows<QWidget>(in, name).isEmpty();
}
// The text of the label named `name` below `in`; empty when there is none.
inline QString labelIn(QWidget* in, const char* name) {
    auto* l = in->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QString();
}
// Deletes now what rebuilt lists handed to deleteLater, so that only the
// current rows are found.
inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Selects a category as the sidebar does.
inline void selectCategory(AppModel& model, const std::string& id) {
    model.setSelectedID(id);
    model.didChangeSelection();
}

// Waits until no task runs, no folder listing loads and no category is
// being measured.
inline bool waitSettled(AppModel& model, int timeoutMs = kWaitMs) {
    return waitFor(
        [&model] {
            if (model.hasRunningTasks() || model.entriesLoading()) return false;
            for (const auto& [id, st] : model.states())
                if (st.status == CategoryState::Status::scanning) return false;
            return true;
        },
        timeoutMs);
}

struct ModelFixture {
    TempDir dir{"kelvara-ui"};
    std::shared_ptr<ScanGate> gate = std::make_shared<ScanGate>();
    std::shared_ptr<std::atomic<int>> diskProbes = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::optional<DiskInfo>> disk = std::make_shared<std::optional<DiskInfo>>(
        DiskInfo{500'000'000'000, 200'000'000'000, 230'000'000'000});
    RevealRecorder revealed;
    std::shared_ptr<std::atomic<int>> settingsOpened = std::make_shared<std::atomic<int>>(0);
    bool gated = true;
    std::optional<Flavour> flavour;  // the process's (Linux) unless set
    std::unique_ptr<AppModel> model;

    std::string home() const { return dir.sub("home"); }
    // A folder below the home, made on the spot (a root a category can find).
    std::string folder(const std::string& relative) const {
        const std::string p = home() + "/" + relative;
        makeDirs(p);
        return p;
    }

    AppModel::Config config(std::vector<CleanCategory> categories) {
        makeDirs(home());
        AppModel::Config c;
        c.home = home();
        c.categories = std::move(categories);
        c.diskProbe = [probes = diskProbes, disk = disk] {
            ++*probes;
            return *disk;
        };
        c.reveal = revealed.fn();
        c.openSettings = [s = settingsOpened] { ++*s; };
        if (gated) c.scanner = gate->fn();
        if (flavour) c.services = FlavourServices::of(*flavour);
        return c;
    }

    AppModel& make(std::vector<CleanCategory> categories,
                   const std::function<void(AppModel::Config&)>& adjust = {}) {
        AppModel::Config c = config(std::move(categories));
        if (adjust) adjust(c);
        model = std::make_unique<AppModel>(std::move(c));
        // The volume and access probes answer from background tasks.
        EXPECT_TRUE(AppModel::waitForBackgroundTasks(20000));
        QCoreApplication::sendPostedEvents();
        return *model;
    }

    ~ModelFixture() {
        gate->openAll();
        model.reset();
        AppModel::waitForBackgroundTasks(10000);
    }
};

}  // namespace kelvara::fixtures
