// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/bulk_empty.h"

#include "platform/path_text.h"

namespace kelvara::BulkEmpty {

using ProtectedPlaces::Kind;
using ProtectedPlaces::Relation;

std::optional<Refusal> categoryRefusal(const CleanCategory& category) {
    if (category.risk == Risk::danger) return Refusal{Refusal::Reason::dangerous, {}, {}};
    if (!category.engineOnly.empty())
        return Refusal{Refusal::Reason::engineOnly, {}, category.engineOnly};
    return std::nullopt;
}

std::optional<Refusal> rootRefusal(const std::vector<std::string>& roots,
                                   const ProtectedPlaces::Table& places,
                                   const std::vector<std::string>& excluded) {
    ProtectedPlaces::IdSet spared;
    for (const auto& e : excluded)
        if (auto r = ProtectedPlaces::resolve(e)) spared.insert(r->id);
    for (const auto& root : roots) {
        const auto c = places.conflict(root, spared);
        if (!c) continue;
        Refusal r{Refusal::Reason::protectedPlace, root, {}};
        r.place = c->place.path;
        r.placeText = ProtectedPlaces::describe(c->place);
        r.relation = c->relation;
        r.kind = c->place.kind;
        if (c->relation == Relation::is && c->place.kind == Kind::rootFolder)
            r.reason = Refusal::Reason::rootFolder;
        else if (c->relation == Relation::is && c->place.kind == Kind::home)
            r.reason = Refusal::Reason::homeFolder;
        else if ((c->relation == Relation::is && c->place.kind == Kind::aboveHome) ||
                 (c->relation == Relation::holds && c->place.kind == Kind::home))
            r.reason = Refusal::Reason::aboveHome;
        return r;
    }
    return std::nullopt;
}

std::optional<Refusal> refusal(const CleanCategory& category, const std::vector<std::string>& roots,
                               const ProtectedPlaces::Table& places,
                               const std::vector<std::string>& excluded) {
    if (auto r = rootRefusal(roots, places, excluded)) return r;
    return categoryRefusal(category);
}

std::vector<ProtectedPlaces::EngineFolder> engineFolders(
    const std::vector<CleanCategory>& categories,
    const std::function<std::vector<std::string>(const std::string& id)>& rootsOf) {
    std::vector<ProtectedPlaces::EngineFolder> out;
    for (const auto& c : categories) {
        if (c.engineOnly.empty()) continue;
        if (rootsOf)
            for (const auto& r : rootsOf(c.id)) out.push_back({r, c.engineOnly});
        // A category not yet scanned still owns its folders.
        for (const auto& p : c.patterns)
            if (!p.empty() && p.find_first_of("*?[") == std::string::npos)
                out.push_back({p, c.engineOnly});
    }
    return out;
}

ProtectedPlaces::Table protectedPlaces(const std::string& home,
                                       const std::vector<ProtectedPlaces::EngineFolder>& engines) {
    ProtectedPlaces::Sources s;
    s.home = home;
    s.engines = engines;
    return ProtectedPlaces::Table::build(s);
}

std::string describe(const Refusal& r) {
    switch (r.reason) {
        case Refusal::Reason::rootFolder:
            return "it would empty the root folder \"/\"";
        case Refusal::Reason::homeFolder:
            return "it would empty the home folder \"" + r.place + "\"";
        case Refusal::Reason::aboveHome:
            return "it would empty \"" + r.root + "\", which holds the home folder";
        case Refusal::Reason::protectedPlace:
            switch (r.relation) {
                case Relation::is:
                    return "it would empty " + r.placeText;
                case Relation::holds:
                    return "it would empty \"" + r.root + "\", which holds " + r.placeText;
                case Relation::inside:
                    return "\"" + r.root + "\" lies inside " + r.placeText;
            }
            return {};
        case Refusal::Reason::dangerous:
            return "its risk is danger: delete its items one by one instead";
        case Refusal::Reason::engineOnly:
            return "only its own tool may change its folders: " + r.why;
    }
    return {};
}

std::string windowReason(const Refusal& r,
                         const std::function<std::string(const std::string&)>& label) {
    const std::string root = PathText::singleLine(label ? label(r.root) : r.root);
    const std::string place = PathText::singleLine(label ? label(r.place) : r.place);
    switch (r.reason) {
        case Refusal::Reason::rootFolder:
        case Refusal::Reason::homeFolder:
        case Refusal::Reason::aboveHome:
            return root + " はルートフォルダ、ホームフォルダまたはそれを含むフォルダです。";
        case Refusal::Reason::protectedPlace: {
            ProtectedPlaces::Place p;
            p.kind = r.kind;
            p.path = place;
            const std::string named = ProtectedPlaces::label(p);
            switch (r.relation) {
                case Relation::is:
                    return root + " は保護されたフォルダ (" + named + ") です。";
                case Relation::holds:
                    return root + " は保護されたフォルダ (" + named + ") を含んでいます。";
                case Relation::inside:
                    return root + " は保護されたフォルダ (" + named + ") の中にあります。";
            }
            return {};
        }
        case Refusal::Reason::dangerous:
        case Refusal::Reason::engineOnly:
            return {};
    }
    return {};
}

}  // namespace kelvara::BulkEmpty
