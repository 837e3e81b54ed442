// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kelvara {
namespace {

TEST(PathText, TrimJoinSplit) {
    struct Case {
        std::string path, trimmed, last, parent;
    } cases[] = {
        {"/", "/", "/", "/"},
        {"", "", "", ""},
        {"/a", "/a", "a", "/"},
        {"/a/b", "/a/b", "b", "/a"},
        {"/a/b///", "/a/b", "b", "/a"},
        {"/a//b", "/a//b", "b", "/a"},
        {"//", "/", "/", "/"},
        {"name", "name", "name", ""},
        {"rel/name/", "rel/name", "name", "rel"},
        {"/\xFF\xFE/\x80", "/\xFF\xFE/\x80", "\x80", "/\xFF\xFE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathText::trimTrailingSlashes(c.path), c.trimmed) << c.path;
        EXPECT_EQ(PathText::lastComponent(c.path), c.last) << c.path;
        EXPECT_EQ(PathText::parentFolder(c.path), c.parent) << c.path;
    }
    EXPECT_EQ(PathText::join("/", "a"), "/a");
    EXPECT_EQ(PathText::join("/x", "a"), "/x/a");
    EXPECT_EQ(PathText::join("/x", "\xFF"), "/x/\xFF");
}

TEST(PathText, Components) {
    using V = std::vector<std::string_view>;
    struct Case {
        std::string path;
        V parts;
    } cases[] = {
        {"", {}},
        {"/", {}},
        {"//", {}},
        {"/a", {"a"}},
        {"/a//b/", {"a", "b"}},
        {"rel/x", {"rel", "x"}},
        {"/./..", {".", ".."}},
        {"/\xFF/b c", {"\xFF", "b c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(PathText::components(c.path), c.parts) << c.path;
}

TEST(PathText, SingleLineShowsControlsAsSymbolsOnOneLine) {
    struct Case {
        std::string bytes, shown;
    } cases[] = {
        {"plain 名前.txt", "plain 名前.txt"},
        {"a\nb", "a\u240Ab"},
        {"tab\there", "tab\u2409here"},
        {"cr\rx", "cr\u240Dx"},
        {"esc\x1b[31m", "esc\u241B[31m"},
        {std::string("nul\0x", 5), "nul\u2400x"},
        {"\x1f\x7f", "\u241F\u2421"},
        {"nel\xC2\x85 ls\xE2\x80\xA8 ps\xE2\x80\xA9", "nel\u2424 ls\u2424 ps\u2424"},
        {"c1\xC2\x80\xC2\x9F", "c1\uFFFD\uFFFD"},
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},  // a visible character after C1 stays
        {"bad\xFF\xE3\x81", "bad\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        const std::string shown = PathText::singleLine(c.bytes);
        EXPECT_EQ(shown, c.shown) << c.bytes;
        EXPECT_TRUE(PathText::isValidUtf8(shown));
        EXPECT_EQ(PathText::singleLine(shown), shown);  // nothing left to map
        for (unsigned char ch : shown) EXPECT_GE(ch, 0x20) << c.bytes;
    }
}

TEST(PathText, BelowWithinAndHomeLabel) {
    struct Case {
        std::string path, folder;
        bool below, within;
    } cases[] = {
        {"/a/b", "/a", true, true},
        {"/a", "/a", false, true},
        {"/ab", "/a", false, false},
        {"/a", "/", true, true},
        {"/", "/", false, true},
        {"/a", "", false, false},
        {"/home/u", "/home/u/x", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathText::isBelow(c.path, c.folder), c.below) << c.path << " " << c.folder;
        EXPECT_EQ(PathText::isWithin(c.path, c.folder), c.within) << c.path << " " << c.folder;
    }
    EXPECT_EQ(PathText::homeLabel("/Users/ab", "/Users/ab"), "~");
    EXPECT_EQ(PathText::homeLabel("/Users/ab/Library", "/Users/ab"), "~/Library");
    EXPECT_EQ(PathText::homeLabel("/Users/abc", "/Users/ab"), "/Users/abc");
    EXPECT_EQ(PathText::homeLabel("/Library", "/Users/ab"), "/Library");
    EXPECT_EQ(PathText::homeLabel("/Library", ""), "/Library");
    EXPECT_EQ(PathText::homeLabel("/", "/"), "~");
    EXPECT_EQ(PathText::homeLabel("/x", "/"), "/x");
}

TEST(PathText, RepairUtf8) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xFF"
         "A",
         "\xEF\xBF\xBD"
         "A"},
        {"日本語", "日本語"},
        {"\xE6\x97", "\xEF\xBF\xBD"},  // truncated at the end
        {"\xE6\x97"
         "A",
         "\xEF\xBF\xBD"
         "A"},                                                     // truncated in the middle
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // > U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathText::repairUtf8(c.in), c.out) << c.in;
        EXPECT_EQ(PathText::isValidUtf8(c.in), c.in == c.out) << c.in;
    }
}

TEST(PathText, SequenceLengthsAndFirstCharacters) {
    EXPECT_EQ(PathText::utf8SequenceLength("a", 0), 1u);
    EXPECT_EQ(PathText::utf8SequenceLength("日", 0), 3u);
    EXPECT_EQ(PathText::utf8SequenceLength("日", 1), 0u);
    EXPECT_EQ(PathText::utf8SequenceLength("\xF0\x9F\x98\x80", 0), 4u);
    EXPECT_EQ(PathText::utf8SequenceLength("\xE6\x97", 0), 0u);
    EXPECT_EQ(PathText::utf8SequenceLength("a", 1), 0u);
    EXPECT_EQ(PathText::firstCharacters("日本語", 2), "日本");
    EXPECT_EQ(PathText::firstCharacters("ab", 5), "ab");
    EXPECT_EQ(PathText::firstCharacters("\xFF"
                                        "ab",
                                        2),
              "\xFF"
              "a");
}

TEST(PathText, PercentEncoding) {
    struct Case {
        std::string bytes, encoded;
    } cases[] = {
        {"", ""},
        {"/home/u/Az09-._~", "/home/u/Az09-._~"},
        {"/a b%", "/a%20b%25"},
        {"\xE3\x81\x82", "%E3%81%82"},
        {std::string("\0\n\xFF", 3), "%00%0A%FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathText::percentEncode(c.bytes), c.encoded) << c.encoded;
        EXPECT_EQ(PathText::percentDecode(c.encoded), c.bytes) << c.encoded;
    }
    // Lower case is read too; a "%" without two hex digits stays as it is.
    struct Decoded {
        const char* text;
        std::string bytes;
    } decoded[] = {
        {"%e3%81%82", "\xE3\x81\x82"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%4g%41", "%4gA"},
        {"%%41", "%A"},
        {"a+b", "a+b"},
    };
    for (const auto& d : decoded) EXPECT_EQ(PathText::percentDecode(d.text), d.bytes) << d.text;
}

TEST(PathText, JsonStringKeepsEveryByte) {
    struct Case {
        std::string bytes, json;
    } cases[] = {
        {"/a b", "\"/a b\""},
        {"/日本", "\"/日本\""},
        {"/\xFF", "\"/\\udcff\""},
        {"/\xE6\x97"
         "A",
         "\"/\\udce6\\udc97A\""},
        {"/\xED\xA0\x80", "\"/\\udced\\udca0\\udc80\""},
        {"q\"b\\n\nt\t\x01", "\"q\\\"b\\\\n\\nt\\t\\u0001\""},
    };
    for (const auto& c : cases) EXPECT_EQ(PathText::jsonString(c.bytes), c.json) << c.bytes;
    // Valid text reads back as itself with any JSON parser.
    for (const std::string text : {"/a b", "/日本", "q\"b\\n\nt\t\x01", "\x7F"})
        EXPECT_EQ(nlohmann::json::parse(PathText::jsonString(text)).get<std::string>(), text);
}

}  // namespace
}  // namespace kelvara
