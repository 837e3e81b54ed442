// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/path_text.h"

#include <algorithm>
#include <cstdio>

namespace kelvara::PathText {

std::string_view trimTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::string join(std::string_view folder, std::string_view name) {
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out.append(folder);
    if (folder != "/") out += '/';
    out.append(name);
    return out;
}

std::string_view lastComponent(std::string_view path) {
    path = trimTrailingSlashes(path);
    if (path == "/") return path;
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view parentFolder(std::string_view path) {
    path = trimTrailingSlashes(path);
    if (path == "/") return path;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return path.substr(0, 1);
    return trimTrailingSlashes(path.substr(0, slash));
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

bool isBelow(std::string_view path, std::string_view folder) {
    if (folder == "/") return path.size() > 1 && path[0] == '/';
    return !folder.empty() && path.size() > folder.size() && path.starts_with(folder) &&
           path[folder.size()] == '/';
}

bool isWithin(std::string_view path, std::string_view folder) {
    return (!folder.empty() && path == folder) || isBelow(path, folder);
}

std::string homeLabel(std::string_view path, std::string_view home) {
    if (!home.empty() && path == home) return "~";
    if (!home.empty() && isBelow(path, home) && home != "/")
        return "~" + std::string(path.substr(home.size()));
    return std::string(path);
}

namespace {

// How far a sequence starting at s[i] is well formed: `valid` its length when
// it is complete (0 otherwise), `piece` the bytes that belong to it before
// it broke (at least 1). The allowed range of the second byte rules out
// overlong forms, surrogates and code points above U+10FFFF.
struct Sequence {
    std::size_t valid;
    std::size_t piece;
};

Sequence sequenceAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {1, 1};
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c == 0xE0)
        len = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC)
        len = 3;
    else if (c == 0xED)
        len = 3, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF)
        len = 3;
    else if (c == 0xF0)
        len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
        len = 4;
    else if (c == 0xF4)
        len = 4, hi = 0x8F;
    if (len == 0) return {0, 1};
    std::size_t k = 1;
    for (; k < len && i + k < s.size(); ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
    }
    return k == len ? Sequence{len, len} : Sequence{0, k};
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    return i < s.size() ? sequenceAt(s, i).valid : 0;
}

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = sequenceAt(s, i).valid;
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string repairUtf8(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0, run = 0;  // valid bytes from `run` to `i` are copied in one go
    while (i < bytes.size()) {
        const Sequence seq = sequenceAt(bytes, i);
        if (seq.valid) {
            i += seq.valid;
            continue;
        }
        out.append(bytes.substr(run, i - run));
        out += kReplacement;
        i += seq.piece;
        run = i;
    }
    out.append(bytes.substr(run));
    return out;
}

bool isBidiControl(std::string_view s, std::size_t i, std::size_t len) {
    if (len == 2)  // U+061C ARABIC LETTER MARK
        return s[i] == '\xD8' && s[i + 1] == '\x9C';
    if (len != 3 || s[i] != '\xE2') return false;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    const auto b2 = static_cast<unsigned char>(s[i + 2]);
    if (b1 == 0x80)
        return b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE);  // 200E-F, 202A-E
    if (b1 == 0x81) return b2 >= 0xA6 && b2 <= 0xA9;                    // U+2066-2069
    return false;
}

std::string singleLine(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    static constexpr std::string_view kNewline = "\xE2\x90\xA4";  // U+2424
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Sequence seq = sequenceAt(bytes, i);
        if (!seq.valid) {
            out += kReplacement;
            i += seq.piece;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[i]);
        const auto c1 = seq.valid > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        if (c < 0x20) {
            out += "\xE2\x90";
            out += static_cast<char>(0x80 + c);  // U+2400 + c
        } else if (c == 0x7F) {
            out += "\xE2\x90\xA1";  // U+2421
        } else if (c == 0xC2 && c1 == 0x85) {
            out += kNewline;
        } else if (c == 0xC2 && c1 < 0xA0) {
            out += kReplacement;
        } else if (c == 0xE2 && c1 == 0x80 && (bytes[i + 2] == '\xA8' || bytes[i + 2] == '\xA9')) {
            out += kNewline;
        } else if (isBidiControl(bytes, i, seq.valid)) {
            out += kReplacement;
        } else {
            out.append(bytes.substr(i, seq.valid));
        }
        i += seq.valid;
    }
    return out;
}

std::string_view firstCharacters(std::string_view text, std::size_t limit) {
    std::size_t i = 0, n = 0;
    while (i < text.size() && n < limit) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t len = (c >> 5) == 0x6    ? 2
                                : (c >> 4) == 0xE  ? 3
                                : (c >> 3) == 0x1E ? 4
                                                   : 1;
        i = std::min(text.size(), i + len);
        ++n;
    }
    return text.substr(0, i);
}

std::string percentEncode(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string percentDecode(std::string_view s) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string jsonString(std::string_view s) {
    std::string out = "\"";
    out.reserve(s.size() + 2);
    char buf[8];
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t len = sequenceAt(s, i).valid;
        if (len == 0) {
            std::snprintf(buf, sizeof buf, "\\udc%02x", c);
            out += buf;
            ++i;
            continue;
        }
        if (len > 1) {
            out.append(s.substr(i, len));
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
        i += len;
    }
    return out + "\"";
}

}  // namespace kelvara::PathText
