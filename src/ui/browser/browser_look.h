// SPDX-License-Identifier: GPL-3.0-or-later
// BrowserLook: small drawing helpers the folder browser and the category and
// tool screens share on top of the common components: a cached row icon from
// what a listing knows, and the display text of bytes.
#pragma once

#include <QIcon>
#include <QString>

#include <string>

#include "platform/path_text.h"

namespace kelvara::BrowserLook {

// Display text of path or name bytes on one line, control characters shown
// as symbols (PathText::singleLine; lossy, for display only). Every place
// that shows a file's name or path goes through it, so a name holding a line
// break neither breaks a label nor makes a row taller.
inline QString text(const std::string& bytes) {
    const std::string shown = PathText::singleLine(bytes);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

// The row icon for an entry, from its name and folder flag only (no disk
// access), cached per kind so painting a row costs a hash look-up.
QIcon rowIcon(const std::string& path, const std::string& name, bool isDir);

}  // namespace kelvara::BrowserLook
