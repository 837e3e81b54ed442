// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/size_bar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/components/style.h"

namespace kelvara {

SizeBar::SizeBar(double fraction, QColor color, QWidget* parent)
    : QWidget(parent), fraction_(fraction), color_(color.isValid() ? color : Style::accent()) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SizeBar::setFraction(double fraction) {
    if (fraction == fraction_) return;
    fraction_ = fraction;
    update();
}

void SizeBar::setColor(const QColor& color) {
    color_ = color;
    update();
}

double SizeBar::fillWidth(double width, double fraction) {
    if (!(fraction > 0) || width <= 0) return 0;  // also NaN
    const double share = std::min(fraction, 1.0);
    return std::min(width, std::max(width * share, 3.0));
}

QRectF SizeBar::fillRect() const {
    const double w = fillWidth(width(), fraction_);
    return QRectF(0, 0, w, height());
}

void SizeBar::paint(QPainter* painter, const QRectF& rect, double fraction, const QColor& color,
                    const QColor& trackBase) {
    const QRectF bar(rect.left(), rect.center().y() - 3, rect.width(), 6);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    QPainterPath track;
    track.addRoundedRect(bar, 3, 3);
    painter->fillPath(track, Style::withAlpha(trackBase, 0.08));
    const double w = fillWidth(bar.width(), fraction);
    if (w > 0) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(bar.left(), bar.top(), w, bar.height()), std::min(3.0, w / 2),
                            3);
        painter->fillPath(fill, Style::withAlpha(color, 0.8));
    }
    painter->restore();
}

void SizeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(&p, rect(), fraction_, color_, Style::primaryText(palette()));
}

}  // namespace kelvara
