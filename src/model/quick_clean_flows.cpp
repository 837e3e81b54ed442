// SPDX-License-Identifier: GPL-3.0-or-later
// The quick clean by lines: measuring the lines (their places, their
// programs, what is running now) off the GUI thread, the totals the footer
// and the overview show, and the confirmation that frees the chosen lines
// with one administrator prompt at most.
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <unordered_set>
#include <utility>

#include "catalog/catalog.h"
#include "catalog/fmt.h"
#include "model/deletion_result.h"
#include "model/model_impl.h"
#include "tools/admin_runner.h"
#include "tools/bulk_empty.h"
#include "tools/cleaner.h"
#include "tools/running_programs.h"
#include "tools/shell.h"
#include "tools/tool_output.h"

namespace kelvara {

namespace {

std::int64_t secondsNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// The quick clean's administrator steps in one request to the helper (one
// prompt): the table commands, then the files, each removed only while it
// is still the item listed. Adds what became of them to `log`; false when
// any step failed (a dismissed prompt is no failure).
bool runAdministratorSteps(const std::vector<PreparedCommand>& commands,
                           const std::vector<Cleaner::ItemIdentity>& items, const ToolConfig& tools,
                           const PlatformWords& words, const Shell::StopFlag& stop,
                           std::vector<std::pair<std::string, bool>>& log) {
    std::vector<AdminProtocol::CommandItem> sent;
    std::vector<std::size_t> owner;  // the prepared command of each item sent
    for (std::size_t i = 0; i < commands.size(); ++i)
        for (const auto& item : commands[i].adminCommands) {
            sent.push_back(item);
            owner.push_back(i);
        }
    Cleaner::AdminDeletion done = Cleaner::removeAsAdministrator(items, sent, tools, stop);
    const RunOutcome how = done.outcome;
    if (how == RunOutcome::cancelled && stop && stop->load()) {
        // Stopped by the user: what the helper had done by then is reported
        // below with the rest; what it had not reached stays.
        log.emplace_back("クイッククリーン: 管理者の操作を中止しました", false);
        if (done.items.deleted.empty() && done.commands.empty()) return false;
    } else if (how == RunOutcome::cancelled && done.items.deleted.empty()) {
        log.emplace_back("クイッククリーン: 管理者の操作をキャンセルしました", false);
        return true;
    }
    if (how != RunOutcome::done && how != RunOutcome::failed && how != RunOutcome::cancelled) {
        log.emplace_back(
            "クイッククリーン: 管理者の操作に失敗: " + Shell::adminFailureText(done.run), true);
        return false;
    }
    bool ok = true;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        std::vector<ShellResult> own;
        for (std::size_t k = 0; k < owner.size() && k < done.commands.size(); ++k)
            if (owner[k] == i) own.push_back(done.commands[k]);
        const ShellResult r = AdminRunner::combined(own);
        if (stop && stop->load() && (own.empty() || r.outcome() == RunOutcome::cancelled)) {
            ok = false;
            log.emplace_back("クイッククリーン: 中止しました: " + commands[i].commandLine, false);
            continue;
        }
        const bool ran = !own.empty() && r.outcome() == RunOutcome::done;
        if (!ran) ok = false;
        const std::string last = ran ? ToolOutput::lastLines(r, 2) : Shell::adminFailureText(r);
        log.emplace_back(std::string(ran ? "クイッククリーン: 実行しました: "
                                         : "クイッククリーン: 失敗しました: ") +
                             commands[i].commandLine + (last.empty() ? "" : "\n" + last),
                         !ran);
    }
    if (items.empty()) return ok;
    // The files are reported as the deletion flow's administrator retry
    // reports its items: what went, what stayed and why, what was never answered.
    DeletionResult outcome;
    const bool allGone =
        how == RunOutcome::done && done.items.failed.empty() && done.unanswered.empty();
    outcome.kind = allGone ? DeletionResult::Kind::adminDeleted : DeletionResult::Kind::adminFailed;
    outcome.adminPaths = items.size();
    outcome.admin = std::move(done.run);
    outcome.adminAnswered =
        !done.items.deleted.empty() || !done.items.failed.empty() || !done.unanswered.empty();
    for (const auto& d : done.items.deleted) outcome.adminRemoved.push_back(d.path);
    outcome.adminKept = std::move(done.items.failed);
    outcome.adminUnanswered = std::move(done.unanswered);
    for (const auto& [line, error] : DeletionText::logLines(outcome, words))
        log.emplace_back("クイッククリーン: " + line, error);
    if (!allGone) {
        ok = false;
        log.emplace_back("クイッククリーン: " + DeletionText::notice(outcome, words), true);
    }
    return ok;
}

}  // namespace

bool AppModel::hasQuickLines() const {
    return !d->config.quickLines.empty();
}

const std::vector<QuickLineState>& AppModel::quickLines() const {
    return d->quickLines;
}

void AppModel::refreshQuickLines() {
    if (!hasQuickLines()) return;
    // One measure at a time; a request meanwhile measures once more after it.
    if (d->quickLinesTask) {
        d->quickLinesQueued = true;
        return;
    }
    auto task = std::make_shared<TaskHandle>();
    d->quickLinesTask = task;
    d->taskStarted();
    Tasks::run([task, lines = d->config.quickLines, states = d->states, store = d->store,
                tools = d->config.tools, proc = d->config.procRoot, model = d->self()] {
        auto measured = QuickCleanLines::measure(lines, states, *store, tools,
                                                 RunningPrograms::read(proc), secondsNow());
        Tasks::post(model, [task, measured = std::move(measured)](AppModel& m) mutable {
            m.d->taskEnded();
            if (m.d->quickLinesTask != task) return;
            m.d->quickLinesTask.reset();
            m.d->quickLines = std::move(measured);
            m.d->stalePaths.clear();
            for (const auto& s : m.d->quickLines)
                if (s.line.stale) m.d->stalePaths.insert(s.places.begin(), s.places.end());
            emit m.quickLinesChanged();
            if (m.d->quickLinesQueued) {
                m.d->quickLinesQueued = false;
                m.refreshQuickLines();
            }
        });
    });
}

AppModel::QuickTotals AppModel::quickTotals() const {
    QuickTotals t;
    for (const auto& s : d->quickLines) {
        if (!s.available) continue;
        if (s.line.ticked) {
            t.ticked += s.bytes;
            if (s.line.administrator()) t.administrator += s.bytes;
        } else if (s.line.stale) {
            t.stale += s.bytes;
        }
    }
    return t;
}

bool AppModel::isStaleItem(const std::string& path) const {
    return d->stalePaths.count(path) > 0;
}

std::vector<std::string> AppModel::staleEntryPaths() const {
    std::vector<std::string> out;
    if (d->stalePaths.empty()) return out;
    for (const auto& e : d->entries)
        if (d->stalePaths.count(e.path)) out.push_back(e.path);
    return out;
}

std::vector<std::string> AppModel::defaultQuickLineIds() const {
    std::vector<std::string> ids;
    for (const auto& l : d->config.quickLines)
        if (l.ticked) ids.push_back(l.id);
    return ids;
}

void AppModel::confirmQuickCleanLines(const std::vector<std::string>& ids) {
    const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
    // Each chosen line with its row, whose roots the bulk rule checks on
    // the pool (it reads the disk).
    struct Chosen {
        QuickCleanLine line;
        CleanCategory category;
        CategoryState state;
    };
    std::vector<Chosen> picked;
    std::vector<QuickCleanLine> chosen;
    for (const auto& l : d->config.quickLines) {
        if (!wanted.count(l.id)) continue;
        const CleanCategory* c = d->category(l.categoryId);
        if (!c) continue;
        // A row only its engine may change is freed by the engine's own
        // command, never as files; a danger row never in bulk.
        if (const auto refusal = BulkEmpty::categoryRefusal(*c))
            if (refusal->reason != BulkEmpty::Refusal::Reason::engineOnly || !l.command) continue;
        picked.push_back({l, *c, state(c->id)});
        chosen.push_back(l);
    }
    std::vector<std::string> rescan;
    for (const auto& l : chosen)
        if (std::find(rescan.begin(), rescan.end(), l.categoryId) == rescan.end())
            rescan.push_back(l.categoryId);
    d->prepareConfirmation(
        Impl::ConfirmScope::anywhere,
        [chosen = std::move(chosen), picked = std::move(picked), states = d->states,
         store = d->store, tools = d->config.tools, proc = d->config.procRoot,
         engines = d->engineFolders(), engineList = d->engineFolderList(), home = d->config.home,
         clock = d->config.clock(), trashId = profile().trashId,
         rescan = std::move(rescan)](const TaskHandle& task) mutable -> Impl::ConfirmStep {
            const std::int64_t now = secondsNow();
            // The bulk rule of every way of removing: nothing of a row whose
            // roots are, hold or lie inside a protected place ("/", the home,
            // a folder above it, ...).
            const auto protectedTable = BulkEmpty::protectedPlaces(home, engineList);
            std::unordered_set<std::string> refusedRows;
            for (const auto& p : picked)
                if (BulkEmpty::rootRefusal(p.state.roots, protectedTable, p.state.excluded))
                    refusedRows.insert(p.category.id);
            // A tool's own command is how an engine's folder is freed: the
            // rule stops only what would remove files.
            chosen.erase(std::remove_if(chosen.begin(), chosen.end(),
                                        [&](const QuickCleanLine& l) {
                                            return refusedRows.count(l.categoryId) > 0 &&
                                                   (!l.command || l.filesWhenMissing);
                                        }),
                         chosen.end());
            const auto engineTable = engines.table();
            ProtectedPlaces::ItemResolver items;
            const auto measured = QuickCleanLines::measure(chosen, states, *store, tools,
                                                           RunningPrograms::read(proc), now);
            if (task.cancelled()) return {};
            auto files = std::make_shared<std::vector<std::string>>();
            std::vector<PreparedCommand> userCommands, adminCommands;
            std::vector<std::string> adminFiles;
            std::unordered_set<std::string> seen;
            std::string lines;
            std::int64_t total = 0;
            int adminSteps = 0;
            bool takesTrash = false;
            for (const auto& s : measured) {
                if (task.cancelled()) return {};
                const std::string running = s.runningNote();
                if (!s.measured || !s.available || (s.places.empty() && !s.prepared)) {
                    if (!running.empty()) lines += "・" + s.line.name + ": " + running + "\n";
                    continue;
                }
                bool takes = false;
                if (s.prepared && !s.asFiles) {
                    (s.line.administrator() ? adminCommands : userCommands).push_back(*s.prepared);
                    takes = true;
                } else {
                    for (auto& t : QuickCleanLines::fileTargets(s, now)) {
                        // Never a folder only its engine may change.
                        if (!engines.reasonFor(t, engineTable, items).empty() ||
                            !seen.insert(t).second)
                            continue;
                        (s.line.administrator() ? adminFiles : *files).push_back(t);
                        takes = true;
                    }
                }
                if (!takes) continue;
                if (s.line.administrator()) ++adminSteps;
                takesTrash = takesTrash || (!trashId.empty() && s.line.categoryId == trashId);
                total += s.bytes;
                lines += "・" + s.line.name + " (" + s.methodText() + ") 約 " + Fmt::bytes(s.bytes);
                if (!running.empty()) lines += " — " + running;
                lines += "\n";
            }
            // What the administrator's removals may take: each item as it is
            // now, so the helper removes it only while it is still that file.
            const std::vector<Cleaner::ItemIdentity> adminItems = Cleaner::identify(adminFiles);
            const bool administrator = !adminItems.empty() || !adminCommands.empty();
            if (files->empty() && userCommands.empty() && !administrator)
                return [](AppModel& m) { m.setNotice(std::string("削除する項目がありません")); };
            auto rules = Impl::removalRules(protectedTable, nullptr, clock);
            return [files = sharePaths(std::move(*files)), userCommands, adminCommands, adminItems,
                    administrator, adminSteps, lines, total, rescan, rules,
                    takesTrash](AppModel& m) {
                PendingAction a;
                a.title = "クイッククリーンを実行しますか？";
                a.message = lines + "\n合計 約 " + Fmt::bytes(total) +
                            " を完全に削除します。実行中のプログラムのキャッシュは残します。";
                // The Trash's items are the user's own and do not come back.
                if (takesTrash) a.message += "\n\n" + std::string(Catalog::kTrashEmptyingNote);
                if (administrator)
                    a.message += "\n\n管理者の操作 " + std::to_string(adminSteps) +
                                 " 件のために、管理者パスワードの入力が 1 回求められます。";
                a.destructiveLabel = "完全に削除";
                a.perform = [model = m.d->self(), files, userCommands, adminCommands, adminItems,
                             administrator, rescan, rules] {
                    if (!model) return;
                    auto& m = *model;
                    m.d->setBusyMessage(std::string("クイッククリーンを実行中…"));
                    m.d->taskStarted();
                    // "中止" ends the command running (the helper's too) and
                    // skips the steps after it, the files' removal included.
                    const bool commands = administrator || !userCommands.empty();
                    Shell::StopFlag stop = commands ? m.d->startStoppable() : Shell::StopFlag{};
                    Tasks::run([files, userCommands, adminCommands, adminItems, administrator,
                                rescan, rules, tools = m.d->config.tools, words = m.profile().words,
                                stop, model] {
                        // The administrator steps first: the one prompt comes
                        // at the start, and the rest runs without the user.
                        std::vector<std::pair<std::string, bool>> log;
                        bool ok = true;
                        const auto stopped = [&stop] { return stop && stop->load(); };
                        if (administrator)
                            ok = runAdministratorSteps(adminCommands, adminItems, tools, words,
                                                       stop, log);
                        for (const auto& c : userCommands) {
                            if (stopped()) break;
                            const ShellResult r = NativeCommands::run(c, tools, stop);
                            if (r.outcome() == RunOutcome::cancelled && stopped()) {
                                log.emplace_back("クイッククリーン: 中止しました: " + c.commandLine,
                                                 false);
                                break;
                            }
                            const std::string last = ToolOutput::lastLines(r, 2);
                            if (r.status != 0) ok = false;
                            log.emplace_back(
                                std::string(r.status == 0 ? "クイッククリーン: 実行しました: "
                                                          : "クイッククリーン: 失敗しました: ") +
                                    c.commandLine + (last.empty() ? "" : "\n" + last),
                                r.status != 0);
                        }
                        Tasks::post(model, [files, rescan, rules, log, ok,
                                            stopped = stopped()](AppModel& m) {
                            m.d->endStoppable();
                            m.d->setBusyMessage(std::nullopt);
                            for (const auto& [line, error] : log) m.addLog(line, error);
                            emit m.quickCleanCommandsFinished(ok && !stopped);
                            if (!files->empty() && !stopped) {
                                m.d->performDelete(files, true, rescan, rules);
                            } else {
                                for (const auto& id : rescan)
                                    if (const CleanCategory* c = m.d->category(id)) {
                                        const CleanCategory copy = *c;
                                        m.scan(copy);
                                    }
                                m.refreshDisk();
                                m.setNotice(
                                    std::string(stopped ? "クイッククリーンを中止しました。"
                                                : ok ? "クイッククリーンを実行しました。"
                                                     : "クイッククリーンの一部に失敗しました。"
                                                       "アクティビティログを確認してください。"));
                            }
                            m.d->taskEnded();
                        });
                    });
                };
                m.setPendingAction(std::move(a));
            };
        });
}

}  // namespace kelvara
