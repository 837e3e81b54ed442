// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/entry_row_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QHelpEvent>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "catalog/fmt.h"
#include "model/app_model.h"
#include "ui/browser/browser_look.h"
#include "ui/browser/entry_list_model.h"
#include "ui/components/size_bar.h"
#include "ui/components/spinner.h"
#include "ui/components/style.h"
#include "ui/components/symbols.h"

namespace kelvara {

namespace {

constexpr int kPadX = 8;
constexpr int kSpacing = 8;
constexpr int kIconSide = 18;
constexpr int kLinkSide = 12;
constexpr int kDateWidth = 140;
constexpr int kBarWidth = 90;
constexpr int kSizeWidth = 84;
constexpr int kChevronWidth = 20;

}  // namespace

double EntryRowDelegate::barFraction(std::optional<std::int64_t> size, std::int64_t maxSize) {
    if (maxSize < 1) return 0.0;
    return static_cast<double>(size.value_or(0)) / static_cast<double>(maxSize);
}

EntryRowDelegate::Layout EntryRowDelegate::layout(const QRect& row, const QFontMetrics& fm,
                                                  const QString& name, bool isSymlink,
                                                  const QString& place) {
    Layout l;
    const QRect r = row.adjusted(kPadX, 2, -kPadX, -2);
    const int cy = r.center().y();
    auto column = [&](int right, int width) {
        return QRect(right - width + 1, r.top(), width, r.height());
    };
    l.chevron = column(r.right(), kChevronWidth);
    l.size = column(l.chevron.left() - kSpacing - 1, kSizeWidth);
    l.bar = column(l.size.left() - kSpacing - 1, kBarWidth);
    l.date = column(l.bar.left() - kSpacing - 1, kDateWidth);
    l.icon = QRect(r.left(), cy - kIconSide / 2, kIconSide, kIconSide);
    const int nameLeft = l.icon.right() + 1 + kSpacing;
    int nameRight = l.date.left() - kSpacing - 1;
    if (isSymlink) nameRight -= kLinkSide + kSpacing;
    int nameWidth = std::max(0, nameRight - nameLeft + 1);
    const int nameAdvance = fm.horizontalAdvance(name);
    int placeWidth = 0;
    if (!place.isEmpty()) {
        const int room = std::max(nameWidth - nameAdvance - kSpacing, nameWidth / 3);
        // A pixel more than the rounded advance, or eliding (which measures
        // in fractions) would cut a place that fits.
        placeWidth = std::max(0, std::min(fm.horizontalAdvance(place) + 1, room));
        if (placeWidth > 0) nameWidth = std::max(0, nameWidth - placeWidth - kSpacing);
    }
    // The link mark and the place follow the name, not the far edge of its column.
    const int shown = std::min(nameWidth, nameAdvance);
    l.name = QRect(nameLeft, r.top(), nameWidth, r.height());
    int next = nameLeft + shown + kSpacing;
    if (isSymlink) {
        l.link = QRect(next, cy - kLinkSide / 2, kLinkSide, kLinkSide);
        next += kLinkSide + kSpacing;
    }
    if (placeWidth > 0) l.place = QRect(next, r.top(), placeWidth, r.height());
    return l;
}

EntryRowDelegate::EntryRowDelegate(EntryListModel* entries, QObject* parent)
    : QStyledItemDelegate(parent), entries_(entries) {}

QSize EntryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int text = option.fontMetrics.height() + 8;
    return {kPadX * 2 + kIconSide + kDateWidth + kBarWidth + kSizeWidth + kChevronWidth +
                5 * kSpacing + 120,
            std::max(kRowHeight, text)};
}

void EntryRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // Selection and hover background from the style, without its text or icon.
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, widget);
    // The keyboard's row is ringed while the list has the focus, so arrows,
    // Enter and Delete visibly act on something.
    if ((option.state & QStyle::State_HasFocus) && widget && widget->hasFocus()) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(Style::accent(), 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        p->restore();
    }

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    const QColor primary =
        selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    const QColor secondary = Style::withAlpha(primary, 0.62);
    const QColor tertiary = Style::withAlpha(primary, 0.38);

    const Entry* entry = entries_ ? entries_->entryAt(index.row()) : nullptr;
    if (!entry) return;
    const QString name = BrowserLook::text(entry->name);
    const bool link = entry->isSymlink;
    const bool enterable = entry->isDir && !entry->isSymlink;
    const QString place = index.data(EntryListModel::PlaceRole).toString();
    const Layout l = layout(option.rect, option.fontMetrics, name, link, place);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    BrowserLook::rowIcon(entry->path, entry->name, entry->isDir).paint(p, l.icon);

    p->setPen(primary);
    p->setFont(option.font);
    p->drawText(l.name, Qt::AlignVCenter | Qt::AlignLeft,
                option.fontMetrics.elidedText(name, Qt::ElideMiddle, l.name.width()));

    if (!l.place.isEmpty()) {
        p->setPen(secondary);
        p->drawText(l.place, Qt::AlignVCenter | Qt::AlignLeft,
                    option.fontMetrics.elidedText(place, Qt::ElideMiddle, l.place.width()));
        p->setPen(primary);
    }

    if (link)
        p->drawPixmap(l.link, Symbols::pixmap("arrow.turn.down.right", l.link.width(), tertiary,
                                              p->device()->devicePixelRatioF()));

    const QFont caption = Style::caption();
    p->setFont(caption);
    p->setPen(secondary);
    AppModel* app = entries_ ? entries_->appModel() : nullptr;
    if (app && app->comparing()) {
        // A comparison: the date's column holds the growth since the older scan.
        if (const auto g = app->growthOf(entry->path)) {
            QString text;
            if (g->isNew)
                text = QStringLiteral("新規 +") + QString::fromStdString(Fmt::bytes(g->bytes));
            else if (g->isGone)
                text = QStringLiteral("削除済み −") + QString::fromStdString(Fmt::bytes(-g->bytes));
            else if (g->bytes > 0)
                text = QStringLiteral("+") + QString::fromStdString(Fmt::bytes(g->bytes));
            else if (g->bytes < 0)
                text = QStringLiteral("−") + QString::fromStdString(Fmt::bytes(-g->bytes));
            else
                text = QStringLiteral("±0");
            if (!selected && (g->bytes != 0 || g->isNew))
                p->setPen(g->bytes > 0 || g->isNew ? QColor(0xC8, 0x3A, 0x30)
                                                   : QColor(0x2E, 0x8B, 0x57));
            p->drawText(l.date, Qt::AlignVCenter | Qt::AlignRight,
                        QFontMetrics(caption).elidedText(text, Qt::ElideRight, l.date.width()));
        }
    } else {
        std::string date = Fmt::date(entry->modified);
        // Where the flavour shows it, the last use (the newest change below
        // a folder) stands in the date's place, marked when the row's rule
        // finds the item stale.
        if (app && app->profile().showsLastUse && entry->lastUsed) {
            date = Fmt::lastUse(*entry->lastUsed, kelvara::now());
            if (app->isStaleItem(entry->path)) {
                date = "古い · " + date;
                if (!selected) p->setPen(Style::orange());
            }
        }
        p->drawText(l.date, Qt::AlignVCenter | Qt::AlignRight,
                    QFontMetrics(caption).elidedText(QString::fromStdString(date), Qt::ElideRight,
                                                     l.date.width()));
    }

    const std::int64_t maxSize = entries_ ? entries_->maxSize() : 0;
    const double fraction = barFraction(entry->size, maxSize);
    SizeBar::paint(p, l.bar, fraction, Style::accent(), primary);

    if (entry->size) {
        p->setFont(Style::monospacedDigits(option.font));
        p->setPen(primary);
        p->drawText(l.size, Qt::AlignVCenter | Qt::AlignRight,
                    QString::fromStdString(Fmt::bytes(*entry->size)));
    } else {
        const int side = Spinner::diameter(Spinner::Size::mini);
        const QRect spin(l.size.right() - side + 1, l.size.center().y() - side / 2, side, side);
        Spinner::paint(p, spin, Spinner::phase(), secondary);
    }

    if (enterable) {
        const int side = 14;
        const QRect chev(l.chevron.center().x() - side / 2, l.chevron.center().y() - side / 2, side,
                         side);
        p->drawPixmap(chev, Symbols::pixmap("chevron.right", side, secondary,
                                            p->device()->devicePixelRatioF()));
    }
    p->restore();
}

bool EntryRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease &&
        index.data(EntryListModel::IsEnterableRole).toBool()) {
        auto* me = static_cast<QMouseEvent*>(event);
        const Layout l = layout(option.rect, option.fontMetrics, index.data().toString(), false);
        if (me->button() == Qt::LeftButton && l.chevron.contains(me->position().toPoint())) {
            emit enterRequested(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool EntryRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const Layout l = layout(option.rect, option.fontMetrics, index.data().toString(), false);
        if (index.data(EntryListModel::IsEnterableRole).toBool() &&
            l.chevron.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("中を見る"), view, l.chevron);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace kelvara
