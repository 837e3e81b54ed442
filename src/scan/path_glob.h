// SPDX-License-Identifier: GPL-3.0-or-later
// Expands a category's path pattern (shell wildcards in some components)
// into the concrete paths it names, listing only at wildcard components.
#pragma once

#include <string>
#include <vector>

namespace kelvara::PathGlob {

// A pattern without "*" or "?" comes back unchanged as the only element.
// Otherwise the result is rooted at "/", joined with single separators and
// sorted by byte value (code point order for UTF-8). Never fails; unreadable
// folders contribute nothing. Callable from any thread.
std::vector<std::string> expand(const std::string& pattern);

}  // namespace kelvara::PathGlob
