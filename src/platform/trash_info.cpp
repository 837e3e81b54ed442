// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/trash_info.h"

#include <ctime>

#include "platform/path_text.h"

namespace kelvara::TrashInfo {

namespace {
constexpr std::string_view kGroup = "[Trash Info]";
constexpr std::string_view kPathKey = "Path=";
constexpr std::string_view kDateKey = "DeletionDate=";
constexpr const char* kDateFormat = "%Y-%m-%dT%H:%M:%S";
}  // namespace

Info parse(std::string_view text) {
    Info info;
    bool inGroup = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line[0] == '[') {
            inGroup = line == kGroup;
            continue;
        }
        if (!inGroup) continue;
        if (line.substr(0, kPathKey.size()) == kPathKey && info.path.empty()) {
            info.path = PathText::percentDecode(line.substr(kPathKey.size()));
        } else if (line.substr(0, kDateKey.size()) == kDateKey && !info.deletionTime) {
            info.deletionTime = parseDate(line.substr(kDateKey.size()));
        }
    }
    return info;
}

std::string write(std::string_view path, std::int64_t when) {
    std::string text(kGroup);
    text += "\n";
    text += kPathKey;
    text += PathText::percentEncode(path);
    text += "\n";
    text += kDateKey;
    text += dateText(when);
    text += "\n";
    return text;
}

std::string dateText(std::int64_t when) {
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, kDateFormat, &local);
    return std::string(buf, n);
}

std::optional<std::int64_t> parseDate(std::string_view text) {
    // strptime reads a terminated string: text after a NUL is not looked at.
    const std::string v(text);
    std::tm tm{};
    const char* rest = strptime(v.c_str(), kDateFormat, &tm);
    if (!rest || *rest != '\0') return std::nullopt;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

}  // namespace kelvara::TrashInfo
