// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/entry_list_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "model/app_model.h"
#include "ui/browser/browser_look.h"
#include "ui/browser/entry_list_model.h"
#include "ui/browser/entry_row_delegate.h"
#include "ui/components/style.h"
#include "ui/components/symbols.h"

namespace kelvara {

EntryListView::EntryListView(AppModel* model, QWidget* parent)
    : QListView(parent),
      model_(model),
      entries_(new EntryListModel(model, this)),
      delegate_(new EntryRowDelegate(entries_, this)),
      overlay_(new QWidget(viewport())),
      overlayIcon_(new QLabel(overlay_)),
      overlayTitle_(new QLabel(overlay_)),
      overlayText_(new QLabel(overlay_)),
      spinTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("entryList"));
    setModel(entries_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Every row has the same height, so the view never asks 100,000 rows for
    // their size hints.
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    // A light selection, as in the sidebar: the file icons are mostly dark
    // outlines that vanish on a saturated highlight, and the rows keep their
    // text colours and accent bars when selected.
    QPalette pal = palette();
    const QColor base = pal.color(QPalette::Base);
    const QColor tint = Style::accent();
    const double a = 0.2;
    const QColor light(qRound(base.red() * (1 - a) + tint.red() * a),
                       qRound(base.green() * (1 - a) + tint.green() * a),
                       qRound(base.blue() * (1 - a) + tint.blue() * a));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, light);
        pal.setColor(group, QPalette::HighlightedText, pal.color(group, QPalette::Text));
    }
    setPalette(pal);

    auto* box = new QVBoxLayout(overlay_);
    box->setSpacing(8);
    overlayIcon_->setAlignment(Qt::AlignCenter);
    overlayTitle_->setAlignment(Qt::AlignCenter);
    overlayTitle_->setWordWrap(true);
    QFont big = Style::title3();
    big.setWeight(Style::kSemibold);
    overlayTitle_->setFont(big);
    overlayText_->setAlignment(Qt::AlignCenter);
    overlayText_->setWordWrap(true);
    Style::setTone(overlayText_, Style::Tone::secondary);
    box->addWidget(overlayIcon_);
    box->addWidget(overlayTitle_);
    box->addWidget(overlayText_);
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay_->hide();

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &EntryListView::pushSelectionToModel);
    connect(entries_, &QAbstractItemModel::modelReset, this, [this] {
        pullSelectionFromModel();
        updateOverlay();
        // Rows that went away (deleted, say) cannot stay selected: like any
        // list, the selection keeps only rows that are there. Done after the
        // model's step, which is still delivering its new rows.
        QTimer::singleShot(0, this, &EntryListView::dropVanishedFromSelection);
    });
    connect(delegate_, &EntryRowDelegate::enterRequested, this, &EntryListView::enter);
    connect(this, &QAbstractItemView::doubleClicked, this, &EntryListView::enter);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = indexAt(pos);
        if (!index.isValid()) return;
        QMenu* menu = contextMenuFor(index.row(), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(viewport()->mapToGlobal(pos));
    });
    if (model) {
        connect(model, &AppModel::entrySelectionChanged, this,
                &EntryListView::pullSelectionFromModel);
        connect(model, &AppModel::entriesErrorChanged, this, &EntryListView::updateOverlay);
        connect(model, &AppModel::entriesLoadingChanged, this, &EntryListView::updateOverlay);
        // A listing that delivers the same rows resets nothing: the rows
        // that went away while it loaded (a rescan right after a deletion)
        // leave the selection once it is over.
        connect(model, &AppModel::entriesLoadingChanged, this, [this] {
            if (model_ && !model_->entriesLoading()) dropVanishedFromSelection();
        });
        connect(model, &AppModel::entriesChanged, this, &EntryListView::updateOverlay);
    }

    // Unmeasured rows show a turning spinner: the timer repaints those rows
    // while any is in sight, and stops otherwise; new rows, a re-sort,
    // scrolling and resizing start it again.
    spinTimer_->setInterval(100);
    connect(spinTimer_, &QTimer::timeout, this, &EntryListView::tickSpinners);
    auto wake = [this] {
        if (!spinTimer_->isActive()) spinTimer_->start();
    };
    connect(entries_, &QAbstractItemModel::modelReset, spinTimer_, wake);
    connect(entries_, &QAbstractItemModel::layoutChanged, spinTimer_, wake);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, spinTimer_, wake);
    spinTimer_->start();

    pullSelectionFromModel();
    updateOverlay();
}

std::vector<std::string> EntryListView::targetsFor(int row) const {
    const Entry* e = entries_->entryAt(row);
    if (!e || !model_) return {};
    if (model_->isEntrySelected(e->path)) return model_->entrySelectionList();
    return {e->path};
}

QMenu* EntryListView::contextMenuFor(int row, QWidget* parent) {
    const Entry* e = entries_->entryAt(row);
    if (!e) return new QMenu(parent);
    return contextMenuFor(model_, *e, parent);
}

QMenu* EntryListView::contextMenuFor(AppModel* owner, const Entry& entry, QWidget* parent) {
    auto* menu = new QMenu(parent);
    if (!owner) return menu;
    const Entry* e = &entry;
    // The clicked row is remembered by path: sizes and re-sorts may move it
    // while the menu is open.
    const std::string path = e->path;
    QPointer<AppModel> model = owner;
    auto targets = [model, path]() -> std::vector<std::string> {
        if (!model) return {};
        if (model->isEntrySelected(path)) return model->entrySelectionList();
        return {path};
    };
    if (e->isDir && !e->isSymlink) {
        menu->addAction(QStringLiteral("開く"), menu, [model, path] {
            if (model) model->openFolder(path);
        });
    }
    menu->addAction(QString::fromStdString(owner->profile().words.revealLabel), menu,
                    [model, targets] {
                        if (model) model->reveal(targets());
                    });
    menu->addSeparator();
    // A trashed item of the Trash category can go back where it came from.
    if (owner->showsTrashedItems() && owner->canRestore({path})) {
        menu->addAction(QStringLiteral("元に戻す"), menu, [model, targets] {
            if (model) model->restoreFromTrash(targets());
        });
    }
    menu->addAction(QStringLiteral("ゴミ箱へ入れる"), menu, [model, targets] {
        if (model) model->confirmDelete(targets(), false);
    });
    menu->addAction(QStringLiteral("完全に削除…"), menu, [model, targets] {
        if (model) model->confirmDelete(targets(), true);
    });
    return menu;
}

void EntryListView::keyPressEvent(QKeyEvent* event) {
    const bool enterKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enterKey && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        enter(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void EntryListView::enter(const QModelIndex& index) {
    const Entry* e = entries_->entryAt(index.row());
    // Symbolic links are never followed, also when they point at a folder.
    if (!e || !e->isDir || e->isSymlink || !model_) return;
    const std::string path = e->path;
    model_->openFolder(path);
}

void EntryListView::pushSelectionToModel() {
    if (syncing_ || !model_) return;
    // The rows go over as ranges: the model copies their paths itself.
    std::vector<std::pair<int, int>> ranges;
    const int rows = entries_->rowCount();
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        const int last = std::min(range.bottom(), rows - 1);
        if (range.top() <= last) ranges.emplace_back(range.top(), last);
    }
    syncing_ = true;
    model_->setEntrySelectionRows(ranges);
    syncing_ = false;
}

void EntryListView::pullSelectionFromModel() {
    if (syncing_ || !model_) return;
    syncing_ = true;
    // With no rows (a folder emptied by a deletion), none of the selected
    // paths can be a row: 100,000 of them need not be looked up.
    if (model_->entrySelectionCount() == 0 || entries_->rowCount() == 0) {
        selectionModel()->clearSelection();
    } else {
        const auto& selected = model_->entrySelectionList();
        std::vector<int> rows;
        rows.reserve(selected.size());
        for (const std::string& path : selected) {
            const int row = entries_->rowOfPath(path);
            if (row >= 0) rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        // Runs of neighbouring rows become one range: a big selection stays
        // a handful of ranges.
        QItemSelection selection;
        for (std::size_t i = 0; i < rows.size();) {
            std::size_t j = i;
            while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1) ++j;
            selection.select(entries_->index(rows[i], 0), entries_->index(rows[j], 0));
            i = j + 1;
        }
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    syncing_ = false;
}

void EntryListView::dropVanishedFromSelection() {
    if (!model_ || model_->entriesLoading()) return;
    // Rows picked in this list, which a listing delivered unchanged since:
    // every one is still there, and 100,000 of them need no look-up.
    if (model_->entrySelectionOfRows()) return;
    for (const std::string& path : model_->entrySelectionList()) {
        if (entries_->rowOfPath(path) < 0) {
            pushSelectionToModel();
            return;
        }
    }
}

void EntryListView::updateOverlay() {
    if (!model_) return;
    const auto& error = model_->entriesError();
    const QColor tint = Style::secondaryText(palette());
    if (error) {
        overlayIcon_->setPixmap(Symbols::pixmap("lock.fill", 40, tint, devicePixelRatioF()));
        overlayTitle_->setText(BrowserLook::text(*error));
        overlayText_->setText(QString::fromStdString(model_->profile().words.browserErrorHint));
        overlay_->show();
    } else if (model_->entries().empty() && !model_->entriesLoading()) {
        overlayIcon_->setPixmap(Symbols::pixmap("tray", 40, tint, devicePixelRatioF()));
        overlayTitle_->setText(QStringLiteral("空です"));
        overlayText_->setText(QStringLiteral("このフォルダにはファイルがありません。"));
        overlay_->show();
    } else {
        overlay_->hide();
        overlayTitle_->clear();
        overlayText_->clear();
    }
    placeOverlay();
}

void EntryListView::placeOverlay() {
    const QRect area = viewport()->rect();
    const int width = std::max(0, std::min(area.width() - 32, 420));
    const int height = overlay_->layout()->hasHeightForWidth()
                           ? overlay_->layout()->totalHeightForWidth(width)
                           : overlay_->sizeHint().height();
    overlay_->resize(width, height);
    overlay_->move(area.center().x() - overlay_->width() / 2,
                   area.center().y() - overlay_->height() / 2);
}

void EntryListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    placeOverlay();
    if (!spinTimer_->isActive()) spinTimer_->start();
}

void EntryListView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    if (!spinTimer_->isActive()) spinTimer_->start();
}

void EntryListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void EntryListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

QString EntryListView::overlayTitle() const {
    return overlay_->isHidden() ? QString() : overlayTitle_->text();
}
QString EntryListView::overlayDescription() const {
    return overlay_->isHidden() ? QString() : overlayText_->text();
}
bool EntryListView::overlayVisible() const {
    return !overlay_->isHidden();
}

void EntryListView::tickSpinners() {
    if (!isVisible() || entries_->rowCount() == 0) {
        spinTimer_->stop();
        return;
    }
    bool any = false;
    const QRect area = viewport()->rect();
    QModelIndex i = indexAt(QPoint(area.left() + 1, area.top() + 1));
    if (!i.isValid()) i = entries_->index(0, 0);
    for (int row = i.row(); row < entries_->rowCount(); ++row) {
        const QModelIndex index = entries_->index(row, 0);
        const QRect r = visualRect(index);
        if (r.top() > area.bottom()) break;
        const Entry* e = entries_->entryAt(row);
        if (e && !e->size) {
            viewport()->update(r);
            any = true;
        }
    }
    if (!any) spinTimer_->stop();
}

}  // namespace kelvara
