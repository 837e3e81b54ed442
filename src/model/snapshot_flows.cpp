// SPDX-License-Identifier: GPL-3.0-or-later
// Local snapshots and simulator runtimes: loading their lists and the three
// deletions their screens offer.
#include <algorithm>
#include <utility>

#include "catalog/fmt.h"
#include "model/model_impl.h"
#include "tools/shell.h"
#include "tools/sim_tools.h"

namespace kelvara {

namespace {
const char* const kFailed = "削除に失敗しました:\n";
}

void AppModel::loadSnapshots() {
    d->loadSnapshots(false);
}

void AppModel::loadSnapshotsAsAdministrator() {
    d->loadSnapshots(true);
}

void AppModel::Impl::loadSnapshots(bool asAdministrator) {
    setSnapshotsLoading(true);
    taskStarted();
    Tasks::run([s = config.services, tools = config.tools, asAdministrator, model = self()] {
        auto list = s->listSnapshots(tools, asAdministrator);
        Tasks::post(model, [list = std::move(list)](AppModel& m) mutable {
            // A tool whose output could not be read lists nothing; the log says why.
            for (const auto& problem : list.problems) m.addLog(problem, true);
            m.d->setSnapshotList(std::move(list.snapshots), std::move(list.tool),
                                 list.needsAdministrator);
            m.d->setSnapshotsLoading(false);
            m.d->taskEnded();
        });
    });
}

void AppModel::loadRuntimes() {
    d->setRuntimesLoading(true);
    d->taskStarted();
    Tasks::run([s = d->config.services, tools = d->config.tools, model = d->self()] {
        auto list = s->listRuntimes(tools);
        Tasks::post(model, [list = std::move(list)](AppModel& m) {
            for (const auto& problem : list.problems) m.addLog(problem, true);
            m.d->setRuntimes(list.runtimes);
            m.d->setRuntimesLoading(false);
            m.d->taskEnded();
        });
    });
}

void AppModel::confirmDeleteSnapshots(const std::vector<std::string>& keys) {
    // Each key with what is known of it; a snapshot the tool will not
    // delete (the running system's) is left out, a key never listed is
    // taken as the snapshot's own name (Time Machine's dates).
    std::vector<FsSnapshot> chosen;
    for (const auto& key : keys) {
        auto it = std::find_if(d->snapshotDetails.begin(), d->snapshotDetails.end(),
                               [&](const FsSnapshot& s) { return s.key() == key; });
        if (it != d->snapshotDetails.end()) {
            if (it->deletable) chosen.push_back(*it);
        } else if (auto named = d->config.services->unlistedSnapshot(key)) {
            chosen.push_back(std::move(*named));
        }
    }
    if (chosen.empty()) return;
    const std::string noun = profile().words.snapshotNoun;
    PendingAction a;
    a.title = noun + " " + ModelText::count(static_cast<std::int64_t>(chosen.size())) +
              " 件を削除しますか？";
    a.message = profile().words.snapshotsConfirmMessage + "\n\n";
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (i) a.message += "\n";
        const FsSnapshot& s = chosen[i];
        a.message += s.key();
        if (!s.date.empty() && s.date != s.key()) a.message += "  " + s.date;
        if (!s.description.empty()) a.message += "  " + s.description;
        if (s.usedBytes) a.message += "  " + Fmt::bytes(*s.usedBytes);
    }
    a.destructiveLabel = "削除";
    a.perform = [model = d->self(), chosen, noun] {
        if (!model) return;
        auto& m = *model;
        m.d->setBusyMessage(std::string("スナップショットを削除中…"));
        m.d->taskStarted();
        Tasks::run([s = m.d->config.services, tools = m.d->config.tools, chosen, noun, model] {
            ShellResult r = s->deleteSnapshots(chosen, tools);
            Tasks::post(model, [r = std::move(r), n = chosen.size(), noun](AppModel& m) {
                m.d->setBusyMessage(std::nullopt);
                if (r.status == 0) {
                    m.addLog(
                        noun + " " + ModelText::count(static_cast<std::int64_t>(n)) + " 件を削除",
                        false);
                    m.setNotice(std::string(
                        "削除しました。容量への反映には少し時間がかかることがあります。"));
                } else if (r.outcome() != RunOutcome::cancelled) {
                    m.setNotice(kFailed + Shell::adminFailureText(r));
                }
                m.loadSnapshots();
                m.refreshDisk();
                m.d->taskEnded();
            });
        });
    };
    setPendingAction(std::move(a));
}

void AppModel::confirmDeleteRuntime(const SimRuntime& runtime) {
    PendingAction a;
    a.title = runtime.name + " を削除しますか？";
    a.message = Fmt::bytes(runtime.sizeBytes) + profile().words.runtimeRedownload;
    // Applications that run on it stop working until it is installed again.
    if (!runtime.usedBy.empty()) {
        a.message += "\n\nこのランタイムを使っている次のアプリは、削除すると起動できなくなります:";
        constexpr std::size_t kShown = 10;
        for (std::size_t i = 0; i < runtime.usedBy.size() && i < kShown; ++i)
            a.message += "\n" + runtime.usedBy[i];
        if (runtime.usedBy.size() > kShown)
            a.message +=
                "\n…ほか " +
                ModelText::count(static_cast<std::int64_t>(runtime.usedBy.size() - kShown)) + " 件";
    }
    a.destructiveLabel = "削除";
    a.perform = [model = d->self(), runtime] {
        if (!model) return;
        auto& m = *model;
        m.d->setBusyMessage(std::string("ランタイムを削除中…"));
        m.d->taskStarted();
        Tasks::run([s = m.d->config.services, tools = m.d->config.tools, runtime, model] {
            ShellResult r = s->deleteRuntime(runtime.id, tools);
            Tasks::post(model, [r = std::move(r), runtime](AppModel& m) {
                m.d->setBusyMessage(std::nullopt);
                if (r.status == 0) {
                    m.addLog("ランタイム " + runtime.name + " を削除 (" +
                                 Fmt::bytes(runtime.sizeBytes) + ")",
                             false);
                    m.setNotice(runtime.name + " を削除しました。");
                } else if (r.outcome() == RunOutcome::cancelled) {
                    m.setNotice(std::string("キャンセルしました。"));
                } else {
                    m.setNotice(kFailed + Shell::adminFailureText(r));
                }
                m.loadRuntimes();
                // The row measuring the runtimes' folders shows what is left.
                const std::string& after = m.profile().afterRuntimeCleanupId;
                if (const CleanCategory* c = after.empty() ? nullptr : m.d->category(after)) {
                    const CleanCategory copy = *c;
                    m.scan(copy);
                }
                m.refreshDisk();
                m.d->taskEnded();
            });
        });
    };
    setPendingAction(std::move(a));
}

void AppModel::confirmDeleteUnavailableSims() {
    const PlatformWords& w = profile().words;
    PendingAction a;
    a.title = w.removeUnavailableTitle;
    a.message = w.removeUnavailableMessage;
    a.destructiveLabel = "削除";
    a.perform = [model = d->self()] {
        if (!model) return;
        auto& m = *model;
        m.d->setBusyMessage(m.profile().words.removeUnavailableBusy);
        m.d->taskStarted();
        Tasks::run([s = m.d->config.services, tools = m.d->config.tools, model] {
            ShellResult r = s->removeUnavailable(tools);
            Tasks::post(model, [r = std::move(r)](AppModel& m) {
                m.d->setBusyMessage(std::nullopt);
                const PlatformWords& w = m.profile().words;
                if (r.status == 0) {
                    m.addLog(w.removeUnavailableLog, false);
                    m.setNotice(w.removeUnavailableDone);
                } else if (r.outcome() == RunOutcome::cancelled) {
                    m.setNotice(std::string("キャンセルしました。"));
                } else {
                    m.setNotice("失敗しました:\n" + Shell::adminFailureText(r));
                }
                if (m.profile().reloadRuntimesAfterCleanup) m.loadRuntimes();
                const std::string& after = m.profile().afterRuntimeCleanupId;
                if (const CleanCategory* c = after.empty() ? nullptr : m.d->category(after)) {
                    const CleanCategory copy = *c;
                    m.scan(copy);
                }
                m.refreshDisk();
                m.d->taskEnded();
            });
        });
    };
    setPendingAction(std::move(a));
}

}  // namespace kelvara
