// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/treemap_painter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "catalog/fmt.h"
#include "ui/browser/browser_look.h"
#include "ui/components/style.h"

namespace kelvara::TreemapPainter {

using Treemap::Family;
using Treemap::Tile;

namespace {

// A link to a directory counts as a file here: it gets no header strip and takes the colour of
// Family::other.
bool isFolder(const Entry& e) {
    return e.isDir && !e.isSymlink;
}

QColor folderHeader(int depth, bool dark) {
    return dark ? folderFill(depth, dark).lighter(130) : folderFill(depth, dark).darker(112);
}

// Every colour one drawing of the map needs, worked out once per drawing:
// the map fills up to one rectangle per row, and converting colours for each
// one would cost more than the filling.
struct Colours {
    // Files use depths 0 to 5 and folders 0 to 6, hence the extra slot in the folder arrays;
    // deeper tiles share the last tone. The folder range ends where folderFill stops changing, so
    // raising one limit means raising the other.
    static constexpr int kDepths = 6;
    QRgb file[Treemap::kFamilyCount][kDepths];
    QRgb fileEdge[Treemap::kFamilyCount][kDepths];
    QRgb folder[kDepths + 1], folderEdge[kDepths + 1], folderSmall[kDepths + 1],
        header[kDepths + 1];
    bool lightText[Treemap::kFamilyCount][kDepths];
};

// The struct starts uninitialised, so the two loops must between them write every slot of every
// array.
Colours coloursFor(bool dark) {
    Colours c;
    for (int f = 0; f < Treemap::kFamilyCount; ++f) {
        const QColor base = familyColor(static_cast<Family>(f), dark);
        for (int d = 0; d < Colours::kDepths; ++d) {
            // Deeper files a little paler (darker on a dark window).
            const QColor fill =
                d == 0 ? base : (dark ? base.darker(100 + 9 * d) : base.lighter(100 + 6 * d));
            c.file[f][d] = fill.rgb();
            c.fileEdge[f][d] = fill.darker(128).rgb();
            // Decides between light and dark lettering on this fill. Light amber has a lightness
            // of about 136 and gets light text; light grey, at 168, gets dark text.
            c.lightText[f][d] = fill.lightness() <= 150;
        }
    }
    for (int d = 0; d <= Colours::kDepths; ++d) {
        const QColor fill = folderFill(d, dark);
        c.folder[d] = fill.rgb();
        // The edge moves away from the fill in the direction that shows: lighter on a dark window,
        // darker on a light one.
        c.folderEdge[d] = (dark ? fill.lighter(150) : fill.darker(135)).rgb();
        c.folderSmall[d] = fill.darker(120).rgb();
        c.header[d] = folderHeader(d, dark).rgb();
    }
    return c;
}

// Fills whole pixels of an opaque colour straight into the picture: far
// cheaper than a painter's call for the many small rectangles of a map.
class PixelFiller {
  public:
    // Keeps a raw pointer into the image, so the image must outlive the filler and must not be
    // resized, reassigned or copied and then written to meanwhile. Pixels are written as 32-bit
    // values, which suits the premultiplied format only because opaque colours are the same with
    // and without premultiplication.
    PixelFiller(QImage& image, const QRect& clip)
        : bits_(image.bits()),
          stride_(image.bytesPerLine()),
          dpr_(image.devicePixelRatio()),
          width_(image.width()),
          height_(image.height()),
          clip_(clip) {}

    // Takes logical pixels and scales each edge by itself rather than scaling the width, so tiles
    // that touch still touch at a fractional ratio. At 1.5, a tile from 3 to 8 fills device
    // columns 5 to 11, and its neighbour starting at 8 begins at column 12.
    void fill(const QRect& logical, QRgb colour) const {
        const QRect r = logical & clip_;
        if (r.isEmpty()) return;
        const int left = std::max(0, static_cast<int>(std::lround(r.left() * dpr_)));
        const int top = std::max(0, static_cast<int>(std::lround(r.top() * dpr_)));
        const int right =
            std::min(width_, static_cast<int>(std::lround((r.left() + r.width()) * dpr_)));
        const int bottom =
            std::min(height_, static_cast<int>(std::lround((r.top() + r.height()) * dpr_)));
        for (int y = top; y < bottom; ++y) {
            // The stride counts bytes, so the row is found on the byte pointer before the cast to
            // pixels.
            auto* line = reinterpret_cast<QRgb*>(bits_ + static_cast<qsizetype>(y) * stride_);
            std::fill(line + left, line + right, colour);
        }
    }

  private:
    uchar* bits_;
    qsizetype stride_;
    qreal dpr_;
    int width_, height_;
    QRect clip_;
};

}  // namespace

// Fills, names, marks and the canvas's partial updates all convert through here, so that they
// agree on a tile's pixels.
QRect pixelRect(const Treemap::Rect& r) {
    const Treemap::PixelRect p = Treemap::pixels(r);
    return QRect(p.left, p.top, p.width(), p.height());
}

QColor folderFill(int depth, bool dark) {
    // From depth 6 on the tone stays the same: (80, 82, 88) when dark, (196, 197, 206) when light.
    const int step = std::min(depth, 6);
    return dark ? QColor(44 + 6 * step, 46 + 6 * step, 52 + 6 * step)
                : QColor(238 - 7 * step, 239 - 7 * step, 242 - 6 * step);
}

QColor background(bool dark) {
    return dark ? QColor(30, 31, 34) : QColor(250, 250, 251);
}

// Growth in red, the deeper the larger its share of what the entry holds
// now; shrinking in green; new entries blue; the unchanged neutral.
QColor growthColor(const AppModel::Growth& g, std::int64_t size, bool dark) {
    const QColor neutral = dark ? QColor(0x5A, 0x5D, 0x64) : QColor(0xCF, 0xD1, 0xD6);
    // Tested before the byte count, so a new entry is blue even when its count is zero.
    if (g.isNew) return QColor(0x4A, 0x8E, 0xDB);
    if (g.bytes == 0) return neutral;
    const QColor end = g.bytes > 0 ? QColor(0xE0, 0x4A, 0x3F) : QColor(0x3F, 0xA8, 0x68);
    // Growth is measured against the present size, shrinking against the former one, which is size
    // minus the negative change. An entry that went from 100 to 60 has bytes -40 and base 100, a
    // share of 0.4.
    const double base =
        g.bytes > 0 ? static_cast<double>(size) : static_cast<double>(size - g.bytes);
    // An unknown size arrives as 0, so growth then has no base to divide by and counts as a full
    // share.
    const double share =
        base > 0 ? std::min(1.0, std::abs(static_cast<double>(g.bytes)) / base) : 1.0;
    // Starting at 0.3 keeps a tiny change distinct from the neutral colour, and the root spreads
    // out the small shares: 1% gives 0.37, 25% gives 0.65, 100% gives 1.
    const double t = 0.3 + 0.7 * std::sqrt(share);
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(mix(neutral.red(), end.red()), mix(neutral.green(), end.green()),
                  mix(neutral.blue(), end.blue()));
}

QColor familyColor(Family family, bool dark) {
    // One hue per family; the dark palette takes deeper tones of the same
    // hues, so the map does not glare on a dark window.
    static const QColor light[] = {
        QColor(0xE3, 0xA3, 0x2E),  // archive: amber
        QColor(0x9A, 0x6C, 0xD8),  // disk image: violet
        QColor(0xE2, 0x5F, 0x57),  // video: coral
        QColor(0xE4, 0x7F, 0xB7),  // audio: pink
        QColor(0x4F, 0xB1, 0x76),  // image: green
        QColor(0x4A, 0x8E, 0xDB),  // code and build output: blue
        QColor(0x3A, 0xB7, 0xC2),  // document: teal
        QColor(0xA2, 0xA6, 0xAE),  // other: grey
    };
    static const QColor deep[] = {
        QColor(0xB7, 0x7F, 0x1E), QColor(0x77, 0x50, 0xB0), QColor(0xB8, 0x45, 0x40),
        QColor(0xB5, 0x5C, 0x8F), QColor(0x37, 0x8A, 0x58), QColor(0x33, 0x6D, 0xB0),
        QColor(0x27, 0x8E, 0x98), QColor(0x6C, 0x70, 0x78),
    };
    // The enum value is the index and is not checked, so both tables need one colour per family,
    // in the enum's order.
    const int i = static_cast<int>(family);
    return dark ? deep[i] : light[i];
}

QString familyName(Family family) {
    switch (family) {
        case Family::archive:
            return QStringLiteral("アーカイブ");
        case Family::diskImage:
            return QStringLiteral("ディスクイメージ");
        case Family::video:
            return QStringLiteral("動画");
        case Family::audio:
            return QStringLiteral("音声");
        case Family::image:
            return QStringLiteral("画像");
        case Family::code:
            return QStringLiteral("コード・ビルド成果物");
        case Family::document:
            return QStringLiteral("書類");
        case Family::other:
            break;
    }
    return QStringLiteral("その他");
}

QImage picture(const Treemap::Layout& layout, QSize size, qreal dpr, const Look& look,
               const QString& message) {
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    // Must come before any drawing: the filler reads the ratio from the image, and the painter
    // uses it to work in logical pixels.
    image.setDevicePixelRatio(dpr);
    image.fill(background(look.dark));
    const QRect whole(QPoint(0, 0), size);
    drawTiles(image, layout, -1, whole, look);
    if (!message.isEmpty()) {
        QPainter p(&image);
        p.setFont(Style::caption());
        p.setPen(look.secondaryText);
        p.drawText(whole, Qt::AlignCenter | Qt::TextWordWrap, message);
    }
    return image;
}

// Paints over what the picture already holds without clearing it, so one folder can be redrawn in
// place; its own fill covers its old contents.
void drawTiles(QImage& image, const Treemap::Layout& layout, int root, const QRect& clip,
               const Look& look) {
    const bool isDark = look.dark;
    const Colours colours = coloursFor(isDark);
    const QFont font = Style::caption();
    const QFontMetrics fm(font);
    const int line = fm.height();
    // First every fill, parents before children; then the names on top, which
    // lie on name strips and on files, never under a child.
    std::vector<int> labelled;
    const bool byGrowth = bool(look.growthOf);
    // A tile's fill when it is coloured by growth (nothing: by its kind).
    const auto growthFill = [&](const Entry& e) -> std::optional<QColor> {
        if (!byGrowth) return std::nullopt;
        // No answer for a path leaves the tile in the colour of its kind, even while comparing.
        const auto g = look.growthOf(e.path);
        if (!g) return std::nullopt;
        return growthColor(*g, e.size.value_or(0), isDark);
    };
    {
        // The block ends the direct pixel access before a painter opens on the same image.
        const PixelFiller pixels(image, clip);
        const auto draw = [&](int index) {
            const Tile& t = layout.tiles()[static_cast<std::size_t>(index)];
            const QRect r = pixelRect(t.rect);
            if (r.width() <= 0 || r.height() <= 0) return;
            const Entry& e = *t.entry;
            if (isFolder(e)) {
                const int d = std::min(t.depth, Colours::kDepths);
                // Below 3 pixels a side, a one-pixel edge all round would leave no middle, so such
                // folders get a single tone.
                if (r.width() >= 3 && r.height() >= 3) {
                    pixels.fill(r, colours.folderEdge[d]);
                    pixels.fill(r.adjusted(1, 1, -1, -1), colours.folder[d]);
                } else {
                    pixels.fill(r, colours.folderSmall[d]);
                }
                if (t.header) {
                    // A folder shows its growth on the header strip alone; its body and edge keep
                    // the depth tones.
                    const auto g = growthFill(e);
                    // The strip runs from below the top edge to the inner area: with the top at 10
                    // and inner.y at 30 it is 19 high, rows 11 to 29. The name pass computes the
                    // same strip and must change with it.
                    pixels.fill(QRect(r.left() + 1, r.top() + 1, r.width() - 2,
                                      static_cast<int>(t.inner.y) - r.top() - 1),
                                g ? g->rgb() : colours.header[d]);
                    labelled.push_back(index);
                }
                return;
            }
            const int f = static_cast<int>(e.isSymlink ? Family::other : Treemap::familyOf(e.name));
            const int d = std::min(t.depth, Colours::kDepths - 1);
            if (const auto g = growthFill(e)) {
                pixels.fill(r, g->darker(128).rgb());
                // Only the right and bottom edges stay dark, so neighbouring files are parted by
                // one line, not two.
                pixels.fill(QRect(r.left(), r.top(), r.width() - 1, r.height() - 1), g->rgb());
            } else if (r.width() >= 3 && r.height() >= 3) {
                pixels.fill(r, colours.fileEdge[f][d]);
                pixels.fill(QRect(r.left(), r.top(), r.width() - 1, r.height() - 1),
                            colours.file[f][d]);
            } else {
                pixels.fill(r, colours.file[f][d]);
            }
            // Room for two lines, name and size, plus the 3 pixels that the text box later leaves
            // above and below: 36 pixels for a line height of 15.
            if (r.width() >= 64 && r.height() >= 2 * line + 6) labelled.push_back(index);
        };
        if (root >= 0)
            layout.visit(root, draw);
        else
            for (int i = 0; i < layout.topCount(); ++i) layout.visit(i, draw);
    }
    if (labelled.empty()) return;
    QPainter p(&image);
    p.setClipRect(clip);
    p.setFont(font);
    const QColor text = look.text;
    for (int index : labelled) {
        const Tile& t = layout.tiles()[static_cast<std::size_t>(index)];
        const QRect r = pixelRect(t.rect);
        const Entry& e = *t.entry;
        if (isFolder(e)) {
            const QRect strip(r.left() + 1, r.top() + 1, r.width() - 2,
                              static_cast<int>(t.inner.y) - r.top() - 1);
            // The name shortens first; the size goes only when nothing of
            // the name would be left beside it.
            const int room = strip.width() - 7;
            const QString size =
                e.size ? QStringLiteral("  ") + QString::fromStdString(Fmt::bytes(*e.size))
                       : QString();
            const int sizeWidth = fm.horizontalAdvance(size);
            const QString name = BrowserLook::text(e.name);
            // With 93 pixels of room and a size 50 wide, 43 are left for the name; if "MMM…" needs
            // 45, the size is dropped and the name gets all 93.
            const QString label =
                room - sizeWidth >= fm.horizontalAdvance(QStringLiteral("MMM…"))
                    ? fm.elidedText(name, Qt::ElideMiddle, room - sizeWidth) + size
                    : fm.elidedText(name, Qt::ElideMiddle, room);
            p.setPen(text);
            p.drawText(strip.adjusted(4, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
            continue;
        }
        const int f = static_cast<int>(e.isSymlink ? Family::other : Treemap::familyOf(e.name));
        const int d = std::min(t.depth, Colours::kDepths - 1);
        const QRect box = r.adjusted(5, 3, -5, -3);
        // Growth is looked up again so that the lettering is judged against the fill this tile
        // really got, with the same limit of 150 as the table.
        const auto g = growthFill(e);
        const bool lightText = g ? g->lightness() <= 150 : colours.lightText[f][d];
        p.setPen(lightText ? QColor(250, 250, 252) : QColor(20, 20, 24));
        p.drawText(QRect(box.left(), box.top(), box.width(), line), Qt::AlignLeft,
                   fm.elidedText(BrowserLook::text(e.name), Qt::ElideMiddle, box.width()));
        if (e.size)
            p.drawText(QRect(box.left(), box.top() + line, box.width(), line), Qt::AlignLeft,
                       QString::fromStdString(Fmt::bytes(*e.size)));
    }
}

// Marks go onto the caller's painter, not into the picture, so a new hover or selection needs no
// redrawing of tiles. Indices in selected are used unchecked and must belong to this layout; hover
// is checked.
void drawMarks(QPainter& p, const Treemap::Layout& layout, const std::vector<int>& selected,
               int hover, const QColor& accent, const QColor& text) {
    // The selected rows: tinted and outlined.
    QColor tint = accent;
    tint.setAlphaF(0.22f);
    for (int index : selected) {
        const QRect r = pixelRect(layout.tiles()[static_cast<std::size_t>(index)].rect);
        if (r.width() <= 0 || r.height() <= 0) continue;
        p.fillRect(r, tint);
        if (r.width() >= 4 && r.height() >= 4) {
            p.setPen(QPen(accent, 2));
            p.setBrush(Qt::NoBrush);
            // A 2-pixel pen reaches one pixel to either side of its line, so moving the line in by
            // 1 keeps the outline inside the tile. The 1-pixel hover outline needs only 0.5.
            p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
        }
    }
    if (hover >= 0 && hover < static_cast<int>(layout.tiles().size())) {
        const QRect r = pixelRect(layout.tiles()[static_cast<std::size_t>(hover)].rect);
        if (r.width() >= 2 && r.height() >= 2) {
            p.setPen(QPen(text, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
}

}  // namespace kelvara::TreemapPainter
