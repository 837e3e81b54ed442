// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mounts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kelvara::Platform {

namespace {

// mountinfo writes space, tab, line break and backslash in a path as a
// backslash and three octal digits; everything else is the path's bytes.
std::string decodeOctal(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) &&
            octal(i + 3)) {
            int v = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (v <= 0xFF) {
                out += static_cast<char>(v);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::vector<std::string_view> splitSpaces(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

}  // namespace

MountTable parseMountInfo(std::string_view text) {
    MountTable table;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto fields = splitSpaces(text.substr(start, end - start));
        start = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super
        if (fields.size() < 7 || fields[4].empty() || fields[4][0] != '/') continue;
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (dash + 1 >= fields.size()) continue;
        table.push_back({decodeOctal(fields[4]), decodeOctal(fields[dash + 1])});
    }
    return table;
}

MountTable readMountTable() {
    int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return parseMountInfo(text);
}

std::vector<std::string> mountsBelow(const std::string& folder, const MountTable& mounts) {
    std::vector<std::string> out;
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    for (const auto& m : mounts)
        if (m.path.size() > prefix.size() && m.path.compare(0, prefix.size(), prefix) == 0)
            out.push_back(m.path);
    return out;
}

}  // namespace kelvara::Platform
