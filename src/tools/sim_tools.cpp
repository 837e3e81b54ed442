// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/sim_tools.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "tools/shell.h"

namespace kelvara::SimTools {

namespace {

using nlohmann::json;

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

std::vector<SimRuntime> parseRuntimes(const std::string& text) {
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

std::vector<SimRuntime> listRuntimes(const ToolConfig& tools) {
    ShellResult r = Shell::run(tools.xcrun, {"simctl", "runtime", "list", "-j"});
    if (r.status != 0) return {};
    return parseRuntimes(r.out);
}

ShellResult deleteRuntime(const std::string& runtimeId, const ToolConfig& tools) {
    return Shell::run(tools.xcrun, {"simctl", "runtime", "delete", runtimeId});
}

ShellResult deleteUnavailable(const ToolConfig& tools) {
    return Shell::run(tools.xcrun, {"simctl", "delete", "unavailable"});
}

}  // namespace kelvara::SimTools
