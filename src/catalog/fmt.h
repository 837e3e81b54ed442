// SPDX-License-Identifier: GPL-3.0-or-later
// The two shared formatters through which every size and date the program
// shows passes, so that they look the same everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/records.h"

namespace kelvara::Fmt {

// A byte count in the file style of the user's locale: decimal units
// (1 KB = 1,000 bytes), bytes and KB without a fraction, MB with one digit,
// GB and larger with two, and zero always numeric ("0 bytes", "0 バイト").
std::string bytes(std::int64_t count);

// The user's medium date and short time; the empty string for no date.
std::string date(std::optional<Date> when);
// "最終使用: 今日", "最終使用: 5 日前", "最終使用: 3 か月前", "最終使用: 2 年前".
std::string lastUse(Date when, Date now);

// The same for an explicit ICU locale name ("en_US", "ja_JP") and, for dates,
// an explicit time zone ("UTC"), so that tests do not depend on the machine.
std::string bytes(std::int64_t count, const std::string& locale);
std::string date(std::optional<Date> when, const std::string& locale, const std::string& timeZone);

}  // namespace kelvara::Fmt
