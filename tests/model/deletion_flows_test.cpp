// SPDX-License-Identifier: GPL-3.0-or-later
// Deletions: every confirmation text, the deletion with its size
// corrections and browser moves, the result texts and the administrator retry.
#include <QSignalSpy>

#include <cerrno>
#include <cstring>

#include "catalog/catalog.h"
#include "catalog/fmt.h"
#include "fixtures/pending_action.h"
#include "fixtures/stand_ins.h"
#include "fixtures/temp_dir.h"
#include "model_support.h"
#include "platform/path_text.h"
#include "tools/admin_protocol.h"

namespace kelvara {
namespace {

using namespace fixtures;

using Status = CategoryState::Status;

const char* const kSafe =
    "削除しても必要に応じて自動的に再生成されます。関連アプリを終了してから削除すると確実です。";
const char* const kCaution =
    "アプリの設定やデータが含まれる場合があります。中身を確認し、不要なものだけ個別に削除してくださ"
    "い。";
const char* const kDanger =
    "削除するとデータを失う可能性があります。内容を理解している場合のみ削除してください。";
const char* const kCannotUndo = "\n\nこの操作は取り消せません。";

DeleteError failure(int err) {
    DeleteError e;
    e.domain = DeleteError::kCocoaDomain;
    e.code = err == ENOENT ? 4 : 513;
    e.description = std::string("desc ") + std::to_string(err);
    e.underlying = std::make_shared<const DeleteError>(DeleteError::posix(err));
    return e;
}

class DeletionTest : public FlavouredModelTest {
  protected:
    std::string caches, trash, logs, data;

    void SetUp() override {
        ModelTest::SetUp();
        caches = home + "/Library/Caches";
        trash = home + "/.Trash";
        logs = home + "/Library/Logs";
        for (int i = 1; i <= 7; ++i)
            ASSERT_TRUE(fixtures::writeFile(caches + "/item" + std::to_string(i), 10000 * i));
        ASSERT_TRUE(fixtures::writeFile(caches + "/folder/a/b", 64000));
        ASSERT_TRUE(fixtures::writeFile(caches + "/folder/c", 32000));
        ASSERT_TRUE(fixtures::writeFile(trash + "/old1", 5000));
        ASSERT_TRUE(fixtures::writeFile(trash + "/old2/x", 5000));
        ASSERT_TRUE(fixtures::writeFile(logs + "/l1", 3000));
        categories = {
            folderCategory("user_caches", {caches}, true, Risk::safe, "ユーザーキャッシュ"),
            folderCategory("user_logs", {logs}, true, Risk::caution, "ユーザーログ"),
            folderCategory("danger", {home + "/Danger"}, false, Risk::danger, "危険"),
            folderCategory("trash", {trash}, true, Risk::safe, "ゴミ箱"),
            folderCategory("never", {home + "/Never"}, false, Risk::safe, "未走査")};
        ASSERT_TRUE(fixtures::writeFile(home + "/Danger/d", 1000));
        ASSERT_TRUE(fixtures::writeFile(home + "/Never/n", 1000));
        data = root.sub("data");
        setenv("XDG_DATA_HOME", data.c_str(), 1);
    }

    void scanAndWait(const std::vector<std::string>& ids) {
        for (const auto& id : ids) model->scan(cat(id));
        ASSERT_TRUE(waitIdle());
    }

    // Accepts the pending confirmation the way the window does.
    void accept() { ASSERT_TRUE(fixtures::acceptPending(*model)); }
};

struct ConfirmCase {
    const char* name;
    std::function<void(DeletionTest&, AppModel&)> act;
    std::function<std::string(DeletionTest&, AppModel&)> title, message;
    std::string label;
};

TEST_P(DeletionTest, ConfirmationTexts) {
    AppModel& m = makeModel();
    scanAndWait({"user_caches", "user_logs", "danger", "trash"});
    const auto sz = [&](const std::string& p) { return fixtures::allocatedSize(p); };
    std::vector<std::string> seven;
    std::int64_t sevenTotal = 0;
    for (int i = 1; i <= 7; ++i) {
        seven.push_back(caches + "/item" + std::to_string(i));
        sevenTotal += sz(seven.back());
    }
    const std::vector<ConfirmCase> cases = {
        {"seven paths to the Trash",
         [&](DeletionTest&, AppModel& mm) { mm.confirmDelete(seven, false); },
         [](auto&, auto&) { return std::string("7 項目をゴミ箱に入れますか？"); },
         [&](auto&, auto&) {
             return "合計 " + Fmt::bytes(sevenTotal) +
                    "\n\nitem1\nitem2\nitem3\nitem4\nitem5\n…ほか 2 項目";
         },
         "ゴミ箱へ入れる"},
        {"a folder and a file for good",
         [&](DeletionTest&, AppModel& mm) {
             mm.confirmDelete({caches + "/folder", caches + "/item1"}, true);
         },
         [](auto&, auto&) { return std::string("2 項目を完全に削除しますか？"); },
         [&](auto&, AppModel& mm) {
             // The folder's size is the stored one, the file's its allocation.
             return "合計 " +
                    Fmt::bytes(*mm.store().get(caches + "/folder") + sz(caches + "/item1")) +
                    "\n\nfolder\nitem1" + kCannotUndo;
         },
         "完全に削除"},
        {"items already in the Trash go for good",
         [&](DeletionTest&, AppModel& mm) {
             mm.confirmDelete({trash + "/old1", trash + "/old2"}, false);
         },
         [](auto&, auto&) { return std::string("2 項目を完全に削除しますか？"); },
         [&](auto&, AppModel& mm) {
             return "合計 " + Fmt::bytes(sz(trash + "/old1") + *mm.store().get(trash + "/old2")) +
                    "\n\nold1\nold2" + kCannotUndo;
         },
         "完全に削除"},
        {"a folder beside the Trash is not in it",
         [&](DeletionTest&, AppModel& mm) { mm.confirmDelete({home + "/.Trash-old/x"}, false); },
         [](auto&, auto&) { return std::string("1 項目をゴミ箱に入れますか？"); },
         [&](auto&, auto&) { return "合計 " + Fmt::bytes(0) + "\n\nx"; }, "ゴミ箱へ入れる"},
        {"emptying a safe category into the Trash",
         [&](DeletionTest& t, AppModel& mm) {
             mm.confirmCleanCategory(t.cat("user_caches"), false);
         },
         [](auto&, auto&) {
             return std::string("「ユーザーキャッシュ」の中身をすべてゴミ箱に入れますか？");
         },
         [&](auto&, AppModel& mm) {
             return "8 項目 / 約 " + Fmt::bytes(mm.state("user_caches").bytes) + "\n\n" + kSafe;
         },
         "ゴミ箱へ入れる"},
        {"emptying a caution category for good",
         [&](DeletionTest& t, AppModel& mm) { mm.confirmCleanCategory(t.cat("user_logs"), true); },
         [](auto&, auto&) {
             return std::string("「ユーザーログ」の中身をすべて完全に削除しますか？");
         },
         [&](auto&, AppModel& mm) {
             return "1 項目 / 約 " + Fmt::bytes(mm.state("user_logs").bytes) + "\n\n" + kCaution +
                    kCannotUndo;
         },
         "完全に削除"},
        {"emptying a danger category",
         [&](DeletionTest& t, AppModel& mm) { mm.confirmCleanCategory(t.cat("danger"), true); },
         [](auto&, auto&) { return std::string("「危険」の中身をすべて完全に削除しますか？"); },
         [&](auto&, AppModel& mm) {
             return "1 項目 / 約 " + Fmt::bytes(mm.state("danger").bytes) + "\n\n" + kDanger +
                    kCannotUndo;
         },
         "完全に削除"},
        {"the trash category always goes for good",
         [&](DeletionTest& t, AppModel& mm) { mm.confirmCleanCategory(t.cat("trash"), false); },
         [](auto&, auto&) { return std::string("「ゴミ箱」の中身をすべて完全に削除しますか？"); },
         [&](auto&, AppModel& mm) {
             return "2 項目 / 約 " + Fmt::bytes(mm.state("trash").bytes) + "\n\n" +
                    Catalog::kTrashEmptyingNote + kCannotUndo;
         },
         "完全に削除"},
        {"quick clean over the finished categories",
         [&](DeletionTest&, AppModel& mm) {
             mm.confirmQuickClean({"user_logs", "never", "nothing", "user_caches"});
         },
         [](auto&, auto&) { return std::string("クイッククリーンを実行しますか？"); },
         [&](auto&, AppModel& mm) {
             return "対象: ユーザーキャッシュ, ユーザーログ, 未走査\n9 項目 / 約 " +
                    Fmt::bytes(mm.state("user_caches").bytes + mm.state("user_logs").bytes) +
                    " を完全に削除します。\n\n使用中のファイルは削除に失敗することがあります "
                    "(その場合はアプリを終了して再実行)。";
         },
         "完全に削除"},
        {"a quick clean that takes the trash says emptying it cannot be undone",
         [&](DeletionTest&, AppModel& mm) {
             mm.confirmQuickClean({"trash", "user_caches"});
         },
         [](auto&, auto&) { return std::string("クイッククリーンを実行しますか？"); },
         [&](auto&, AppModel& mm) {
             return "対象: ユーザーキャッシュ, ゴミ箱\n10 項目 / 約 " +
                    Fmt::bytes(mm.state("user_caches").bytes + mm.state("trash").bytes) +
                    " を完全に削除します。\n\n使用中のファイルは削除に失敗することがあります "
                    "(その場合はアプリを終了して再実行)。\n\n" +
                    Catalog::kTrashEmptyingNote;
         },
         "完全に削除"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.setPendingAction(std::nullopt);
        c.act(*this, m);
        ASSERT_TRUE(fixtures::waitForConfirmation(m));
        ASSERT_TRUE(m.pendingAction());
        EXPECT_EQ(m.pendingAction()->title, c.title(*this, m));
        EXPECT_EQ(m.pendingAction()->message, c.message(*this, m));
        EXPECT_EQ(m.pendingAction()->destructiveLabel, c.label);
    }
}

TEST_P(DeletionTest, NothingToDelete) {
    AppModel& m = makeModel();
    QSignalSpy pending(&m, &AppModel::pendingActionChanged);
    m.confirmDelete({}, false);
    EXPECT_EQ(pending.count(), 0);
    // Quick clean over categories that were never scanned.
    m.confirmQuickClean({"user_caches", "user_logs"});
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    EXPECT_EQ(m.notice(), std::optional<std::string>("削除する項目がありません"));
    m.setNotice(std::nullopt);
    // A category whose roots are empty.
    fixtures::makeDirs(home + "/Empty");
    categories.push_back(folderCategory("empty", {home + "/Empty"}));
    model.reset();
    AppModel& m2 = makeModel();
    scanAndWait({"empty"});
    m2.confirmCleanCategory(cat("empty"), true);
    EXPECT_TRUE(fixtures::waitForConfirmation(m2));
    EXPECT_FALSE(m2.pendingAction());
    EXPECT_EQ(m2.notice(), std::optional<std::string>("削除する項目がありません"));
}

TEST_P(DeletionTest, QuickCleanDoesNotNameNestedRootsTwice) {
    categories.push_back(
        folderCategory("homebrew", {caches + "/folder"}, false, Risk::safe, "Homebrew"));
    AppModel& m = makeModel();
    scanAndWait({"user_caches", "homebrew"});
    m.confirmQuickClean({"user_caches", "homebrew"});
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    ASSERT_TRUE(m.pendingAction());
    EXPECT_EQ(m.pendingAction()->message,
              "対象: ユーザーキャッシュ, Homebrew\n8 項目 / 約 " +
                  Fmt::bytes(m.state("user_caches").bytes) +
                  " を完全に削除します。\n\n使用中のファイルは削除に失敗することがあります "
                  "(その場合はアプリを終了して再実行)。");
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    EXPECT_EQ(m.notice()->find("削除できませんでした"), std::string::npos) << *m.notice();
    EXPECT_TRUE(fixtures::exists(caches));
    EXPECT_FALSE(fixtures::exists(caches + "/folder"));
    ASSERT_TRUE(waitIdle());
}

TEST_P(DeletionTest, MovingToTheTrashReportsAndRescansTheTrash) {
    AppModel& m = makeModel();
    scanAndWait({"user_caches", "trash"});
    const std::string item = caches + "/item3";
    const std::int64_t size = fixtures::allocatedSize(item);
    const std::int64_t before = m.state("user_caches").bytes;
    // The Trash is small: its rescan may be over by the time the notice is
    // looked at, so watch for it starting.
    bool trashRescanned = false;
    QObject::connect(&m, &AppModel::categoryStateChanged, [&](const std::string& id) {
        if (id == "trash" && m.state("trash").status == Status::scanning) trashRescanned = true;
    });
    m.confirmDelete({item}, false);
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    accept();
    EXPECT_EQ(m.busyMessage(), std::optional<std::string>("ゴミ箱へ移動中…"));
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    EXPECT_FALSE(m.busyMessage());
    const std::string line = "1 項目 (約 " + Fmt::bytes(size) +
                             ") をゴミ箱に入れました。容量を解放するにはゴミ箱を空にしてください。";
    EXPECT_EQ(*m.notice(), line);
    ASSERT_FALSE(m.log().empty());
    EXPECT_EQ(m.log().back().message, line);
    EXPECT_FALSE(m.log().back().isError);
    EXPECT_TRUE(trashRescanned);
    EXPECT_FALSE(fixtures::exists(item));
    EXPECT_TRUE(fixtures::exists(data + "/Trash/files/item3"));
    EXPECT_TRUE(fixtures::exists(data + "/Trash/info/item3.trashinfo"));
    EXPECT_EQ(m.state("user_caches").bytes, before - size);
    ASSERT_TRUE(waitIdle());
}

// After a deletion the file and folder counts of a category are never those
// of before beside its new size: an emptied category is measured again, and
// one that lost items has its counts marked out of date until its next scan.
TEST_P(DeletionTest, CountsFollowTheSizeAfterEmptyingOrDeleting) {
    struct Case {
        const char* name;
        std::function<void(DeletionTest&, AppModel&)> act;
        bool rescanned;  // the category is measured again: fresh counts
    };
    const std::vector<Case> cases = {
        {"emptied for good",
         [](DeletionTest& t, AppModel& m) { m.confirmCleanCategory(t.cat("user_caches"), true); },
         true},
        {"emptied into the trash",
         [](DeletionTest& t, AppModel& m) { m.confirmCleanCategory(t.cat("user_caches"), false); },
         true},
        {"quick clean", [](DeletionTest&, AppModel& m) { m.confirmQuickClean({"user_caches"}); },
         true},
        {"one item deleted",
         [](DeletionTest& t, AppModel& m) {
             m.confirmDelete({t.cat("user_caches").patterns[0] + "/folder"}, true);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(fixtures::writeFile(caches + "/item" + std::to_string(i), 10000 * i));
        ASSERT_TRUE(fixtures::writeFile(caches + "/folder/a/b", 64000));
        model.reset();
        AppModel& m = makeModel();
        scanAndWait({"user_caches", "user_logs"});
        const CategoryState before = m.state("user_caches");
        const CategoryState logs = m.state("user_logs");
        ASSERT_FALSE(before.countsStale);
        c.act(*this, m);
        ASSERT_TRUE(waitForConfirmation(m));
        accept();
        ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
        ASSERT_TRUE(waitIdle());
        m.setNotice(std::nullopt);

        const CategoryState after = m.state("user_caches");
        EXPECT_EQ(after.status, Status::done);
        EXPECT_LT(after.bytes, before.bytes);
        EXPECT_EQ(after.countsStale, !c.rescanned);
        if (c.rescanned) {
            // What a walk of what is left counts, not what was there.
            SizeStore fresh;
            const ScanStats left = Scanner::scan(caches, fresh);
            EXPECT_EQ(after.files, left.files);
            EXPECT_EQ(after.dirs, left.dirs);
            EXPECT_EQ(after.bytes, left.bytes);
            EXPECT_NE(after.files, before.files);
        }
        // A category the deletion did not touch keeps its counts as they are.
        EXPECT_EQ(m.state("user_logs"), logs);
    }
}

// A name with a line break or another control character takes one line in
// the confirmation's list and in the failure notice, its controls shown as
// symbols; and a custom folder of such a name is named on one line.
TEST_P(DeletionTest, NamesWithControlCharactersTakeOneLineEach) {
    const std::string a = caches + "/a\nb", c = caches + "/c\td\x1b";
    ASSERT_TRUE(fixtures::writeFile(a, 4096));
    ASSERT_TRUE(fixtures::writeFile(c, 4096));
    deleter = [](const std::vector<std::string>& paths, bool, const Cleaner::SizeFn&) {
        DeleteOutcome out;
        for (const auto& p : paths) out.failed.push_back({p, failure(EBUSY)});
        return out;
    };
    AppModel& m = makeModel();
    scanAndWait({"user_caches"});

    m.confirmDelete({a, c}, true);
    ASSERT_TRUE(waitForConfirmation(m));
    ASSERT_TRUE(m.pendingAction());
    const std::string& message = m.pendingAction()->message;
    const std::size_t list = message.find("\n\n");
    ASSERT_NE(list, std::string::npos);
    EXPECT_EQ(message.substr(list + 2, message.size() - list - 2 - std::strlen(kCannotUndo)),
              "a\u240Ab\nc\u2409d\u241B");
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    EXPECT_NE(m.notice()->find("\n・a\u240Ab: desc " + std::to_string(EBUSY) + "\n"),
              std::string::npos)
        << *m.notice();
    EXPECT_NE(m.notice()->find("\n・c\u2409d\u241B: desc "), std::string::npos) << *m.notice();
    ASSERT_TRUE(waitIdle());

    const std::string odd = home + "/odd\nfolder\r";
    fixtures::makeDirs(odd);
    m.addCustomFolder([&] { return std::optional<std::string>(odd); });
    const CleanCategory& custom = cat("custom:" + odd);
    EXPECT_EQ(custom.name, "~/odd\u240Afolder\u240D");
    EXPECT_EQ(custom.detail.find_first_of("\n\r"), std::string::npos);
    EXPECT_EQ(custom.patterns, std::vector<std::string>{odd});  // the path itself stays bytes
    ASSERT_TRUE(waitIdle());
}

TEST_P(DeletionTest, DeletingForGoodShrinksEveryMeasuredAncestorAndMovesTheBrowserUp) {
    AppModel& m = makeModel();
    scanAndWait({"user_caches", "trash"});
    m.setSelectedID(std::string("user_caches"));
    m.openFolder(caches + "/folder/a");
    ASSERT_TRUE(waitIdle());
    const std::int64_t gone = *m.store().get(caches + "/folder/a");
    const std::int64_t folderBefore = *m.store().get(caches + "/folder");
    const std::int64_t rootBefore = *m.store().get(caches);
    const int diskBefore = diskProbes;
    m.confirmDelete({caches + "/folder/a"}, true);
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    accept();
    EXPECT_EQ(m.busyMessage(), std::optional<std::string>("削除中…"));
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    EXPECT_EQ(*m.notice(), "1 項目を削除し、約 " + Fmt::bytes(gone) + " を解放しました。");
    EXPECT_EQ(m.store().get(caches + "/folder"), std::optional<std::int64_t>(folderBefore - gone));
    EXPECT_EQ(m.store().get(caches), std::optional<std::int64_t>(rootBefore - gone));
    EXPECT_EQ(m.store().get(caches), std::optional<std::int64_t>(fixtures::allocatedSize(caches)));
    EXPECT_EQ(m.state("user_caches").bytes, rootBefore - gone);
    EXPECT_EQ(diskProbes, diskBefore + 1);
    // The vanished folder's nearest existing parent is shown, with its new size.
    EXPECT_EQ(m.browserPath(), std::optional<std::string>(caches + "/folder"));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(m.entries().size(), 1u);
    EXPECT_EQ(m.entries()[0].name, "c");
    // For good: the Trash is not rescanned.
    EXPECT_EQ(m.state("trash").status, Status::done);
}

TEST_P(DeletionTest, TheBrowserNeverClimbsAboveASingleRootAndReturnsToTheRootList) {
    const std::string a = home + "/MA", b = home + "/MB";
    ASSERT_TRUE(fixtures::writeFile(a + "/x/y/f", 1000));
    ASSERT_TRUE(fixtures::writeFile(b + "/g", 1000));
    categories.push_back(folderCategory("multi", {a, b}));
    AppModel& m = makeModel();
    scanAndWait({"multi", "user_caches"});
    // Several roots: one vanishes under the browser -> the root list.
    m.setSelectedID(std::string("multi"));
    m.openFolder(a + "/x/y");
    ASSERT_TRUE(waitIdle());
    m.confirmDelete({a}, true);
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    EXPECT_FALSE(m.browserPath());
    ASSERT_TRUE(waitIdle());
    // A single root that vanished stays the browser's folder.
    m.setNotice(std::nullopt);
    m.setSelectedID(std::string("user_caches"));
    ASSERT_TRUE(waitIdle());
    m.openFolder(caches + "/folder");
    ASSERT_TRUE(waitIdle());
    m.confirmDelete({caches}, true);
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    EXPECT_EQ(m.browserPath(), std::optional<std::string>(caches));
    ASSERT_TRUE(waitIdle());
}

TEST_P(DeletionTest, FailuresAreCountedNamedAndLoggedAndRefusedItemsOfferTheRetry) {
    const std::string denied = caches + "/folder";
    deleter = [&](const std::vector<std::string>& paths, bool, const Cleaner::SizeFn& sizeOf) {
        DeleteOutcome o;
        for (const auto& p : paths) {
            const std::string n(PathText::lastComponent(p));
            if (n == "item1")
                o.deleted.push_back({p, sizeOf(p)});
            else if (n == "item2" || n == "item3")
                o.failed.push_back({p, failure(EPERM)});
            else if (n == "folder")
                o.failed.push_back({p, failure(EACCES)});
            else
                o.failed.push_back({p, failure(EBUSY)});
        }
        return o;
    };
    AppModel& m = makeModel();
    scanAndWait({"user_caches"});
    std::vector<DeletionResult> results;
    QObject::connect(&m, &AppModel::deletionFinished,
                     [&](const DeletionResult& r) { results.push_back(r); });
    const std::vector<std::string> paths{
        caches + "/item1", caches + "/item2", caches + "/item3", denied,
        caches + "/item4", caches + "/item5", caches + "/item6", caches + "/item7"};
    m.confirmDelete(paths, true);
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    accept();
    ASSERT_TRUE(waitFor([&] { return !m.busyMessage().has_value(); }));
    ASSERT_TRUE(waitFor([&] { return m.pendingAction().has_value(); }));
    EXPECT_FALSE(m.notice());  // the result waits behind the retry
    // The same outcome as a value: what went, what was skipped, refused, failed.
    ASSERT_EQ(results.size(), 1u);
    const DeletionResult& r = results[0];
    EXPECT_EQ(r.kind, DeletionResult::Kind::items);
    EXPECT_TRUE(r.permanent);
    ASSERT_EQ(r.deleted.size(), 1u);
    EXPECT_EQ(r.deleted[0].path, caches + "/item1");
    EXPECT_EQ(r.protectedPaths, (std::vector<std::string>{caches + "/item2", caches + "/item3"}));
    EXPECT_EQ(r.refused, std::vector<std::string>{denied});
    ASSERT_EQ(r.failed.size(), 4u);
    EXPECT_EQ(r.failed[0].path, caches + "/item4");
    EXPECT_FALSE(r.succeeded());
    ASSERT_EQ(m.log().size(), 3u);
    EXPECT_EQ(m.log()[0].message, "1 項目を削除し、約 " +
                                      Fmt::bytes(fixtures::allocatedSize(caches + "/item1")) +
                                      " を解放しました。");
    EXPECT_EQ(m.log()[1].message, GetParam() == Flavour::macos
                                      ? "2 項目は macOS 保護のためスキップ"
                                      : "2 項目は変更不可属性のためスキップ");
    EXPECT_FALSE(m.log()[1].isError);
    EXPECT_EQ(m.log()[2].message, "4 項目の削除に失敗");
    EXPECT_TRUE(m.log()[2].isError);
    EXPECT_EQ(m.pendingAction()->title, "管理者権限で削除しますか？");
    EXPECT_EQ(
        m.pendingAction()->message,
        "1 項目はアクセス権が無いため削除できませんでした。管理者パスワードを入力して完全に削除"
        "できます (rm -rf)。\n\n~/Library/Caches/folder");
    EXPECT_EQ(m.pendingAction()->destructiveLabel, "管理者権限で削除");
    ASSERT_TRUE(waitIdle());
}

TEST_P(DeletionTest, TheResultMessageListsAtMostThreeOtherFailures) {
    deleter = [&](const std::vector<std::string>& paths, bool, const Cleaner::SizeFn&) {
        DeleteOutcome o;
        for (const auto& p : paths)
            if (p.find("item1") != std::string::npos)
                o.failed.push_back({p, failure(EPERM)});
            else
                o.failed.push_back({p, failure(EBUSY)});
        return o;
    };
    AppModel& m = makeModel();
    scanAndWait({"user_caches"});
    m.confirmDelete({caches + "/item1", caches + "/item2", caches + "/item3", caches + "/item4",
                     caches + "/item5"},
                    false);
    ASSERT_TRUE(fixtures::waitForConfirmation(m));
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    const std::string busy = std::string("desc ") + std::to_string(EBUSY);
    const std::string protectedLine =
        GetParam() == Flavour::macos
            ? "1 項目は macOS に保護されているためスキップしました (Safari, HomeKit, CloudKit "
              "などの純正キャッシュ。容量はわずかで、削除できないのが正常です)。"
            : "1 項目は変更不可 (immutable) または追記のみ (append-only) "
              "の属性が付いているためスキップしました (属性を外さない限り、管理者権限でも削除"
              "できません)。";
    EXPECT_EQ(*m.notice(),
              "0 項目 (約 " + Fmt::bytes(0) +
                  ") をゴミ箱に入れました。容量を解放するにはゴミ箱を空にしてください。\n\n" +
                  protectedLine + "\n\n4 項目は削除できませんでした (使用中の可能性)。\n・item2: " +
                  busy + "\n・item3: " + busy + "\n・item4: " + busy);
    ASSERT_TRUE(waitIdle());
}

class AdminRetryTest : public DeletionTest {
  protected:
    fixtures::StandIns standIns;
    std::string refused;
    std::size_t logStart = 0;

    // The log lines the retry added.
    std::vector<LogEntry> newLog() const {
        return {model->log().begin() + static_cast<long>(logStart), model->log().end()};
    }

    void SetUp() override {
        DeletionTest::SetUp();
        tools = standIns.toolConfig();
        refused = caches + "/folder";
        deleter = [this](const std::vector<std::string>& paths, bool, const Cleaner::SizeFn&) {
            DeleteOutcome o;
            for (const auto& p : paths)
                o.failed.push_back({p, failure(p == refused ? EACCES : EPERM)});
            return o;
        };
    }

    // Deletes caches/folder and caches/item1 (refused, protected) and accepts
    // the administrator retry.
    void runRetry() {
        model->confirmDelete({refused, caches + "/item1"}, true);
        EXPECT_TRUE(fixtures::waitForConfirmation(*model));
        accept();
        ASSERT_TRUE(waitFor([&] { return model->pendingAction().has_value(); }));
        logStart = model->log().size();
        accept();
        EXPECT_EQ(model->busyMessage(), std::optional<std::string>("管理者権限で削除中…"));
        ASSERT_TRUE(waitFor([&] { return model->notice().has_value(); }));
        EXPECT_FALSE(model->busyMessage());
        ASSERT_TRUE(waitIdle());
    }
};

TEST_P(AdminRetryTest, SuccessRemovesTheSizesFromEveryAncestor) {
    AppModel& m = makeModel();
    scanAndWait({"user_caches"});
    const std::int64_t folder = *m.store().get(refused);
    const std::int64_t before = m.state("user_caches").bytes;
    runRetry();
    EXPECT_EQ(*m.notice(), "1 項目を削除しました。");
    ASSERT_EQ(newLog().size(), 1u);
    EXPECT_EQ(newLog()[0].message, "管理者権限で 1 項目を削除");
    EXPECT_FALSE(fixtures::exists(refused));
    EXPECT_FALSE(m.store().get(refused));
    EXPECT_FALSE(m.store().get(refused + "/a"));
    EXPECT_EQ(m.state("user_caches").bytes, before - folder);
    const auto calls = standIns.calls("pkexec");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, std::vector<std::string>{KELVARA_ADMIN_HELPER}) << "never a shell";
}

TEST_P(AdminRetryTest, ACancelledPromptChangesNothing) {
    standIns.setMode("pkexec", fixtures::StandInMode::cancel);
    AppModel& m = makeModel();
    scanAndWait({"user_caches"});
    const std::int64_t before = m.state("user_caches").bytes;
    std::vector<DeletionResult> results;
    QObject::connect(&m, &AppModel::deletionFinished,
                     [&](const DeletionResult& r) { results.push_back(r); });
    runRetry();
    EXPECT_EQ(*m.notice(), "キャンセルしました。");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].kind, DeletionResult::Kind::adminCancelled);
    EXPECT_FALSE(results[1].succeeded());
    EXPECT_TRUE(newLog().empty());
    EXPECT_TRUE(fixtures::exists(refused));
    EXPECT_EQ(m.state("user_caches").bytes, before);
}

TEST_P(AdminRetryTest, ItemsTheHelperCouldNotRemoveForEpermAreCountedAsProtected) {
    // A stand-in helper that answers as the real one does for an immutable item.
    tools.adminHelper =
        fixtures::writeScript(standIns.folder() + "/helper",
                              "while read -r l && [ \"$l\" != 'end hold' ]; do :; done\n"
                              "printf 'KELVARA-ADMIN 1\\nkept 0 %s 1 removal %s\\nend\\n' '" +
                                  AdminProtocol::encodeField(refused) + "' '" +
                                  AdminProtocol::encodeField(refused) + "'\n");
    AppModel& m = makeModel();
    scanAndWait({"user_caches"});
    runRetry();
    EXPECT_EQ(*m.notice(),
              GetParam() == Flavour::macos
                  ? "1 項目は macOS に保護されているため管理者権限でも削除できません "
                    "(これは正常です)。他の項目は削除しました。"
                  : "1 項目は変更不可 (immutable) または追記のみ (append-only) "
                    "の属性が付いているため管理者権限でも削除できません。他の項目は削除しました。");
    ASSERT_EQ(newLog().size(), 1u);
    EXPECT_EQ(newLog()[0].message, "管理者削除で 1 項目が保護のため削除不可");
    EXPECT_TRUE(newLog()[0].isError);
}

TEST_P(AdminRetryTest, AnyOtherFailureShowsTheCommandsOutputCutTo600Characters) {
    // The administrator runner works; the helper fails with its own words
    // before it answers anything.
    const std::string helper = standIns.folder() + "/failing-helper";
    ASSERT_TRUE(
        fixtures::writeText(helper,
                            "#!/bin/sh\necho '  out line'\nprintf 'あ%.0s' $(seq 1 700) >&2\n"
                            "echo >&2\nexit 1\n",
                            0755));
    tools.adminHelper = helper;
    AppModel& m = makeModel();
    scanAndWait({"user_caches"});
    runRetry();
    // Standard output, a line break, standard error; trimmed, then 600 characters.
    std::string expected = "削除に失敗しました:\nout line\n\n";
    for (int i = 0; i < 600 - 10; ++i) expected += "あ";
    EXPECT_EQ(*m.notice(), expected);
    ASSERT_EQ(newLog().size(), 1u);
    EXPECT_EQ(newLog()[0].message, "管理者削除で 0 項目が保護のため削除不可");
    EXPECT_TRUE(fixtures::exists(refused));
}

TEST_P(AdminRetryTest, AFailureWithoutWordsStillGivesItsReason) {
    // A runner killed before it printed anything, and a helper that fails
    // silently: the notice says why instead of ending after the colon.
    const std::string silent = standIns.folder() + "/silent-helper";
    ASSERT_TRUE(fixtures::writeText(silent, "#!/bin/sh\nexit 3\n", 0755));
    struct Case {
        const char* name;
        fixtures::StandInMode runner;
        std::string helper;
        std::string notice;
    } cases[] = {
        {"killed runner", fixtures::StandInMode::signal, "",
         "削除に失敗しました:\n管理者権限のコマンドがシグナル 9 (Killed) で終了しました。"},
        {"silent helper", fixtures::StandInMode::ok, silent,
         "削除に失敗しました:\n管理者権限のコマンドが終了コード 3 で終了しました。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standIns.setMode("pkexec", c.runner);
        if (!c.helper.empty()) tools.adminHelper = c.helper;
        AppModel& m = makeModel();
        scanAndWait({"user_caches"});
        runRetry();
        EXPECT_EQ(m.notice().value_or(""), c.notice);
        EXPECT_TRUE(fixtures::exists(refused));
        model.reset();
        ASSERT_TRUE(AppModel::waitForBackgroundTasks(10000));
    }
}

TEST_P(DeletionTest, TheHomeAndTheFoldersHoldingItAreNeverEmptiedInBulk) {
    const std::string above(PathText::parentFolder(home));
    categories.push_back(folderCategory("whole_home", {home}, false, Risk::caution, "ホーム"));
    categories.push_back(folderCategory("above_home", {above}, false, Risk::safe, "上"));
    AppModel& m = makeModel();
    scanAndWait({"user_caches", "whole_home", "above_home"});
    const struct {
        const char* id;
        std::string notice;
    } cases[] = {
        {"whole_home",
         "「ホーム」の中身はまとめて削除できません。~ "
         "はルートフォルダ、ホームフォルダまたはそれを含むフォルダです。"},
        {"above_home", "「上」の中身はまとめて削除できません。" + above +
                           " はルートフォルダ、ホームフォルダまたはそれを含むフォルダです。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        for (bool permanent : {false, true}) {
            m.confirmCleanCategory(cat(c.id), permanent);
            EXPECT_TRUE(fixtures::waitForConfirmation(m));
            EXPECT_FALSE(m.pendingAction());
            EXPECT_EQ(m.notice().value_or(""), c.notice);
            m.setNotice(std::nullopt);
        }
    }
    // The quick clean leaves them out and empties the others.
    m.confirmQuickClean({"whole_home", "above_home", "user_caches"});
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    ASSERT_TRUE(m.pendingAction());
    EXPECT_NE(
        m.pendingAction()->message.find(
            "\n8 項目 / 約 " + Fmt::bytes(m.state("user_caches").bytes) + " を完全に削除します。"),
        std::string::npos)
        << m.pendingAction()->message;
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(fixtures::exists(caches + "/item1"));
    EXPECT_TRUE(fixtures::exists(logs + "/l1"));
    EXPECT_TRUE(fixtures::exists(home + "/Danger/d"));
}

// Confirmations are prepared off the GUI thread and shown by one later step:
// the newest one asked for is shown, once; one whose rows or category the
// user left meanwhile is never shown, and nothing of it stays behind.
TEST_P(DeletionTest, APreparedConfirmationIsShownOnceUnlessWhatItConfirmsChanged) {
    struct Case {
        const char* name;
        std::function<void(DeletionTest&, AppModel&)> ask;     // the confirmation(s)
        std::function<void(DeletionTest&, AppModel&)> change;  // while it is prepared
        std::optional<std::string> title;                      // what is shown, if anything
    };
    const std::vector<Case> cases = {
        {"a newer confirmation replaces the one prepared",
         [&](DeletionTest&, AppModel& m) {
             m.confirmDelete({caches + "/item1"}, true);
             m.confirmDelete({caches + "/item2", caches + "/item3"}, false);
         },
         [](DeletionTest&, AppModel&) {}, "2 項目をゴミ箱に入れますか？"},
        {"other rows selected drop a deletion's",
         [&](DeletionTest&, AppModel& m) {
             m.setEntrySelection({caches + "/item1"});
             m.confirmDelete(m.entrySelectionList(), true);
         },
         [&](DeletionTest&, AppModel& m) { m.setEntrySelection({caches + "/item2"}); },
         std::nullopt},
        {"other rows selected keep emptying the category",
         [](DeletionTest& t, AppModel& m) { m.confirmCleanCategory(t.cat("user_logs"), true); },
         [&](DeletionTest&, AppModel& m) { m.setEntrySelection({caches + "/item2"}); },
         "「ユーザーログ」の中身をすべて完全に削除しますか？"},
        {"another category shown drops emptying this one",
         [](DeletionTest& t, AppModel& m) { m.confirmCleanCategory(t.cat("user_logs"), true); },
         [](DeletionTest&, AppModel& m) {
             m.setSelectedID(std::string("user_caches"));
             m.didChangeSelection();
         },
         std::nullopt},
        {"another category shown keeps the quick clean",
         [](DeletionTest&, AppModel& m) { m.confirmQuickClean({"user_logs"}); },
         [](DeletionTest&, AppModel& m) {
             m.setSelectedID(std::string("user_caches"));
             m.didChangeSelection();
         },
         "クイッククリーンを実行しますか？"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        AppModel& m = makeModel();
        scanAndWait({"user_caches", "user_logs"});
        QSignalSpy pending(&m, &AppModel::pendingActionChanged);
        c.ask(*this, m);
        // Nothing is shown before the preparation's step has run.
        EXPECT_TRUE(m.confirmationPending());
        EXPECT_FALSE(m.pendingAction());
        c.change(*this, m);
        ASSERT_TRUE(waitForConfirmation(m));
        ASSERT_TRUE(waitIdle());
        drainEvents();
        EXPECT_FALSE(m.notice());
        EXPECT_FALSE(m.busyMessage());
        if (c.title) {
            EXPECT_EQ(pending.count(), 1);
            ASSERT_TRUE(m.pendingAction());
            EXPECT_EQ(m.pendingAction()->title, *c.title);
        } else {
            EXPECT_EQ(pending.count(), 0);
            EXPECT_FALSE(m.pendingAction());
        }
    }
    // The replaced confirmation never runs: accepting the one shown deletes
    // its own items only.
    model.reset();
    AppModel& m = makeModel();
    scanAndWait({"user_caches"});
    m.confirmDelete({caches + "/item1"}, true);
    m.confirmDelete({caches + "/item2"}, true);
    ASSERT_TRUE(waitForConfirmation(m));
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(fixtures::exists(caches + "/item1"));
    EXPECT_FALSE(fixtures::exists(caches + "/item2"));
}

TEST_P(DeletionTest, ADroppedConfirmationRunsNothingAndAnOrphanedOneDoesNothing) {
    AppModel& m = makeModel();
    scanAndWait({"user_caches"});
    m.confirmDelete({caches + "/item1"}, true);
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    PendingAction kept = *m.pendingAction();
    m.setPendingAction(std::nullopt);  // cancelled
    drainEvents();
    EXPECT_TRUE(fixtures::exists(caches + "/item1"));
    model.reset();
    kept.perform();  // the model is gone: the action holds it weakly
    EXPECT_TRUE(AppModel::waitForBackgroundTasks(5000));
    EXPECT_TRUE(fixtures::exists(caches + "/item1"));
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

TEST_P(AdminRetryTest, ARefusedFileAlsoLeavesTheSizesAboveIt) {
    // A file has no stored size; what it occupied is taken before the command.
    refused = caches + "/item4";
    AppModel& m = makeModel();
    scanAndWait({"user_caches"});
    const std::int64_t size = fixtures::allocatedSize(refused);
    const std::int64_t before = m.state("user_caches").bytes;
    runRetry();
    EXPECT_EQ(*m.notice(), "1 項目を削除しました。");
    EXPECT_FALSE(fixtures::exists(refused));
    EXPECT_EQ(m.state("user_caches").bytes, before - size);
    EXPECT_EQ(m.state("user_caches").bytes, fixtures::allocatedSize(caches));
}

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

TEST_P(DeletionTest, ADeletionAndAListingProceedWhileFourWalksAreHeld) {
    std::vector<std::string> roots;
    for (int i = 0; i < 6; ++i) {
        roots.push_back(home + "/W" + std::to_string(i));
        ASSERT_TRUE(fixtures::writeFile(roots.back() + "/f", 1000));
        categories.push_back(folderCategory("w" + std::to_string(i), {roots.back()}));
    }
    gate = std::make_unique<ScanGate>();
    AppModel& m = makeModel();
    for (int i = 0; i < 6; ++i) m.scan(cat("w" + std::to_string(i)));
    ASSERT_TRUE(waitFor([&] { return gate->started().size() == 4; }));
    // A listing of a scanning category (rows only) and a deletion both finish.
    m.setSelectedID(std::string("w5"));
    ASSERT_TRUE(waitFor([&] { return !m.entriesLoading(); }));
    ASSERT_EQ(m.entries().size(), 1u);
    m.confirmDelete({caches + "/item1"}, true);
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    EXPECT_FALSE(fixtures::exists(caches + "/item1"));
    EXPECT_EQ(gate->started().size(), 4u);
    EXPECT_EQ(m.limiter().waiting(), 2);
    gate->openAll();
    ASSERT_TRUE(waitIdle());
}

KELVARA_FOR_BOTH_FLAVOURS(DeletionTest);
KELVARA_FOR_BOTH_FLAVOURS(AdminRetryTest);

}  // namespace
}  // namespace kelvara

namespace kelvara {
namespace {

TEST_P(DeletionTest, AnItemInsideAnotherDeletedOneLeavesTheFoldersAboveOnce) {
    // A folder and a file inside it, in one request: whichever goes first,
    // the folders above lose the file's size once, not twice.
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        bool permanent;
    };
    const std::vector<Case> cases = {
        {"the file first, for good", {caches + "/folder/a/b", caches + "/folder"}, true},
        {"the folder first, for good", {caches + "/folder", caches + "/folder/a/b"}, true},
        {"the file first, to the Trash", {caches + "/folder/a/b", caches + "/folder"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fixtures::writeFile(caches + "/folder/a/b", 64000));
        ASSERT_TRUE(fixtures::writeFile(caches + "/folder/c", 32000));
        model.reset();
        AppModel& m = makeModel();
        scanAndWait({"user_caches"});
        m.confirmDelete(c.paths, c.permanent);
        ASSERT_TRUE(waitForConfirmation(m));
        accept();
        ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
        ASSERT_TRUE(waitIdle());
        m.setNotice(std::nullopt);
        ASSERT_FALSE(fixtures::exists(caches + "/folder"));
        SizeStore fresh;
        const std::int64_t left = Scanner::scan(caches, fresh, {}, {}).bytes;
        EXPECT_EQ(m.store().get(caches), std::optional<std::int64_t>(left));
        EXPECT_EQ(m.state("user_caches").bytes, left);
    }
}

}  // namespace
}  // namespace kelvara
