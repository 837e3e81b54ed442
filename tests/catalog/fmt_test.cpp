#include <gtest/gtest.h>

#include "catalog/fmt.h"

using namespace kelvara;

namespace {
// ICU puts a narrow no-break space before "PM" in English; compare with plain spaces.
std::string plainSpaces(std::string s) {
    for (const std::string nb : {"\u202F", "\u00A0"}) {
        for (auto pos = s.find(nb); pos != std::string::npos; pos = s.find(nb))
            s.replace(pos, nb.size(), " ");
    }
    return s;
}
}  // namespace

TEST(Fmt, BytesInTwoLocales) {
    struct Case {
        std::int64_t count;
        const char* en;
        const char* ja;
    };
    const Case cases[] = {
        {0, "0 bytes", "0 バイト"},
        {1, "1 byte", "1 バイト"},
        {999, "999 bytes", "999 バイト"},
        {1000, "1 KB", "1 KB"},
        {4096, "4 KB", "4 KB"},
        {1500, "2 KB", "2 KB"},
        {999'499, "999 KB", "999 KB"},
        {999'999, "1 MB", "1 MB"},
        {1'000'000, "1 MB", "1 MB"},
        {1'550'000, "1.6 MB", "1.6 MB"},
        {123'456'789, "123.5 MB", "123.5 MB"},
        {2'000'000'000, "2 GB", "2 GB"},
        {2'345'678'901, "2.35 GB", "2.35 GB"},
        {1'234'567'890'123, "1.23 TB", "1.23 TB"},
        {-4096, "-4 KB", "-4 KB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fmt::bytes(c.count, "en_US"), c.en) << c.count;
        EXPECT_EQ(Fmt::bytes(c.count, "ja_JP"), c.ja) << c.count;
    }
    // The decimal separator is the locale's.
    EXPECT_EQ(Fmt::bytes(1'550'000, "de_DE"), "1,6 MB");
    EXPECT_EQ(Fmt::bytes(1'234'567'000'000'000, "en_US"), "1.23 PB");
}

TEST(Fmt, DatesInTwoLocales) {
    const Date when = 1797604200;  // 2026-12-18 14:30:00 UTC
    EXPECT_EQ(plainSpaces(Fmt::date(when, "en_US", "UTC")), "Dec 18, 2026, 2:30 PM");
    EXPECT_EQ(Fmt::date(when, "ja_JP", "UTC"), "2026/12/18 14:30");
    EXPECT_EQ(Fmt::date(std::nullopt, "ja_JP", "UTC"), "");
    EXPECT_EQ(Fmt::date(std::nullopt), "");
    EXPECT_FALSE(Fmt::date(when).empty());
    EXPECT_FALSE(Fmt::bytes(0).empty());
}
