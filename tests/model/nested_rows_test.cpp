// SPDX-License-Identifier: GPL-3.0-or-later
// Disjoint rows: a row whose root lies inside another's is counted, listed
// and emptied by itself alone; the outer row subtracts it while the store
// keeps every folder's true size; kept places are left alone the same way.
#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>

#include <algorithm>

#include "catalog/fmt.h"
#include "fixtures/pending_action.h"
#include "fixtures/temp_dir.h"
#include "model_support.h"

namespace kelvara {
namespace {

using namespace fixtures;

using Status = CategoryState::Status;

class NestedRowsTest : public FlavouredModelTest {
  protected:
    // outer/                  the outer row
    //   loose, sub/f          its own content
    //   inner/                another row's root, directly inside
    //   deep/mine, deep/inner2/  a folder holding a second nested root
    //   keep-live/            a place the outer row keeps (its keep list)
    std::string outer, inner, deep, inner2, keep;

    void SetUp() override {
        ModelTest::SetUp();
        outer = home + "/outer";
        inner = outer + "/inner";
        deep = outer + "/deep";
        inner2 = deep + "/inner2";
        keep = outer + "/keep-live";
        ASSERT_TRUE(fixtures::writeFile(outer + "/loose", 30000));
        ASSERT_TRUE(fixtures::writeFile(outer + "/sub/f", 50000));
        ASSERT_TRUE(fixtures::writeFile(inner + "/a", 70000));
        ASSERT_TRUE(fixtures::writeFile(inner + "/b/c", 20000));
        ASSERT_TRUE(fixtures::writeFile(deep + "/mine", 40000));
        ASSERT_TRUE(fixtures::writeFile(inner2 + "/x", 90000));
        ASSERT_TRUE(fixtures::writeFile(keep + "/socket-ish", 10000));
    }

    CleanCategory row(const std::string& id, std::vector<std::string> patterns,
                      bool disjoint = true) {
        CleanCategory c = folderCategory(id, std::move(patterns));
        c.disjoint = disjoint;
        return c;
    }

    void useRows(bool disjoint = true) {
        CleanCategory o = row("outer", {outer}, disjoint);
        o.keep = {outer + "/keep-*"};
        categories = {o, row("inner", {inner}, disjoint),
                      // A wildcard pattern finds the second nested root.
                      row("inner2", {outer + "/d*p/inner2"}, disjoint),
                      row("explore", {home}, false)};
    }

    void scanInOrder(const std::vector<std::string>& ids) {
        for (const auto& id : ids) {
            model->scan(cat(id));
            ASSERT_TRUE(waitIdle());
        }
    }

    void accept() { ASSERT_TRUE(fixtures::acceptPending(*model)); }

    std::int64_t du(const std::string& p) { return allocatedSize(p); }
};

TEST_P(NestedRowsTest, NoByteCountsInTwoRowsWhateverOrderTheScansRunIn) {
    useRows();
    const std::vector<std::vector<std::string>> orders = {
        {"outer", "inner", "inner2", "explore"},
        {"inner", "inner2", "explore", "outer"},
        {"explore", "inner2", "outer", "inner"},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.front() + " first");
        AppModel& m = makeModel();
        scanInOrder(order);
        EXPECT_EQ(m.state("outer").excluded, (std::vector<std::string>{keep, inner, inner2}));
        EXPECT_EQ(m.state("inner").bytes, du(inner));
        EXPECT_EQ(m.state("inner2").bytes, du(inner2));
        EXPECT_EQ(m.state("outer").bytes, du(outer) - du(inner) - du(inner2) - du(keep));
        // Its counts leave out the same places: loose, sub/f and deep/mine in
        // outer, sub and deep.
        EXPECT_EQ(m.state("outer").files, 3);
        EXPECT_EQ(m.state("outer").dirs, 3);
        EXPECT_EQ(m.state("inner").files, 2);
        EXPECT_EQ(m.state("inner").dirs, 2);
        // The store keeps true sizes; the exploration row counts everything.
        EXPECT_EQ(m.store().get(outer), std::optional<std::int64_t>(du(outer)));
        EXPECT_EQ(m.store().get(deep), std::optional<std::int64_t>(du(deep)));
        EXPECT_EQ(m.state("explore").bytes, du(home));
        EXPECT_TRUE(m.state("inner").excluded.empty());
        model.reset();
        ASSERT_TRUE(AppModel::waitForBackgroundTasks(20000));
    }
}

TEST_P(NestedRowsTest, RowsThatAreNotDisjointCountEverything) {
    useRows(false);
    categories.front().keep.clear();
    AppModel& m = makeModel();
    scanInOrder({"outer", "inner"});
    EXPECT_TRUE(m.state("outer").excluded.empty());
    EXPECT_EQ(m.state("outer").bytes, du(outer));
    EXPECT_EQ(m.state("inner").bytes, du(inner));
}

TEST_P(NestedRowsTest, TheListingLeavesNestedRootsOutAndHoldersShowTheRest) {
    useRows();
    AppModel& m = makeModel();
    scanInOrder({"outer", "inner", "inner2"});
    m.setSelectedID(std::string("outer"));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(m.browserPath(), std::optional<std::string>(outer));
    std::vector<std::string> names;
    std::int64_t sum = 0;
    for (const auto& e : m.entries()) {
        names.push_back(e.name);
        sum += e.size.value_or(0);
        if (e.name == "deep") {
            EXPECT_EQ(e.size, std::optional<std::int64_t>(du(deep) - du(inner2)));
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"deep", "loose", "sub"}));
    // The rows add up to the total, less the root folder's own blocks.
    struct stat st {};
    ASSERT_EQ(::lstat(outer.c_str(), &st), 0);
    EXPECT_EQ(sum + static_cast<std::int64_t>(st.st_blocks) * 512, m.state("outer").bytes);
    m.openFolder(deep);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(m.entries().size(), 1u);
    EXPECT_EQ(m.entries()[0].name, "mine");
    // The inner row's own listing shows its content.
    m.setSelectedID(std::string("inner"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.entries().size(), 2u);
}

TEST_P(NestedRowsTest, FoldersMeasuredByTheListingSubtractWhatTheyHold) {
    useRows();
    AppModel& m = makeModel();
    // Only the inner rows are scanned: the outer row's folders are measured
    // by its listing.
    scanInOrder({"inner", "inner2"});
    m.setSelectedID(std::string("outer"));
    ASSERT_TRUE(waitIdle());
    m.openFolder(outer);
    ASSERT_TRUE(waitIdle());
    const auto it = std::find_if(m.entries().begin(), m.entries().end(),
                                 [](const Entry& e) { return e.name == "deep"; });
    ASSERT_NE(it, m.entries().end());
    EXPECT_EQ(it->size, std::optional<std::int64_t>(du(deep) - du(inner2)));
}

TEST_P(NestedRowsTest, EmptyingTheOuterRowGoesAroundTheNestedRootsAndKeptPlaces) {
    useRows();
    AppModel& m = makeModel();
    scanInOrder({"outer", "inner", "inner2"});
    const std::int64_t innerBefore = du(inner), inner2Before = du(inner2), keepBefore = du(keep);
    m.confirmCleanCategory(cat("outer"), true);
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    ASSERT_TRUE(m.pendingAction());
    // loose, sub, deep/mine: three items.
    EXPECT_EQ(
        m.pendingAction()->message.rfind("3 項目 / 約 " + Fmt::bytes(m.state("outer").bytes), 0),
        0u)
        << m.pendingAction()->message;
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.notice()->find("削除できませんでした"), std::string::npos) << *m.notice();
    EXPECT_FALSE(exists(outer + "/loose"));
    EXPECT_FALSE(exists(outer + "/sub"));
    EXPECT_FALSE(exists(deep + "/mine"));
    EXPECT_EQ(du(inner), innerBefore);
    EXPECT_EQ(du(inner2), inner2Before);
    EXPECT_EQ(du(keep), keepBefore);
    // The store follows the deletion and stays true; the totals stay apart.
    EXPECT_EQ(m.store().get(outer), std::optional<std::int64_t>(du(outer)));
    EXPECT_EQ(m.store().get(deep), std::optional<std::int64_t>(du(deep)));
    EXPECT_EQ(m.state("outer").bytes, du(outer) - du(inner) - du(inner2) - du(keep));
    EXPECT_EQ(m.state("inner").bytes, innerBefore);
}

TEST_P(NestedRowsTest, DeletingARowThatHoldsANestedRootDeletesOnlyWhatTheRowShows) {
    useRows();
    AppModel& m = makeModel();
    scanInOrder({"outer", "inner", "inner2"});
    m.setSelectedID(std::string("outer"));
    ASSERT_TRUE(waitIdle());
    const std::int64_t shown = du(deep) - du(inner2);
    m.confirmDelete({deep}, true);
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    ASSERT_TRUE(m.pendingAction());
    EXPECT_EQ(m.pendingAction()->title, "1 項目を完全に削除しますか？");
    EXPECT_EQ(m.pendingAction()->message.rfind("合計 " + Fmt::bytes(du(deep + "/mine")), 0), 0u)
        << m.pendingAction()->message << " / row " << shown;
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(exists(deep + "/mine"));
    EXPECT_TRUE(exists(inner2 + "/x"));
}

TEST_P(NestedRowsTest, AQuickCleanOfOuterAndInnerRowsDeletesEachOnceAndSumsTheirTotals) {
    useRows();
    AppModel& m = makeModel();
    scanInOrder({"outer", "inner", "inner2"});
    const std::int64_t total = m.state("outer").bytes + m.state("inner").bytes;
    m.confirmQuickClean({"outer", "inner"});
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    ASSERT_TRUE(m.pendingAction());
    // outer: loose, sub, deep/mine; inner: a, b.
    EXPECT_NE(m.pendingAction()->message.find("\n5 項目 / 約 " + Fmt::bytes(total) + " を"),
              std::string::npos)
        << m.pendingAction()->message;
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.notice()->find("削除できませんでした"), std::string::npos) << *m.notice();
    EXPECT_TRUE(exists(inner));
    EXPECT_FALSE(exists(inner + "/a"));
    EXPECT_TRUE(exists(inner2 + "/x"));
    EXPECT_TRUE(exists(keep + "/socket-ish"));
}

TEST_P(NestedRowsTest, ProjectBuildsAreSearchedForAndSkipOtherRowsRoots) {
    const std::string tag = "Signature: 8a477f597d28d172789f06886806bc55\n";
    const std::string target = home + "/code/app/target";
    ASSERT_TRUE(fixtures::writeText(target + "/CACHEDIR.TAG", tag));
    ASSERT_TRUE(fixtures::writeText(home + "/code/app/Cargo.toml", "[package]\n"));
    ASSERT_TRUE(fixtures::writeFile(target + "/debug/app", 80000));
    ASSERT_TRUE(fixtures::writeText(home + "/code/web/package.json", "{}"));
    ASSERT_TRUE(fixtures::writeFile(home + "/code/web/node_modules/x/i.js", 12000));
    // Inside another row's root: that row's, not a project's.
    ASSERT_TRUE(fixtures::writeText(outer + "/tool/target/CACHEDIR.TAG", tag));
    ASSERT_TRUE(fixtures::writeText(outer + "/tool/Cargo.toml", "[package]\n"));
    CleanCategory builds = row("project_builds", {home});
    builds.discovery = RootDiscovery::projectBuilds;
    categories = {row("outer", {outer}), builds, row("explore", {home}, false)};
    AppModel& m = makeModel();
    m.scan(cat("project_builds"));
    // The search runs in the task: the roots arrive with the result.
    EXPECT_EQ(m.state("project_builds").status, Status::scanning);
    EXPECT_TRUE(m.state("project_builds").roots.empty());
    ASSERT_TRUE(waitStatus("project_builds", Status::done));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m.state("project_builds").roots,
              (std::vector<std::string>{target, home + "/code/web/node_modules"}));
    EXPECT_EQ(m.state("project_builds").bytes, du(target) + du(home + "/code/web/node_modules"));

    // Nothing to find: missing, as a category whose patterns name nothing.
    ASSERT_TRUE(fixtures::removeTree(home + "/code"));
    m.scan(cat("project_builds"));
    ASSERT_TRUE(waitStatus("project_builds", Status::missing));
    EXPECT_TRUE(m.state("project_builds").roots.empty());
}

TEST_P(NestedRowsTest, AHardLinkedStorePromisesAndReportsOnlyWhatDeletingFrees) {
    // A pnpm-like store whose files are also linked from a project.
    const std::string store = home + "/store", proj = home + "/proj";
    ASSERT_TRUE(writeFile(store + "/v3/own", 60000));
    ASSERT_TRUE(makeDirs(proj + "/node_modules"));
    for (const char* f : {"a", "b"}) {
        ASSERT_TRUE(writeFile(store + "/v3/" + f, 50000));
        ASSERT_EQ(::link((store + "/v3/" + f).c_str(), (proj + "/node_modules/" + f).c_str()), 0);
    }
    categories = {row("store", {store}), row("proj", {proj})};
    AppModel& m = makeModel();
    scanInOrder({"store", "proj"});
    const std::int64_t linked = du(store + "/v3/a") + du(store + "/v3/b");
    // Neither row holds every link of a and b: neither counts them.
    EXPECT_EQ(m.state("store").bytes, du(store) - linked);
    EXPECT_EQ(m.state("proj").bytes, du(proj) - linked);
    const std::int64_t frees = du(store + "/v3") - linked;
    m.confirmCleanCategory(cat("store"), true);
    EXPECT_TRUE(fixtures::waitForConfirmation(m));
    ASSERT_TRUE(m.pendingAction());
    EXPECT_EQ(
        m.pendingAction()->message.rfind("1 項目 / 約 " + Fmt::bytes(m.state("store").bytes), 0),
        0u);
    accept();
    ASSERT_TRUE(waitFor([&] { return m.notice().has_value(); }));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(*m.notice(), "1 項目を削除し、約 " + Fmt::bytes(frees) + " を解放しました。");
    // The files live on in the project; the store's sizes stay true.
    EXPECT_TRUE(exists(proj + "/node_modules/a"));
    EXPECT_EQ(m.store().get(store), std::optional<std::int64_t>(du(store)));
    EXPECT_EQ(m.state("store").bytes, du(store));
}

KELVARA_FOR_BOTH_FLAVOURS(NestedRowsTest);

}  // namespace
}  // namespace kelvara
