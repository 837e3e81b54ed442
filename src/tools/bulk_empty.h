// SPDX-License-Identifier: GPL-3.0-or-later
// The one rule for emptying a category's contents in bulk (a category's
// "empty" action, the quick clean, `kelvara-cli clean`): never a root that is
// or holds a protected place ("/", the home, the folders above it, the user
// and key folders, the system's folders, a mount point below it, an engine's
// folder; see ProtectedPlaces), never a root inside an engine's folder,
// never a category marked danger, and never one whose folders only their
// engine may change (Docker, journald, ...). Roots are compared as the files
// they name, so every spelling of a place is refused alike.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "platform/protected_places.h"

namespace kelvara::BulkEmpty {

struct Refusal {
    enum class Reason {
        rootFolder,      // a root is "/"
        homeFolder,      // a root is the home folder
        aboveHome,       // a root holds the home folder
        protectedPlace,  // a root is, holds or lies inside another protected place
        dangerous,       // the category is marked danger: its items go one by one
        engineOnly,      // only the program owning its folders may change them
    };
    Reason reason;
    std::string root;  // the root concerned, as given; empty for `dangerous` and `engineOnly`
    std::string why;   // `engineOnly`: the category's text naming its command
    // The protected place concerned (its path and the table's description).
    std::string place;
    std::string placeText;
    ProtectedPlaces::Relation relation = ProtectedPlaces::Relation::is;
    ProtectedPlaces::Kind kind = ProtectedPlaces::Kind::rootFolder;

    bool operator==(const Refusal&) const = default;
};

// Why the category may not be emptied in one go whatever its roots: it is
// marked danger, or only its engine may change its folders.
std::optional<Refusal> categoryRefusal(const CleanCategory& category);

// Why the contents of `roots` may not be emptied in one go: the first root
// that is, holds or lies inside a place of the table; a place inside what
// the category leaves out (`excluded`: nested rows' roots, its keep list)
// is not held. Reads the disk.
std::optional<Refusal> rootRefusal(const std::vector<std::string>& roots,
                                   const ProtectedPlaces::Table& places,
                                   const std::vector<std::string>& excluded = {});

// Both, the roots first (a dangerous category over the home is refused for
// the home).
std::optional<Refusal> refusal(const CleanCategory& category, const std::vector<std::string>& roots,
                               const ProtectedPlaces::Table& places,
                               const std::vector<std::string>& excluded = {});

// The engines' folders of a table of categories: every engine-only
// category's plain patterns and the roots found for it (`rootsOf`, may be
// empty), with its text.
std::vector<ProtectedPlaces::EngineFolder> engineFolders(
    const std::vector<CleanCategory>& categories,
    const std::function<std::vector<std::string>(const std::string& id)>& rootsOf);

// The protected places of this user with these engines' folders. Reads the
// disk (user-dirs.dirs, the mount table).
ProtectedPlaces::Table protectedPlaces(const std::string& home,
                                       const std::vector<ProtectedPlaces::EngineFolder>& engines);

// A sentence for the command line: what is refused and why.
std::string describe(const Refusal& refusal);

// The window's sentence after "「name」の中身はまとめて削除できません。", the
// root labelled by `label` (the home shown as "~").
std::string windowReason(const Refusal& refusal,
                         const std::function<std::string(const std::string&)>& label);

}  // namespace kelvara::BulkEmpty
