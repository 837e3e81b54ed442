// SPDX-License-Identifier: GPL-3.0-or-later
// The category screen over a real model and fixture trees: the header's
// conditions, the footer and its buttons, the toolbar items, and a
// screenshot of the screen inside a folder with a selection.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "catalog/fmt.h"
#include "fixtures/child_process.h"
#include "fixtures/fake_home.h"
#include "fixtures/pending_action.h"
#include "fixtures/reveal_recorder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/wait.h"
#include "model/app_model.h"
#include "platform/flavour.h"
#include "ui/browser/entry_list_view.h"
#include "ui/browser/view_switch.h"
#include "ui/category_detail_view.h"
#include "ui/components/spinner.h"
#include "ui_look.h"
#include "ui_support.h"

namespace kelvara {
namespace {

using fixtures::TempDir;
using Status = CategoryState::Status;

CleanCategory folderCategory(const std::string& id, std::vector<std::string> patterns,
                             Risk risk = Risk::safe) {
    CleanCategory c;
    c.id = id;
    c.group = "テスト";
    c.name = "テスト " + id;
    c.icon = "archivebox";
    c.detail = "テスト用のフォルダです。";
    c.risk = risk;
    c.kind = CategoryKind::folders;
    c.patterns = std::move(patterns);
    return c;
}

struct Screen {
    TempDir dir{"kelvara-category"};
    fixtures::RevealRecorder revealed;
    int settingsOpened = 0;
    std::unique_ptr<AppModel> model;

    // `flavour`: the process's (Linux) unless given.
    explicit Screen(std::vector<CleanCategory> categories, std::string home = {},
                    std::optional<Flavour> flavour = {}) {
        if (home.empty()) {
            home = dir.sub("home");
            fixtures::makeDirs(home);
        }
        AppModel::Config config;
        config.home = home;
        config.categories = std::move(categories);
        config.diskProbe = [] { return std::optional<DiskInfo>(DiskInfo{100, 50, 50}); };
        config.reveal = revealed.fn();
        config.openSettings = [this] { ++settingsOpened; };
        if (flavour) config.services = FlavourServices::of(*flavour);
        model = std::make_unique<AppModel>(std::move(config));
    }
    void select(const std::string& id) { fixtures::selectCategory(*model, id); }
    bool settle(int ms = fixtures::kWaitMs) { return fixtures::waitSettled(*model, ms); }
};

template <typename T>
T* child(QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}
QString text(QWidget& w, const char* name) {
    QLabel* l = child<QLabel>(w, name);
    return l ? l->text() : QString();
}
bool shown(QWidget& w, const char* name) {
    QWidget* c = child<QWidget>(w, name);
    return c && c->isVisibleTo(&w);
}
QString bytes(std::int64_t n) {
    return QString::fromStdString(Fmt::bytes(n));
}

// The header's counts go with its size: hidden once a deletion made them out
// of date, shown again with what the rescan of an emptied category counted.
TEST(CategoryScreen, CountsNeverStayBesideANewSize) {
    TempDir tree{"kelvara-tree"};
    for (int i = 0; i < 4; ++i)
        fixtures::writeFile(tree.path() + "/d/f" + std::to_string(i), 30'000);
    fixtures::writeFile(tree.path() + "/g", 30'000);
    const CleanCategory cat = folderCategory("one", {tree.path()});
    Screen s({cat});
    CategoryDetailView view(s.model.get(), cat);
    s.select("one");
    ASSERT_TRUE(s.settle());
    ASSERT_EQ(text(view, "categoryCounts"), QStringLiteral("5 ファイル / 2 フォルダ"));
    auto run = [&] {
        ASSERT_TRUE(fixtures::acceptPending(*s.model));
        ASSERT_TRUE(fixtures::waitFor([&] { return s.model->notice().has_value(); }));
        ASSERT_TRUE(s.settle());
        s.model->setNotice(std::nullopt);
    };

    s.model->confirmDelete({tree.path() + "/g"}, true);
    run();
    EXPECT_EQ(text(view, "categorySize"), bytes(s.model->state("one").bytes));
    EXPECT_FALSE(shown(view, "categoryCounts"));

    s.model->confirmCleanCategory(cat, true);
    run();
    EXPECT_EQ(text(view, "categorySize"), bytes(s.model->state("one").bytes));
    EXPECT_TRUE(shown(view, "categoryCounts"));
    EXPECT_EQ(text(view, "categoryCounts"), QStringLiteral("0 ファイル / 1 フォルダ"));
}

TEST(CategoryScreen, WhileScanningAndWhenDone) {
    TempDir tree{"kelvara-tree"};
    for (int i = 0; i < 5; ++i)
        fixtures::writeFile(tree.path() + "/d/f" + std::to_string(i), 30'000);
    const CleanCategory cat = folderCategory("one", {tree.path()});
    Screen s({cat}, {}, Flavour::macos);  // the Finder's words
    CategoryDetailView view(s.model.get(), cat);
    QSignalSpy toolbar(&view, &DetailScreen::toolbarActionsChanged);

    // The scan starts in this very step: the screen follows at once.
    s.select("one");
    ASSERT_EQ(s.model->state("one").status, Status::scanning);
    EXPECT_TRUE(shown(view, "sizeSpinner"));
    EXPECT_FALSE(shown(view, "categoryCounts"));
    EXPECT_FALSE(view.cleanMenuButton()->isEnabled());
    // The list-or-map control follows the screen's own items.
    ASSERT_EQ(view.toolbarActions().size(), 3);
    EXPECT_EQ(view.toolbarActions()[0]->text(), QStringLiteral("停止"));
    EXPECT_EQ(view.toolbarActions()[1]->text(), QStringLiteral("Finderで表示"));
    EXPECT_EQ(view.toolbarActions()[2], static_cast<QAction*>(view.viewSwitch()));
    EXPECT_EQ(toolbar.count(), 1);

    ASSERT_TRUE(s.settle());
    const CategoryState st = s.model->state("one");
    ASSERT_EQ(st.status, Status::done);
    EXPECT_FALSE(shown(view, "sizeSpinner"));
    EXPECT_EQ(text(view, "categorySize"), bytes(st.bytes));
    EXPECT_TRUE(shown(view, "categoryCounts"));
    EXPECT_EQ(text(view, "categoryCounts"),
              QStringLiteral("5 ファイル / %1 フォルダ").arg(st.dirs));
    EXPECT_TRUE(view.cleanMenuButton()->isEnabled());
    EXPECT_TRUE(view.cleanMenuButton()->toolTip().isEmpty());
    EXPECT_EQ(view.toolbarActions()[0]->text(), QStringLiteral("再スキャン"));
    EXPECT_EQ(view.toolbarActions()[0]->toolTip(), QStringLiteral("このカテゴリを再スキャン"));
    EXPECT_EQ(toolbar.count(), 2);

    // The menu's two items ask for the whole content.
    const QList<QAction*> items = view.cleanMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("中身をすべてゴミ箱へ"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("中身をすべて完全に削除…"));
    items[0]->trigger();
    ASSERT_TRUE(fixtures::waitForConfirmation(*s.model));
    ASSERT_TRUE(s.model->pendingAction().has_value());
    EXPECT_EQ(s.model->pendingAction()->title, "「テスト one」の中身をすべてゴミ箱に入れますか？");
    s.model->setPendingAction(std::nullopt);
    items[1]->trigger();
    ASSERT_TRUE(fixtures::waitForConfirmation(*s.model));
    ASSERT_TRUE(s.model->pendingAction().has_value());
    EXPECT_EQ(s.model->pendingAction()->title, "「テスト one」の中身をすべて完全に削除しますか？");
}

TEST(CategoryScreen, StopCancelsThisCategoryOnly) {
    TempDir tree{"kelvara-tree"};
    for (int i = 0; i < 200; ++i)
        fixtures::writeFile(tree.path() + "/a/" + std::to_string(i % 20) + "/f" + std::to_string(i),
                            4'096);
    for (int i = 0; i < 5; ++i)
        fixtures::writeFile(tree.path() + "/b/f" + std::to_string(i), 4'096);
    const CleanCategory a = folderCategory("a", {tree.path() + "/a"});
    const CleanCategory b = folderCategory("b", {tree.path() + "/b"});
    Screen s({a, b});
    CategoryDetailView view(s.model.get(), a);
    s.model->scan(a);
    s.model->scan(b);
    ASSERT_TRUE(s.model->hasScanTask("a"));
    view.stopAction()->trigger();
    ASSERT_TRUE(s.settle());
    EXPECT_FALSE(s.model->hasScanTask("a"));
    EXPECT_EQ(s.model->state("b").status, Status::done);
    EXPECT_EQ(s.model->state("b").files, 5);  // measured in full: not cancelled
}

TEST(CategoryScreen, MenuDisabledForNothingToDeleteAndForDanger) {
    TempDir tree{"kelvara-tree"};
    fixtures::writeText(tree.path() + "/empty-file", "");
    fixtures::writeFile(tree.path() + "/data/f", 50'000);
    struct Case {
        const char* id;
        std::string pattern;
        Risk risk;
        QString tooltip;
    } cases[] = {
        {"zero", tree.path() + "/empty-file", Risk::safe, {}},
        {"danger", tree.path() + "/data", Risk::danger,
         QStringLiteral("このカテゴリはまとめて削除できません。個別に選択して削除してください。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CleanCategory cat = folderCategory(c.id, {c.pattern}, c.risk);
        Screen s({cat});
        CategoryDetailView view(s.model.get(), cat);
        s.select(c.id);
        ASSERT_TRUE(s.settle());
        ASSERT_EQ(s.model->state(c.id).status, Status::done);
        EXPECT_EQ(s.model->state(c.id).bytes == 0, c.risk == Risk::safe);
        EXPECT_FALSE(view.cleanMenuButton()->isEnabled());
        EXPECT_EQ(view.cleanMenuButton()->toolTip(), c.tooltip);
    }
}

TEST(CategoryScreen, MissingFoldersAreSaidInsteadOfPatterns) {
    TempDir tree{"kelvara-tree"};
    const CleanCategory cat = folderCategory("gone", {tree.path() + "/nowhere/*"});
    Screen s({cat}, {}, Flavour::macos);  // its words for a missing folder
    CategoryDetailView view(s.model.get(), cat);
    s.select("gone");
    ASSERT_TRUE(s.settle());
    ASSERT_EQ(s.model->state("gone").status, Status::missing);
    EXPECT_EQ(text(view, "categoryWhere"),
              QStringLiteral("該当するフォルダはこの Mac には存在しません。"));
    EXPECT_FALSE(view.cleanMenuButton()->isEnabled());
    EXPECT_FALSE(shown(view, "categoryCounts"));
}

TEST(CategoryScreen, PatternsShortenedAgainstTheHomeFolder) {
    const CleanCategory cat = folderCategory(
        "p", {"/Users/a", "/Users/a/Library/Caches", "/Library/Logs", "/Users/ab"}, Risk::caution);
    Screen s({cat}, "/Users/a");
    CategoryDetailView view(s.model.get(), cat);
    EXPECT_EQ(
        text(view, "categoryWhere"),
        QString::fromUtf8("~  \u00b7  ~/Library/Caches  \u00b7  /Library/Logs  \u00b7  /Users/ab"));
    EXPECT_EQ(text(view, "riskNote"),
              QStringLiteral("アプリの設定やデータが含まれる場合があります。中身を確認し、不要なも"
                             "のだけ個別に削除してください。"));
    EXPECT_EQ(text(view, "categoryName"), QStringLiteral("テスト p"));
    EXPECT_FALSE(shown(view, "unreadableNotice"));  // unreadable is 0
}

// The patterns start with "~": their monospace font draws a real tilde
// (a Japanese fixed font such as IPAGothic draws an overline there).
TEST(CategoryScreen, PatternsAreDrawnInAMonospaceFontWithARealTilde) {
    if (!QFontDatabase::families().contains(QStringLiteral("DejaVu Sans Mono")))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const CleanCategory cat = folderCategory("p", {"/Users/a/Library/Caches"}, Risk::caution);
    Screen s({cat}, "/Users/a");
    CategoryDetailView view(s.model.get(), cat);
    auto* where = child<QLabel>(view, "categoryWhere");
    ASSERT_NE(where, nullptr);
    ASSERT_TRUE(where->text().startsWith(QLatin1Char('~')));
    const QFontInfo used(where->font());
    EXPECT_EQ(used.family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_TRUE(used.fixedPitch());
    EXPECT_TRUE(QFontMetrics(where->font()).inFontUcs4(U'~'));
}

TEST(CategoryScreen, LongPathsDoNotWidenTheScreen) {
    const std::string deep = "/tmp/" + std::string(40, 'x') + "/" + std::string(60, 'y') + "/" +
                             std::string(80, 'z') + "/" + std::string(80, 'w');
    CleanCategory cat = folderCategory("custom:" + deep, {deep});
    cat.name = deep;
    cat.detail = "手動で追加したフォルダ: " + deep;
    Screen s({cat});
    CategoryDetailView view(s.model.get(), cat);
    EXPECT_LT(view.minimumSizeHint().width(), 640);

    EXPECT_EQ(text(view, "categoryName"),
              QString::fromStdString(deep));  // shortened only when drawn
}

TEST(CategoryScreen, RiskNotes) {
    const std::pair<Risk, QString> notes[] = {
        {Risk::safe, QStringLiteral("削除しても必要に応じて自動的に再生成されます。関連アプリを終了"
                                    "してから削除すると確実です。")},
        {Risk::danger, QStringLiteral("削除するとデータを失う可能性があります。内容を理解している場"
                                      "合のみ削除してください。")},
    };
    for (const auto& [risk, note] : notes) {
        const CleanCategory cat = folderCategory("r", {"/nowhere"}, risk);
        Screen s({cat});
        CategoryDetailView view(s.model.get(), cat);
        EXPECT_EQ(text(view, "riskNote"), note);
    }
}

// The Trash is "safe" to empty, but what it holds is what the user threw
// away: its header says emptying frees the space for good, in both flavours.
TEST(CategoryScreen, TheTrashSaysEmptyingItCannotBeUndone) {
    const QString note = QStringLiteral(
        "ゴミ箱を空にすると、中の項目が使っていた容量が空きます。空にした項目は元に戻せません。");
    for (const Flavour flavour : {Flavour::macos, Flavour::gnuLinux}) {
        SCOPED_TRACE(static_cast<int>(flavour));
        const CleanCategory cat = folderCategory("trash", {"/nowhere"}, Risk::safe);
        Screen s({cat}, {}, flavour);
        CategoryDetailView view(s.model.get(), cat);
        EXPECT_EQ(text(view, "riskNote"), note);
        EXPECT_FALSE(text(view, "riskNote").contains(QStringLiteral("再生成")));
    }
}

// As root no folder permission stops a read, so the process takes the
// unprivileged user's identity (effective id only, all threads) while the
// scan runs, and gets root back afterwards.
TEST(CategoryScreen, UnreadableNoticeWithItsCount) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user and back";
    TempDir tree{"kelvara-tree"};
    ASSERT_EQ(chmod(tree.path().c_str(), 0755), 0);
    fixtures::writeFile(tree.path() + "/ok/f", 10'000);
    for (int i = 1; i <= 3; ++i) {
        const std::string locked = tree.path() + "/locked" + std::to_string(i);
        fixtures::writeFile(locked + "/secret", 10'000);
        ASSERT_EQ(chmod(locked.c_str(), 0700), 0);  // root's, closed to everyone else
    }
    const CleanCategory cat = folderCategory("u", {tree.path()});
    Screen s({cat}, {}, Flavour::macos);  // its words for unreadable places
    CategoryDetailView view(s.model.get(), cat);
    bool settled = false;
    {
        fixtures::ScopedNobody nobody;
        ASSERT_TRUE(nobody.active());
        s.select("u");
        settled = s.settle();
        ASSERT_TRUE(nobody.restore());
    }
    ASSERT_TRUE(settled);
    ASSERT_EQ(s.model->state("u").unreadable, 3);
    EXPECT_TRUE(shown(view, "unreadableNotice"));
    EXPECT_EQ(text(view, "unreadableText"),
              QStringLiteral("3 箇所が読み取れませんでした "
                             "(アクセス権)。フルディスクアクセスを許可すると正確になります。"));
    QTest::mouseClick(child<QPushButton>(view, "openSettingsButton"), Qt::LeftButton);
    EXPECT_EQ(s.settingsOpened, 1);
}

TEST(CategoryScreen, FooterAndDeleteButtons) {
    TempDir tree{"kelvara-tree"};
    fixtures::writeFile(tree.path() + "/a", 10'000);
    fixtures::writeFile(tree.path() + "/b", 20'000);
    fixtures::writeFile(tree.path() + "/c", 30'000);
    const CleanCategory cat = folderCategory("one", {tree.path()});
    Screen s({cat});
    CategoryDetailView view(s.model.get(), cat);
    s.select("one");
    ASSERT_TRUE(s.settle());

    s.model->openFolder(tree.path());
    ASSERT_TRUE(s.model->entriesLoading());
    EXPECT_TRUE(shown(view, "loadingSpinner"));
    EXPECT_EQ(text(view, "itemCount"), QStringLiteral("読み込み中…"));
    ASSERT_TRUE(s.settle());
    EXPECT_FALSE(shown(view, "loadingSpinner"));
    EXPECT_EQ(text(view, "itemCount"), QStringLiteral("3 項目"));

    // Nothing selected: no summary, both buttons off.
    EXPECT_FALSE(shown(view, "selectionSummary"));
    EXPECT_FALSE(view.trashButton()->isEnabled());
    EXPECT_FALSE(view.deleteButton()->isEnabled());
    EXPECT_EQ(view.trashButton()->text(), QStringLiteral("ゴミ箱へ入れる"));
    EXPECT_EQ(view.deleteButton()->text(), QStringLiteral("完全に削除"));

    s.model->setEntrySelection({tree.path() + "/a", tree.path() + "/c"});
    EXPECT_TRUE(shown(view, "selectionSummary"));
    EXPECT_EQ(text(view, "selectionSummary"),
              QStringLiteral("選択: 2 項目 / ") + bytes(s.model->selectedBytes()));
    EXPECT_GT(s.model->selectedBytes(), 0);
    ASSERT_TRUE(view.trashButton()->isEnabled());
    ASSERT_TRUE(view.deleteButton()->isEnabled());

    QTest::mouseClick(view.trashButton(), Qt::LeftButton);
    ASSERT_TRUE(fixtures::waitForConfirmation(*s.model));
    ASSERT_TRUE(s.model->pendingAction().has_value());
    EXPECT_EQ(s.model->pendingAction()->title, "2 項目をゴミ箱に入れますか？");
    s.model->setPendingAction(std::nullopt);
    QTest::mouseClick(view.deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(fixtures::waitForConfirmation(*s.model));
    ASSERT_TRUE(s.model->pendingAction().has_value());
    EXPECT_EQ(s.model->pendingAction()->title, "2 項目を完全に削除しますか？");
}

TEST(CategoryScreen, SelectionSummaryFollowsSizesThatArriveLater) {
    TempDir tree{"kelvara-tree"};
    fixtures::writeFile(tree.path() + "/early", 10'000);
    const CleanCategory cat = folderCategory("one", {tree.path()});
    Screen s({cat});
    CategoryDetailView view(s.model.get(), cat);
    s.select("one");
    ASSERT_TRUE(s.settle());
    // Made after the scan: listing the folder measures it in the background.
    const std::string late = tree.path() + "/late";
    fixtures::writeFile(late + "/inside", 300'000);
    s.model->openFolder(tree.path());
    s.model->setEntrySelection({late});
    ASSERT_TRUE(s.settle());
    ASSERT_GT(s.model->selectedBytes(), 300'000);
    EXPECT_TRUE(fixtures::waitFor([&] {
        return text(view, "selectionSummary") ==
               QStringLiteral("選択: 1 項目 / ") + bytes(s.model->selectedBytes());
    })) << text(view, "selectionSummary").toStdString();
}

// Deleting for good (no Trash is involved) through the footer button and the
// confirmation's action: the rows, the count and the size follow.
TEST(CategoryScreen, DeletingSelectedRowsForGood) {
    TempDir tree{"kelvara-tree"};
    for (const char* n : {"a", "b", "c"}) fixtures::writeFile(tree.path() + "/" + n, 40'000);
    const CleanCategory cat = folderCategory("one", {tree.path()});
    Screen s({cat});
    CategoryDetailView view(s.model.get(), cat);
    s.select("one");
    ASSERT_TRUE(s.settle());
    s.model->openFolder(tree.path());
    ASSERT_TRUE(s.settle());
    const std::int64_t before = s.model->state("one").bytes;
    s.model->setEntrySelection({tree.path() + "/a", tree.path() + "/c"});
    QTest::mouseClick(view.deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(fixtures::waitForConfirmation(*s.model));
    ASSERT_TRUE(s.model->pendingAction().has_value());
    const auto perform = s.model->pendingAction()->perform;
    s.model->setPendingAction(std::nullopt);  // the window closes the dialog, then runs it
    perform();
    ASSERT_TRUE(fixtures::waitFor([&] { return s.model->notice().has_value(); }));
    ASSERT_TRUE(s.settle());
    EXPECT_FALSE(fixtures::exists(tree.path() + "/a"));
    EXPECT_TRUE(fixtures::exists(tree.path() + "/b"));
    ASSERT_EQ(s.model->entries().size(), 1u);
    EXPECT_EQ(text(view, "itemCount"), QStringLiteral("1 項目"));
    EXPECT_LT(s.model->state("one").bytes, before);
    EXPECT_EQ(text(view, "categorySize"), bytes(s.model->state("one").bytes));
    EXPECT_FALSE(view.entryList()->selectionModel()->hasSelection());
    // The deleted rows do not stay selected: no stale summary, nothing left to delete again.
    EXPECT_TRUE(fixtures::waitFor([&] { return s.model->entrySelectionList().empty(); }));
    EXPECT_FALSE(shown(view, "selectionSummary"));
    EXPECT_FALSE(view.deleteButton()->isEnabled());
    EXPECT_FALSE(view.trashButton()->isEnabled());
}

TEST(CategoryScreen, RevealFollowsTheFolderAndTheSelection) {
    TempDir tree{"kelvara-tree"};
    const std::string r1 = tree.path() + "/r1", r2 = tree.path() + "/r2";
    fixtures::writeFile(r1 + "/f", 10'000);
    fixtures::writeFile(r1 + "/g", 20'000);
    fixtures::writeFile(r2 + "/h", 10'000);
    const CleanCategory cat = folderCategory("two", {r1, r2});
    Screen s({cat});
    CategoryDetailView view(s.model.get(), cat);
    s.select("two");
    ASSERT_TRUE(s.settle());

    // The root list: only a selection can be revealed.
    ASSERT_FALSE(s.model->browserPath().has_value());
    EXPECT_FALSE(view.revealAction()->isEnabled());
    s.model->setEntrySelection({r2, r1});
    EXPECT_TRUE(view.revealAction()->isEnabled());
    view.revealAction()->trigger();
    ASSERT_TRUE(fixtures::waitFor([&] { return s.revealed.count() == 1; }));
    std::vector<std::string> inListOrder;
    for (const Entry& e : s.model->entries()) inListOrder.push_back(e.path);
    EXPECT_EQ(s.revealed.calls()[0], inListOrder);

    // Inside a folder, with nothing selected, the folder itself is revealed.
    s.model->openFolder(r1);
    ASSERT_TRUE(s.settle());
    EXPECT_TRUE(view.revealAction()->isEnabled());
    view.revealAction()->trigger();
    ASSERT_TRUE(fixtures::waitFor([&] { return s.revealed.count() == 2; }));
    EXPECT_EQ(s.revealed.calls()[1], std::vector<std::string>{r1});
}

TEST(CategoryScreen, Screenshot) {
    TempDir root{"kelvara-shot"};
    const fixtures::FakeHome fake = fixtures::makeFakeHome(root.path());
    Screen s(fake.categories(), fake.home);
    CleanCategory caches;
    for (const CleanCategory& c : s.model->categories())
        if (c.id == "user_caches") caches = c;
    ASSERT_EQ(caches.id, "user_caches");
    CategoryDetailView view(s.model.get(), caches);
    view.resize(1000, 660);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    s.select("user_caches");
    ASSERT_TRUE(s.settle(60000));
    // Inside the caches folder, two rows selected.
    s.model->openFolder(fake.home + "/Library/Caches");
    ASSERT_TRUE(s.settle());
    ASSERT_GE(s.model->entries().size(), 3u);
    std::vector<std::string> pick;
    for (std::size_t i = 1; i < s.model->entries().size() && pick.size() < 2; i += 2)
        pick.push_back(s.model->entries()[i].path);
    s.model->setEntrySelection(pick);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.grab().save(fixtures::shotPath("category_screen.png")));
    // As narrow as the detail column gets in the smallest window.
    view.resize(680, 560);
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.grab().save(fixtures::shotPath("category_screen_narrow.png")));
}

}  // namespace
}  // namespace kelvara
