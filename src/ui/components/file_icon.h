// SPDX-License-Identifier: GPL-3.0-or-later
// The system's icon for a file or folder from what a listing already knows.
// Paths are bytes; they are decoded only to ask the icon theme.
#pragma once

#include <QIcon>

#include <string>

namespace kelvara::FileIcon {

// The icon from what a listing already knows (folder or not, the name's
// extension: its type's generic icon), without touching the disk: for list
// rows painted on the GUI thread. The generic file icon when the theme has
// none.
QIcon iconFor(const std::string& path, bool isDir);

// Reads the mime database and draws every icon iconFor can give; called
// once at start-up, after the icon theme is chosen.
void preload();

}  // namespace kelvara::FileIcon
