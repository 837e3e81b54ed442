// BrowserLook: small drawing helpers the folder browser and the category and
// tool screens share on top of the common components: a cached row icon from
// what a listing knows, and a few label helpers.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include <string>

class QLabel;
class QWidget;

namespace kelvara::BrowserLook {

// Display text of path or name bytes (lossy, for display only).
inline QString text(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The row icon for an entry, from its name and folder flag only (no disk
// access), cached per kind so painting a row costs a hash look-up.
QIcon rowIcon(const std::string& path, const std::string& name, bool isDir);

// A label showing a symbol in `tint`, `side` pixels square.
QLabel* symbolLabel(const std::string& symbol, int side, const QColor& tint,
                    QWidget* parent = nullptr);

}  // namespace kelvara::BrowserLook
