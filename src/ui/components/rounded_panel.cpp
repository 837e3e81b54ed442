// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/rounded_panel.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/components/style.h"

namespace kelvara {

RoundedPanel::RoundedPanel(qreal radius, QWidget* parent) : QFrame(parent), radius_(radius) {}

void RoundedPanel::setFill(QPalette::ColorRole role, double opacity) {
    fillRole_ = role;
    fillOpacity_ = opacity;
    fixedFill_.reset();
    update();
}

void RoundedPanel::setFill(const QColor& color) {
    fixedFill_ = color;
    update();
}

void RoundedPanel::setBorder(double opacity) {
    border_ = opacity;
    update();
}

QColor RoundedPanel::fillColor() const {
    if (fixedFill_) return *fixedFill_;
    return Style::withAlpha(palette().color(fillRole_), fillOpacity_);
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(rect());
    // A 1-pixel line is centred on the path: inset by half a pixel it falls
    // on whole pixels inside the widget instead of half outside it.
    if (border_ > 0) r.adjust(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, radius_, radius_);
    p.fillPath(path, fillColor());
    if (border_ > 0) {
        p.setPen(QPen(Style::withAlpha(Style::primaryText(palette()), border_), 1));
        p.drawPath(path);
    }
}

}  // namespace kelvara
