// SPDX-License-Identifier: GPL-3.0-or-later
// The system's icon for a file or folder from what a listing already knows.
// Paths are bytes; they are decoded only to ask the icon theme.
#pragma once

#include <QIcon>

#include <string>

namespace kelvara::FileIcon {

// The icon from what a listing already knows (folder or not, the name's
// extension), without touching the disk: for list rows painted on the GUI
// thread. The generic file icon when the theme has none.
QIcon iconFor(const std::string& path, bool isDir);

}  // namespace kelvara::FileIcon
