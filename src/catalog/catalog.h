// The built-in table of 35 cleanable categories, and the two base folders
// (home and the parent of the per-user temporary folder) its patterns start from.
#pragma once

#include <string>
#include <vector>

#include "catalog/records.h"

namespace kelvara::Catalog {

// The user's home folder, computed once (thread-safe) and then kept.
const std::string& home();

// The parent of the per-user temporary folder, without a trailing "/",
// computed once and then kept.
const std::string& tempBase();

// The parent folder of a temporary folder path as the platform gives it
// (with its trailing "/"): "/var/folders/x/T/" gives "/var/folders/x".
std::string tempBaseOf(const std::string& temporaryFolder);

// The table for the given base folders, in table order. Patterns are plain
// concatenations; nothing is checked on disk.
std::vector<CleanCategory> build(const std::string& home, const std::string& tempBase);

// build(home(), tempBase()), made afresh on every call.
std::vector<CleanCategory> all();

// What deleting a category of this risk means, in the words the category
// screen and the confirmation to empty a category both show.
const char* riskNote(Risk r);

// Texts used by the command line's JSON and by tests.
const char* riskName(Risk r);          // "safe" / "caution" / "danger"
const char* kindName(CategoryKind k);  // "folders" / "snapshots" / "runtimes"

}  // namespace kelvara::Catalog
