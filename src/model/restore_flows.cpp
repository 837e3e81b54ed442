// SPDX-License-Identifier: GPL-3.0-or-later
// Restoring from the Trash: the Trash category's rows put back, the moves
// to the Trash of this session taken back in turn, the batch question when
// places are taken, and the size corrections and messages afterwards.
#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "model/model_impl.h"
#include "platform/path_text.h"
#include "platform/trash.h"
#include "platform/trash_restore.h"

namespace kelvara {

namespace {

using ModelText::count;

// The cast selects the overload brought in from ModelText; without it this function would call
// itself without end.
std::string count(std::size_t n) {
    return count(static_cast<std::int64_t>(n));
}

constexpr const char* kNothingLeft = "ゴミ箱にもう残っていないため、元に戻せる項目がありません。";

// One line per item, whatever its name holds.
std::string nameOf(const Platform::TrashedItem& item) {
    // An item with no recorded original path is named after its file in the Trash, so a message
    // still has something to show.
    const std::string& shown = item.originalPath.empty() ? item.file : item.originalPath;
    return PathText::singleLine(PathText::lastComponent(shown));
}

// What a restore did, as the notice and the log tell it.
struct RestoreReport {
    std::size_t restored = 0;
    // Left in the Trash because the place was taken and the answer was to skip.
    std::size_t skipped = 0;
    std::size_t gone = 0;  // no longer in the Trash
    // Refused by the system (no permission, a read-only volume), and the rest.
    std::vector<std::pair<std::string, std::string>> refused;  // name, reason
    // Errors that are neither a refusal nor an item that has vanished, such as a full disk.
    std::vector<std::pair<std::string, std::string>> failed;
};

// Decides by errno which of the report's two lists a failure joins, and so which sentence of the
// notice it appears under.
bool isRefusal(int err) {
    return err == EACCES || err == EPERM || err == EROFS;
}

// Shows at most three items and says nothing of the rest: with five failures, three lines come
// out, and the caller's count gives the five. Lines are joined without a trailing break, and an
// empty list gives an empty string.
std::string failureLines(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string out;
    const std::size_t shown = std::min<std::size_t>(items.size(), 3);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) out += "\n";
        out += "・" + items[i].first + ": " + items[i].second;
    }
    return out;
}

// The first sentence is there even when nothing was restored and then counts 0; the other
// paragraphs appear only when their number is not zero.
std::string noticeOf(const RestoreReport& r) {
    std::string text = count(r.restored) + " 項目をゴミ箱から元に戻しました。";
    if (r.skipped)
        text += "\n\n" + count(r.skipped) +
                " 項目は元の場所に同じ名前の項目があるためスキップしました。";
    if (r.gone) text += "\n\n" + count(r.gone) + " 項目はもうゴミ箱にありません。";
    if (!r.refused.empty())
        text += "\n\n" + count(r.refused.size()) +
                " 項目はアクセス権が無いか書き込めない場所のため元に戻せませんでした。\n" +
                failureLines(r.refused);
    if (!r.failed.empty())
        text += "\n\n" + count(r.failed.size()) + " 項目は元に戻せませんでした。\n" +
                failureLines(r.failed);
    return text;
}

}  // namespace

bool AppModel::showsTrashedItems() const {
    const auto cat = selectedCategory();
    return cat && profile().isTrash(cat->id);
}

// The empty list is ruled out first, because all_of is true for it. A single path that is no Trash
// slot makes the whole selection unrestorable.
bool AppModel::canRestore(const std::vector<std::string>& paths) const {
    return !paths.empty() && std::all_of(paths.begin(), paths.end(), [](const std::string& p) {
        return Platform::trashSlotOf(p).has_value();
    });
}

// Moves are taken back last first, so only the end of the list is offered. The id lets undoMove
// notice that another move has come on top since.
std::optional<Uuid> AppModel::undoableMove() const {
    if (d->trashMoves.empty()) return std::nullopt;
    return d->trashMoves.back().id;
}

std::optional<Uuid> AppModel::undoableMoveLogId() const {
    if (d->trashMoves.empty()) return std::nullopt;
    return d->trashMoves.back().logId;
}

// With no move left, undoableMove gives nullopt, which differs from a held id, so the offer lapses
// in that case too.
std::optional<Uuid> AppModel::noticeMove() const {
    // Only the last move is taken back; an older notice's offer has lapsed.
    if (!d->noticeMove || d->noticeMove != undoableMove()) return std::nullopt;
    return d->noticeMove;
}

// Gives an empty list for permanent deletions and for results of another kind, which
// recordTrashMove then declines to record. Items without a path in the Trash are left out, as
// there is nothing to find them by.
std::vector<std::string> AppModel::Impl::trashedPaths(const DeletionResult& result) {
    std::vector<std::string> out;
    if (result.kind != DeletionResult::Kind::items || result.permanent) return out;
    for (const auto& item : result.deleted)
        if (!item.trashedPath.empty()) out.push_back(item.trashedPath);
    return out;
}

std::optional<Uuid> AppModel::Impl::recordTrashMove(const DeletionResult& result, const Uuid& logId,
                                                    std::vector<std::string> trashed) {
    if (result.kind != DeletionResult::Kind::items || result.permanent || trashed.empty())
        return std::nullopt;
    TrashMove move;
    move.id = Uuid::random();
    move.logId = logId;
    move.trashed = std::move(trashed);
    // Copied before the move is handed to the list, for the return value.
    const Uuid id = move.id;
    trashMoves.push_back(std::move(move));
    emit q->undoableMoveChanged();
    return id;
}

// The move and the text are both set before the signal, so a listener asking noticeMove sees the
// pair that belongs together.
void AppModel::Impl::setNoticeWithUndo(const std::string& text, const Uuid& move) {
    noticeMove = move;
    notice = text;
    emit q->noticeChanged();
}

// Sorts the look-ups into items still there, a number of missing ones and the names whose places
// are taken. It runs inside the task and touches no model state; the step it returns does that,
// through offerRestore.
AppModel::Impl::ConfirmStep AppModel::Impl::restoreStep(
    std::vector<std::optional<Platform::TrashedItem>> found, std::optional<Uuid> move,
    const TaskHandle& task) {
    auto items = std::make_shared<std::vector<Platform::TrashedItem>>();
    std::size_t gone = 0;
    std::vector<std::string> taken;
    for (auto& f : found) {
        // A cancelled task hands back an empty step, so no question comes of it.
        if (task.cancelled()) return {};
        if (!f) {
            ++gone;
            continue;
        }
        // Looked at only for the question: the restore never replaces.
        if (Platform::originalPlaceTaken(*f)) taken.push_back(nameOf(*f));
        // Moved only after its place was checked and its name taken, since the entry is emptied
        // here.
        items->push_back(std::move(*f));
    }
    return [items = std::shared_ptr<const std::vector<Platform::TrashedItem>>(std::move(items)),
            gone, move,
            taken = std::move(taken)](AppModel& m) { m.d->offerRestore(items, gone, move, taken); };
}

// Passes no move, so the list of moves stays as it is. A move whose items come back this way
// remains listed until it is undone itself.
void AppModel::restoreFromTrash(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    d->prepareConfirmation(Impl::ConfirmScope::selection, [paths](const TaskHandle& task) {
        return Impl::restoreStep(Platform::trashedItemsAt(paths), std::nullopt, task);
    });
}

void AppModel::undoMove(const Uuid& move) {
    // Ignores a stale id, from a button shown before a newer move for instance, and any request
    // while a busy message is up.
    if (d->trashMoves.empty() || d->trashMoves.back().id != move || d->busyMessage) return;
    // By their places in the Trash: an item of the same name trashed later
    // is another item and stays.
    d->prepareConfirmation(Impl::ConfirmScope::anywhere, [trashed = d->trashMoves.back().trashed,
                                                          move](const TaskHandle& task) {
        return Impl::restoreStep(Platform::trashedItemsAt(trashed), move, task);
    });
}

// Ends in one of three ways: a notice that nothing is left, a restore at once when no place is
// taken, or a question whose two answers both lead to performRestore.
void AppModel::Impl::offerRestore(SharedItems items, std::size_t gone, std::optional<Uuid> move,
                                  const std::vector<std::string>& taken) {
    if (items->empty()) {
        // Nothing of the move is left to take back: it leaves the list.
        if (move && !trashMoves.empty() && trashMoves.back().id == *move) {
            trashMoves.pop_back();
            emit q->undoableMoveChanged();
        }
        q->setNotice(std::string(kNothingLeft));
        return;
    }
    if (taken.empty()) {
        // No place was taken when looked at, but one may be by now; fail leaves such an item to be
        // reported rather than renamed without asking.
        performRestore(items, Platform::RestoreConflict::fail, gone, move);
        return;
    }
    PendingAction a;
    a.title = count(taken.size()) + " 項目の元の場所に同じ名前の項目があります";
    a.message =
        "元に戻す " + count(items->size()) +
        " 項目のうち、次の項目の元の場所にはすでに別の項目があります。上書きはしません。\n\n";
    const std::size_t shown = std::min<std::size_t>(taken.size(), 5);
    for (std::size_t i = 0; i < shown; ++i) a.message += (i ? "\n" : "") + taken[i];
    // With seven taken places, five names are listed and this line counts the other 2.
    if (taken.size() > 5) a.message += "\n…ほか " + count(taken.size() - 5) + " 項目";
    a.message += "\n\n「両方残す」は「名前 (2)」のように番号を付けて元に戻します。";
    a.destructiveLabel = "両方残す";
    // The main button is used for keeping both, which replaces nothing, so it is not marked as
    // destructive.
    a.destructive = false;
    // The answer may come after the model is gone, hence the check before use. The item list is
    // shared by both answers, not copied.
    a.perform = [model = self(), items, gone, move] {
        if (model) model->d->performRestore(items, Platform::RestoreConflict::keepBoth, gone, move);
    };
    a.alternativeLabel = "スキップ";
    a.alternative = [model = self(), items, gone, move] {
        if (model) model->d->performRestore(items, Platform::RestoreConflict::skip, gone, move);
    };
    // The move is still in the list while the question is open, so leaving it unanswered keeps the
    // move undoable.
    q->setPendingAction(std::move(a));
}

void AppModel::Impl::performRestore(SharedItems items, Platform::RestoreConflict conflict,
                                    std::size_t gone, std::optional<Uuid> move) {
    // Checked again, since another move may have been recorded while the question was open; that
    // one must stay. The move leaves the list before the work starts and is not put back when
    // items fail or are skipped.
    if (move && !trashMoves.empty() && trashMoves.back().id == *move) {
        trashMoves.pop_back();
        emit q->undoableMoveChanged();
    }
    if (noticeMove) q->setNotice(std::nullopt);
    setBusyMessage(std::string("元に戻しています…"));
    taskStarted();
    Tasks::run([items, conflict, gone, store = store, model = self()] {
        // What each item held in the Trash leaves the trash's measured size,
        // its info file with it.
        std::vector<std::pair<std::int64_t, std::int64_t>> held;
        std::vector<std::int64_t> infoSizes;
        for (const auto& item : *items) {
            // Sizes are read before the restore, because afterwards nothing is left at these paths
            // to measure. The stored size is preferred, with lstat for items not yet measured.
            const auto known = store->get(item.file);
            held.push_back(
                {known ? *known : ModelText::lstatSize(item.file), store->linkedBytes(item.file)});
            infoSizes.push_back(item.infoFile.empty() ? 0 : ModelText::lstatSize(item.infoFile));
        }
        // The results are matched to items, held and infoSizes by index, so all four must keep the
        // same order.
        const auto results = Platform::restoreItems(*items, conflict);
        auto report = std::make_shared<RestoreReport>();
        report->gone = gone;
        std::vector<std::string> returned;
        for (std::size_t i = 0; i < items->size(); ++i) {
            const auto& item = (*items)[i];
            const auto& r = results[i];
            switch (r.status) {
                case Platform::RestoreResult::Status::restored:
                    ++report->restored;
                    store->removeSubtree(item.file);
                    // Uses the amounts noted beforehand: an item held as 5000 bytes with 1000
                    // linked is adjusted by -5000 and -1000.
                    store->adjust(item.file, -held[i].first, -held[i].second);
                    // The info file's size is taken off only once the file is really gone; one
                    // left behind still takes up room.
                    if (!item.infoFile.empty() && !ModelText::fileExists(item.infoFile))
                        store->adjust(item.infoFile, -infoSizes[i]);
                    returned.push_back(r.restoredPath);
                    break;
                case Platform::RestoreResult::Status::skipped:
                    ++report->skipped;
                    break;
                case Platform::RestoreResult::Status::failed:
                    // ENOENT alone may concern the destination, so the item counts as gone only if
                    // its own file is missing as well. It then adds to those missing before the
                    // restore began.
                    if (r.error == ENOENT && !ModelText::fileExists(item.file))
                        ++report->gone;
                    else
                        (isRefusal(r.error) ? report->refused : report->failed)
                            .push_back({nameOf(item), r.description});
                    break;
            }
        }
        Tasks::post(model, [report, returned = std::move(returned)](AppModel& m) {
            auto& d = *m.d;
            d.setBusyMessage(std::nullopt);
            m.refreshCategorySizes();
            m.refreshDisk();
            m.loadEntries();
            // The Trash and the categories the items went back into are
            // measured again, as after a deletion.
            std::vector<std::string> toScan{m.profile().trashId};
            for (const auto& c : d.categories) {
                // A category is measured again when at least one restored path lies within one of
                // its roots; skipped and failed items play no part.
                const auto roots = m.state(c.id).roots;
                const bool holds =
                    std::any_of(returned.begin(), returned.end(), [&](const auto& p) {
                        return std::any_of(roots.begin(), roots.end(),
                                           [&](const auto& r) { return PathText::isWithin(p, r); });
                    });
                if (holds) toScan.push_back(c.id);
            }
            std::sort(toScan.begin(), toScan.end());
            // The Trash may be among the categories matched too. Sorting puts equal ids side by
            // side so that unique drops the repeat and no category is scanned twice.
            toScan.erase(std::unique(toScan.begin(), toScan.end()), toScan.end());
            for (const auto& id : toScan)
                if (const CleanCategory* c = d.category(id)) {
                    // The pointer leads into the model's own data, so the scan gets a copy that
                    // holds whatever it changes there.
                    const CleanCategory copy = *c;
                    m.scan(copy);
                }
            if (report->restored)
                m.addLog(count(report->restored) + " 項目をゴミ箱から元に戻しました", false);
            // Skipped and vanished items are told in the notice but are not logged as errors.
            const std::size_t notDone = report->refused.size() + report->failed.size();
            if (notDone) m.addLog(count(notDone) + " 項目を元に戻せませんでした", true);
            emit m.restoreFinished();
            m.setNotice(noticeOf(*report));
            // Pairs with taskStarted in performRestore and comes last, so the task counts as
            // running until the follow-up work is done.
            d.taskEnded();
        });
    });
}

}  // namespace kelvara
