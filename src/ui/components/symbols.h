// SPDX-License-Identifier: GPL-3.0-or-later
// The one table from the symbol names the screens use ("folder.badge.plus",
// "arrow.clockwise", the catalog's icons...) to icons of the installed
// freedesktop theme, with a fallback so that no icon is ever blank, and the
// risk tinting that recolours an icon.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QLabel;
class QWidget;

namespace kelvara::Symbols {

// The theme icon names tried for a symbol, best first. Unknown symbols get
// an empty list (and so the fallback).
QStringList themeNames(const std::string& symbol);

// Every symbol name the table knows, in table order.
std::vector<std::string> knownSymbols();

// The theme icon for a symbol: the first of themeNames that the theme has,
// else the generic fallback ("unknown" / a drawn dot). Never a null icon.
// Drawn into memory by preload (or by the first call for the symbol), so
// that painting it never reads the disk.
QIcon icon(const std::string& symbol);

// Looks up and draws every symbol of the table and the fallback, at the
// sizes the screens draw them; called once at start-up, after the icon
// theme is chosen. A symbol the table does not know gets the fallback.
void preload();

// The symbol recoloured: every opaque pixel takes `color`, keeping its
// alpha (the way a tinted symbol looks). Cached per symbol and colour.
QIcon tinted(const std::string& symbol, const QColor& color);

// A tinted pixmap of `size` x `size` logical pixels, for delegates that paint.
QPixmap pixmap(const std::string& symbol, int size, const QColor& color,
               qreal devicePixelRatio = 1.0);

// A label showing the symbol in `tint`, `side` pixels square, centred in a
// square frame `frame` wide (0: the symbol's own size).
QLabel* label(const std::string& symbol, int side, const QColor& tint, QWidget* parent = nullptr,
              int frame = 0);

// True when the symbol resolves to an icon of the theme rather than the
// fallback (the test that no icon the screens use is blank).
bool resolvesInTheme(const std::string& symbol);

}  // namespace kelvara::Symbols
