// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/tool_output.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace kelvara {

std::string FsSnapshot::key() const {
    if (tool == "snapper") return config + " #" + id;
    return id;
}

namespace ToolOutput {

namespace {
using nlohmann::json;
constexpr std::string_view kBlanks = " \t\r\n";
}  // namespace

// --- Lines, fields and notes ---

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

std::vector<std::string_view> nonBlankLines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        if (!line.empty()) out.push_back(line);
        start = end + 1;
    }
    return out;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::vector<std::string> fields(std::string_view line, std::size_t most,
                                std::string_view separators) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < line.size() && out.size() < most) {
        const auto s = line.find_first_not_of(separators, p);
        if (s == std::string_view::npos) break;
        auto e = line.find_first_of(separators, s);
        if (e == std::string_view::npos) e = line.size();
        out.emplace_back(line.substr(s, e - s));
        p = e;
    }
    return out;
}

std::string firstLine(std::string_view text) {
    const auto all = nonBlankLines(text);
    return all.empty() ? std::string() : std::string(all.front());
}

std::string outputText(const ShellResult& result) {
    return std::string(trimmed(result.out + "\n" + result.err));
}

void note(std::vector<std::string>* problems, std::string text) {
    if (problems) problems->push_back(std::move(text));
}

void noteSkipped(std::vector<std::string>* problems, std::string_view what, std::size_t skipped) {
    if (skipped == 0) return;
    note(problems, std::string(what) + ": 読み取れない行を " + std::to_string(skipped) +
                       " 行読み飛ばしました");
}

void noteSkippedItems(std::vector<std::string>* problems, std::string_view what,
                      std::size_t skipped) {
    if (skipped == 0) return;
    note(problems, std::string(what) + ": 読み取れない項目を " + std::to_string(skipped) +
                       " 件読み飛ばしました");
}

std::string lastLines(const ShellResult& result, std::size_t count) {
    std::vector<std::string> kept;
    for (const std::string* text : {&result.out, &result.err})
        for (std::string_view line : nonBlankLines(*text)) kept.emplace_back(line);
    const std::size_t from = kept.size() > count ? kept.size() - count : 0;
    std::string joined;
    for (std::size_t i = from; i < kept.size(); ++i) {
        if (!joined.empty()) joined += "\n";
        joined += kept[i];
    }
    return joined;
}

bool mentionsPermission(std::string_view text) {
    for (const char* needle : {"No permissions", "ermission denied", "not permitted",
                               "needs admin access", "Access denied", "AccessDenied"})
        if (text.find(needle) != std::string_view::npos) return true;
    return false;
}

// --- Pieces the readers accept ---

bool isDecimalNumber(std::string_view s) {
    return !s.empty() && s.size() <= 18 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isFlatpakRefPiece(std::string_view s) {
    if (s.empty() || s.size() > 255 || s[0] == '-' || s[0] == '.') return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

// --- rm ---

int refusedRemovals(std::string_view err) {
    constexpr std::string_view kRefused = "Operation not permitted";
    int k = 0;
    std::size_t start = 0;
    while (start <= err.size()) {
        std::size_t end = err.find('\n', start);
        if (end == std::string_view::npos) end = err.size();
        if (err.substr(start, end - start).find(kRefused) != std::string_view::npos) ++k;
        start = end + 1;
    }
    return k;
}

// --- Time Machine ---

std::vector<std::string> timeMachineSnapshots(const std::string& out) {
    constexpr std::string_view kPrefix = "com.apple.TimeMachine.";
    constexpr std::string_view kSuffix = ".local";
    std::vector<std::string> dates;
    for (std::string_view line : nonBlankLines(out)) {
        if (line.substr(0, kPrefix.size()) != kPrefix) continue;
        line.remove_prefix(kPrefix.size());
        if (line.size() >= kSuffix.size() && line.substr(line.size() - kSuffix.size()) == kSuffix)
            line.remove_suffix(kSuffix.size());
        dates.emplace_back(line);
    }
    return dates;
}

// --- Simulator runtimes ---

namespace {

std::string stringMember(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Any JSON number as a signed 64-bit count; fractions are cut off and
// values beyond the range are clamped rather than wrapped.
std::int64_t sizeMember(const json& obj) {
    auto it = obj.find("sizeBytes");
    if (it == obj.end()) return 0;
    // The unsigned test comes first: nlohmann counts an unsigned number as an
    // integer too, and reading one above the signed maximum as signed wraps.
    if (it->is_number_unsigned()) {
        auto v = it->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(v);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        double d = it->get<double>();
        if (std::isnan(d)) return 0;
        if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    return 0;
}

std::string firstPiece(const std::string& s, char sep) {
    return s.substr(0, s.find(sep));
}

std::string lastPiece(const std::string& s, char sep) {
    auto p = s.rfind(sep);
    return p == std::string::npos ? s : s.substr(p + 1);
}

}  // namespace

std::vector<SimRuntime> simulatorRuntimes(const std::string& text) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {};
    for (const auto& [key, value] : doc.items())
        if (!value.is_object()) return {};
    std::vector<SimRuntime> out;
    for (const auto& [key, m] : doc.items()) {
        SimRuntime r;
        auto rid = m.find("runtimeIdentifier");
        std::string source =
            rid != m.end() && rid->is_string() ? lastPiece(rid->get<std::string>(), '.') : key;
        r.platform = firstPiece(source, '-');
        r.version = stringMember(m, "version");
        auto ident = m.find("identifier");
        r.id = ident != m.end() && ident->is_string() ? ident->get<std::string>() : key;
        r.name = r.platform + " " + r.version;
        r.build = stringMember(m, "build");
        r.sizeBytes = sizeMember(m);
        r.state = stringMember(m, "state");
        auto del = m.find("deletable");
        r.deletable = del != m.end() && del->is_boolean() ? del->get<bool>() : true;
        auto used = m.find("lastUsedAt");
        if (used != m.end() && used->is_string()) r.lastUsed = used->get<std::string>();
        out.push_back(std::move(r));
    }
    std::stable_sort(out.begin(), out.end(), [](const SimRuntime& a, const SimRuntime& b) {
        return a.sizeBytes > b.sizeBytes;
    });
    return out;
}

// --- Snapper and Timeshift ---

namespace {

bool hasControl(const std::string& s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// A JSON value Snapper prints as a number, a string of digits or null.
std::optional<std::int64_t> integerValue(const json& v) {
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_string() && isDecimalNumber(v.get<std::string>()))
        return std::stoll(v.get<std::string>());
    return std::nullopt;
}

bool truthy(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_string()) return v.get<std::string>() == "yes" || v.get<std::string>() == "true";
    return false;
}

std::string stringValue(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return {};
}

// "2019-03-04_11-00-01" as "2019-03-04 11:00:01"; other names unchanged.
std::string timeshiftDate(const std::string& name) {
    if (name.size() != 19 || name[4] != '-' || name[7] != '-' || name[10] != '_' ||
        name[13] != '-' || name[16] != '-')
        return name;
    std::string d = name;
    d[10] = ' ';
    d[13] = ':';
    d[16] = ':';
    return d;
}

}  // namespace

std::optional<std::vector<std::vector<std::string>>> csvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, fieldStarted = false, afterQuote = false;
    auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
        fieldStarted = afterQuote = false;
    };
    auto endRow = [&] {
        endField();
        if (!(row.size() == 1 && row[0].empty())) rows.push_back(std::move(row));
        row.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
                afterQuote = true;
            }
            continue;
        }
        if (c == ',') {
            endField();
        } else if (c == '\n') {
            endRow();
        } else if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            endRow();
        } else if (c == '"') {
            if (fieldStarted || afterQuote) return std::nullopt;  // a quote inside a bare field
            quoted = true;
            fieldStarted = true;
        } else {
            if (afterQuote) return std::nullopt;  // text after a closing quote
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) return std::nullopt;
    if (fieldStarted || afterQuote || !row.empty()) endRow();
    return rows;
}

std::vector<std::string> snapperConfigs(const std::string& csv,
                                        std::vector<std::string>* problems) {
    auto rows = csvRows(csv);
    if (!rows || rows->empty()) {
        note(problems, "snapper list-configs の出力を読み取れませんでした");
        return {};
    }
    const auto& header = rows->front();
    auto col = std::find(header.begin(), header.end(), "config");
    if (col == header.end()) {
        note(problems, "snapper list-configs の出力に config 列がありません");
        return {};
    }
    const auto index = static_cast<std::size_t>(col - header.begin());
    std::vector<std::string> names;
    for (std::size_t i = 1; i < rows->size(); ++i) {
        const auto& r = (*rows)[i];
        if (index < r.size() && !r[index].empty() && !hasControl(r[index]))
            names.push_back(r[index]);
    }
    return names;
}

std::vector<std::string> snapperListConfigs(const std::string& text) {
    json doc = json::parse(text, nullptr, false);
    std::vector<std::string> names;
    if (doc.is_discarded() || !doc.is_object()) return names;
    for (const auto& [key, value] : doc.items())
        if (value.is_array()) names.push_back(key);
    return names;
}

std::vector<FsSnapshot> snapperSnapshots(const std::string& text,
                                         std::vector<std::string>* problems) {
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        note(problems, "snapper list の出力を読み取れませんでした");
        return {};
    }
    std::vector<FsSnapshot> out;
    std::size_t skipped = 0;
    for (const auto& [config, list] : doc.items()) {
        if (!list.is_array() || config.empty() || hasControl(config)) {
            ++skipped;
            continue;
        }
        for (const auto& item : list) {
            if (!item.is_object()) {
                ++skipped;
                continue;
            }
            auto number = item.find("number");
            auto n = number == item.end() ? std::nullopt : integerValue(*number);
            if (!n || *n < 0) {
                ++skipped;
                continue;
            }
            if (*n == 0) continue;  // "current": the live file system itself
            FsSnapshot s;
            s.tool = "snapper";
            s.config = config;
            s.id = std::to_string(*n);
            s.date = stringValue(item, "date");
            s.description = stringValue(item, "description");
            auto def = item.find("default");
            auto act = item.find("active");
            // Snapper refuses to delete the default and the mounted snapshot.
            s.deletable =
                !((def != item.end() && truthy(*def)) || (act != item.end() && truthy(*act)));
            if (auto used = item.find("used-space"); used != item.end())
                s.usedBytes = integerValue(*used);
            out.push_back(std::move(s));
        }
    }
    noteSkippedItems(problems, "snapper list", skipped);
    return out;
}

std::vector<FsSnapshot> timeshiftSnapshots(const std::string& text,
                                           std::vector<std::string>* problems) {
    const auto all = lines(text);
    std::size_t header = all.size();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string_view t = trimmed(all[i]);
        if (t.rfind("Num", 0) == 0 && t.find("Name") != std::string::npos) {
            header = i;
            break;
        }
    }
    if (header == all.size()) {
        note(problems, "timeshift --list の出力に一覧がありません");
        return {};
    }
    const std::string_view head = all[header];
    const std::size_t descCol = head.find("Description");
    std::vector<FsSnapshot> out;
    std::size_t skipped = 0;
    for (std::size_t i = header + 1; i < all.size(); ++i) {
        const std::string_view line = all[i];
        const std::string_view t = trimmed(line);
        if (t.empty() || t.find_first_not_of('-') == std::string::npos) continue;
        // "0    >  2019-03-04_11-00-01  D     after update"
        const std::vector<std::string> tokens = fields(t, 3, " \t");
        if (tokens.size() < 3 || !isDecimalNumber(tokens[0]) || tokens[1] != ">" ||
            hasControl(tokens[2])) {
            ++skipped;
            continue;
        }
        FsSnapshot s;
        s.tool = "timeshift";
        s.id = tokens[2];
        s.date = timeshiftDate(s.id);
        if (descCol != std::string_view::npos && line.size() > descCol)
            s.description = trimmed(line.substr(descCol));
        out.push_back(std::move(s));
    }
    noteSkipped(problems, "timeshift --list", skipped);
    return out;
}

// --- Flatpak ---

std::vector<FlatpakRuntime> flatpakRuntimes(const std::string& text,
                                            std::vector<std::string>* problems) {
    std::vector<FlatpakRuntime> out;
    std::size_t skipped = 0;
    for (std::string_view line : lines(text)) {
        auto f = fields(line);
        if (f.empty()) continue;
        if (f[0] == "Installation") continue;  // a header, where flatpak prints one
        if (f.size() != 4 || !isFlatpakRefPiece(f[0]) || !isFlatpakRefPiece(f[1]) ||
            !isFlatpakRefPiece(f[2]) || !isFlatpakRefPiece(f[3])) {
            ++skipped;
            continue;
        }
        FlatpakRuntime r;
        r.installation = f[0];
        r.id = f[1];
        r.arch = f[2];
        r.branch = f[3];
        out.push_back(std::move(r));
    }
    noteSkipped(problems, "flatpak list", skipped);
    return out;
}

std::vector<std::pair<std::string, std::string>> flatpakApps(const std::string& text,
                                                             std::vector<std::string>* problems) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t skipped = 0;
    for (std::string_view line : lines(text)) {
        auto f = fields(line);
        if (f.empty()) continue;
        if (f[0] == "Application") continue;
        if (f.size() != 2 || !isFlatpakRefPiece(f[0])) {
            ++skipped;
            continue;
        }
        out.emplace_back(f[0], f[1]);
    }
    noteSkipped(problems, "flatpak list --app", skipped);
    return out;
}

// --- snap ---

namespace {

bool snapNameOk(const std::string& s) {
    return !s.empty() && s.size() <= 64 && s[0] != '-' &&
           std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
           });
}

bool revisionOk(const std::string& s) {
    return !s.empty() && s.size() <= 20 && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == 'x';
    });
}

}  // namespace

std::vector<std::pair<std::string, std::string>> disabledSnapRevisions(
    const std::string& text, std::vector<std::string>* problems) {
    std::vector<std::pair<std::string, std::string>> out;
    bool header = false;
    std::size_t skipped = 0;
    for (std::string_view line : lines(text)) {
        const std::vector<std::string> f = fields(line);
        if (f.empty()) continue;
        if (!header) {
            header = f[0] == "Name";
            if (!header) ++skipped;
            continue;
        }
        // Name Version Rev Tracking Publisher Notes
        if (f.size() < 6) {
            ++skipped;
            continue;
        }
        const std::string& notes = f.back();
        bool disabled = false;
        std::size_t q = 0;
        while (q <= notes.size()) {
            auto comma = notes.find(',', q);
            if (comma == std::string::npos) comma = notes.size();
            if (notes.compare(q, comma - q, "disabled") == 0) disabled = true;
            q = comma + 1;
        }
        if (!disabled) continue;
        if (!snapNameOk(f[0]) || !revisionOk(f[2])) {
            ++skipped;
            continue;
        }
        out.emplace_back(f[0], f[2]);
    }
    if (!header && problems)
        problems->push_back("snap list --all の出力を読み取れませんでした");
    else
        noteSkipped(problems, "snap list --all", skipped);
    return out;
}

}  // namespace ToolOutput
}  // namespace kelvara
