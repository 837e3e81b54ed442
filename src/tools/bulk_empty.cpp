#include "tools/bulk_empty.h"

#include "platform/path_text.h"

namespace kelvara::BulkEmpty {

std::optional<Refusal> refusal(const CleanCategory& category, const std::vector<std::string>& roots,
                               const std::string& home) {
    const std::string_view ownHome = PathText::trimTrailingSlashes(home);
    for (const auto& given : roots) {
        const std::string_view root = PathText::trimTrailingSlashes(given);
        if (root == "/") return Refusal{Refusal::Reason::rootFolder, given, {}};
        if (ownHome.empty()) continue;
        if (root == ownHome) return Refusal{Refusal::Reason::homeFolder, given, {}};
        if (PathText::isBelow(ownHome, root)) return Refusal{Refusal::Reason::aboveHome, given, {}};
    }
    if (category.risk == Risk::danger) return Refusal{Refusal::Reason::dangerous, {}, {}};
    if (!category.engineOnly.empty())
        return Refusal{Refusal::Reason::engineOnly, {}, category.engineOnly};
    return std::nullopt;
}

std::string describe(const Refusal& r) {
    switch (r.reason) {
        case Refusal::Reason::rootFolder:
            return "it would empty the root folder \"/\"";
        case Refusal::Reason::homeFolder:
            return "it would empty the home folder \"" + r.root + "\"";
        case Refusal::Reason::aboveHome:
            return "it would empty \"" + r.root + "\", which holds the home folder";
        case Refusal::Reason::dangerous:
            return "its risk is danger: delete its items one by one instead";
        case Refusal::Reason::engineOnly:
            return "only its own tool may change its folders: " + r.why;
    }
    return {};
}

}  // namespace kelvara::BulkEmpty
