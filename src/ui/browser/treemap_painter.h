// SPDX-License-Identifier: GPL-3.0-or-later
// TreemapPainter: how the folder map looks. The colours of kinds of files,
// of folders by depth and of growth, and the drawing of laid-out tiles into
// the picture the map shows, with the marks of the selected and the hovered
// tiles over it. The canvas lays the map out and answers the mouse and the
// keys; it hands its layout here to be drawn.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/app_model.h"
#include "ui/browser/treemap_layout.h"

class QPainter;

namespace kelvara::TreemapPainter {

// The fill colour of a kind of file in a palette (light or dark).
QColor familyColor(Treemap::Family family, bool dark);
QString familyName(Treemap::Family family);
// Folder tones by nesting depth: each level a step further from the
// window's background, so that the nesting reads.
QColor folderFill(int depth, bool dark);
// Where no tile lies.
QColor background(bool dark);
// An entry's colour while two scans are compared, by how it changed.
QColor growthColor(const AppModel::Growth& growth, std::int64_t size, bool dark);

// The whole pixels a rectangle of the layout covers.
QRect pixelRect(const Treemap::Rect& r);

struct Look {
    bool dark = false;
    QColor text;           // folders' names
    QColor secondaryText;  // the message over an empty map
    // How an entry changed, while two scans are compared; empty when they
    // are not, and tiles take the colour of their kind.
    std::function<std::optional<AppModel::Growth>(const std::string& path)> growthOf;
};

// A picture of the whole map in `size` (logical pixels, at dpr): every tile,
// and a message (an empty folder, an error) in the middle when there is one.
QImage picture(const Treemap::Layout& layout, QSize size, qreal dpr, const Look& look,
               const QString& message);
// Draws tile root and everything below it (-1: every row) into the picture,
// inside clip.
void drawTiles(QImage& image, const Treemap::Layout& layout, int root, const QRect& clip,
               const Look& look);
// The marks over the picture: the selected tiles tinted and outlined in the
// accent colour, the hovered one (-1: none) outlined in the text's.
void drawMarks(QPainter& p, const Treemap::Layout& layout, const std::vector<int>& selected,
               int hover, const QColor& accent, const QColor& text);

}  // namespace kelvara::TreemapPainter
