// SPDX-License-Identifier: GPL-3.0-or-later
// Formatting speed: nanoseconds per size and per date through Fmt, over a
// million values shaped like a real listing (sizes of every magnitude, dates
// clustered the way files are written: bursts within minutes, spread over a
// year), beside ICU's own formatters called directly for the same values.
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "catalog/fmt.h"

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t next(std::uint64_t& x) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return x;
}

template <class F>
double nsPer(std::size_t n, F&& f) {
    const auto start = Clock::now();
    std::size_t sink = 0;
    for (std::size_t i = 0; i < n; ++i) sink += f(i);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (sink == 42) std::puts("");
    return ns / static_cast<double>(n);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t n = argc > 1 ? std::stoul(argv[1]) : 1'000'000;
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    std::vector<std::int64_t> sizes(n);
    for (auto& s : sizes) {
        const int digits = 1 + static_cast<int>(next(x) % 12);
        s = static_cast<std::int64_t>(next(x) % static_cast<std::uint64_t>(std::pow(10.0, digits)));
    }
    // Dates: bursts of files written within a few minutes, a burst per
    // 100 files, bursts spread over the last year.
    std::vector<double> clustered(n), spread(n);
    const double now = 1797604200.0;
    double burst = now;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 100 == 0) burst = now - static_cast<double>(next(x) % (365ull * 86400));
        clustered[i] = burst + static_cast<double>(next(x) % 300);
        spread[i] = now - static_cast<double>(next(x) % (365ull * 86400));
    }

    UErrorCode status = U_ZERO_ERROR;
    const auto icuNumber = icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
                               .precision(icu::number::Precision::minMaxFraction(0, 2));
    std::unique_ptr<icu::DateFormat> icuDate(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale::getDefault()));

    std::printf("%-44s %10s\n", "formatting (1M values)", "ns/value");
    std::printf("%-44s %10.0f\n", "Fmt::bytes",
                nsPer(n, [&](std::size_t i) { return kelvara::Fmt::bytes(sizes[i]).size(); }));
    std::printf("%-44s %10.0f\n", "ICU number formatter alone (reference)",
                nsPer(n, [&](std::size_t i) {
                    std::string out;
                    icuNumber.formatDouble(static_cast<double>(sizes[i]) / 1e6, status)
                        .toString(status)
                        .toUTF8String(out);
                    return out.size();
                }));
    std::printf("%-44s %10.0f\n", "Fmt::date, files written in bursts",
                nsPer(n, [&](std::size_t i) { return kelvara::Fmt::date(clustered[i]).size(); }));
    std::printf("%-44s %10.0f\n", "Fmt::date, every file its own minute",
                nsPer(n, [&](std::size_t i) { return kelvara::Fmt::date(spread[i]).size(); }));
    std::printf("%-44s %10.0f\n", "ICU date formatter alone (reference)",
                nsPer(n, [&](std::size_t i) {
                    icu::UnicodeString out;
                    icuDate->format(spread[i] * 1000.0, out);
                    return static_cast<std::size_t>(out.length());
                }));
    return 0;
}
