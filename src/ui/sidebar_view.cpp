// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sidebar_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "catalog/flavour_profile.h"
#include "model/app_model.h"
#include "ui/components/spinner.h"
#include "ui/components/style.h"
#include "ui/components/symbols.h"
#include "ui/sidebar_footer.h"
#include "ui/sidebar_model.h"

namespace kelvara {

namespace {

using Kind = SidebarModel::RowKind;

QColor toneColor(SidebarModel::Tone tone, const QPalette& palette) {
    switch (tone) {
        case SidebarModel::Tone::primary:
            return Style::primaryText(palette);
        case SidebarModel::Tone::secondary:
            return Style::secondaryText(palette);
        case SidebarModel::Tone::tertiary:
            return Style::tertiaryText(palette);
    }
    return Style::primaryText(palette);
}

// Paints the sidebar's three kinds of rows. Rows are painted rather than made
// of widgets so that a scan's progress repaints one row and nothing else.
class SidebarDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto kind = Kind(index.data(SidebarModel::KindRole).toInt());
        const QFontMetrics fm(option.font);
        if (kind == Kind::heading) return QSize(200, fm.height() + 14);
        return QSize(200, std::max(fm.height(), 20) + 8);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto kind = Kind(index.data(SidebarModel::KindRole).toInt());
        // Headings are not enabled items; they still draw in the active colours.
        QPalette pal = option.palette;
        pal.setCurrentColorGroup(QPalette::Active);
        const QRect r = option.rect.adjusted(8, 0, -8, 0);
        p->save();
        if (kind == Kind::heading) {
            QFont f = Style::caption();
            f.setWeight(Style::kSemibold);
            p->setFont(f);
            p->setPen(Style::secondaryText(pal));
            p->drawText(r.adjusted(4, 6, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                        index.data().toString());
            p->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(r).adjusted(0, 1, 0, -1), 6, 6);
            p->setRenderHint(QPainter::Antialiasing);
            p->fillPath(path, Style::withAlpha(Style::accent(), 0.18));
        }
        // The current row of a focused list is outlined, so that the
        // keyboard's place shows with or without a selection.
        if (option.state & QStyle::State_HasFocus) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(Style::accent(), 1.5));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(r).adjusted(0.75, 1.75, -0.75, -1.75), 6, 6);
        }
        // Icon, in a frame 20 wide.
        const std::string symbol = index.data(SidebarModel::SymbolRole).toByteArray().toStdString();
        QColor tint = Style::accent();
        if (kind == Kind::category) {
            tint = Style::riskColor(Risk(index.data(SidebarModel::RiskRole).toInt()));
        }
        const int iconSize = 16;
        const QRect iconFrame(r.left() + 4, r.top(), 20, r.height());
        const QRect iconRect(iconFrame.center().x() - iconSize / 2 + 1,
                             iconFrame.center().y() - iconSize / 2 + 1, iconSize, iconSize);
        Symbols::tinted(symbol, tint).paint(p, iconRect);

        int right = r.right() - 4;
        // Trailing part.
        if (kind == Kind::category) {
            const auto trailing =
                SidebarModel::Trailing(index.data(SidebarModel::TrailingRole).toInt());
            const QString text = index.data(SidebarModel::TrailingTextRole).toString();
            const QColor color = toneColor(
                SidebarModel::Tone(index.data(SidebarModel::TrailingToneRole).toInt()), pal);
            if (trailing == SidebarModel::Trailing::chevron) {
                const int s = 10;
                const QRect chev(right - s, r.center().y() - s / 2, s, s);
                Symbols::tinted("chevron.right", color).paint(p, chev);
                right = chev.left();
            } else {
                QFont f = Style::monospacedDigits(option.font);
                p->setFont(f);
                p->setPen(color);
                const int w = QFontMetrics(f).horizontalAdvance(text);
                const QRect textRect(right - w, r.top(), w, r.height());
                p->drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, text);
                right = textRect.left();
                if (trailing == SidebarModel::Trailing::scanning) {
                    const int d = Spinner::diameter(Spinner::Size::mini);
                    const QRectF spin(right - 4 - d, r.center().y() - d / 2.0, d, d);
                    Spinner::paint(p, spin, Spinner::phase(), Style::secondaryText(pal));
                    right = int(spin.left());
                }
            }
            right -= 4;  // the flexible space is at least 4
        }
        // Name, on one line.
        p->setFont(option.font);
        p->setPen(Style::primaryText(pal));
        const QRect nameRect(iconFrame.right() + 8, r.top(),
                             std::max(0, right - iconFrame.right() - 8), r.height());
        const QString name = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                           nameRect.width());
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
        p->restore();
    }
};

}  // namespace

SidebarView::SidebarView(AppModel* model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      rows_(new SidebarModel(model, this)),
      list_(new QListView(this)),
      footer_(new SidebarFooter(model, this)),
      spinTimer_(new QTimer(this)) {
    setObjectName("sidebar");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    list_->setObjectName("sidebarList");
    list_->setModel(rows_);
    list_->setItemDelegate(new SidebarDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setUniformItemSizes(false);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setMouseTracking(true);
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    QPalette pal = list_->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    list_->setPalette(pal);
    layout->addWidget(list_, 1);
    layout->addWidget(footer_);

    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &SidebarView::selectionChangedByUser);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SidebarView::selectionChangedByUser);
    connect(list_, &QListView::customContextMenuRequested, this, &SidebarView::showContextMenu);
    connect(model, &AppModel::selectedIDChanged, this, &SidebarView::selectFromModel);
    connect(rows_, &QAbstractItemModel::modelReset, this, &SidebarView::selectFromModel);

    // The spinners of scanning rows turn while scans run; only those rows
    // are repainted.
    spinTimer_->setInterval(80);
    connect(spinTimer_, &QTimer::timeout, this, &SidebarView::animateSpinners);
    auto updateTimer = [this] {
        const bool any = !rows_->scanningRows().empty();
        if (any && !spinTimer_->isActive()) spinTimer_->start();
        if (!any) spinTimer_->stop();
    };
    connect(rows_, &QAbstractItemModel::dataChanged, this, updateTimer);
    connect(rows_, &QAbstractItemModel::modelReset, this, updateTimer);
    selectFromModel();
    updateTimer();
}

void SidebarView::selectFromModel() {
    if (!model_) return;
    const auto& id = model_->selectedID();
    const int row = id ? rows_->rowOf(*id) : -1;
    syncing_ = true;
    if (row >= 0) {
        const QModelIndex i = rows_->index(row);
        list_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
        list_->scrollTo(i);
    } else {
        list_->selectionModel()->clearSelection();
    }
    syncing_ = false;
}

void SidebarView::selectionChangedByUser() {
    if (syncing_ || !model_) return;
    const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        // A list selection cannot be emptied by a click in a single-selection
        // list; keep the model's choice and show it again.
        QTimer::singleShot(0, this, &SidebarView::selectFromModel);
        return;
    }
    if (auto id = rows_->idAt(selected.first().row())) model_->setSelectedID(*id);
}

QMenu* SidebarView::contextMenuFor(const CleanCategory& category, QWidget* parent) {
    const bool rescan = category.kind == CategoryKind::folders;
    const bool removable = Catalog::isCustomId(category.id);
    if (!rescan && !removable) return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName("sidebarContextMenu");
    QPointer<AppModel> model = model_;
    if (rescan) {
        connect(menu->addAction(QStringLiteral("再スキャン")), &QAction::triggered, menu,
                [model, category] {
                    if (model) model->scan(category);
                });
    }
    if (removable) {
        connect(menu->addAction(QStringLiteral("一覧から削除")), &QAction::triggered, menu,
                [model, category] {
                    if (model) model->removeCustomFolder(category);
                });
    }
    return menu;
}

void SidebarView::showContextMenu(const QPoint& pos) {
    const QModelIndex i = list_->indexAt(pos);
    auto category = rows_->categoryAt(i.row());
    if (!i.isValid() || !category) return;
    QMenu* menu = contextMenuFor(*category, this);
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list_->viewport()->mapToGlobal(pos));
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event) {
    // A right click opens the row's menu without selecting the row (the
    // menu acts on the row under the pointer), so removing a custom folder
    // does not first open its screen.
    if (watched == list_->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick)) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) return true;
    }
    // Arrows move through the categories (the list's own keys); Enter goes
    // into the selected one.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit rowEntered();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarView::animateSpinners() {
    for (int row : rows_->scanningRows()) {
        list_->viewport()->update(list_->visualRect(rows_->index(row)));
    }
}

}  // namespace kelvara
