// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/risk_badge.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "ui/components/style.h"

namespace kelvara {

RiskBadge::RiskBadge(Risk risk, QWidget* parent) : QWidget(parent), risk_(risk) {
    QFont f = Style::caption2();
    f.setWeight(Style::kSemibold);
    setFont(f);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text(risk_));
}

QString RiskBadge::text(Risk risk) {
    switch (risk) {
        case Risk::safe:
            return QStringLiteral("安全");
        case Risk::caution:
            return QStringLiteral("注意");
        case Risk::danger:
            return QStringLiteral("慎重に");
    }
    return {};
}

QColor RiskBadge::color(Risk risk) {
    return Style::riskColor(risk);
}

QSize RiskBadge::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(text()) + 14, fm.height() + 4);
}

void RiskBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setClipPath(capsule);
    p.fillPath(capsule, Style::withAlpha(color(risk_), 0.15));
    p.setPen(color(risk_));
    p.drawText(r, Qt::AlignCenter, text());
}

}  // namespace kelvara
