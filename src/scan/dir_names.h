// Reads the names in one folder (hidden ones included, "." and ".."
// excluded) as raw bytes, in the order the file system yields them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvara::DirNames {

// The names in the open folder `fd` (the descriptor is not closed);
// nothing when reading fails.
std::optional<std::vector<std::string>> read(int fd);

}  // namespace kelvara::DirNames
