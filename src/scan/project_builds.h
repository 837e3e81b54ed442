// SPDX-License-Identifier: GPL-3.0-or-later
// Finds the build outputs of a user's projects: folders tagged with a
// CACHEDIR.TAG file (the Cache Directory Tagging Specification) that sit
// where a build tool puts its output, and node_modules folders beside a
// package.json. A tag alone proves nothing (anyone may write one into
// ~/Documents), so a tagged folder counts only inside a recognised build
// layout, and never when it is a protected place or holds one. A bounded
// search, run off the GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/protected_places.h"

namespace kelvara::ProjectBuilds {

// The signature line a CACHEDIR.TAG file begins with.
inline constexpr const char* kCacheDirSignature = "Signature: 8a477f597d28d172789f06886806bc55";

struct Options {
    // Levels of folders below each base that are looked into: with 6,
    // ~/a/b/c/d/e/f is still examined (and may be found), its children are not.
    int maxDepth = 6;
    // Folders not entered (other categories' roots); they and everything
    // below them are never found.
    std::vector<std::string> skip;
    // Protected places and the folders holding them (ProtectedPlaces'
    // placeAndHolderIds): never found.
    std::shared_ptr<const ProtectedPlaces::IdSet> protectedIds;
};

// Whether the folder holds a CACHEDIR.TAG file that begins with the signature.
bool isTaggedCacheDir(const std::string& folder);

// The found folders below the bases, sorted. A tagged folder is found when
// it is `target` beside a Cargo.toml (Cargo), `build` beside a build.gradle,
// build.gradle.kts or settings.gradle(.kts) (Gradle), or a CMake build folder
// (it holds a CMakeCache.txt whose source folder lies outside it: an
// in-source build is the project itself). Hidden folders (a name beginning
// with "."), symbolic links and other file systems are not entered; a found
// folder is not searched further; a base itself is never found. `cancelled`
// is polled once per folder and ends the search early.
std::vector<std::string> find(const std::vector<std::string>& bases, const Options& options,
                              const std::function<bool()>& cancelled = {});

}  // namespace kelvara::ProjectBuilds
