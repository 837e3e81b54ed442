// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unordered_set>

#include "catalog/records.h"

using namespace kelvara;

TEST(Records, CategoryIdentityIsTheIdAlone) {
    CleanCategory a{.id = "x", .name = "A"};
    CleanCategory b{.id = "x", .name = "B", .risk = Risk::danger};
    CleanCategory c{.id = "y", .name = "A"};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(std::hash<CleanCategory>{}(a), std::hash<CleanCategory>{}(b));
    std::unordered_set<CleanCategory> set{a, b, c};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Records, RiskFromRawValueAndOrder) {
    EXPECT_EQ(riskFromRaw(0), Risk::safe);
    EXPECT_EQ(riskFromRaw(1), Risk::caution);
    EXPECT_EQ(riskFromRaw(2), Risk::danger);
    EXPECT_FALSE(riskFromRaw(3).has_value());
    EXPECT_FALSE(riskFromRaw(-1).has_value());
    EXPECT_LT(Risk::safe, Risk::danger);
    EXPECT_LE(Risk::caution, Risk::caution);
    EXPECT_GT(Risk::danger, Risk::caution);
    EXPECT_EQ(rawValue(Risk::caution), 1);
}

TEST(Records, EntryEqualityAndHashSeeEveryField) {
    Entry a{.path = "/a", .name = "a", .isDir = true};
    Entry b = a;
    b.size = 0;
    EXPECT_NE(a, b);  // absent size is not size 0
    Entry c = b;
    EXPECT_EQ(b, c);
    EXPECT_EQ(std::hash<Entry>{}(b), std::hash<Entry>{}(c));
    EXPECT_NE(std::hash<Entry>{}(a), std::hash<Entry>{}(b));
    EXPECT_EQ(a.id(), "/a");
    std::unordered_set<Entry> set{a, b, c};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Records, SimRuntimeLastUsedAbsentDiffersFromEmpty) {
    SimRuntime a{.id = "r"};
    SimRuntime b = a;
    b.lastUsed = "";
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<SimRuntime>{}(a), std::hash<SimRuntime>{}(b));
}

TEST(Records, DefaultStateAndFreshIds) {
    CategoryState s;
    EXPECT_EQ(s.status, CategoryState::Status::idle);
    EXPECT_EQ(s.bytes + s.files + s.dirs + s.unreadable, 0);
    EXPECT_TRUE(s.roots.empty());
    EXPECT_FALSE(s.lastScan.has_value());

    PendingAction p1, p2;
    EXPECT_FALSE(p1.id == p2.id);
    LogEntry l1{.id = Uuid::random()}, l2{.id = Uuid::random()};
    EXPECT_NE(l1, l2);
    EXPECT_EQ(p1.id.toString().size(), 36u);
}
