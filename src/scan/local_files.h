// SPDX-License-Identifier: GPL-3.0-or-later
// Small blocking look-ups of local files for the finders that read other
// programs' configuration: whole small files, folder names, link targets.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::LocalFiles {

// The file's bytes (a link to a file is followed: tools keep their files
// behind links too); nothing when it cannot be read, is not a regular file
// or holds more than maxBytes.
std::optional<std::string> read(const std::string& path, std::size_t maxBytes);

// The names in a folder, sorted by byte value; nothing when it cannot be
// listed.
std::vector<std::string> names(const std::string& folder);

// Whether the path is a folder itself (not a link to one) / a regular file
// itself.
bool isFolder(const std::string& path);
bool isFile(const std::string& path);

// The path with every link resolved; empty when it does not exist.
std::string resolved(const std::string& path);

// The newest modification time of the path and what lies below it, down to
// `depth` levels of folders (links not followed); 0 when nothing can be read.
double newestChange(const std::string& path, int depth);

}  // namespace kelvara::LocalFiles
