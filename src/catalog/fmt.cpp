// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalog/fmt.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvara::Fmt {

namespace {

using icu::number::LocalizedNumberFormatter;
using icu::number::NumberFormatter;
using icu::number::Precision;

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// A number below 1,000 in a locale never has a grouping separator, so once
// the locale's digits, decimal separator and minus sign are known it can be
// written without ICU: the shortest decimal form of the double (what ICU
// starts from too), rounded half up to the wanted fraction digits, trailing
// zeros dropped. Lists of 100,000 rows format their sizes at that speed.
struct SmallNumberShape {
    std::array<std::string, 10> digits;
    std::string decimal;
    std::string minusPrefix, minusSuffix;
    bool usable = false;
};

// A minute of local time, and what the date formatter made of it.
struct DateSlot {
    std::int64_t localMinute = INT64_MIN;
    std::string text;
};

// The formatters of one locale. Number formatters are immutable and safe to
// share; the date formatter is not, so it is used under a lock.
struct LocaleFormatters {
    LocalizedNumberFormatter byteWord;   // "512 bytes", "0 バイト"
    LocalizedNumberFormatter digits[3];  // 0, 1 and 2 fraction digits, no zero padding
    // byteWord's text of every count from -999 to 999, made once.
    std::vector<std::string> byteWords;
    SmallNumberShape small;
    struct ZoneDates {
        std::unique_ptr<icu::DateFormat> format;
        // The medium date and short time name a minute of local time, so
        // rows modified in the same minute share one text.
        std::array<DateSlot, 512> recent;
        // Where the locale's pattern is a date part followed by a time part,
        // a text is the day's text and the time of day's text joined: days
        // are kept like minutes, and the 1,440 times of day once each.
        std::unique_ptr<icu::DateFormat> dayPart, timePart;
        std::array<DateSlot, 2048> days;  // five and a half years
        std::vector<std::string> timesOfDay;
    };
    std::mutex dateLock;
    std::map<std::string, ZoneDates> dateByZone;
    icu::Locale locale;

    explicit LocaleFormatters(const icu::Locale& loc) : locale(loc) {
        byteWord = NumberFormatter::withLocale(loc)
                       .unit(icu::MeasureUnit::getByte())
                       .unitWidth(UNUM_UNIT_WIDTH_FULL_NAME)
                       .precision(Precision::integer());
        for (int i = 0; i < 3; ++i)
            digits[i] = NumberFormatter::withLocale(loc)
                            .precision(Precision::minMaxFraction(0, i))
                            .roundingMode(UNUM_ROUND_HALFUP);
        byteWords.reserve(1999);
        for (int count = -999; count <= 999; ++count) byteWords.push_back(icuByteWord(count));
        small = shapeOf(loc);
    }

    std::string icuByteWord(std::int64_t count) const {
        UErrorCode status = U_ZERO_ERROR;
        return toUtf8(byteWord.formatInt(count, status).toString(status));
    }

    std::string icuNumber(double value, int fraction) const {
        UErrorCode status = U_ZERO_ERROR;
        return toUtf8(digits[fraction].formatDouble(value, status).toString(status));
    }

    SmallNumberShape shapeOf(const icu::Locale& loc) const {
        SmallNumberShape shape;
        UErrorCode status = U_ZERO_ERROR;
        icu::DecimalFormatSymbols symbols(loc, status);
        if (U_FAILURE(status)) return shape;
        static const icu::DecimalFormatSymbols::ENumberFormatSymbol kDigit[10] = {
            icu::DecimalFormatSymbols::kZeroDigitSymbol,
            icu::DecimalFormatSymbols::kOneDigitSymbol,
            icu::DecimalFormatSymbols::kTwoDigitSymbol,
            icu::DecimalFormatSymbols::kThreeDigitSymbol,
            icu::DecimalFormatSymbols::kFourDigitSymbol,
            icu::DecimalFormatSymbols::kFiveDigitSymbol,
            icu::DecimalFormatSymbols::kSixDigitSymbol,
            icu::DecimalFormatSymbols::kSevenDigitSymbol,
            icu::DecimalFormatSymbols::kEightDigitSymbol,
            icu::DecimalFormatSymbols::kNineDigitSymbol};
        for (int d = 0; d < 10; ++d) shape.digits[d] = toUtf8(symbols.getConstSymbol(kDigit[d]));
        shape.decimal =
            toUtf8(symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        // Where the minus sign goes, read off ICU's own "-7".
        const std::string minusSeven = icuNumber(-7.0, 0);
        const std::size_t at = minusSeven.find(shape.digits[7]);
        if (at == std::string::npos) return shape;
        shape.minusPrefix = minusSeven.substr(0, at);
        shape.minusSuffix = minusSeven.substr(at + shape.digits[7].size());
        // Only a shape that writes what ICU writes is used; a locale with
        // other conventions keeps ICU for every number.
        shape.usable = true;
        for (double probe : {1.0, 1.05, 2.5, 12.345, 99.995, 999.4, 123.45, -4.56, -999.99}) {
            for (int fraction = 0; fraction < 3; ++fraction) {
                if (writeSmall(shape, probe, fraction) != icuNumber(probe, fraction)) {
                    shape.usable = false;
                    return shape;
                }
            }
        }
        return shape;
    }

    // value with |value| < 1000 after rounding to `fraction` digits.
    static std::string writeSmall(const SmallNumberShape& shape, double value, int fraction) {
        char buf[64];
        const auto [end, ec] =
            std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
        if (ec != std::errc()) return {};
        const std::string_view text(buf, static_cast<std::size_t>(end - buf));
        const std::size_t point = text.find('.');
        std::string whole(text.substr(0, point));
        std::string part =
            point == std::string_view::npos ? "" : std::string(text.substr(point + 1));
        if (static_cast<int>(part.size()) > fraction) {
            const bool up = part[static_cast<std::size_t>(fraction)] >= '5';
            part.resize(static_cast<std::size_t>(fraction));
            if (up) {
                // Carry through the kept fraction, then the whole part.
                int i = static_cast<int>(part.size()) - 1;
                for (; i >= 0 && part[static_cast<std::size_t>(i)] == '9'; --i)
                    part[static_cast<std::size_t>(i)] = '0';
                if (i >= 0) {
                    ++part[static_cast<std::size_t>(i)];
                } else {
                    int j = static_cast<int>(whole.size()) - 1;
                    for (; j >= 0 && whole[static_cast<std::size_t>(j)] == '9'; --j)
                        whole[static_cast<std::size_t>(j)] = '0';
                    if (j >= 0)
                        ++whole[static_cast<std::size_t>(j)];
                    else
                        whole.insert(whole.begin(), '1');
                }
            }
        }
        while (!part.empty() && part.back() == '0') part.pop_back();
        const bool zero = whole.find_first_not_of('0') == std::string::npos && part.empty();
        std::string out;
        if (value < 0 && !zero) out += shape.minusPrefix;
        for (char c : whole) out += shape.digits[static_cast<std::size_t>(c - '0')];
        if (!part.empty()) {
            out += shape.decimal;
            for (char c : part) out += shape.digits[static_cast<std::size_t>(c - '0')];
        }
        if (value < 0 && !zero) out += shape.minusSuffix;
        return out;
    }

    std::string number(double value, int fraction) const {
        return small.usable ? writeSmall(small, value, fraction) : icuNumber(value, fraction);
    }
};

LocaleFormatters& formattersFor(const std::string& name) {
    // Made once per locale and kept for the life of the process.
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<LocaleFormatters>> byName;
    std::lock_guard guard(lock);
    auto& slot = byName[name];
    if (!slot) {
        icu::Locale loc = name.empty() ? icu::Locale::getDefault() : icu::Locale(name.c_str());
        slot = std::make_unique<LocaleFormatters>(loc);
    }
    return *slot;
}

std::string formatBytes(std::int64_t count, const LocaleFormatters& f) {
    // Below one kilobyte the count is shown whole, with the locale's word.
    if (count > -1000 && count < 1000) return f.byteWords[static_cast<std::size_t>(count + 999)];

    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static const double kScale[] = {1.0, 10.0, 100.0};
    const double magnitude = std::fabs(static_cast<double>(count));
    double value = magnitude / 1000.0;
    int unit = 0;
    for (;;) {
        int fraction = unit == 0 ? 0 : unit == 1 ? 1 : 2;
        double scale = kScale[fraction];
        double rounded = std::floor(value * scale + 0.5) / scale;
        // 999,999 bytes is "1 MB", not "1,000 KB".
        if (rounded < 1000.0 || unit == 5) {
            double shown = count < 0 ? -value : value;
            // The exabyte figure alone can reach four digits (and grouping).
            std::string number =
                rounded < 1000.0 ? f.number(shown, fraction) : f.icuNumber(shown, fraction);
            return number + " " + kUnits[unit];
        }
        value /= 1000.0;
        ++unit;
    }
}

// Splits a date-and-time pattern into its date part (with the separator
// that follows it) and its time part, when every date field comes before
// every time field and no field names the zone; else both are empty.
std::pair<icu::UnicodeString, icu::UnicodeString> splitPattern(const icu::UnicodeString& pattern) {
    static const std::u16string_view kTime = u"hHkKmsSabBjJC";
    static const std::u16string_view kZone = u"zZvVOXx";
    int32_t split = -1;
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || !((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) continue;
        if (kZone.find(c) != std::u16string_view::npos) return {};
        const bool time = kTime.find(c) != std::u16string_view::npos;
        if (time && split < 0) split = i;
        if (!time && split >= 0) return {};
    }
    if (split <= 0) return {};
    return {icu::UnicodeString(pattern, 0, split), icu::UnicodeString(pattern, split)};
}

void prepareParts(LocaleFormatters::ZoneDates& dates, const icu::Locale& locale) {
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(dates.format.get());
    if (!simple) return;
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    const auto [dayPattern, timePattern] = splitPattern(pattern);
    if (dayPattern.isEmpty()) return;
    UErrorCode status = U_ZERO_ERROR;
    auto day = std::make_unique<icu::SimpleDateFormat>(dayPattern, locale, status);
    auto time = std::make_unique<icu::SimpleDateFormat>(timePattern, locale, status);
    if (U_FAILURE(status)) return;
    day->setTimeZone(simple->getTimeZone());
    time->setTimeZone(simple->getTimeZone());
    // Used only where the two halves give exactly the whole.
    for (UDate probe : {0.0, 1797604200000.0, 1773558000000.0, 1793512800000.0, 1797647940000.0,
                        -1262304000000.0, 946684799000.0}) {
        icu::UnicodeString whole, a, b;
        simple->format(probe, whole);
        day->format(probe, a);
        time->format(probe, b);
        if (a + b != whole) return;
    }
    dates.dayPart = std::move(day);
    dates.timePart = std::move(time);
    dates.timesOfDay.resize(24 * 60);
}

std::string formatDate(Date when, LocaleFormatters& f, const std::string& zone) {
    std::lock_guard guard(f.dateLock);
    auto& dates = f.dateByZone[zone];
    auto& df = dates.format;
    if (!df) {
        df.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                         icu::DateFormat::kShort, f.locale));
        if (!df) return "";
        if (!zone.empty())
            df->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
        prepareParts(dates, f.locale);
    }
    const UDate instant = static_cast<UDate>(when * 1000.0);
    // The text names the local minute only: look it up by that minute.
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    df->getTimeZone().getOffset(instant, false, raw, dst, status);
    if (U_FAILURE(status) || !std::isfinite(instant) || std::fabs(instant) > 1e17) {
        icu::UnicodeString out;
        df->format(instant, out);
        return toUtf8(out);
    }
    const std::int64_t localMinute =
        static_cast<std::int64_t>(std::floor((instant + raw + dst) / 60000.0));
    DateSlot& slot = dates.recent[static_cast<std::size_t>(localMinute & 511)];
    if (slot.localMinute == localMinute) return slot.text;

    std::string text;
    if (dates.dayPart) {
        const std::int64_t localDay =
            localMinute >= 0 ? localMinute / 1440 : -((-localMinute + 1439) / 1440);
        DateSlot& day = dates.days[static_cast<std::size_t>(localDay & 2047)];
        if (day.localMinute != localDay) {
            icu::UnicodeString out;
            dates.dayPart->format(instant, out);
            day.localMinute = localDay;
            day.text = toUtf8(out);
        }
        std::string& time =
            dates.timesOfDay[static_cast<std::size_t>(localMinute - localDay * 1440)];
        if (time.empty()) {
            icu::UnicodeString out;
            dates.timePart->format(instant, out);
            time = toUtf8(out);
        }
        text = day.text + time;
    } else {
        icu::UnicodeString out;
        df->format(instant, out);
        text = toUtf8(out);
    }
    slot.localMinute = localMinute;
    slot.text = text;
    return text;
}

}  // namespace

std::string bytes(std::int64_t count) {
    // The user's locale is looked up once, not under the map's lock per call.
    static const LocaleFormatters& user = formattersFor("");
    return formatBytes(count, user);
}

std::string bytes(std::int64_t count, const std::string& locale) {
    return formatBytes(count, formattersFor(locale));
}

std::string date(std::optional<Date> when) {
    if (!when) return "";
    static LocaleFormatters& user = formattersFor("");
    return formatDate(*when, user, "");
}

std::string date(std::optional<Date> when, const std::string& locale, const std::string& timeZone) {
    if (!when) return "";
    return formatDate(*when, formattersFor(locale), timeZone);
}

std::string lastUse(Date when, Date now) {
    const double days = (now - when) / 86400.0;
    std::string ago;
    if (days < 1)
        ago = "今日";
    else if (days < 30)
        ago = std::to_string(static_cast<int>(days)) + " 日前";
    else if (days < 365)
        ago = std::to_string(static_cast<int>(days / 30)) + " か月前";
    else
        ago = std::to_string(static_cast<int>(days / 365)) + " 年前";
    return "最終使用: " + ago;
}

}  // namespace kelvara::Fmt
