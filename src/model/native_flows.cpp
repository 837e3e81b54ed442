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
    const auto it = d->nativeCommands.find(category.id);
    return it == d->nativeCommands.end() ? std::vector<NativeCommand>{} : it->second;
}

bool AppModel::nativeCommandsKnown() const {
    return d->nativeCommandsKnown;
}

void AppModel::Impl::findNativeCommands() {
    // Finding a command's program reads folders: on the pool.
    std::vector<std::string> ids;
    for (const auto& c : categories)
        if (c.kind == CategoryKind::folders) ids.push_back(c.id);
    taskStarted();
    Tasks::run(
        [ids = std::move(ids), services = config.services, tools = config.tools, model = self()] {
            std::map<std::string, std::vector<NativeCommand>> found;
            for (const auto& id : ids)
                if (auto commands = services->nativeCommands(id, tools); !commands.empty())
                    found[id] = std::move(commands);
            Tasks::post(model, [found = std::move(found)](AppModel& m) mutable {
                auto& d = *m.d;
                // Told when a menu would change: commands compare by id.
                const auto ids = [](const std::map<std::string, std::vector<NativeCommand>>& by) {
                    std::vector<std::pair<std::string, std::string>> out;
                    for (const auto& [category, commands] : by)
                        for (const auto& c : commands) out.emplace_back(category, c.id);
                    return out;
                };
                const bool changed = !d.nativeCommandsKnown || ids(found) != ids(d.nativeCommands);
                d.nativeCommands = std::move(found);
                d.nativeCommandsKnown = true;
                if (changed) emit m.nativeCommandsChanged();
                d.taskEnded();
            });
        });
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
