// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include "catalog/catalog.h"
#include "catalog_support.h"

using namespace kelvara;

namespace {
using fixtures::byId;
}  // namespace

TEST(Catalog, TableFacts) {
    auto all = Catalog::build("/Users/a", "/var/folders/xy/abc");
    ASSERT_EQ(all.size(), 35u);

    std::set<std::string> ids;
    std::vector<std::string> groups;
    int launch = 0;
    std::vector<std::string> quick;
    std::vector<std::string> wildcard;
    for (const auto& c : all) {
        EXPECT_TRUE(ids.insert(c.id).second) << c.id;
        EXPECT_NE(c.id.rfind("custom:", 0), 0u) << c.id;
        if (groups.empty() || groups.back() != c.group) {
            EXPECT_EQ(std::count(groups.begin(), groups.end(), c.group), 0) << c.group;
            groups.push_back(c.group);
        }
        launch += c.scanOnLaunch;
        if (c.quickClean) {
            quick.push_back(c.id);
            EXPECT_EQ(c.risk, Risk::safe) << c.id;
        }
        EXPECT_EQ(c.kind == CategoryKind::folders, !c.patterns.empty()) << c.id;
        EXPECT_FALSE(c.detail.empty()) << c.id;
        for (const auto& p : c.patterns)
            if (p.find_first_of("*?") != std::string::npos) wildcard.push_back(c.id);
    }
    EXPECT_EQ(groups,
              (std::vector<std::string>{"キャッシュ", "ログ", "Xcode / シミュレータ", "開発ツール",
                                        "アプリ / ユーザーデータ", "システム", "探索"}));
    EXPECT_EQ(launch, 30);
    EXPECT_EQ(quick, (std::vector<std::string>{"user_caches", "container_caches", "user_logs",
                                               "derived_data", "xcode_previews", "sim_caches",
                                               "node_caches", "trash"}));
    EXPECT_EQ(wildcard, (std::vector<std::string>{"container_caches", "device_support"}));
    for (auto id : {"sim_runtimes", "snapshots", "explore_lib", "explore_syslib", "explore_home"})
        EXPECT_FALSE(byId(all, id).scanOnLaunch) << id;
    EXPECT_EQ(byId(all, "snapshots").kind, CategoryKind::snapshots);
    EXPECT_EQ(byId(all, "sim_runtimes").kind, CategoryKind::runtimes);
}

TEST(Catalog, PatternsArePlainConcatenation) {
    auto all = Catalog::build("/Users/a", "/var/folders/xy/abc");
    EXPECT_EQ(all.front().patterns, std::vector<std::string>{"/Users/a/Library/Caches"});
    EXPECT_EQ(all.back().patterns, std::vector<std::string>{"/Users/a"});
    EXPECT_EQ(byId(all, "temp").patterns,
              (std::vector<std::string>{"/var/folders/xy/abc/C", "/var/folders/xy/abc/T"}));
    EXPECT_EQ(byId(all, "container_caches").patterns,
              std::vector<std::string>{"/Users/a/Library/Containers/*/Data/Library/Caches"});
    EXPECT_EQ(byId(all, "device_support").patterns,
              std::vector<std::string>{"/Users/a/Library/Developer/Xcode/*DeviceSupport"});
    EXPECT_EQ(byId(all, "system_logs").patterns,
              (std::vector<std::string>{"/Library/Logs", "/private/var/log"}));
    // A temporary folder directly under "/" gives single separators.
    EXPECT_EQ(Catalog::build("/h", "/")[3].patterns, (std::vector<std::string>{"/C", "/T"}));
}

TEST(Catalog, SomeRowsVerbatim) {
    auto all = Catalog::build("/Users/a", "/t");
    const auto& trash = byId(all, "trash");
    EXPECT_EQ(trash.group, "アプリ / ユーザーデータ");
    EXPECT_EQ(trash.name, "ゴミ箱");
    EXPECT_EQ(trash.icon, "trash");
    EXPECT_EQ(trash.detail, "ゴミ箱の中身。空にするまで容量は解放されません。");
    EXPECT_EQ(trash.patterns, std::vector<std::string>{"/Users/a/.Trash"});
    const auto& mail = byId(all, "mail");
    EXPECT_EQ(mail.risk, Risk::danger);
    EXPECT_EQ(mail.detail,
              "メール本文と添付。削除するとメールが消えます。メール.app 内での整理を推奨。");
}

TEST(Catalog, TempBaseOfTemporaryFolder) {
    EXPECT_EQ(Catalog::tempBaseOf("/var/folders/xy/abc/T/"), "/var/folders/xy/abc");
    EXPECT_EQ(Catalog::tempBaseOf("/var/folders/xy/abc/T"), "/var/folders/xy/abc");
    EXPECT_EQ(Catalog::tempBaseOf("/tmp/"), "/");
}

TEST(Catalog, TheMacosTableIsStableAndBuiltFromTheRealFolders) {
    auto a = Catalog::macosTable();
    auto b = Catalog::macosTable();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].patterns, b[i].patterns);
    }
    EXPECT_EQ(&Catalog::home(), &Catalog::home());
    EXPECT_EQ(a.front().patterns.front(), Catalog::home() + "/Library/Caches");
}
