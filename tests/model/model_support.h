// SPDX-License-Identifier: GPL-3.0-or-later
// What the model's tests share: a fixture that builds a model over a
// temporary home with stand-in probes, whose walks a ScanGate can hold.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fixtures/categories.h"
#include "fixtures/flavours.h"
#include "fixtures/reveal_recorder.h"
#include "fixtures/scan_gate.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "platform/trash.h"

namespace kelvara::fixtures {

// A temporary home and a model over it, with a fixed clock and disk probe.
class ModelTest : public ::testing::Test {
  public:
    TempDir root{"kelvara-model"};
    std::string home = root.sub("home");
    std::vector<CleanCategory> categories;
    ToolConfig tools;
    std::atomic<int> diskProbes = 0;  // counted on the probe's thread
    RevealRecorder revealed;
    double clock = 1000.0;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ScanGate> gate;  // set before makeModel() to hold walks
    ScanGate::WalkFn gatedWalk;      // what an opened walk runs (else the gate's result)
    AppModel::Config::DeleterFn deleter;
    // The trash folders the model sees; by default only the (fixture's) home
    // trash, so no test ever reaches a trash of this machine's volumes.
    std::function<std::vector<std::string>()> trashFolders;
    std::optional<std::string> initialSelection;
    int initialDelayMs = 1500;
    std::optional<Flavour> flavour;  // the process's (Linux in tests) unless set
    // The quick clean's lines (none: by categories) and the /proc tree read
    // for running programs (a fixture's, never this machine's, by default).
    std::vector<QuickCleanLine> quickLines;
    std::string procRoot = root.sub("proc");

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
        if (flavour) c.services = FlavourServices::of(*flavour);
        c.quickLines = quickLines;
        c.procRoot = procRoot;
        c.clock = [this] { return clock; };
        c.diskProbe = [this] {
            ++diskProbes;
            return std::optional<DiskInfo>(DiskInfo{1000 + diskProbes, 500, 400});
        };
        c.reveal = revealed.fn();
        c.openSettings = [] {};
        if (gate) c.scanner = gate->fn(gatedWalk);
        if (deleter) c.deleter = deleter;
        c.trashFolders = trashFolders ? trashFolders : [] {
            return Platform::trashFolders(Platform::MountTable{});
        };
        model = std::make_unique<AppModel>(std::move(c));
        settleStartupProbes();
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

    // The volume and access probes of the construction answer from
    // background tasks: their answers are in before a test looks.
    static void settleStartupProbes() {
        EXPECT_TRUE(AppModel::waitForBackgroundTasks(20000));
        QCoreApplication::sendPostedEvents();
    }

    bool waitIdle(int timeoutMs = 20000) {
        return waitFor([this] { return !model->hasRunningTasks(); }, timeoutMs);
    }
    bool waitStatus(const std::string& id, CategoryState::Status s, int timeoutMs = 15000) {
        return waitFor([&] { return model->state(id).status == s; }, timeoutMs);
    }
};

// A model test run under each flavour (KELVARA_FOR_BOTH_FLAVOURS).
class FlavouredModelTest : public ModelTest, public ::testing::WithParamInterface<Flavour> {
  public:
    FlavouredModelTest() { flavour = GetParam(); }
};

}  // namespace kelvara::fixtures
