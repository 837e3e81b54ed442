// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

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

// The formatters keep texts they made and write small numbers themselves;
// whatever they write must be what ICU itself writes for the same value.
namespace {
std::string icuText(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Sizes as ICU alone formats them: unit chosen as the formatter does.
std::string icuBytes(std::int64_t count, const char* locale) {
    using icu::number::NumberFormatter;
    using icu::number::Precision;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale loc(locale);
    if (count > -1000 && count < 1000) {
        return icuText(NumberFormatter::withLocale(loc)
                           .unit(icu::MeasureUnit::getByte())
                           .unitWidth(UNUM_UNIT_WIDTH_FULL_NAME)
                           .precision(Precision::integer())
                           .formatInt(count, status)
                           .toString(status));
    }
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = std::fabs(static_cast<double>(count)) / 1000.0;
    for (int unit = 0;; ++unit, value /= 1000.0) {
        const int fraction = unit == 0 ? 0 : unit == 1 ? 1 : 2;
        const double scale = std::pow(10.0, fraction);
        if (std::floor(value * scale + 0.5) / scale < 1000.0 || unit == 5) {
            return icuText(NumberFormatter::withLocale(loc)
                               .precision(Precision::minMaxFraction(0, fraction))
                               .roundingMode(UNUM_ROUND_HALFUP)
                               .formatDouble(count < 0 ? -value : value, status)
                               .toString(status)) +
                   " " + kUnits[unit];
        }
    }
}
}  // namespace

TEST(Fmt, SizesAreWhatICUWritesInEveryKindOfLocale) {
    // Ties of the half-up rounding, carries into the next digit and unit,
    // and a spread of magnitudes from a fixed pseudo-random sequence.
    std::vector<std::int64_t> counts = {
        1000,       1499,       1500,        9'995'000,     1'005'000,     1'004'999,
        1'050'000,  99'950'000, 999'950'000, 2'345'000'000, 2'005'000'000, 999'995'000'000,
        -1'005'000, -999,       -1000,       INT64_MAX,     INT64_MIN + 1, 1'000'500'000,
        12'345'678, 999'499};
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 4000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const int digits = 1 + static_cast<int>(x % 18);
        std::int64_t n = static_cast<std::int64_t>(
            (x >> 8) % static_cast<std::uint64_t>(std::pow(10.0, digits)));
        counts.push_back(i % 7 == 0 ? -n : n);
    }
    for (const char* locale : {"en_US", "ja_JP", "de_DE", "fr_FR", "ar_EG", "hi_IN", "fa_IR"}) {
        for (std::int64_t count : counts)
            ASSERT_EQ(Fmt::bytes(count, locale), icuBytes(count, locale)) << locale << " " << count;
    }
}

TEST(Fmt, DatesAreWhatICUWritesAcrossMinutesZonesAndTransitions) {
    struct Zone {
        const char* locale;
        const char* zone;
    };
    // Whole-hour, half-hour and 45-minute offsets, a daylight-saving zone, and
    // one whose historical offset had seconds (Amsterdam before 1937).
    const Zone zones[] = {{"ja_JP", "Asia/Tokyo"},       {"en_US", "America/New_York"},
                          {"hi_IN", "Asia/Kolkata"},     {"en_GB", "Asia/Kathmandu"},
                          {"nl_NL", "Europe/Amsterdam"}, {"ar_EG", "Africa/Cairo"}};
    std::vector<double> instants;
    for (double base : {1797604200.0, 1793512800.0, 1773558000.0, -1262304000.0, 0.0}) {
        // Seconds around minute edges, both sides of a daylight-saving change.
        for (double d : {-3601.0, -61.0, -59.5, -1.0, 0.0, 0.25, 19.0, 31.0, 59.0, 60.0, 3599.0})
            instants.push_back(base + d);
    }
    // And a spread over two centuries, to the second.
    std::uint64_t x = 0x2545F4914F6CDD1Dull;
    for (int i = 0; i < 2000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        instants.push_back(-2208988800.0 + static_cast<double>(x % (200ull * 365 * 86400)));
    }
    for (const Zone& z : zones) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateFormat> reference(icu::DateFormat::createDateTimeInstance(
            icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(z.locale)));
        ASSERT_TRUE(reference);
        reference->adoptTimeZone(icu::TimeZone::createTimeZone(z.zone));
        (void)status;
        // Twice over: the second pass is answered from what was kept.
        for (int pass = 0; pass < 2; ++pass) {
            for (double when : instants) {
                icu::UnicodeString expected;
                reference->format(when * 1000.0, expected);
                ASSERT_EQ(Fmt::date(when, z.locale, z.zone), icuText(expected))
                    << z.zone << " " << when << " pass " << pass;
            }
        }
    }
}
