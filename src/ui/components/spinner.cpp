// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/spinner.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include <cmath>

#include "ui/components/style.h"

namespace kelvara {

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 80;
}  // namespace

Spinner::Spinner(Size size, QWidget* parent)
    : QWidget(parent), size_(size), timer_(new QTimer(this)) {
    setFixedSize(sizeHint());
    timer_->setInterval(kStepMs);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setAccessibleName(QStringLiteral("progress"));
}

int Spinner::diameter(Size size) {
    switch (size) {
        case Size::mini:
            return 10;
        case Size::small:
            return 14;
        case Size::regular:
            return 24;
    }
    return 14;
}

int Spinner::phase() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<int>((clock.elapsed() / kStepMs) % kSpokes);
}

void Spinner::paint(QPainter* painter, const QRectF& rect, int phase, const QColor& color) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const double r = std::min(rect.width(), rect.height()) / 2;
    const QPointF c = rect.center();
    const double width = std::max(1.2, r / 4.5);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current phase is darkest; the others fade behind it.
        const int age = (phase - i + kSpokes) % kSpokes;
        QColor col = color;
        col.setAlphaF(
            static_cast<float>(color.alphaF() * (1.0 - age / double(kSpokes)) * 0.9 + 0.1));
        QPen pen(col, width, Qt::SolidLine, Qt::RoundCap);
        painter->setPen(pen);
        const double a = 2 * M_PI * i / kSpokes - M_PI / 2;
        const QPointF dir(std::cos(a), std::sin(a));
        painter->drawLine(c + dir * (r * 0.45), c + dir * (r - width / 2));
    }
    painter->restore();
}

QSize Spinner::sizeHint() const {
    return QSize(diameter(size_), diameter(size_));
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(&p, rect(), phase(), Style::secondaryText(palette()));
}

void Spinner::showEvent(QShowEvent* event) {
    timer_->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

}  // namespace kelvara
