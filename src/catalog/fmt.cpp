#include "catalog/fmt.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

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

// The formatters of one locale. Number formatters are immutable and safe to
// share; the date formatter is not, so it is used under a lock.
struct LocaleFormatters {
    LocalizedNumberFormatter byteWord;   // "512 bytes", "0 バイト"
    LocalizedNumberFormatter digits[3];  // 0, 1 and 2 fraction digits, no zero padding
    std::mutex dateLock;
    std::map<std::string, std::unique_ptr<icu::DateFormat>> dateByZone;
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

std::string formatBytes(std::int64_t count, LocaleFormatters& f) {
    UErrorCode status = U_ZERO_ERROR;
    // Below one kilobyte the count is shown whole, with the locale's word.
    if (count > -1000 && count < 1000)
        return toUtf8(f.byteWord.formatInt(count, status).toString(status));

    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    const double magnitude = std::fabs(static_cast<double>(count));
    double value = magnitude / 1000.0;
    int unit = 0;
    for (;;) {
        int fraction = unit == 0 ? 0 : unit == 1 ? 1 : 2;
        double scale = std::pow(10.0, fraction);
        double rounded = std::floor(value * scale + 0.5) / scale;
        // 999,999 bytes is "1 MB", not "1,000 KB".
        if (rounded < 1000.0 || unit == 5) {
            double shown = count < 0 ? -value : value;
            std::string number =
                toUtf8(f.digits[fraction].formatDouble(shown, status).toString(status));
            return number + " " + kUnits[unit];
        }
        value /= 1000.0;
        ++unit;
    }
}

std::string formatDate(Date when, LocaleFormatters& f, const std::string& zone) {
    std::lock_guard guard(f.dateLock);
    auto& df = f.dateByZone[zone];
    if (!df) {
        df.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                         icu::DateFormat::kShort, f.locale));
        if (!df) return "";
        if (!zone.empty())
            df->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    }
    icu::UnicodeString out;
    df->format(static_cast<UDate>(when * 1000.0), out);
    return toUtf8(out);
}

}  // namespace

std::string bytes(std::int64_t count) {
    return formatBytes(count, formattersFor(""));
}

std::string bytes(std::int64_t count, const std::string& locale) {
    return formatBytes(count, formattersFor(locale));
}

std::string date(std::optional<Date> when) {
    if (!when) return "";
    return formatDate(*when, formattersFor(""), "");
}

std::string date(std::optional<Date> when, const std::string& locale, const std::string& timeZone) {
    if (!when) return "";
    return formatDate(*when, formattersFor(locale), timeZone);
}

}  // namespace kelvara::Fmt
