// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sim_tools.h"

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"

namespace kelvara {
namespace {

using fixtures::TempDir;
using fixtures::writeScript;

TEST(SimParse, OtherShapesGiveAnEmptyList) {
    for (const char* doc :
         {"", "not json", "[]", "{}", "[{\"a\":1}]", "42", "\"s\"",
          R"({"a": {"sizeBytes": 1}, "b": 5})", R"({"a": {}, "b": null})", R"({"a": {})"}) {
        EXPECT_TRUE(SimTools::parseRuntimes(doc).empty()) << doc;
    }
}

TEST(SimParse, MembersAndDefaults) {
    auto list = SimTools::parseRuntimes(R"({
      "K1": {"identifier": "ID-1", "version": "17.2", "build": "21C62",
             "runtimeIdentifier": "com.apple.CoreSimulator.SimRuntime.iOS-17-2",
             "sizeBytes": 7000000000, "state": "Ready", "deletable": false,
             "lastUsedAt": "2024-01-01T00:00:00Z"},
      "watchOS-10": {"sizeBytes": 5.9e9, "lastUsedAt": 12, "deletable": "no"},
      "plain": {"identifier": 3, "version": 9, "sizeBytes": "big"}
    })");
    ASSERT_EQ(list.size(), 3u);
    const SimRuntime& ios = list[0];
    EXPECT_EQ(ios, (SimRuntime{"ID-1", "iOS 17.2", "17.2", "21C62", "iOS", 7000000000, "Ready",
                               false, std::string("2024-01-01T00:00:00Z")}));
    const SimRuntime& watch = list[1];
    EXPECT_EQ(watch.id, "watchOS-10");
    EXPECT_EQ(watch.platform, "watchOS");
    EXPECT_EQ(watch.name, "watchOS ");
    EXPECT_EQ(watch.sizeBytes, 5900000000);
    EXPECT_TRUE(watch.deletable);
    EXPECT_EQ(watch.lastUsed, std::nullopt);
    const SimRuntime& plain = list[2];
    EXPECT_EQ(plain, (SimRuntime{"plain", "plain ", "", "", "plain", 0, "", true, std::nullopt}));
}

TEST(SimParse, SizesBeyondTheSignedRangeAreClamped) {
    struct Case {
        const char* size;
        std::int64_t expected;
    } cases[] = {
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MAX},
        {"18446744073709551615", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"1e30", INT64_MAX},
        {"-1e30", INT64_MIN},
    };
    for (const auto& c : cases) {
        auto list = SimTools::parseRuntimes(std::string(R"({"a": {"sizeBytes": )") + c.size + "}}");
        ASSERT_EQ(list.size(), 1u) << c.size;
        EXPECT_EQ(list[0].sizeBytes, c.expected) << c.size;
    }
}

TEST(SimParse, LargestFirstAndEqualSizesKeepTheirOrder) {
    auto list = SimTools::parseRuntimes(
        R"({"a": {"sizeBytes": 5}, "b": {}, "c": {"sizeBytes": 9}, "d": {"sizeBytes": 5}})");
    std::vector<std::string> ids;
    for (const auto& r : list) ids.push_back(r.id);
    // nlohmann's object iterates by key, so the parsed order is a, b, c, d.
    EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "d", "b"}));
}

TEST(SimList, RunsSimctlAndRefusesAFailedRun) {
    TempDir dir;
    ToolConfig tools;
    std::string json = R"({"k": {"identifier": "X", "sizeBytes": 1}})";
    tools.xcrun = writeScript(dir / "xcrun",
                              "[ \"$*\" = 'simctl runtime list -j' ] || exit 9\n"
                              "printf '%s' '" +
                                  json + "'\nexit \"$(cat \"$0.status\")\"\n");
    fixtures::writeText(dir / "xcrun.status", "0");
    auto ok = SimTools::listRuntimes(tools);
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].id, "X");
    fixtures::writeText(dir / "xcrun.status", "1");
    EXPECT_TRUE(SimTools::listRuntimes(tools).empty());
    tools.xcrun = dir / "missing";
    EXPECT_TRUE(SimTools::listRuntimes(tools).empty());
}

TEST(SimDelete, Commands) {
    TempDir dir;
    ToolConfig tools;
    tools.xcrun = writeScript(dir / "xcrun", "printf '%s|' \"$@\"\necho 'bad thing' >&2\nexit 2\n");
    ShellResult r = SimTools::deleteRuntime("ID with space", tools);
    EXPECT_EQ(r.out, "simctl|runtime|delete|ID with space|");
    EXPECT_EQ(SimTools::deleteUnavailable(tools).out, "simctl|delete|unavailable|");
}

}  // namespace
}  // namespace kelvara
