// SPDX-License-Identifier: GPL-3.0-or-later
// The native cleaning commands of a category (journald's, apt's, Docker's,
// npm's, ...): which the category screen offers, their confirmation with the
// exact command line, the run and its result, and the rule that keeps the
// folders only an engine may change from being deleted as files.
#include <utility>

#include "model/model_impl.h"
#include "platform/path_text.h"
#include "tools/native_commands.h"
#include "tools/shell.h"
#include "tools/tool_output.h"

namespace kelvara {

std::vector<NativeCommand> AppModel::nativeCommands(const CleanCategory& category) const {
    if (category.kind != CategoryKind::folders) return {};
    return d->config.services->nativeCommands(category.id, d->config.tools);
}

std::string AppModel::engineOnlyReason(const CleanCategory& category) const {
    if (const CleanCategory* known = d->category(category.id)) return known->engineOnly;
    return category.engineOnly;
}

std::string AppModel::engineOnlyReasonFor(const std::string& path) const {
    return d->engineFolders().reasonFor(path);
}

namespace {

std::string withoutEllipsis(std::string label) {
    const std::string ellipsis = "…";
    if (label.size() >= ellipsis.size() &&
        label.compare(label.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
        label.resize(label.size() - ellipsis.size());
    return label;
}

}  // namespace

void AppModel::confirmNativeCommand(const CleanCategory& category, const std::string& commandId) {
    std::optional<NativeCommand> command;
    for (auto& c : nativeCommands(category))
        if (c.id == commandId) command = std::move(c);
    if (!command) return;

    // Preparing the snap command lists the revisions first: off this thread.
    d->setBusyMessage(std::string("確認中…"));
    d->taskStarted();
    Tasks::run([command = *command, category, tools = d->config.tools, model = d->self()] {
        auto prepared = NativeCommands::prepare(command, tools);
        Tasks::post(model, [prepared = std::move(prepared), category](AppModel& m) {
            m.d->setBusyMessage(std::nullopt);
            m.d->taskEnded();
            if (!prepared) {
                m.setNotice(std::string("コマンドが見つかりません。"));
                return;
            }
            for (const auto& problem : prepared->problems) m.addLog(problem, true);
            if (prepared->nothingToDo) {
                m.setNotice(*prepared->nothingToDo);
                return;
            }
            const NativeCommand& c = prepared->command;
            PendingAction a;
            a.title = "「" + category.name + "」で次のコマンドを実行しますか？";
            a.message = withoutEllipsis(c.label) + "\n\n実行するコマンド:\n" +
                        prepared->commandLine + "\n\n削除されるもの: " + c.removes +
                        "\n残るもの: " + c.keeps;
            // Already root: the helper's work runs in this process, unasked.
            if (prepared->asAdministrator && !m.d->config.tools.runningAsRoot)
                a.message += "\n\n管理者パスワードの入力が求められます。";
            a.destructiveLabel = "実行";
            a.perform = [model = m.d->self(), prepared = *prepared, category] {
                if (!model) return;
                auto& m = *model;
                m.d->setBusyMessage(std::string("コマンドを実行中…"));
                m.d->taskStarted();
                Shell::StopFlag stop = m.d->startStoppable();
                Tasks::run([prepared, category, tools = m.d->config.tools, stop, model] {
                    ShellResult r = NativeCommands::run(prepared, tools, stop);
                    Tasks::post(model, [r = std::move(r), prepared, category](AppModel& m) {
                        m.d->endStoppable();
                        m.d->setBusyMessage(std::nullopt);
                        const std::string last = ToolOutput::lastLines(r);
                        const std::string& line = prepared.commandLine;
                        if (r.outcome() == RunOutcome::done) {
                            m.addLog("「" + category.name + "」を整理: " + line +
                                         (last.empty() ? "" : "\n" + last),
                                     false);
                            m.setNotice("実行しました: " + line +
                                        (last.empty() ? "" : "\n\n" + last));
                        } else if (r.outcome() == RunOutcome::cancelled) {
                            m.setNotice(std::string("キャンセルしました。"));
                        } else {
                            std::string why =
                                prepared.asAdministrator && Shell::adminUnavailableExplanation(r)
                                    ? *Shell::adminUnavailableExplanation(r)
                                    : last;
                            if (r.timedOut)
                                why = "時間内に終わらなかったため中止しました。" +
                                      (why.empty() ? std::string() : "\n" + why);
                            m.addLog("「" + category.name + "」の整理に失敗: " + line +
                                         (why.empty() ? "" : "\n" + why),
                                     true);
                            m.setNotice("失敗しました: " + line +
                                        (why.empty() ? "" : "\n\n" + why));
                        }
                        // What the command freed shows in the sizes of the
                        // categories it touches.
                        for (const auto& id : NativeCommands::refreshedCategories(prepared.command))
                            if (const CleanCategory* c = m.d->category(id)) {
                                const CleanCategory copy = *c;
                                m.scan(copy);
                            }
                        m.refreshDisk();
                        emit m.nativeCommandFinished(prepared.command.id,
                                                     r.outcome() == RunOutcome::done);
                        m.d->taskEnded();
                    });
                });
            };
            m.setPendingAction(std::move(a));
        });
    });
}

}  // namespace kelvara
