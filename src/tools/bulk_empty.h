// The one rule for emptying a category's contents in bulk (a category's
// "empty" action, the quick clean, `kelvara-cli clean`): never "/", the home
// folder or a folder above it, never a category marked danger, and never
// one whose folders only their engine may change (Docker, journald, ...).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalog/records.h"

namespace kelvara::BulkEmpty {

struct Refusal {
    enum class Reason {
        rootFolder,  // a root is "/"
        homeFolder,  // a root is the home folder
        aboveHome,   // a root holds the home folder
        dangerous,   // the category is marked danger: its items go one by one
        engineOnly,  // only the program owning its folders may change them
    };
    Reason reason;
    std::string root;  // the root concerned; empty for `dangerous` and `engineOnly`
    std::string why;   // `engineOnly`: the category's text naming its command

    bool operator==(const Refusal&) const = default;
};

// Why the contents of `roots` (the category's current roots) may not be
// emptied in one go, or nullopt when they may. The roots are looked at
// first, so a dangerous category over the home is refused for the home.
// Paths are compared as given, trailing separators aside; an empty home
// only leaves the "/" and danger rules.
std::optional<Refusal> refusal(const CleanCategory& category, const std::vector<std::string>& roots,
                               const std::string& home);

// A sentence for the command line: what is refused and why.
std::string describe(const Refusal& refusal);

}  // namespace kelvara::BulkEmpty
