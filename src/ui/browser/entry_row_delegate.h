// SPDX-License-Identifier: GPL-3.0-or-later
// EntryRowDelegate paints one row of the folder browser (icon, name elided in
// the middle, link mark, the place of a root whose name another root shares,
// date, size bar, size or a mini spinner, the chevron into a folder) straight onto the list, so
// that a folder of any size costs only the rows on screen. It also answers clicks on the chevron.
#pragma once

#include <cstdint>
#include <optional>

#include <QStyledItemDelegate>

namespace kelvara {

class EntryListModel;

class EntryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    // Where each part of a row lies inside the row's rectangle.
    struct Layout {
        QRect icon, name, link, place, date, bar, size, chevron;
    };
    // `place`: the dimmed text after the name that tells roots of the same
    // name apart (none when empty). The name comes first; the place takes
    // what the name leaves, and at least a third of the column.
    static Layout layout(const QRect& row, const QFontMetrics& fm, const QString& name,
                         bool isSymlink, const QString& place = {});
    static constexpr int kRowHeight = 28;
    // A row's bar share: size / maxSize, an unknown size counting as 0, and
    // no share at all while the reference is below one byte.
    static double barFraction(std::optional<std::int64_t> size, std::int64_t maxSize);

    explicit EntryRowDelegate(EntryListModel* entries, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  signals:
    // The chevron of an enterable folder row was clicked.
    void enterRequested(const QModelIndex& index);

  private:
    EntryListModel* entries_;
};

}  // namespace kelvara
