// SPDX-License-Identifier: GPL-3.0-or-later
// What deleting a set of paths really frees when files in them have several
// hard links (a pnpm store linked into projects, conda packages linked into
// environments): a file's blocks come back only when every link to it is
// deleted. Worked out from what the walks recorded, without looking at the
// files again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/size_store.h"

namespace kelvara::FreedBytes {

// Per path, in order: its known size (the store's, else its own blocks) less
// the hard-linked files counted in it, plus each hard-linked file all of
// whose links lie in the paths (credited to the first path holding one).
// The sum is what deleting all of them together frees.
std::vector<std::int64_t> shares(const std::vector<std::string>& paths, const SizeStore& store);

// The known sizes of the paths less the sum of their shares: what they hold
// that deleting them would not free (never below 0).
std::int64_t pinned(const std::vector<std::string>& paths, const SizeStore& store);

}  // namespace kelvara::FreedBytes
