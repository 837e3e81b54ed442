// SPDX-License-Identifier: GPL-3.0-or-later
// What emptying a whole category may take from its roots' children: for
// shared temporary folders only the user's own items that no running program
// seems to use. (The keep list and nested rows' roots are left out before,
// with the category's excluded places.)
#pragma once

#include <string>
#include <vector>

#include "catalog/records.h"

namespace kelvara::Emptying {

// How long an item of a shared temporary folder must have been left
// untouched before emptying takes it.
inline constexpr double kStaleSeconds = 24 * 60 * 60;

// What emptying the category removes of the children (full paths, from the
// category's roots), in the order given: all of them, except that for
// Emptying::staleOwnItems the X11 / ICE / systemd-private folders stay, and
// an entry goes only when it is this user's, neither a socket, FIFO nor
// device, and unchanged (modified or had its status changed) within
// kStaleSeconds before `now`; a folder goes whole only when it and
// everything at any depth inside it goes, else only what goes of its
// contents is named (in listing order). Reads the disk.
std::vector<std::string> select(const CleanCategory& category,
                                const std::vector<std::string>& children, Date now);

// The sentence a confirmation adds for the category's rule; empty when
// emptying takes everything.
std::string note(const CleanCategory& category);

}  // namespace kelvara::Emptying
