// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the names in one folder (hidden ones included, "." and ".."
// excluded) as raw bytes, in the order the file system yields them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvara::DirNames {

// The names in the open folder `fd` (the descriptor is not closed);
// nothing when reading fails, never a part of the folder, with the error in
// *error when it is given.
std::optional<std::vector<std::string>> read(int fd, int* error = nullptr);

}  // namespace kelvara::DirNames
