// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/eliding_check_box.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace kelvara {

QSize ElidingCheckBox::minimumSizeHint() const {
    QSize s = QCheckBox::minimumSizeHint();
    const QSize full = QCheckBox::sizeHint();
    const int nameWidth = fontMetrics().horizontalAdvance(text());
    const int least = fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4;
    s.setWidth(full.width() - nameWidth + std::min(nameWidth, least));
    return s;
}

void ElidingCheckBox::paintEvent(QPaintEvent* event) {
    const QSize full = sizeHint();
    if (width() >= full.width()) {
        QCheckBox::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const int room = width() - (full.width() - fontMetrics().horizontalAdvance(text()));
    opt.text = fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, room));
    p.drawControl(QStyle::CE_CheckBox, opt);
}

}  // namespace kelvara
