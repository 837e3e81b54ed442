// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/simple_yaml.h"

#include <vector>

#include "scan/local_files.h"

namespace kelvara::SimpleYaml {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A scalar's text: quotes taken off (with YAML's escapes of each style), a
// trailing comment dropped from a plain one.
std::string scalar(std::string_view v) {
    v = trim(v);
    if (v.size() >= 2 && v.front() == '\'') {
        std::string out;
        for (std::size_t i = 1; i < v.size(); ++i) {
            if (v[i] == '\'') {
                if (i + 1 < v.size() && v[i + 1] == '\'') {
                    out += '\'';
                    ++i;
                    continue;
                }
                break;
            }
            out += v[i];
        }
        return out;
    }
    if (v.size() >= 2 && v.front() == '"') {
        std::string out;
        for (std::size_t i = 1; i < v.size(); ++i) {
            if (v[i] == '"') break;
            if (v[i] == '\\' && i + 1 < v.size()) {
                const char e = v[++i];
                out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                continue;
            }
            out += v[i];
        }
        return out;
    }
    if (auto hash = v.find(" #"); hash != std::string_view::npos) v = trim(v.substr(0, hash));
    return std::string(v);
}

// Where the ": " (or a final ":") separating a key from its value is,
// outside quotes; npos when the line is no mapping entry.
std::size_t separator(std::string_view line) {
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if ((c == '\'' || c == '"') && i == 0) {
            quote = c;
            continue;
        }
        if (c == ':' && (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t'))
            return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::map<std::string, std::string> scalars(std::string_view text) {
    std::map<std::string, std::string> out;
    // The open mappings: their indentation and dotted key.
    std::vector<std::pair<std::size_t, std::string>> open;
    // Lines more indented than this belong to a block scalar or list being
    // read past.
    std::size_t skipDeeperThan = std::string_view::npos;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        std::size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ') ++indent;
        const std::string_view body = trim(line.substr(indent));
        if (body.empty() || body.front() == '#') {
            if (end == text.size()) break;
            continue;
        }
        if (skipDeeperThan != std::string_view::npos) {
            if (indent > skipDeeperThan) {
                if (end == text.size()) break;
                continue;
            }
            skipDeeperThan = std::string_view::npos;
        }
        if (body == "---" || body == "...") {
            open.clear();
        } else if (body.front() == '-') {
            // A list item: its contents are not read.
            skipDeeperThan = indent;
        } else if (const std::size_t colon = separator(body); colon != std::string_view::npos) {
            while (!open.empty() && open.back().first >= indent) open.pop_back();
            const std::string key = scalar(body.substr(0, colon));
            const std::string full = open.empty() ? key : open.back().second + "." + key;
            const std::string_view value = trim(body.substr(colon + 1));
            if (value.empty()) {
                // A nested mapping (or a list) follows; a bound on nesting
                // keeps a garbled file from building huge keys.
                if (open.size() < 16)
                    open.emplace_back(indent, full);
                else
                    skipDeeperThan = indent;
            } else if (value.front() == '|' || value.front() == '>') {
                skipDeeperThan = indent;
            } else if (value.front() == '{' || value.front() == '[' || value.front() == '&' ||
                       value.front() == '*' || value.front() == '!') {
                // Flow collections, anchors, aliases, tags: not in this subset.
            } else {
                out[full] = scalar(value);
            }
        }
        if (end == text.size()) break;
    }
    return out;
}

std::map<std::string, std::string> readScalars(const std::string& path) {
    const auto text = LocalFiles::read(path, 1u << 20);
    return text ? scalars(*text) : std::map<std::string, std::string>{};
}

}  // namespace kelvara::SimpleYaml
