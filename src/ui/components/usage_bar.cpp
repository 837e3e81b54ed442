// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/usage_bar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/components/style.h"

namespace kelvara {

UsageBar::UsageBar(QWidget* parent) : QWidget(parent) {
    setObjectName("diskUsageBar");
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProperty("fraction", 0.0);
}

double UsageBar::fraction() const {
    return property("fraction").toDouble();
}

void UsageBar::setFraction(double fraction) {
    setProperty("fraction", fraction);
    update();
}

void UsageBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(track, Style::withAlpha(Style::primaryText(palette()), 0.08));
    const double w = width() * std::clamp(fraction(), 0.0, 1.0);
    if (w > 0) {
        QPainterPath fill;
        fill.addRoundedRect(QRectF(0, 0, w, height()), std::min(6.0, w / 2), 6);
        p.fillPath(fill, Style::withAlpha(Style::accent(), 0.85));
    }
}

}  // namespace kelvara
