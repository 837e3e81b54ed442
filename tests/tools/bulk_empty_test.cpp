// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/bulk_empty.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

using Reason = BulkEmpty::Refusal::Reason;

CleanCategory category(Risk risk) {
    CleanCategory c;
    c.id = "c";
    c.risk = risk;
    return c;
}

// A home in a fixture, with a linked spelling of it and a user folder.
class BulkEmptyRoots : public ::testing::Test {
  protected:
    fixtures::TempDir dir{"kelvara-bulk"};
    std::string home = dir.sub("h/u");
    void SetUp() override {
        ASSERT_TRUE(fixtures::makeDirs(home + "/.cache/x"));
        ASSERT_TRUE(fixtures::makeDirs(home + "/Documents"));
        ASSERT_TRUE(fixtures::makeDirs(dir.sub("h/u2")));
        ASSERT_TRUE(fixtures::makeDirs(dir.sub("h/user")));
        ASSERT_EQ(::symlink(home.c_str(), dir.sub("link").c_str()), 0);
    }
    ProtectedPlaces::Table table(const std::string& h) {
        ProtectedPlaces::Sources s;
        s.home = h;
        s.configFolder = dir.sub("no-config");
        s.mountPoints = std::vector<std::string>{};
        return ProtectedPlaces::Table::build(s);
    }
};

TEST_F(BulkEmptyRoots, RootHomeAndWhatHoldsTheHomeAreNeverEmptiedHoweverSpelled) {
    struct Case {
        std::string root;
        std::string home;
        Risk risk;
        std::optional<Reason> expected;
    } cases[] = {
        {home + "/.cache", home, Risk::safe, std::nullopt},
        {"/", home, Risk::safe, Reason::rootFolder},
        {"/", "", Risk::safe, Reason::rootFolder},
        {"/", "/", Risk::safe, Reason::rootFolder},
        {"/tmp/..", home, Risk::safe, Reason::rootFolder},
        {"//tmp/../", home, Risk::safe, Reason::rootFolder},
        {home, home, Risk::caution, Reason::homeFolder},
        {home + "/", home, Risk::safe, Reason::homeFolder},
        {home + "/.", home, Risk::safe, Reason::homeFolder},
        {"/" + home, home, Risk::safe, Reason::homeFolder},
        {home + "/.cache/x/../..", home, Risk::safe, Reason::homeFolder},
        {dir.sub("link"), home, Risk::safe, Reason::homeFolder},
        {home, dir.sub("link"), Risk::safe, Reason::homeFolder},
        {dir.sub("h"), home, Risk::safe, Reason::aboveHome},
        {dir.sub("link/.."), home, Risk::safe, Reason::aboveHome},
        {home + "/Documents/", home, Risk::safe, Reason::protectedPlace},
        {dir.sub("h/u2"), home, Risk::safe, std::nullopt},
        {dir.sub("h/user"), home, Risk::safe, std::nullopt},
        {home + "/.cache/x", "", Risk::safe, std::nullopt},
        // A root that names nothing takes nothing.
        {home + "/missing", home, Risk::safe, std::nullopt},
        {"/var/mail", home, Risk::danger, Reason::dangerous},
        // The roots are looked at first.
        {home, home, Risk::danger, Reason::homeFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root + " with home " + c.home);
        const auto r = BulkEmpty::refusal(category(c.risk), {c.root}, table(c.home));
        ASSERT_EQ(r.has_value(), c.expected.has_value());
        if (!r) continue;
        EXPECT_EQ(r->reason, *c.expected);
        if (r->reason != Reason::dangerous) {
            EXPECT_EQ(r->root, c.root);
        }
    }
    EXPECT_EQ(BulkEmpty::refusal(category(Risk::safe), {}, table(home)), std::nullopt);
}

TEST_F(BulkEmptyRoots, TheDescriptionNamesThePlace) {
    const auto t = table(home);
    EXPECT_EQ(BulkEmpty::describe(*BulkEmpty::rootRefusal({dir.sub("h")}, t)),
              "it would empty \"" + dir.sub("h") + "\", which holds the home folder");
    EXPECT_EQ(BulkEmpty::describe(*BulkEmpty::rootRefusal({dir.sub("link/")}, t)),
              "it would empty the home folder \"" + home + "\"");
    EXPECT_EQ(BulkEmpty::describe(*BulkEmpty::rootRefusal({"/tmp/.."}, t)),
              "it would empty the root folder \"/\"");
    EXPECT_EQ(BulkEmpty::describe(*BulkEmpty::rootRefusal({dir.sub("link/Documents")}, t)),
              "it would empty the user folder \"" + home + "/Documents\"");
}

TEST(BulkEmpty, FoldersOnlyTheirEngineMayChangeAreNeverEmptied) {
    CleanCategory docker = category(Risk::caution);
    docker.engineOnly = "「docker system prune」で削除してください。";
    const auto r = BulkEmpty::categoryRefusal(docker);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->reason, Reason::engineOnly);
    EXPECT_EQ(
        BulkEmpty::describe(*r),
        "only its own tool may change its folders: 「docker system prune」で削除してください。");
    // The roots are still looked at first.
    EXPECT_EQ(BulkEmpty::refusal(docker, {"/"}, ProtectedPlaces::Table::build({}))->reason,
              Reason::rootFolder);
}

}  // namespace
}  // namespace kelvara
