// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/json_writer.h"

#include "platform/path_text.h"

namespace kelvara::cli {

namespace {

void write(const nlohmann::json& v, int indent, int depth, std::string& out) {
    const std::string inner(static_cast<std::size_t>(indent * (depth + 1)), ' ');
    const std::string outer(static_cast<std::size_t>(indent * depth), ' ');
    if (v.is_object()) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ",\n";
            first = false;
            out += inner + PathText::jsonString(it.key()) + ": ";
            write(it.value(), indent, depth + 1, out);
        }
        out += "\n" + outer + "}";
    } else if (v.is_array()) {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ",\n";
            first = false;
            out += inner;
            write(e, indent, depth + 1, out);
        }
        out += "\n" + outer + "]";
    } else if (v.is_string()) {
        out += PathText::jsonString(v.get_ref<const std::string&>());
    } else {
        out += v.dump();  // numbers, booleans, null: no text inside
    }
}

}  // namespace

std::string jsonText(const nlohmann::json& value, int indent) {
    std::string out;
    write(value, indent, 0, out);
    return out;
}

}  // namespace kelvara::cli
