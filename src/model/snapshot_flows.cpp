// Local snapshots and simulator runtimes: loading their lists and the three
// deletions their screens offer.
#include <utility>

#include "catalog/fmt.h"
#include "model/model_impl.h"
#include "tools/platform_tools.h"
#include "tools/sim_tools.h"

namespace kelvara {

namespace {
const char* const kFailed = "削除に失敗しました:\n";
}

void AppModel::loadSnapshots() {
    d->setSnapshotsLoading(true);
    d->taskStarted();
    Tasks::run([f = d->config.flavour, tools = d->config.tools, model = d->self()] {
        auto list = PlatformTools::listSnapshots(f, tools);
        Tasks::post(model, [list = std::move(list)](AppModel& m) {
            m.d->setSnapshots(list);
            m.d->setSnapshotsLoading(false);
            m.d->taskEnded();
        });
    });
}

void AppModel::loadRuntimes() {
    d->setRuntimesLoading(true);
    d->taskStarted();
    Tasks::run([f = d->config.flavour, tools = d->config.tools, model = d->self()] {
        auto list = PlatformTools::listRuntimes(f, tools);
        Tasks::post(model, [list = std::move(list)](AppModel& m) {
            m.d->setRuntimes(list);
            m.d->setRuntimesLoading(false);
            m.d->taskEnded();
        });
    });
}

void AppModel::confirmDeleteSnapshots(const std::vector<std::string>& dates) {
    if (dates.empty()) return;
    PendingAction a;
    a.title = "ローカルスナップショット " +
              ModelText::count(static_cast<std::int64_t>(dates.size())) + " 件を削除しますか？";
    a.message = profile().words.snapshotsConfirmMessage + "\n\n";
    for (std::size_t i = 0; i < dates.size(); ++i) {
        if (i) a.message += "\n";
        a.message += dates[i];
    }
    a.destructiveLabel = "削除";
    a.perform = [model = d->self(), dates] {
        if (!model) return;
        auto& m = *model;
        m.d->setBusyMessage(std::string("スナップショットを削除中…"));
        m.d->taskStarted();
        Tasks::run([f = m.d->config.flavour, tools = m.d->config.tools, dates, model] {
            ShellResult r = PlatformTools::deleteSnapshots(f, dates, tools);
            Tasks::post(model, [r = std::move(r), n = dates.size()](AppModel& m) {
                m.d->setBusyMessage(std::nullopt);
                if (r.status == 0) {
                    m.addLog("ローカルスナップショット " +
                                 ModelText::count(static_cast<std::int64_t>(n)) + " 件を削除",
                             false);
                    m.setNotice(std::string(
                        "削除しました。容量への反映には少し時間がかかることがあります。"));
                } else if (r.err.find("-128") == std::string::npos) {
                    m.setNotice(kFailed + SimTools::failureText(r));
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
    a.destructiveLabel = "削除";
    a.perform = [model = d->self(), runtime] {
        if (!model) return;
        auto& m = *model;
        m.d->setBusyMessage(std::string("ランタイムを削除中…"));
        m.d->taskStarted();
        Tasks::run([f = m.d->config.flavour, tools = m.d->config.tools, runtime, model] {
            ShellResult r = PlatformTools::deleteRuntime(f, runtime.id, tools);
            Tasks::post(model, [r = std::move(r), runtime](AppModel& m) {
                m.d->setBusyMessage(std::nullopt);
                if (r.status == 0) {
                    m.addLog("ランタイム " + runtime.name + " を削除 (" +
                                 Fmt::bytes(runtime.sizeBytes) + ")",
                             false);
                    m.setNotice(runtime.name + " を削除しました。");
                } else {
                    m.setNotice(kFailed + SimTools::failureText(r));
                }
                m.loadRuntimes();
                m.refreshDisk();
                m.d->taskEnded();
            });
        });
    };
    setPendingAction(std::move(a));
}

void AppModel::confirmDeleteUnavailableSims() {
    PendingAction a;
    a.title = "使用不可のシミュレータを削除しますか？";
    a.message =
        "対応するランタイムが無くなった古いシミュレータデバイスを削除します (xcrun simctl delete "
        "unavailable)。";
    a.destructiveLabel = "削除";
    a.perform = [model = d->self()] {
        if (!model) return;
        auto& m = *model;
        m.d->setBusyMessage(std::string("シミュレータを整理中…"));
        m.d->taskStarted();
        Tasks::run([f = m.d->config.flavour, tools = m.d->config.tools, model] {
            ShellResult r = PlatformTools::removeUnavailable(f, tools);
            Tasks::post(model, [r = std::move(r)](AppModel& m) {
                m.d->setBusyMessage(std::nullopt);
                if (r.status == 0) {
                    m.addLog("使用不可のシミュレータを削除", false);
                    m.setNotice(std::string("使用不可のシミュレータを削除しました。"));
                } else {
                    m.setNotice("失敗しました:\n" + SimTools::failureText(r));
                }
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
