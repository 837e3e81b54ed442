// SPDX-License-Identifier: GPL-3.0-or-later
// The info file the freedesktop Trash keeps beside each trashed item
// (trash/info/NAME.trashinfo): reading and writing its text, nothing else.
// Its [Trash Info] group holds Path=, the item's original place
// percent-encoded (absolute, or relative to the top folder of the volume
// the trash belongs to), and DeletionDate=, local time as
// YYYY-MM-DDThh:mm:ss. No file is read or written here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvara::TrashInfo {

// What an info file's name adds to its item's name.
inline constexpr std::string_view kSuffix = ".trashinfo";

struct Info {
    // Path= decoded, as written (relative ones are not resolved); empty when
    // the file names no place.
    std::string path;
    // DeletionDate= as seconds since 1970; none when missing or unreadable.
    std::optional<std::int64_t> deletionTime;
};

// The [Trash Info] group of an info file's text (lines ending in "\n" or
// "\r\n"): the first Path= that names something and the first DeletionDate=
// that reads as a date. Keys of other groups, and lines before any group,
// are not looked at. Any bytes give an answer.
Info parse(std::string_view text);

// The text of an info file for an item from `path` (written as given:
// absolute, or relative to the trash's top folder) deleted at `when`.
std::string write(std::string_view path, std::int64_t when);

// A time as DeletionDate= writes it, in local time: "2026-05-01T10:00:00".
std::string dateText(std::int64_t when);

// The time of DeletionDate= text, read as local time; none unless the text
// (up to a NUL, if it holds one) is exactly such a date.
std::optional<std::int64_t> parseDate(std::string_view text);

}  // namespace kelvara::TrashInfo
