// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/treemap_view.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include "catalog/fmt.h"
#include "ui/browser/browser_look.h"
#include "ui/browser/entry_list_view.h"
#include "ui/components/style.h"

namespace kelvara {

namespace {

using Treemap::Family;
using Treemap::Tile;

// A size that arrives is drawn after this pause, so that a folder measuring
// its thousands of sub-folders lays the map out a few times a second, not
// once per folder.
constexpr int kSizeSettleMs = 150;

// From this many rows the map is laid out, drawn, and its rows' keys taken
// and children asked for in separate steps, each well within a frame.
constexpr std::size_t kStepwiseFrom = 20000;

bool isFolder(const Entry& e) {
    return e.isDir && !e.isSymlink;
}

QRect pixelRect(const Treemap::Rect& r) {
    const Treemap::PixelRect p = Treemap::pixels(r);
    return QRect(p.left, p.top, p.width(), p.height());
}

const std::vector<Entry>& noChildren() {
    static const std::vector<Entry> none;
    return none;
}

// Folder tones by nesting depth: each level a step further from the
// window's background, so that the nesting reads.
QColor folderFill(int depth, bool dark) {
    const int step = std::min(depth, 6);
    return dark ? QColor(44 + 6 * step, 46 + 6 * step, 52 + 6 * step)
                : QColor(238 - 7 * step, 239 - 7 * step, 242 - 6 * step);
}
QColor folderHeader(int depth, bool dark) {
    return dark ? folderFill(depth, dark).lighter(130) : folderFill(depth, dark).darker(112);
}

}  // namespace

// Growth in red, the deeper the larger its share of what the entry holds
// now; shrinking in green; new entries blue; the unchanged neutral.
QColor TreemapCanvas::growthColor(const AppModel::Growth& g, std::int64_t size, bool dark) {
    const QColor neutral = dark ? QColor(0x5A, 0x5D, 0x64) : QColor(0xCF, 0xD1, 0xD6);
    if (g.isNew) return QColor(0x4A, 0x8E, 0xDB);
    if (g.bytes == 0) return neutral;
    const QColor end = g.bytes > 0 ? QColor(0xE0, 0x4A, 0x3F) : QColor(0x3F, 0xA8, 0x68);
    const double base =
        g.bytes > 0 ? static_cast<double>(size) : static_cast<double>(size - g.bytes);
    const double share =
        base > 0 ? std::min(1.0, std::abs(static_cast<double>(g.bytes)) / base) : 1.0;
    const double t = 0.3 + 0.7 * std::sqrt(share);
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(mix(neutral.red(), end.red()), mix(neutral.green(), end.green()),
                  mix(neutral.blue(), end.blue()));
}

QColor TreemapCanvas::familyColor(Family family, bool dark) {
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
    const int i = static_cast<int>(family);
    return dark ? deep[i] : light[i];
}

QString TreemapCanvas::familyName(Family family) {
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

TreemapCanvas::TreemapCanvas(AppModel* model, QWidget* parent)
    : QWidget(parent), model_(model), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("treemapCanvas"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 80);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &TreemapCanvas::refresh);
    if (!model) return;
    connect(model, &AppModel::entriesChanged, this, [this] {
        // What was asked for went with the old listing (the model drops it).
        asked_.clear();
        waiting_.clear();
        keysCurrent_ = false;
        invalidate();
        schedule(0);
    });
    connect(model, &AppModel::entriesAboutToBeReordered, this, &TreemapCanvas::invalidate);
    connect(model, &AppModel::entriesReordered, this, [this] {
        fresh_ = true;  // a new order: laid out afresh, largest first
        keysCurrent_ = false;
        schedule(0);
    });
    connect(model, &AppModel::entrySizeChanged, this, [this] { schedule(kSizeSettleMs); });
    connect(model, &AppModel::entrySelectionChanged, this, &TreemapCanvas::onSelectionChanged);
    connect(model, &AppModel::entriesErrorChanged, this, [this] { schedule(0); });
    connect(model, &AppModel::browserPathChanged, this, [this] {
        // Another folder: the listings below the old one are of no use now.
        invalidate();
        picture_ = QImage();
        fresh_ = true;
        listed_.clear();
        retired_.clear();
        asked_.clear();
        waiting_.clear();
        anchor_.clear();
    });
    connect(model, &AppModel::childrenListed, this, &TreemapCanvas::onChildren);
}

bool TreemapCanvas::dark() const {
    return palette().color(QPalette::Window).lightness() < 128;
}

const std::vector<Entry>* TreemapCanvas::childrenOf(const Entry& folder) const {
    const auto it = listed_.find(folder.path);
    if (it == listed_.end()) return nullptr;
    // Listed at another size: the folder changed since, and is asked again.
    if (it->second.size != folder.size.value_or(0)) return nullptr;
    return it->second.rows ? it->second.rows.get() : &noChildren();
}

void TreemapCanvas::invalidate() {
    layout_.clear();
    selectedTiles_.clear();
    hover_ = -1;
    dirty_ = true;
}

void TreemapCanvas::schedule(int delayMs) {
    if (!isVisible()) {
        dirty_ = true;
        return;
    }
    if (timer_->isActive() && timer_->remainingTime() <= delayMs) return;
    timer_->start(delayMs);
}

void TreemapCanvas::relayout() {
    timer_->stop();
    if (!model_) return;
    Treemap::Options o;
    const int line = QFontMetrics(Style::caption()).height();
    o.header = line + 4;
    o.frame = 2;
    o.minSide = 4;
    o.minHeaderWidth = 36;
    const auto& rows = model_->entries();
    const bool stepwise = rows.size() >= kStepwiseFrom;
    if (keysPending_) {
        // The rows laid out last never had their keys taken: afresh.
        keysPending_ = false;
        keysCurrent_ = false;
        fresh_ = true;
    }
    Treemap::Rows follow;
    if ((!keysCurrent_ || shownKeys_.size() != rows.size()) && fresh_ && stepwise) {
        // Laid out afresh, the rows need no keys now: a later step takes
        // them, for the next layout to follow.
        keysPending_ = true;
    } else if (!keysCurrent_ || shownKeys_.size() != rows.size()) {
        // A new list: its rows are found among the old ones by their paths.
        std::vector<std::size_t> keys;
        keys.reserve(rows.size());
        for (const Entry& e : rows) keys.push_back(std::hash<std::string_view>{}(e.path));
        if (!fresh_) follow = Treemap::carryRows(shownKeys_, shownRows_, keys);
        shownKeys_ = std::move(keys);
        keysCurrent_ = true;
    } else if (!fresh_) {
        follow = std::move(shownRows_);  // the same rows, only sizes changed
    }
    fresh_ = false;
    layout_.layout(
        rows, Treemap::Rect{0, 0, double(width()), double(height())},
        [this](const Entry& e) { return childrenOf(e); }, o, &follow);
    shownRows_ = layout_.topRows();
    // Every tile now views the current listings only.
    retired_.clear();
    dirty_ = false;
    waiting_.clear();
    findSelectedTiles();
    hover_ = -1;
    if (!stepwise) {
        requestChildren(-1);
        return;
    }
    if (finishPending_) return;
    finishPending_ = true;
    QTimer::singleShot(0, this, &TreemapCanvas::finishLayout);
}

void TreemapCanvas::finishLayout() {
    finishPending_ = false;
    // Rows changed meanwhile: the coming layout does all this itself.
    if (dirty_ || !model_) return;
    if (keysPending_) {
        const auto& rows = model_->entries();
        shownKeys_.clear();
        shownKeys_.reserve(rows.size());
        for (const Entry& e : rows) shownKeys_.push_back(std::hash<std::string_view>{}(e.path));
        keysPending_ = false;
        keysCurrent_ = true;
    }
    requestChildren(-1);
}

void TreemapCanvas::refresh() {
    relayout();
    if (!model_ || model_->entries().size() < kStepwiseFrom) {
        render();
        return;
    }
    // Drawn in a step of its own; until then the map shows its last picture
    // (or its background).
    if (renderPending_) return;
    renderPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (!renderPending_) return;
        renderPending_ = false;
        if (!dirty_) render();
    });
}

void TreemapCanvas::requestChildren(int fromTile) {
    if (!model_ || !isVisible() || model_->entriesLoading()) return;
    std::vector<int> wanted;
    if (fromTile < 0) {
        wanted = layout_.wanted();
    } else {
        layout_.visit(fromTile, [&](int t) {
            if (layout_.tiles()[static_cast<std::size_t>(t)].wantsChildren) wanted.push_back(t);
        });
        std::stable_sort(wanted.begin(), wanted.end(), [&](int a, int b) {
            return layout_.tiles()[static_cast<std::size_t>(a)].rect.area() >
                   layout_.tiles()[static_cast<std::size_t>(b)].rect.area();
        });
    }
    std::vector<std::string> ask;
    for (int t : wanted) {
        const Entry& e = *layout_.tiles()[static_cast<std::size_t>(t)].entry;
        waiting_[e.path] = t;
        const std::int64_t size = e.size.value_or(0);
        const auto it = asked_.find(e.path);
        if (it != asked_.end() && it->second == size) continue;  // on its way
        asked_[e.path] = size;
        ask.push_back(e.path);
    }
    if (!ask.empty()) model_->listChildren(ask);
}

void TreemapCanvas::onChildren(const std::string& folder, const SharedEntryList& rows) {
    const auto asked = asked_.find(folder);
    if (asked == asked_.end()) return;  // asked for an earlier listing
    const std::int64_t size = asked->second;
    asked_.erase(asked);
    auto& slot = listed_[folder];
    if (slot.rows) retired_.push_back(slot.rows);
    slot = Listing{rows, size};
    if (dirty_) return;  // the coming layout takes it
    const auto w = waiting_.find(folder);
    if (w == waiting_.end()) return;
    const int tile = w->second;
    waiting_.erase(w);
    if (tile < 0 || tile >= static_cast<int>(layout_.tiles().size())) return;
    const Tile& t = layout_.tiles()[static_cast<std::size_t>(tile)];
    if (!t.entry || t.entry->path != folder || !t.wantsChildren ||
        t.entry->size.value_or(0) != size)
        return;
    // Only this folder is laid out and drawn again; the rest of the map stays.
    layout_.relayoutChildren(tile, [this](const Entry& e) { return childrenOf(e); });
    requestChildren(tile);
    if (picture_.isNull()) return;
    const QRect area = pixelRect(layout_.tiles()[static_cast<std::size_t>(tile)].rect);
    renderTiles(picture_, tile, area);
    update(area);
}

void TreemapCanvas::render() {
    renderPending_ = false;
    const qreal dpr = devicePixelRatioF();
    QImage image(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    const bool isDark = dark();
    image.fill(isDark ? QColor(30, 31, 34) : QColor(250, 250, 251));
    renderTiles(image, -1, rect());
    {
        QPainter p(&image);
        p.setFont(Style::caption());
        QString empty;
        if (model_ && model_->entriesError())
            empty = BrowserLook::text(*model_->entriesError());
        else if (model_ && model_->entries().empty() && !model_->entriesLoading())
            empty = QStringLiteral("空です");
        if (!empty.isEmpty()) {
            p.setPen(Style::secondaryText(palette()));
            p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, empty);
        }
    }
    picture_ = std::move(image);
    update();
}

namespace {

// Every colour one drawing of the map needs, worked out once per drawing:
// the map fills up to one rectangle per row, and converting colours for each
// one would cost more than the filling.
struct Colours {
    static constexpr int kDepths = 6;
    QRgb file[Treemap::kFamilyCount][kDepths];
    QRgb fileEdge[Treemap::kFamilyCount][kDepths];
    QRgb folder[kDepths + 1], folderEdge[kDepths + 1], folderSmall[kDepths + 1],
        header[kDepths + 1];
    bool lightText[Treemap::kFamilyCount][kDepths];
};

Colours coloursFor(bool dark) {
    Colours c;
    for (int f = 0; f < Treemap::kFamilyCount; ++f) {
        const QColor base = TreemapCanvas::familyColor(static_cast<Family>(f), dark);
        for (int d = 0; d < Colours::kDepths; ++d) {
            // Deeper files a little paler (darker on a dark window).
            const QColor fill =
                d == 0 ? base : (dark ? base.darker(100 + 9 * d) : base.lighter(100 + 6 * d));
            c.file[f][d] = fill.rgb();
            c.fileEdge[f][d] = fill.darker(128).rgb();
            c.lightText[f][d] = fill.lightness() <= 150;
        }
    }
    for (int d = 0; d <= Colours::kDepths; ++d) {
        const QColor fill = folderFill(d, dark);
        c.folder[d] = fill.rgb();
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
    PixelFiller(QImage& image, const QRect& clip)
        : bits_(image.bits()),
          stride_(image.bytesPerLine()),
          dpr_(image.devicePixelRatio()),
          width_(image.width()),
          height_(image.height()),
          clip_(clip) {}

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

void TreemapCanvas::renderTiles(QImage& image, int root, const QRect& clip) {
    const bool isDark = dark();
    const Colours colours = coloursFor(isDark);
    const QFont font = Style::caption();
    const QFontMetrics fm(font);
    const int line = fm.height();
    // First every fill, parents before children; then the names on top, which
    // lie on name strips and on files, never under a child.
    std::vector<int> labelled;
    const bool byGrowth = comparing();
    // A tile's fill when it is coloured by growth (nothing: by its kind).
    const auto growthFill = [&](const Entry& e) -> std::optional<QColor> {
        if (!byGrowth) return std::nullopt;
        const auto g = model_->growthOf(e.path);
        if (!g) return std::nullopt;
        return growthColor(*g, e.size.value_or(0), isDark);
    };
    {
        const PixelFiller pixels(image, clip);
        const auto draw = [&](int index) {
            const Tile& t = layout_.tiles()[static_cast<std::size_t>(index)];
            const QRect r = pixelRect(t.rect);
            if (r.width() <= 0 || r.height() <= 0) return;
            const Entry& e = *t.entry;
            if (isFolder(e)) {
                const int d = std::min(t.depth, Colours::kDepths);
                if (r.width() >= 3 && r.height() >= 3) {
                    pixels.fill(r, colours.folderEdge[d]);
                    pixels.fill(r.adjusted(1, 1, -1, -1), colours.folder[d]);
                } else {
                    pixels.fill(r, colours.folderSmall[d]);
                }
                if (t.header) {
                    const auto g = growthFill(e);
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
                pixels.fill(QRect(r.left(), r.top(), r.width() - 1, r.height() - 1), g->rgb());
            } else if (r.width() >= 3 && r.height() >= 3) {
                pixels.fill(r, colours.fileEdge[f][d]);
                pixels.fill(QRect(r.left(), r.top(), r.width() - 1, r.height() - 1),
                            colours.file[f][d]);
            } else {
                pixels.fill(r, colours.file[f][d]);
            }
            if (r.width() >= 64 && r.height() >= 2 * line + 6) labelled.push_back(index);
        };
        if (root >= 0)
            layout_.visit(root, draw);
        else
            for (int i = 0; i < layout_.topCount(); ++i) layout_.visit(i, draw);
    }
    if (labelled.empty()) return;
    QPainter p(&image);
    p.setClipRect(clip);
    p.setFont(font);
    const QColor text = Style::primaryText(palette());
    for (int index : labelled) {
        const Tile& t = layout_.tiles()[static_cast<std::size_t>(index)];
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

void TreemapCanvas::paintEvent(QPaintEvent*) {
    if (dirty_) refresh();
    QPainter p(this);
    if (picture_.isNull() || picture_.size() != size() * devicePixelRatioF())
        p.fillRect(rect(), dark() ? QColor(30, 31, 34) : QColor(250, 250, 251));
    if (renderPending_ && picture_.isNull()) return;  // nothing drawn yet
    if (!picture_.isNull()) p.drawImage(0, 0, picture_);
    const QColor accent = Style::accent();
    // The selected rows: tinted and outlined.
    QColor tint = accent;
    tint.setAlphaF(0.22f);
    for (int index : selectedTiles_) {
        const QRect r = pixelRect(layout_.tiles()[static_cast<std::size_t>(index)].rect);
        if (r.width() <= 0 || r.height() <= 0) continue;
        p.fillRect(r, tint);
        if (r.width() >= 4 && r.height() >= 4) {
            p.setPen(QPen(accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(r).adjusted(1, 1, -1, -1));
        }
    }
    if (hover_ >= 0 && hover_ < static_cast<int>(layout_.tiles().size())) {
        const QRect r = pixelRect(layout_.tiles()[static_cast<std::size_t>(hover_)].rect);
        if (r.width() >= 2 && r.height() >= 2) {
            p.setPen(QPen(Style::primaryText(palette()), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
}

void TreemapCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fresh_ = true;  // another shape: the rows that suit it
    dirty_ = true;
    update();
}

void TreemapCanvas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (selectionStale_ && !dirty_) findSelectedTiles();
    if (dirty_)
        update();
    else
        requestChildren(-1);  // nothing was asked for while hidden
}

void TreemapCanvas::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !dirty_) render();
}

int TreemapCanvas::rowAt(const QPoint& pos) const {
    const int t = layout_.topTileAt(pos.x() + 0.5, pos.y() + 0.5);
    return t < 0 ? -1 : layout_.tiles()[static_cast<std::size_t>(t)].item;
}

int TreemapCanvas::tileAt(const QPoint& pos) const {
    return layout_.hitTest(pos.x() + 0.5, pos.y() + 0.5);
}

QPoint TreemapCanvas::centreOfRow(int row) const {
    if (row < 0 || row >= layout_.topCount()) return QPoint(-1, -1);
    const Treemap::Rect& r = layout_.tiles()[static_cast<std::size_t>(row)].rect;
    if (r.empty()) return QPoint(-1, -1);
    return QPoint(static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2));
}

QString TreemapCanvas::describe(int tile) const {
    if (tile < 0 || tile >= static_cast<int>(layout_.tiles().size()) || !model_) return {};
    const Entry& e = *layout_.tiles()[static_cast<std::size_t>(tile)].entry;
    const QString size =
        e.size ? QString::fromStdString(Fmt::bytes(*e.size)) : QStringLiteral("計測中…");
    return BrowserLook::text(e.name) + QStringLiteral("  ·  ") + size + QStringLiteral("  ·  ") +
           BrowserLook::text(model_->homeLabel(e.path));
}

std::vector<int> TreemapCanvas::selectedRows() const {
    std::vector<int> rows;
    for (int t : selectedTiles_)
        if (layout_.tiles()[static_cast<std::size_t>(t)].depth == 0)
            rows.push_back(layout_.tiles()[static_cast<std::size_t>(t)].item);
    return rows;
}

void TreemapCanvas::setHover(int tile) {
    if (tile == hover_) return;
    hover_ = tile;
    hoverText_ = describe(tile);
    update();
    emit hoverTextChanged(hoverText_);
}

void TreemapCanvas::onSelectionChanged() {
    // Hidden behind the list, the map looks for its selected tiles (every
    // row of a big folder) only when it shows again.
    if (!isVisible()) {
        selectionStale_ = true;
        return;
    }
    if (dirty_)
        selectedTiles_.clear();
    else
        findSelectedTiles();
    update();
}

void TreemapCanvas::findSelectedTiles() {
    selectionStale_ = false;
    selectedTiles_.clear();
    if (!model_ || model_->entrySelectionList().empty()) return;
    for (int i = 0; i < layout_.topCount(); ++i)
        if (model_->isEntrySelected(layout_.tiles()[static_cast<std::size_t>(i)].entry->path))
            selectedTiles_.push_back(i);
    // An item inside a row, selected from its own tile.
    const auto& list = model_->entrySelectionList();
    if (list.size() == 1 && (selectedTiles_.empty()))
        for (std::size_t i = static_cast<std::size_t>(layout_.topCount());
             i < layout_.tiles().size(); ++i)
            if (layout_.tiles()[i].entry && layout_.tiles()[i].entry->path == list.front()) {
                selectedTiles_.push_back(static_cast<int>(i));
                break;
            }
}

void TreemapCanvas::selectRow(int row, Qt::KeyboardModifiers modifiers) {
    if (!model_) return;
    const auto& rows = model_->entries();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        if (!ctrl && !shift) model_->setEntrySelection({});
        return;
    }
    const std::string& path = rows[static_cast<std::size_t>(row)].path;
    if (shift && !anchor_.empty()) {
        int from = -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].path == anchor_) {
                from = static_cast<int>(i);
                break;
            }
        if (from >= 0) {
            std::vector<std::string> paths =
                ctrl ? model_->entrySelectionList() : std::vector<std::string>{};
            for (int i = std::min(from, row); i <= std::max(from, row); ++i)
                paths.push_back(rows[static_cast<std::size_t>(i)].path);
            model_->setEntrySelection(paths);
            return;
        }
    }
    anchor_ = path;
    if (ctrl) {
        std::vector<std::string> paths = model_->entrySelectionList();
        const auto it = std::find(paths.begin(), paths.end(), path);
        if (it != paths.end())
            paths.erase(it);
        else
            paths.push_back(path);
        model_->setEntrySelection(paths);
        return;
    }
    model_->setEntrySelection({path});
}

void TreemapCanvas::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        // The tile under the pointer is what is selected: a row of the folder
        // shown, or alone an item inside one (a file in a folder's tile), so
        // the status line, the selection and the confirmation name one item.
        // Ctrl and Shift pick rows of the folder shown, as in the list.
        const int t = tileAt(event->pos());
        const Treemap::Tile* tile =
            t >= 0 ? &layout_.tiles()[static_cast<std::size_t>(t)] : nullptr;
        const bool rows = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
        if (tile && tile->depth > 0 && model_ && !rows) {
            anchor_.clear();
            model_->selectItem(tile->entry->path, tile->entry->size.value_or(0));
        } else {
            selectRow(rowAt(event->pos()), event->modifiers());
        }
    }
    event->accept();
}

void TreemapCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !model_) return;
    // The deepest folder under the pointer: a double click on a file inside
    // a folder's rectangle goes into that folder.
    int t = tileAt(event->pos());
    while (t >= 0 && !isFolder(*layout_.tiles()[static_cast<std::size_t>(t)].entry))
        t = layout_.tiles()[static_cast<std::size_t>(t)].parent;
    if (t < 0) return;
    const std::string path = layout_.tiles()[static_cast<std::size_t>(t)].entry->path;
    model_->openFolder(path);
}

void TreemapCanvas::mouseMoveEvent(QMouseEvent* event) {
    setHover(tileAt(event->pos()));
    QWidget::mouseMoveEvent(event);
}

void TreemapCanvas::leaveEvent(QEvent* event) {
    setHover(-1);
    QWidget::leaveEvent(event);
}

bool TreemapCanvas::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int t = tileAt(help->pos());
        if (t < 0) {
            QToolTip::hideText();
        } else {
            QString tip = describe(t);
            tip.replace(QStringLiteral("  ·  "), QStringLiteral("\n"));
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void TreemapCanvas::keyPressEvent(QKeyEvent* event) {
    if (!model_) return;
    if (event->key() == Qt::Key_Backspace) {
        if (model_->canGoUp()) model_->goUp();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        std::vector<std::string> all;
        all.reserve(model_->entries().size());
        for (const Entry& e : model_->entries()) all.push_back(e.path);
        model_->setEntrySelection(all);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        model_->setEntrySelection({});
        return;
    }
    // The arrows walk the rows of the folder shown in the map's order
    // (largest first, as its rectangles are laid out).
    const int key = event->key();
    if (key == Qt::Key_Right || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Up) {
        const int n = static_cast<int>(model_->entries().size());
        if (n == 0) return;
        const std::vector<int> rows = selectedRows();
        const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
        int row = rows.empty() ? (forward ? 0 : n - 1)
                               : std::clamp(rows.back() + (forward ? 1 : -1), 0, n - 1);
        selectRow(row, {});
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const auto selected = model_->selectedEntries();
        if (selected.size() == 1 && isFolder(selected.front()))
            model_->openFolder(selected.front().path);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TreemapCanvas::contextMenuEvent(QContextMenuEvent* event) {
    // The menu acts on the tile under the pointer (or the selection holding
    // it), never on the row around it; a tile inside a row is selected first
    // so the menu, the status line and the confirmation name the same item.
    const int t = tileAt(event->pos());
    if (t < 0 || !model_) return;
    const Treemap::Tile& tile = layout_.tiles()[static_cast<std::size_t>(t)];
    if (tile.depth > 0 && !model_->isEntrySelected(tile.entry->path)) {
        anchor_.clear();
        model_->selectItem(tile.entry->path, tile.entry->size.value_or(0));
    }
    QMenu* menu = EntryListView::contextMenuFor(model_, *tile.entry, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

TreemapView::TreemapView(AppModel* model, QWidget* parent)
    : QWidget(parent),
      canvas_(new TreemapCanvas(model, this)),
      status_(Style::label(QString(), Style::caption(), Style::Tone::secondary, this)),
      legend_(new QWidget(this)) {
    setObjectName(QStringLiteral("treemapView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(canvas_, 1);
    auto* below = new QVBoxLayout;
    below->setContentsMargins(12, 4, 12, 6);
    below->setSpacing(4);
    status_->setObjectName(QStringLiteral("treemapStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setMinimumWidth(1);
    // One line always, so the map does not shift as the pointer moves.
    status_->setFixedHeight(QFontMetrics(Style::caption()).height() + 2);
    below->addWidget(status_);
    legend_->setObjectName(QStringLiteral("treemapLegend"));
    // The legend clips in a narrow window rather than widening it.
    legend_->setMinimumWidth(1);
    legend_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    below->addWidget(legend_);
    column->addLayout(below);
    connect(canvas_, &TreemapCanvas::hoverTextChanged, this, [this](const QString& text) {
        status_->setText(
            QFontMetrics(status_->font()).elidedText(text, Qt::ElideMiddle, status_->width()));
        status_->setToolTip(text);
    });
    if (model) {
        // The legend names growth while the folder shown is compared.
        connect(model, &AppModel::comparisonChanged, this, &TreemapView::buildLegend);
        connect(model, &AppModel::selectedIDChanged, this, &TreemapView::buildLegend);
    }
    buildLegend();
}

void TreemapView::buildLegend() {
    delete legend_->layout();
    qDeleteAll(legend_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* row = new QHBoxLayout(legend_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const bool dark = canvas_->dark();
    const int side = QFontMetrics(Style::caption()).height() - 4;
    auto swatch = [&](const QColor& color, const QString& name) {
        auto* box = new QLabel(legend_);
        QPixmap pm(side, side);
        pm.fill(color);
        box->setPixmap(pm);
        box->setFixedSize(side, side);
        row->addWidget(box);
        auto* label = Style::label(name, Style::caption(), Style::Tone::secondary, legend_);
        label->setObjectName(QStringLiteral("legendLabel"));
        row->addWidget(label);
        row->addSpacing(6);
    };
    if (canvas_->comparing()) {
        using Growth = AppModel::Growth;
        swatch(TreemapCanvas::growthColor(Growth{1, false, false}, 1, dark),
               QStringLiteral("増えた"));
        swatch(TreemapCanvas::growthColor(Growth{-1, false, false}, 0, dark),
               QStringLiteral("減った"));
        swatch(TreemapCanvas::growthColor(Growth{0, true, false}, 1, dark), QStringLiteral("新規"));
        swatch(TreemapCanvas::growthColor(Growth{}, 1, dark), QStringLiteral("変化なし"));
        row->addStretch(1);
        return;
    }
    swatch(folderFill(0, dark).darker(dark ? 70 : 112), QStringLiteral("フォルダ"));
    for (int f = 0; f < Treemap::kFamilyCount; ++f) {
        const auto family = static_cast<Family>(f);
        swatch(TreemapCanvas::familyColor(family, dark), TreemapCanvas::familyName(family));
    }
    row->addStretch(1);
}

void TreemapView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) buildLegend();
}

}  // namespace kelvara
