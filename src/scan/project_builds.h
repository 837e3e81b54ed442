// Finds the build outputs of a user's projects: folders tagged with a
// CACHEDIR.TAG file (the Cache Directory Tagging Specification, as Cargo,
// Bazel, ccache and others write it) and node_modules folders beside a
// package.json. A bounded search, run off the GUI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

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
};

// Whether the folder holds a CACHEDIR.TAG file that begins with the signature.
bool isTaggedCacheDir(const std::string& folder);

// The found folders below the bases, sorted. Hidden folders (a name
// beginning with "."), symbolic links and other file systems are not
// entered; a found folder is not searched further; a base itself is never
// found. `cancelled` is polled once per folder and ends the search early.
std::vector<std::string> find(const std::vector<std::string>& bases, const Options& options,
                              const std::function<bool()>& cancelled = {});

}  // namespace kelvara::ProjectBuilds
