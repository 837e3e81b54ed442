// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the Trash's info files: reading any bytes never crashes, and an info
// file written for any path bytes and any date reads back as that path and
// that date. The percent decoding undoes the encoding for any bytes too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/path_text.h"
#include "platform/trash_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvara;
    // Dates are local time; in a zone without daylight saving every local
    // time names one moment, so every written date reads back.
    static const bool zoned = [] {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        return true;
    }();
    (void)zoned;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)TrashInfo::parse(text);

    if (PathText::percentDecode(PathText::percentEncode(text)) != text) std::abort();
    // The first bytes choose a date from 1970 to 2106, the rest is the path.
    std::uint32_t seconds = 0;
    const std::size_t taken = size < 4 ? size : 4;
    std::memcpy(&seconds, data, taken);
    const std::string path = text.substr(taken);
    const TrashInfo::Info back = TrashInfo::parse(TrashInfo::write(path, seconds));
    if (back.path != path) std::abort();
    if (back.deletionTime != static_cast<std::int64_t>(seconds)) std::abort();
    return 0;
}
