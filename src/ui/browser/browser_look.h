// BrowserLook: small drawing helpers the folder browser and the category and
// tool screens share on top of the common components: a cached row icon from
// what a listing knows, and the display text of bytes.
#pragma once

#include <QIcon>
#include <QString>

#include <string>

namespace kelvara::BrowserLook {

// Display text of path or name bytes (lossy, for display only).
inline QString text(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The row icon for an entry, from its name and folder flag only (no disk
// access), cached per kind so painting a row costs a hash look-up.
QIcon rowIcon(const std::string& path, const std::string& name, bool isDir);

}  // namespace kelvara::BrowserLook
