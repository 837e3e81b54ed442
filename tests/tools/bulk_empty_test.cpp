#include "tools/bulk_empty.h"

#include <gtest/gtest.h>

namespace kelvara {
namespace {

using Reason = BulkEmpty::Refusal::Reason;

CleanCategory category(Risk risk) {
    CleanCategory c;
    c.id = "c";
    c.risk = risk;
    return c;
}

TEST(BulkEmpty, RootHomeAndWhatHoldsTheHomeAreNeverEmptied) {
    struct Case {
        std::vector<std::string> roots;
        std::string home;
        Risk risk;
        std::optional<BulkEmpty::Refusal> expected;
    } cases[] = {
        {{"/home/u/.cache"}, "/home/u", Risk::safe, std::nullopt},
        {{"/"}, "/home/u", Risk::safe, BulkEmpty::Refusal{Reason::rootFolder, "/"}},
        {{"/"}, "", Risk::safe, BulkEmpty::Refusal{Reason::rootFolder, "/"}},
        {{"/"}, "/", Risk::safe, BulkEmpty::Refusal{Reason::rootFolder, "/"}},
        {{"/home/u"}, "/home/u", Risk::caution, BulkEmpty::Refusal{Reason::homeFolder, "/home/u"}},
        {{"/home/u/"}, "/home/u", Risk::safe, BulkEmpty::Refusal{Reason::homeFolder, "/home/u/"}},
        {{"/home/u"}, "/home/u/", Risk::safe, BulkEmpty::Refusal{Reason::homeFolder, "/home/u"}},
        {{"/tmp", "/home"}, "/home/u", Risk::safe, BulkEmpty::Refusal{Reason::aboveHome, "/home"}},
        {{"/home/u2"}, "/home/u", Risk::safe, std::nullopt},
        {{"/home/user"}, "/home/u", Risk::safe, std::nullopt},
        {{"/home/u/x"}, "", Risk::safe, std::nullopt},
        {{"/var/mail"}, "/home/u", Risk::danger, BulkEmpty::Refusal{Reason::dangerous, ""}},
        // The roots are looked at first.
        {{"/home/u"}, "/home/u", Risk::danger, BulkEmpty::Refusal{Reason::homeFolder, "/home/u"}},
        {{}, "/home/u", Risk::safe, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roots.empty() ? "(none)" : c.roots.back());
        EXPECT_EQ(BulkEmpty::refusal(category(c.risk), c.roots, c.home), c.expected);
    }
}

TEST(BulkEmpty, FoldersOnlyTheirEngineMayChangeAreNeverEmptied) {
    CleanCategory docker = category(Risk::caution);
    docker.engineOnly = "「docker system prune」で削除してください。";
    const auto r = BulkEmpty::refusal(docker, {"/var/lib/docker"}, "/home/u");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->reason, Reason::engineOnly);
    EXPECT_EQ(
        BulkEmpty::describe(*r),
        "only its own tool may change its folders: 「docker system prune」で削除してください。");
    // The roots are still looked at first.
    EXPECT_EQ(BulkEmpty::refusal(docker, {"/"}, "/home/u")->reason, Reason::rootFolder);
}

TEST(BulkEmpty, TheDescriptionNamesTheFolder) {
    EXPECT_EQ(BulkEmpty::describe({Reason::aboveHome, "/home"}),
              "it would empty \"/home\", which holds the home folder");
    EXPECT_EQ(BulkEmpty::describe({Reason::homeFolder, "/h/u"}),
              "it would empty the home folder \"/h/u\"");
}

}  // namespace
}  // namespace kelvara
