// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/symbols.h"

#include "ui/components/preloaded_icon.h"

#include <QHash>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvara::Symbols {

namespace {

struct Row {
    const char* symbol;
    std::vector<const char*> names;
};

// Monochrome action icons come first where the theme has them: they take a
// tint cleanly. Colourful place and device icons are the second choice.
const std::vector<Row>& table() {
    static const std::vector<Row> rows = {
        // Window, sidebar and overview.
        {"folder.badge.plus", {"folder-new", "folder-add", "list-add"}},
        {"arrow.clockwise", {"view-refresh"}},
        {"gauge.with.dots.needle.33percent", {"speedometer", "view-statistics"}},
        {"chevron.right", {"go-next", "arrow-right"}},
        {"chevron.left", {"go-previous", "arrow-left"}},
        {"internaldrive", {"drive-harddisk", "drive-harddisk-root"}},
        {"exclamationmark.triangle.fill", {"dialog-warning", "emblem-warning"}},
        {"sparkles", {"tools-wizard", "draw-star"}},
        {"wrench.and.screwdriver", {"tools", "configure"}},
        {"chart.bar", {"office-chart-bar", "view-statistics"}},
        {"clock", {"clock", "chronometer"}},
        {"trash", {"edit-delete", "user-trash"}},
        {"arrow.uturn.backward", {"edit-undo", "document-revert"}},
        // Category and browser screens.
        {"stop.circle", {"process-stop", "media-playback-stop"}},
        {"folder", {"folder", "folder-open"}},
        {"lock.fill", {"object-locked", "lock", "emblem-locked"}},
        {"xmark.bin", {"edit-delete-shred", "edit-delete"}},
        {"tray", {"mail-folder-inbox", "folder-open"}},
        {"arrow.turn.down.right", {"go-jump", "arrow-right"}},
        // Snapshots and runtimes screens.
        {"clock.arrow.2.circlepath", {"chronometer", "view-history"}},
        {"iphone", {"smartphone", "phone"}},
        // A watch face: the themes have no wrist-watch device icon.
        {"applewatch", {"smallclock", "clock", "preferences-system-time", "chronometer"}},
        {"appletv", {"video-television", "computer"}},
        {"visionpro", {"visibility", "view-visible", "layer-visible-on"}},
        {"square.stack.3d.down.right", {"layer-top", "object-rows", "view-list-details"}},
        // The catalog's category icons.
        {"archivebox", {"package", "archive-insert", "package-x-generic"}},
        {"shippingbox", {"archive-insert", "package"}},
        {"lock.shield", {"security-high", "object-locked"}},
        {"clock.arrow.circlepath", {"view-history", "chronometer"}},
        {"doc.text", {"documentation", "text-plain", "text-x-generic"}},
        {"doc.text.magnifyingglass", {"document-preview", "edit-find"}},
        {"hammer", {"run-build", "tools"}},
        {"archivebox.fill", {"archive-insert-directory", "package", "package-x-generic"}},
        {"eye", {"visibility", "view-visible"}},
        {"ipad.and.iphone", {"tablet", "smartphone"}},
        {"memorychip", {"dialog-memory", "media-flash-memory-stick", "cpu"}},
        {"mug", {"food", "package"}},
        {"tray.full", {"mail-folder-inbox", "folder-download"}},
        {"cup.and.saucer", {"food", "package"}},
        {"cube", {"draw-cuboid", "shapes"}},
        {"gearshape.2", {"configure", "settings-configure"}},
        {"cylinder.split.1x2", {"server-database", "database-index"}},
        {"candybarphone", {"phone", "smartphone"}},
        {"folder.badge.gearshape", {"folder-development", "folder-extension", "folder"}},
        {"square.stack", {"object-group", "edit-select-all"}},
        {"square.stack.fill", {"edit-select-all-layers", "object-group"}},
        {"envelope", {"mail-message", "mail-unread"}},
        {"message", {"dialog-messages", "mail-message"}},
        {"externaldrive.badge.icloud", {"folder-cloud", "cloud-upload", "drive-harddisk"}},
        {"arrow.down.circle", {"download", "cloud-download", "go-down"}},
        {"app.badge", {"application-x-executable", "applications-other"}},
        {"books.vertical", {"folder-library", "bookmarks"}},
        {"building.columns", {"view-bank", "folder-root"}},
        {"house", {"go-home", "user-home"}},
        // The icons of the other catalog's categories.
        {"photo", {"image-x-generic", "view-preview", "folder-pictures"}},
        {"globe", {"globe", "internet-services", "internet-web-browser", "applications-internet"}},
        {"cpu", {"dialog-memory", "cpu", "video-display", "preferences-desktop-display"}},
        {"list.bullet.rectangle", {"view-list-text", "view-list-details", "text-x-generic"}},
        {"exclamationmark.octagon", {"tools-report-bug", "dialog-error"}},
        {"chevron.left.forwardslash.chevron.right",
         {"text-x-python", "text-x-script", "application-x-executable-script"}},
        {"curlybraces",
         {"code-context", "code-block", "applications-development", "text-x-script"}},
        {"brain", {"applications-science", "cpu"}},
        {"macwindow", {"window", "preferences-system-windows", "internet-web-browser"}},
        {"shippingbox.fill", {"system-software-install", "package-x-generic", "package"}},
        {"square.stack.3d.up", {"application-x-deb", "package-x-generic", "package"}},
        {"gamecontroller", {"input-gamepad", "applications-games", "input-gaming"}},
        {"film", {"video-x-generic", "applications-multimedia"}},
        {"trash.slash", {"edit-delete-remove", "user-trash-full", "user-trash"}},
        {"arrow.down.circle", {"folder-download", "download", "go-down"}},
    };
    return rows;
}

const Row* find(const std::string& symbol) {
    for (const Row& row : table()) {
        if (symbol == row.symbol) return &row;
    }
    return nullptr;
}

// Drawn when neither the symbol nor the theme's own "unknown" icon exists,
// so that even a machine without an icon theme shows a mark.
QIcon drawnFallback() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x23, 0x26, 0x29));
    p.drawEllipse(QRectF(9, 9, 14, 14));
    p.end();
    return QIcon(pm);
}

QIcon resolve(const std::string& symbol, bool* fromTable) {
    if (fromTable) *fromTable = false;
    if (const Row* row = find(symbol)) {
        for (const char* name : row->names) {
            if (QIcon::hasThemeIcon(QString::fromLatin1(name))) {
                if (fromTable) *fromTable = true;
                return QIcon::fromTheme(QString::fromLatin1(name));
            }
        }
    }
    for (const char* name : {"unknown", "image-missing", "emblem-question"}) {
        if (QIcon::hasThemeIcon(QString::fromLatin1(name))) {
            return QIcon::fromTheme(QString::fromLatin1(name));
        }
    }
    return drawnFallback();
}

// The colour most of an icon's opaque pixels have (to a 1/16 step per
// channel), or an invalid colour for an empty icon.
QColor mainColour(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < 200) continue;
            ++counts[qRgb(qRed(line[x]) & 0xf0, qGreen(line[x]) & 0xf0, qBlue(line[x]) & 0xf0)];
        }
    }
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return most ? QColor(best) : QColor();
}

// The icon in one colour, keeping its shape: every pixel takes `color` at
// its own opacity, except the marks drawn inside the shape in another colour
// (the "!" on a warning sign, the tick on a shield), which are cut out
// rather than filled, so that the tinted symbol is never a solid outline.
QImage tintImage(QImage image, const QColor& color) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    const qreal dpr = image.devicePixelRatio();
    image.setDevicePixelRatio(1.0);
    const QColor main = mainColour(image);
    const QRgb tint = color.rgb();
    const double tintAlpha = color.alphaF();
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            double alpha = qAlpha(px) / 255.0;
            if (main.isValid() && alpha > 0) {
                const double d =
                    std::sqrt(double((qRed(px) - main.red()) * (qRed(px) - main.red()) +
                                     (qGreen(px) - main.green()) * (qGreen(px) - main.green()) +
                                     (qBlue(px) - main.blue()) * (qBlue(px) - main.blue()))) /
                    441.7;
                // Near the main colour: kept; far from it: cut out.
                const double keep = std::clamp((0.45 - d) / 0.2, 0.0, 1.0);
                alpha *= keep;
            }
            line[x] = qRgba(qRed(tint), qGreen(tint), qBlue(tint), qRound(alpha * tintAlpha * 255));
        }
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

// The themes draw their symbols twice: a monochrome drawing for the small
// sizes (16 and 22, with @2x and @3x folders for dense screens) and a
// full-colour one from 32 up, whose outline tinted in one colour is a solid
// block. Whatever is asked, the small drawing is taken, at the density that
// gives at least the pixels wanted, and scaled to them.
QPixmap smallDrawing(const QIcon& base, const QSize& points, const QSize& device,
                     QIcon::State state) {
    const QList<QSize> sizes = base.availableSizes(QIcon::Normal, state);
    auto has = [&](int side) { return sizes.contains(QSize(side, side)); };
    int design = std::min(points.width(), points.height()) >= 22 ? 22 : 16;
    if (!has(design)) design = design == 22 ? 16 : 22;
    const int wanted = std::max(device.width(), device.height());
    if (!has(design)) {
        // Neither small drawing: whatever the theme gives for the size.
        return base.pixmap(points, qreal(wanted) / std::max(1, points.width()), QIcon::Normal,
                           state);
    }
    const int scale = std::clamp((wanted + design - 1) / design, 1, 3);
    QPixmap pm = base.pixmap(QSize(design, design), qreal(scale), QIcon::Normal, state);
    pm.setDevicePixelRatio(1.0);
    return pm;
}

// Paints the base icon in one colour at whatever size and density is asked,
// so the tint stays sharp in rows, headers and toolbars alike. At two device
// pixels per point the theme's drawing for the size in points is used (its
// @2x folder), not the drawing made for twice the size, which in the themes
// is often a different, full-colour one.
class TintEngine : public QIconEngine {
  public:
    TintEngine(QIcon base, QColor color) : base_(std::move(base)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, render(rect.size(), dpr, mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return render(size, 1.0, mode, state);
    }

    // `size` is in device pixels here, `scale` the device pixels per point.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        if (scale <= 1.0) return render(size, 1.0, mode, state);
        return render(QSize(qRound(size.width() / scale), qRound(size.height() / scale)), scale,
                      mode, state);
    }

    QIconEngine* clone() const override { return new TintEngine(base_, color_); }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return base_.availableSizes(mode, state);
    }

  private:
    // A pixmap of `size` points at `dpr` device pixels per point.
    QPixmap render(const QSize& size, qreal dpr, QIcon::Mode mode, QIcon::State state) const {
        QColor c = color_;
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.4f);
        const QSize device(qRound(size.width() * dpr), qRound(size.height() * dpr));
        const QString key = QStringLiteral("kelvara-tint:%1:%2:%3x%4:%5")
                                .arg(base_.cacheKey())
                                .arg(c.rgba())
                                .arg(device.width())
                                .arg(device.height())
                                .arg(int(state)) +
                            QLatin1Char('@') + QString::number(dpr);
        QPixmap cached;
        if (QPixmapCache::find(key, &cached)) return cached;
        if (size.isEmpty()) return QPixmap();
        QPixmap src = smallDrawing(base_, size, device, state);
        if (src.isNull()) return src;
        if (src.size() != device) {
            src = src.scaled(device, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        QPixmap out = QPixmap::fromImage(tintImage(src.toImage(), c));
        out.setDevicePixelRatio(dpr);
        QPixmapCache::insert(key, out);
        return out;
    }

    QIcon base_;
    QColor color_;
};

}  // namespace

QStringList themeNames(const std::string& symbol) {
    QStringList out;
    if (const Row* row = find(symbol)) {
        for (const char* name : row->names) out << QString::fromLatin1(name);
    }
    return out;
}

std::vector<std::string> knownSymbols() {
    std::vector<std::string> out;
    for (const Row& row : table()) out.emplace_back(row.symbol);
    return out;
}

namespace {

// The sizes the tint draws from (the themes' small drawings, or whatever
// the theme has when it has neither) at one device pixel per point and at
// three, which any denser drawing is scaled down from (the larger marks of
// empty screens, dense screens); at the screen's own density too.
QIcon drawnInMemory(const QIcon& themed) {
    const QList<QSize> sizes = themed.availableSizes();
    QList<int> sides;
    for (const int side : {16, 22})
        if (sizes.contains(QSize(side, side))) sides << side;
    if (sides.isEmpty()) sides << 22;
    const QIcon preloaded = PreloadedIcon::of(themed, sides, {1, PreloadedIcon::screenScale(), 3});
    return preloaded.isNull() ? themed : preloaded;
}

QHash<QString, QIcon>& iconCache() {
    static QHash<QString, QIcon> cache;
    return cache;
}

QString cacheKey(const std::string& symbol) {
    return QString::fromStdString(symbol) + QLatin1Char('|') + QIcon::themeName();
}

}  // namespace

QIcon icon(const std::string& symbol) {
    // Rows repaint often; the theme lookup is done once per symbol. Icons
    // are made on the GUI thread only.
    auto& cache = iconCache();
    const QString key = cacheKey(symbol);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    // A symbol the table does not know takes the fallback already drawn.
    if (!find(symbol)) {
        it = cache.constFind(cacheKey(std::string()));
        if (it != cache.constEnd()) return *it;
    }
    QIcon i = drawnInMemory(resolve(symbol, nullptr));
    cache.insert(key, i);
    return i;
}

void preload() {
    icon(std::string());  // the fallback
    for (const Row& row : table()) icon(row.symbol);
}

bool resolvesInTheme(const std::string& symbol) {
    bool fromTable = false;
    resolve(symbol, &fromTable);
    return fromTable;
}

QIcon tinted(const std::string& symbol, const QColor& color) {
    return QIcon(new TintEngine(icon(symbol), color));
}

QPixmap pixmap(const std::string& symbol, int size, const QColor& color, qreal devicePixelRatio) {
    return tinted(symbol, color).pixmap(QSize(size, size), devicePixelRatio);
}

QLabel* label(const std::string& symbol, int side, const QColor& tint, QWidget* parent, int frame) {
    auto* l = new QLabel(parent);
    const int w = frame > 0 ? frame : side;
    l->setFixedSize(w, std::max(w, side));
    l->setAlignment(Qt::AlignCenter);
    l->setPixmap(pixmap(symbol, side, tint, l->devicePixelRatioF()));
    return l;
}

}  // namespace kelvara::Symbols
