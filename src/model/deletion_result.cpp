// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/deletion_result.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "catalog/fmt.h"
#include "model/model_impl.h"
#include "platform/path_text.h"
#include "tools/shell.h"
#include "tools/tool_output.h"

namespace kelvara {

namespace {

using ModelText::count;

std::string count(std::size_t n) {
    return count(static_cast<std::int64_t>(n));
}

// Items even the administrator may not remove: the script runner's rm says
// so in words; the helper answers the errno for each.
int protectedLines(const DeletionResult& r) {
    if (!r.adminAnswered) return ToolOutput::refusedRemovals(r.admin.err);
    int k = 0;
    for (const auto& f : r.adminKept)
        if (Cleaner::underlyingErrno(f.error) == EPERM &&
            f.error.description.rfind("cannot remove", 0) == 0)
            ++k;
    return k;
}

// The helper's answers when it kept items for other reasons (changed,
// link, mount, cut short): how many went, and why the first few stayed.
std::string keptText(const DeletionResult& r) {
    std::string text;
    if (!r.adminRemoved.empty()) text = count(r.adminRemoved.size()) + " 項目を削除しました。";
    const std::size_t kept = r.adminKept.size() + r.adminUnanswered.size();
    if (!text.empty()) text += "\n";
    text += count(kept) + " 項目は削除できませんでした。";
    std::size_t shown = 0;
    for (const auto& f : r.adminKept) {
        if (shown++ == 3) break;
        text += "\n・" + PathText::singleLine(PathText::lastComponent(f.path)) + ": " +
                f.error.description;
    }
    for (const auto& u : r.adminUnanswered) {
        if (shown++ == 3) break;
        text += "\n・" + PathText::singleLine(PathText::lastComponent(u)) +
                ": 管理者権限の削除から応答がありませんでした";
    }
    return text;
}

std::int64_t sizeOf(const std::vector<DeletedItem>& items) {
    std::int64_t sum = 0;
    for (const auto& item : items) sum += item.size;
    return sum;
}

std::string firstLine(const DeletionResult& r) {
    const std::string n = count(r.deleted.size());
    const std::string bytes = Fmt::bytes(sizeOf(r.deleted));
    if (!r.permanent)
        return n + " 項目 (約 " + bytes +
               ") をゴミ箱に入れました。容量を解放するにはゴミ箱を空にしてください。";
    return n + " 項目を削除し、約 " + bytes + " を解放しました。";
}

// Why the administrator command failed: its own words, and the signal that
// ended it; when it said nothing, at least its exit status.
std::string adminFailureText(const ShellResult& result) {
    if (auto explained = Shell::adminUnavailableExplanation(result)) return *explained;
    std::string text = ToolOutput::outputText(result);
    std::string reason;
    if (result.signal != 0) {
        const char* name = ::strsignal(result.signal);
        reason = "管理者権限のコマンドがシグナル " + count(std::int64_t{result.signal}) +
                 (name ? std::string(" (") + name + ")" : std::string()) + " で終了しました。";
    } else if (text.empty()) {
        reason = "管理者権限のコマンドが終了コード " + count(std::int64_t{result.status}) +
                 " で終了しました。";
    }
    if (!reason.empty()) text += (text.empty() ? "" : "\n") + reason;
    return text;
}

}  // namespace

bool DeletionResult::succeeded() const {
    switch (kind) {
        case Kind::items:
            return failed.empty();
        case Kind::adminDeleted:
            return true;
        case Kind::adminCancelled:
        case Kind::adminFailed:
            return false;
    }
    return false;
}

DeletionResult deletionResultOf(const DeleteOutcome& outcome, bool permanent,
                                const FlavourServices& services) {
    DeletionResult r;
    r.kind = DeletionResult::Kind::items;
    r.permanent = permanent;
    r.deleted = outcome.deleted;
    r.protectedPaths = services.protectedPaths(outcome);
    r.refused = services.permissionDenied(outcome);
    std::unordered_set<std::string> special(r.protectedPaths.begin(), r.protectedPaths.end());
    special.insert(r.refused.begin(), r.refused.end());
    for (const auto& f : outcome.failed)
        if (!special.count(f.path)) r.failed.push_back(f);
    return r;
}

namespace DeletionText {

std::string notice(const DeletionResult& r, const PlatformWords& words) {
    switch (r.kind) {
        case DeletionResult::Kind::adminDeleted:
            return count(r.adminPaths) + " 項目を削除しました。";
        case DeletionResult::Kind::adminCancelled:
            return "キャンセルしました。";
        case DeletionResult::Kind::adminFailed: {
            const int k = protectedLines(r);
            const std::size_t kept = r.adminKept.size() + r.adminUnanswered.size();
            if (k > 0 && (!r.adminAnswered || static_cast<std::size_t>(k) == kept))
                return count(std::int64_t{k}) + words.protectedEvenForAdmin;
            if (r.adminAnswered && kept > 0) return keptText(r);
            return "削除に失敗しました:\n" +
                   std::string(PathText::firstCharacters(adminFailureText(r.admin), 600));
        }
        case DeletionResult::Kind::items:
            break;
    }
    std::string message = firstLine(r);
    if (!r.protectedPaths.empty())
        message += "\n\n" + count(r.protectedPaths.size()) + words.protectedSkipped;
    if (!r.failed.empty()) {
        message +=
            "\n\n" + count(r.failed.size()) + " 項目は削除できませんでした (使用中の可能性)。\n";
        const std::size_t shown = std::min<std::size_t>(r.failed.size(), 3);
        for (std::size_t i = 0; i < shown; ++i) {
            if (i) message += "\n";
            message += "・" + PathText::singleLine(PathText::lastComponent(r.failed[i].path)) +
                       ": " + r.failed[i].error.description;
        }
    }
    return message;
}

std::vector<std::pair<std::string, bool>> logLines(const DeletionResult& r,
                                                   const PlatformWords& words) {
    switch (r.kind) {
        case DeletionResult::Kind::adminDeleted:
            return {{"管理者権限で " + count(r.adminPaths) + " 項目を削除", false}};
        case DeletionResult::Kind::adminCancelled:
            return {};
        case DeletionResult::Kind::adminFailed: {
            const int k = protectedLines(r);
            const std::size_t kept = r.adminKept.size() + r.adminUnanswered.size();
            if (!r.adminAnswered || kept == 0 || static_cast<std::size_t>(k) == kept)
                return {
                    {"管理者削除で " + count(std::int64_t{k}) + " 項目が保護のため削除不可", true}};
            std::vector<std::pair<std::string, bool>> lines;
            if (!r.adminRemoved.empty())
                lines.push_back(
                    {"管理者権限で " + count(r.adminRemoved.size()) + " 項目を削除", false});
            lines.push_back({"管理者削除で " + count(kept) + " 項目を削除できませんでした", true});
            return lines;
        }
        case DeletionResult::Kind::items:
            break;
    }
    std::vector<std::pair<std::string, bool>> lines{{firstLine(r), false}};
    if (!r.protectedPaths.empty())
        lines.push_back({count(r.protectedPaths.size()) + words.protectedSkippedLog, false});
    if (!r.failed.empty()) lines.push_back({count(r.failed.size()) + " 項目の削除に失敗", true});
    return lines;
}

}  // namespace DeletionText

}  // namespace kelvara
