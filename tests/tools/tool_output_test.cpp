// SPDX-License-Identifier: GPL-3.0-or-later
// Reading what the tools print: lines, fields, trimming and the texts made
// from a run's output.
#include "tools/tool_output.h"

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

}  // namespace
}  // namespace kelvara
