#include "ui/components/symbols.h"

#include <QHash>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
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
        // The Linux catalog's category icons.
        {"photo", {"image-x-generic", "view-preview", "folder-pictures"}},
        {"globe", {"internet-web-browser", "applications-internet", "network-workgroup"}},
        {"cpu", {"cpu", "video-display", "preferences-desktop-display"}},
        {"list.bullet.rectangle", {"view-list-text", "view-list-details", "text-x-generic"}},
        {"exclamationmark.octagon", {"tools-report-bug", "dialog-error"}},
        {"chevron.left.forwardslash.chevron.right",
         {"text-x-python", "text-x-script", "application-x-executable-script"}},
        {"curlybraces", {"applications-development", "code-context", "text-x-script"}},
        {"brain", {"applications-science", "cpu"}},
        {"macwindow", {"window", "preferences-system-windows", "internet-web-browser"}},
        {"shippingbox.fill", {"system-software-install", "package-x-generic", "package"}},
        {"square.stack.3d.up", {"application-x-deb", "package-x-generic", "package"}},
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

QImage tintImage(QImage image, const QColor& color) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    return image;
}

// Paints the base icon in one colour at whatever size is asked, so the tint
// stays sharp in rows, headers and toolbars alike.
class TintEngine : public QIconEngine {
  public:
    TintEngine(QIcon base, QColor color) : base_(std::move(base)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = render(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, pm);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return render(size, mode, state);
    }

    QIconEngine* clone() const override { return new TintEngine(base_, color_); }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return base_.availableSizes(mode, state);
    }

  private:
    QPixmap render(const QSize& size, QIcon::Mode mode, QIcon::State state) const {
        QColor c = color_;
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.4f);
        const QString key = QStringLiteral("kelvara-tint:%1:%2:%3x%4:%5")
                                .arg(base_.cacheKey())
                                .arg(c.rgba())
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(state));
        QPixmap cached;
        if (QPixmapCache::find(key, &cached)) return cached;
        if (size.isEmpty()) return QPixmap();
        QPixmap src = base_.pixmap(size, QIcon::Normal, state);
        if (src.isNull()) return src;
        // A theme may hand back a smaller pixmap than asked; scale it up so
        // the tinted icon fills its frame.
        if (!src.isNull() && src.size() != size) {
            src = src.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        QPixmap out = QPixmap::fromImage(tintImage(src.toImage(), c));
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

QIcon icon(const std::string& symbol) {
    // Rows repaint often; the theme lookup is done once per symbol. Icons
    // are made on the GUI thread only.
    static QHash<QString, QIcon> cache;
    const QString key = QString::fromStdString(symbol) + QLatin1Char('|') + QIcon::themeName();
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    QIcon i = resolve(symbol, nullptr);
    cache.insert(key, i);
    return i;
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
    const QSize px(qRound(size * devicePixelRatio), qRound(size * devicePixelRatio));
    QPixmap pm = tinted(symbol, color).pixmap(px);
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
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
