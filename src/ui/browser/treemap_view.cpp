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
#include "ui/browser/treemap_painter.h"
#include "ui/components/style.h"

namespace kelvara {

namespace {

using Treemap::Family;
using Treemap::Stage;
using Treemap::Tile;
using TreemapPainter::pixelRect;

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

const std::vector<Entry>& noChildren() {
    static const std::vector<Entry> none;
    return none;
}

}  // namespace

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
        invalidate();
        stage_ = Treemap::outOfDateWithNewRows(stage_);
        schedule(0);
    });
    connect(model, &AppModel::entriesAboutToBeReordered, this, &TreemapCanvas::invalidate);
    connect(model, &AppModel::entriesReordered, this, [this] {
        stage_ = Stage::afresh;  // a new order: laid out afresh, largest first
        schedule(0);
    });
    connect(model, &AppModel::entrySizeChanged, this, [this] { schedule(kSizeSettleMs); });
    connect(model, &AppModel::entrySelectionChanged, this, &TreemapCanvas::onSelectionChanged);
    connect(model, &AppModel::entriesErrorChanged, this, [this] { schedule(0); });
    connect(model, &AppModel::browserPathChanged, this, [this] {
        // Another folder: the listings below the old one are of no use now.
        invalidate();
        picture_ = QImage();
        stage_ = Treemap::outOfDateAfresh(stage_);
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
    selectedTiles_.emplace();  // the coming layout finds them
    hover_ = -1;
    stage_ = Treemap::outOfDate(stage_);
}

void TreemapCanvas::schedule(int delayMs) {
    if (!isVisible()) {
        stage_ = Treemap::outOfDate(stage_);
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
    const Stage before = stage_;
    const bool fresh = Treemap::laysOutAfresh(before);
    const bool keysNeeded = !Treemap::keysCurrent(before) || shownKeys_.size() != rows.size();
    bool keysLeft = false;
    Treemap::Rows follow;
    if (keysNeeded && fresh && stepwise) {
        // Laid out afresh, the rows need no keys now: a later step takes
        // them, for the next layout to follow.
        keysLeft = true;
    } else if (keysNeeded) {
        // A new list: its rows are found among the old ones by their paths.
        std::vector<std::size_t> keys;
        keys.reserve(rows.size());
        for (const Entry& e : rows) keys.push_back(std::hash<std::string_view>{}(e.path));
        if (!fresh) follow = Treemap::carryRows(shownKeys_, shownRows_, keys);
        shownKeys_ = std::move(keys);
    } else if (!fresh) {
        follow = std::move(shownRows_);  // the same rows, only sizes changed
    }
    layout_.layout(
        rows, Treemap::Rect{0, 0, double(width()), double(height())},
        [this](const Entry& e) { return childrenOf(e); }, o, &follow);
    shownRows_ = layout_.topRows();
    // Every tile now views the current listings only.
    retired_.clear();
    // A drawing asked for before stays asked for: it draws this layout.
    stage_ = Treemap::laidOut(keysLeft, stepwise, Treemap::drawingDue(before));
    waiting_.clear();
    findSelectedTiles();
    hover_ = -1;
    if (!stepwise) {
        requestChildren(-1);
        return;
    }
    if (Treemap::finishDue(before)) return;  // its step is queued already
    QTimer::singleShot(0, this, &TreemapCanvas::finishLayout);
}

void TreemapCanvas::finishLayout() {
    // Rows changed meanwhile, or this step was taken already: the coming
    // layout does all this itself.
    if (!Treemap::finishDue(stage_)) return;
    const bool keys = Treemap::keysDue(stage_);
    stage_ = Treemap::finished(stage_);
    if (!model_) return;
    if (keys) {
        const auto& rows = model_->entries();
        shownKeys_.clear();
        shownKeys_.reserve(rows.size());
        for (const Entry& e : rows) shownKeys_.push_back(std::hash<std::string_view>{}(e.path));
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
    if (Treemap::drawingDue(stage_)) return;  // queued already
    stage_ = Treemap::withDrawing(stage_);
    QTimer::singleShot(0, this, [this] {
        if (Treemap::drawingDue(stage_)) render();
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
    if (Treemap::isOutOfDate(stage_)) return;  // the coming layout takes it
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
    TreemapPainter::drawTiles(picture_, layout_, tile, area, look());
    update(area);
}

void TreemapCanvas::render() {
    stage_ = Treemap::drawn(stage_);
    QString empty;
    if (model_ && model_->entriesError())
        empty = BrowserLook::text(*model_->entriesError());
    else if (model_ && model_->entries().empty() && !model_->entriesLoading())
        empty = QStringLiteral("空です");
    picture_ = TreemapPainter::picture(layout_, size(), devicePixelRatioF(), look(), empty);
    update();
}

TreemapPainter::Look TreemapCanvas::look() const {
    TreemapPainter::Look look;
    look.dark = dark();
    look.text = Style::primaryText(palette());
    look.secondaryText = Style::secondaryText(palette());
    if (comparing())
        look.growthOf = [model = model_.data()](const std::string& path) {
            return model->growthOf(path);
        };
    return look;
}

void TreemapCanvas::paintEvent(QPaintEvent*) {
    if (Treemap::isOutOfDate(stage_)) refresh();
    QPainter p(this);
    if (picture_.isNull() || picture_.size() != size() * devicePixelRatioF())
        p.fillRect(rect(), TreemapPainter::background(dark()));
    if (Treemap::drawingDue(stage_) && picture_.isNull()) return;  // nothing drawn yet
    if (!picture_.isNull()) p.drawImage(0, 0, picture_);
    static const std::vector<int> none;
    TreemapPainter::drawMarks(p, layout_, selectedTiles_ ? *selectedTiles_ : none, hover_,
                              Style::accent(), Style::primaryText(palette()));
}

void TreemapCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    stage_ = Treemap::outOfDateAfresh(stage_);  // another shape: the rows that suit it
    update();
}

void TreemapCanvas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const bool outOfDate = Treemap::isOutOfDate(stage_);
    if (!selectedTiles_ && !outOfDate) findSelectedTiles();
    if (outOfDate)
        update();
    else
        requestChildren(-1);  // nothing was asked for while hidden
}

void TreemapCanvas::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !Treemap::isOutOfDate(stage_)) render();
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
    if (!selectedTiles_) return rows;
    for (int t : *selectedTiles_)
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
        selectedTiles_.reset();
        return;
    }
    if (Treemap::isOutOfDate(stage_))
        selectedTiles_.emplace();  // the coming layout finds them
    else
        findSelectedTiles();
    update();
}

void TreemapCanvas::findSelectedTiles() {
    std::vector<int>& tiles = selectedTiles_.emplace();
    if (!model_ || model_->entrySelectionList().empty()) return;
    for (int i = 0; i < layout_.topCount(); ++i)
        if (model_->isEntrySelected(layout_.tiles()[static_cast<std::size_t>(i)].entry->path))
            tiles.push_back(i);
    // An item inside a row, selected from its own tile.
    const auto& list = model_->entrySelectionList();
    if (list.size() == 1 && tiles.empty())
        for (std::size_t i = static_cast<std::size_t>(layout_.topCount());
             i < layout_.tiles().size(); ++i)
            if (layout_.tiles()[i].entry && layout_.tiles()[i].entry->path == list.front()) {
                tiles.push_back(static_cast<int>(i));
                break;
            }
}

namespace {

// Rows as ranges of neighbouring row numbers, in order.
std::vector<std::pair<int, int>> rangesOf(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<int, int>> ranges;
    for (int row : rows) {
        if (!ranges.empty() && row <= ranges.back().second + 1)
            ranges.back().second = std::max(ranges.back().second, row);
        else
            ranges.emplace_back(row, row);
    }
    return ranges;
}

}  // namespace

std::vector<int> TreemapCanvas::selectedRowNumbers() const {
    std::vector<int> rows;
    if (!model_) return rows;
    rows.reserve(model_->entrySelectionList().size());
    for (const std::string& path : model_->entrySelectionList())
        if (const int row = model_->rowOfEntry(path); row >= 0) rows.push_back(row);
    return rows;
}

void TreemapCanvas::selectRow(int row, Qt::KeyboardModifiers modifiers) {
    if (!model_) return;
    // Rows go over to the model as ranges of row numbers, as the list hands
    // over its selection: the model takes their paths and sizes itself. An
    // item that is not a row (a tile inside a folder's, picked alone) has no
    // number and leaves the selection, as it does in the list.
    const auto& rows = model_->entries();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        if (!ctrl && !shift) model_->setEntrySelectionRows({});
        return;
    }
    const std::string& path = rows[static_cast<std::size_t>(row)].path;
    if (shift && !anchor_.empty()) {
        const int from = model_->rowOfEntry(anchor_);
        if (from >= 0) {
            std::vector<std::pair<int, int>> ranges;
            if (ctrl) ranges = rangesOf(selectedRowNumbers());
            ranges.emplace_back(std::min(from, row), std::max(from, row));
            model_->setEntrySelectionRows(ranges);
            return;
        }
    }
    anchor_ = path;
    if (ctrl) {
        // The path is taken out or put in, wherever else it is listed.
        const int first = model_->rowOfEntry(path);
        std::vector<int> selected = selectedRowNumbers();
        const auto it = std::find(selected.begin(), selected.end(), first);
        if (it != selected.end())
            selected.erase(it);
        else
            selected.push_back(first);
        model_->setEntrySelectionRows(rangesOf(std::move(selected)));
        return;
    }
    model_->setEntrySelectionRows({{row, row}});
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
        model_->setEntrySelectionRows({{0, static_cast<int>(model_->entries().size()) - 1}});
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        model_->setEntrySelectionRows({});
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
        swatch(TreemapPainter::growthColor(Growth{1, false, false}, 1, dark),
               QStringLiteral("増えた"));
        swatch(TreemapPainter::growthColor(Growth{-1, false, false}, 0, dark),
               QStringLiteral("減った"));
        swatch(TreemapPainter::growthColor(Growth{0, true, false}, 1, dark),
               QStringLiteral("新規"));
        swatch(TreemapPainter::growthColor(Growth{}, 1, dark), QStringLiteral("変化なし"));
        row->addStretch(1);
        return;
    }
    swatch(TreemapPainter::folderFill(0, dark).darker(dark ? 70 : 112), QStringLiteral("フォルダ"));
    for (int f = 0; f < Treemap::kFamilyCount; ++f) {
        const auto family = static_cast<Family>(f);
        swatch(TreemapPainter::familyColor(family, dark), TreemapPainter::familyName(family));
    }
    row->addStretch(1);
}

void TreemapView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) buildLegend();
}

}  // namespace kelvara
