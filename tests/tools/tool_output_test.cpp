// SPDX-License-Identifier: GPL-3.0-or-later
// Reading what the tools print: lines, fields, trimming, the texts made from
// a run's output, and each program's reader over its own output and over
// output it cannot read.
#include "tools/tool_output.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace kelvara {
namespace {

using V = std::vector<std::string_view>;
using S = std::vector<std::string>;

TEST(ToolOutput, LinesAndNonBlankLines) {
    struct Case {
        std::string text;
        V lines, nonBlank;
    } cases[] = {
        {"", {}, {}},
        {"a", {"a"}, {"a"}},
        {"a\n", {"a"}, {"a"}},
        {"a\r\nb\r\n", {"a", "b"}, {"a", "b"}},
        {"\n\nx\n", {"", "", "x"}, {"x"}},
        {" a \t\n\t\n b\rc", {" a \t", "\t", " b\rc"}, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToolOutput::lines(c.text), c.lines) << c.text;
        EXPECT_EQ(ToolOutput::nonBlankLines(c.text), c.nonBlank) << c.text;
    }
}

TEST(ToolOutput, FieldsAndTrimming) {
    EXPECT_EQ(ToolOutput::fields(" user\torg.x  x86_64 46\r"),
              (S{"user", "org.x", "x86_64", "46"}));
    EXPECT_EQ(ToolOutput::fields(""), S{});
    EXPECT_EQ(ToolOutput::fields("0  >  name  D  a description", 3), (S{"0", ">", "name"}));
    // Other separators: a carriage return is then part of a field.
    EXPECT_EQ(ToolOutput::fields("a\rb c", 5, " \t"), (S{"a\rb", "c"}));
    EXPECT_EQ(ToolOutput::trimmed(" \t\r\nx y\n "), "x y");
    EXPECT_EQ(ToolOutput::trimmed(" \n"), "");
}

TEST(ToolOutput, TextsOfARun) {
    EXPECT_EQ(ToolOutput::firstLine("\n\n  error: it broke  \nmore\n"), "error: it broke");
    EXPECT_EQ(ToolOutput::firstLine(" \n\t"), "");
    EXPECT_EQ(ToolOutput::outputText(ShellResult{1, "", "error line\n"}), "error line");
    EXPECT_EQ(ToolOutput::outputText(ShellResult{1, " out\n", "\terr \n"}), "out\n\n\terr");
    EXPECT_EQ(ToolOutput::outputText(ShellResult{1, "", ""}), "");
}

TEST(ToolOutput, NotesOfSkippedLines) {
    std::vector<std::string> problems;
    ToolOutput::noteSkipped(&problems, "flatpak list", 0);
    EXPECT_TRUE(problems.empty());
    ToolOutput::noteSkipped(&problems, "flatpak list", 2);
    ToolOutput::noteSkippedItems(&problems, "snapper list", 1);
    EXPECT_EQ(problems, (S{"flatpak list: 読み取れない行を 2 行読み飛ばしました",
                           "snapper list: 読み取れない項目を 1 件読み飛ばしました"}));
    ToolOutput::noteSkipped(nullptr, "ignored", 3);  // no list: nothing to note into
}

TEST(ToolOutputTimeMachine, Snapshots) {
    struct Case {
        const char* name;
        std::string out;
        std::vector<std::string> dates;
    } cases[] = {
        {"heading only", "Snapshots for disk /:\n\n", {}},
        {"empty", "", {}},
        {"suffix removed",
         "com.apple.TimeMachine.2024-01-02-030405.local\n",
         {"2024-01-02-030405"}},
        {"no suffix", "com.apple.TimeMachine.2024-01-02-030405\n", {"2024-01-02-030405"}},
        {"indented",
         "  com.apple.TimeMachine.A.local\n\tcom.apple.TimeMachine.B.local \t\n",
         {"A", "B"}},
        {"prefix in the middle", "x com.apple.TimeMachine.A.local\n", {}},
        {"three in order",
         "Snapshots for disk /:\ncom.apple.TimeMachine.3.local\ncom.apple.TimeMachine.1.local\n"
         "com.apple.TimeMachine.2.local",
         {"3", "1", "2"}},
        {"duplicates kept", "com.apple.TimeMachine.A\ncom.apple.TimeMachine.A\n", {"A", "A"}},
        {"crlf", "com.apple.TimeMachine.A.local\r\n", {"A"}},
        {"prefix alone", "com.apple.TimeMachine.\n", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolOutput::timeMachineSnapshots(c.out), c.dates) << c.name;
}

TEST(ToolOutputSimulator, OtherShapesGiveAnEmptyList) {
    for (const char* doc :
         {"", "not json", "[]", "{}", "[{\"a\":1}]", "42", "\"s\"",
          R"({"a": {"sizeBytes": 1}, "b": 5})", R"({"a": {}, "b": null})", R"({"a": {})"}) {
        EXPECT_TRUE(ToolOutput::simulatorRuntimes(doc).empty()) << doc;
    }
}

TEST(ToolOutputSimulator, MembersAndDefaults) {
    auto list = ToolOutput::simulatorRuntimes(R"({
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

TEST(ToolOutputSimulator, SizesBeyondTheSignedRangeAreClamped) {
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
        auto list =
            ToolOutput::simulatorRuntimes(std::string(R"({"a": {"sizeBytes": )") + c.size + "}}");
        ASSERT_EQ(list.size(), 1u) << c.size;
        EXPECT_EQ(list[0].sizeBytes, c.expected) << c.size;
    }
}

TEST(ToolOutputSimulator, LargestFirstAndEqualSizesKeepTheirOrder) {
    auto list = ToolOutput::simulatorRuntimes(
        R"({"a": {"sizeBytes": 5}, "b": {}, "c": {"sizeBytes": 9}, "d": {"sizeBytes": 5}})");
    std::vector<std::string> ids;
    for (const auto& r : list) ids.push_back(r.id);
    // nlohmann's object iterates by key, so the parsed order is a, b, c, d.
    EXPECT_EQ(ids, (std::vector<std::string>{"c", "a", "d", "b"}));
}

TEST(ToolOutputSnapshots, Csv) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::vector<std::vector<std::string>>> rows;
    } cases[] = {
        {"plain", "config,subvolume\nroot,/\n", {{{"config", "subvolume"}, {"root", "/"}}}},
        {"quoted comma and quote", "a,\"b,\"\"c\"\"\"\r\n", {{{"a", "b,\"c\""}}}},
        {"empty fields", "a,,\n", {{{"a", "", ""}}}},
        {"no final newline", "x,y", {{{"x", "y"}}}},
        {"blank lines dropped", "\n\nx\n\n", {{{"x"}}}},
        {"unterminated quote", "a,\"b\n", std::nullopt},
        {"quote inside a bare field", "ab\"c\n", std::nullopt},
        {"text after a closing quote", "\"a\"b\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ToolOutput::csvRows(c.text), c.rows) << c.name;

    std::vector<std::string> problems;
    EXPECT_EQ(ToolOutput::snapperConfigs("subvolume,config\n/,root\n/home,home\n"),
              (std::vector<std::string>{"root", "home"}));
    EXPECT_TRUE(ToolOutput::snapperConfigs("name\nroot\n", &problems).empty());
    EXPECT_EQ(problems.size(), 1u);
}

TEST(ToolOutputSnapshots, SnapperJson) {
    std::vector<std::string> problems;
    auto list = ToolOutput::snapperSnapshots(R"({"root": [
        {"number": 0, "description": "current"},
        {"number": 5, "default": false, "active": false, "date": "2026-01-02 03:04:05",
         "description": "pre \"update\"", "used-space": 4096},
        {"number": "6", "default": true, "active": false, "date": "d", "description": null},
        {"number": -1}, {"description": "no number"}, 17
      ], "home": [], "odd": {"number": 1}})",
                                             &problems);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].key(), "root #5");
    EXPECT_EQ(list[0].description, "pre \"update\"");
    EXPECT_EQ(list[0].usedBytes, 4096);
    EXPECT_TRUE(list[0].deletable);
    EXPECT_EQ(list[1].id, "6");
    EXPECT_FALSE(list[1].deletable) << "the default snapshot";
    EXPECT_EQ(list[1].usedBytes, std::nullopt);
    ASSERT_EQ(problems.size(), 1u) << "one line for the skipped items";
    EXPECT_EQ(ToolOutput::snapperListConfigs(R"({"root": [], "home": [], "x": 1})"),
              (std::vector<std::string>{"home", "root"}));
    for (const char* bad : {"", "[]", "{\"root\": [", "\xff\xfe", "null"}) {
        problems.clear();
        EXPECT_TRUE(ToolOutput::snapperSnapshots(bad, &problems).empty()) << bad;
        EXPECT_EQ(problems.size(), 1u) << bad;
    }
}

TEST(ToolOutputSnapshots, TimeshiftTable) {
    const std::string out =
        "Device : /dev/sda2\nStatus : OK\n3 snapshots, 10 GB free\n\n"
        "Num     Name                 Tags  Description\n"
        "------------------------------------------------------------------------------\n"
        "0    >  2026-12-16_09-45-12  D     \n"
        "1    >  2026-12-17_10-15-30  O     before kernel update\n"
        "junk line\n"
        "2    >  2026-12-18_08-30-02  B\n";
    std::vector<std::string> problems;
    auto list = ToolOutput::timeshiftSnapshots(out, &problems);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].id, "2026-12-17_10-15-30");
    EXPECT_EQ(list[1].date, "2026-12-17 10:15:30");
    EXPECT_EQ(list[1].description, "before kernel update");
    EXPECT_EQ(list[2].description, "");
    EXPECT_EQ(problems.size(), 1u);
    problems.clear();
    EXPECT_TRUE(
        ToolOutput::timeshiftSnapshots("Application needs admin access.\n", &problems).empty());
    EXPECT_EQ(problems.size(), 1u);
}

TEST(ToolOutputFlatpak, DefensiveLines) {
    std::vector<std::string> problems;
    auto list = ToolOutput::flatpakRuntimes(
        "Installation\tApplication ID\tArch\tBranch\nuser\torg.a\tx86_64\t1\n"
        "system org.b aarch64 stable\nuser\t$(rm)\tx\t1\n\xff\xfe\n\nuser\tonly\n",
        &problems);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].ref(), "runtime/org.b/aarch64/stable");
    EXPECT_EQ(problems.size(), 1u);
}

TEST(ToolOutputSnap, DisabledRevisions) {
    std::vector<std::string> problems;
    auto found = ToolOutput::disabledSnapRevisions(
        "Name  Version Rev Tracking Publisher Notes\n"
        "a     1       10  latest   x         disabled,base\n"
        "b     1       11  latest   x         -\n"
        "c;rm  1       12  latest   x         disabled\n"
        "d     1       x1  -        -         disabled\n"
        "short disabled\n",
        &problems);
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{{"a", "10"}, {"d", "x1"}}));
    EXPECT_EQ(problems.size(), 1u);
    problems.clear();
    EXPECT_TRUE(ToolOutput::disabledSnapRevisions("\xff garbage\n", &problems).empty());
    EXPECT_EQ(problems.size(), 1u);
}

TEST(ToolOutput, LastLines) {
    ShellResult r{0, "one\n\n  two  \nthree\r\n", "four\n"};
    EXPECT_EQ(ToolOutput::lastLines(r, 2), "three\nfour");
    EXPECT_EQ(ToolOutput::lastLines(r, 9), "one\ntwo\nthree\nfour");
    EXPECT_EQ(ToolOutput::lastLines(ShellResult{}, 3), "");
}

TEST(ToolOutputRm, RefusedRemovals) {
    struct Case {
        const char* err;
        int refused;
    } cases[] = {
        {"", 0},
        {"rm: cannot remove '/a': Operation not permitted\n", 1},
        {"rm: cannot remove '/a': Operation not permitted\nrm: cannot remove '/b': Permission "
         "denied\nrm: cannot remove '/c': Operation not permitted",
         2},
        {"Operation not permitted Operation not permitted\n", 1},
        {"operation not permitted\n", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ToolOutput::refusedRemovals(c.err), c.refused) << c.err;
}

TEST(ToolOutput, PermissionWords) {
    struct Case {
        const char* text;
        bool refused;
    } cases[] = {
        {"No permissions.", true},
        {"snapper: Permission denied", true},
        {"rm: Operation not permitted", true},
        {"Application needs admin access.\n", true},
        {"Error: Access denied", true},
        {"org.freedesktop.DBus.Error.AccessDenied: x", true},
        {"", false},
        {"Unknown config.", false},
        {"permission", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolOutput::mentionsPermission(c.text), c.refused) << c.text;
}

}  // namespace
}  // namespace kelvara
