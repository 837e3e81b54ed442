#include "ui/components/style.h"

#include <QApplication>
#include <QLabel>

namespace kelvara::Style {

QColor green() {
    return QColor(0x28, 0xa7, 0x45);
}
QColor orange() {
    return QColor(0xf0, 0x8a, 0x00);
}
QColor red() {
    return QColor(0xe0, 0x30, 0x30);
}

QColor riskColor(Risk risk) {
    switch (risk) {
        case Risk::safe:
            return green();
        case Risk::caution:
            return orange();
        case Risk::danger:
            return red();
    }
    return green();
}

QColor accent() {
    return QColor(0x1f, 0x6f, 0xeb);
}

QColor primaryText(const QPalette& palette) {
    return palette.color(QPalette::WindowText);
}

QColor secondaryText(const QPalette& palette) {
    return withAlpha(palette.color(QPalette::WindowText), 0.62);
}

QColor tertiaryText(const QPalette& palette) {
    return withAlpha(palette.color(QPalette::WindowText), 0.38);
}

static QFont relative(double factor, QFont::Weight weight) {
    QFont f = QApplication::font();
    double base = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
    f.setPointSizeF(base * factor);
    f.setWeight(weight);
    return f;
}

QFont body() {
    return QApplication::font();
}
QFont caption() {
    return relative(0.88, QFont::Normal);
}
QFont caption2() {
    return relative(0.8, QFont::Normal);
}
QFont callout() {
    return relative(0.95, QFont::Normal);
}
QFont headline() {
    return relative(1.0, QFont::Bold);
}
QFont title2() {
    return relative(1.5, QFont::Normal);
}
QFont title3() {
    return relative(1.3, QFont::Normal);
}

QFont sized(double pointSize, QFont::Weight weight) {
    QFont f = QApplication::font();
    f.setPointSizeF(pointSize);
    f.setWeight(weight);
    return f;
}

QFont monospacedDigits(QFont font) {
    // Qt 6.4 cannot ask the shaper for tabular figures; the fonts we ship
    // with (DejaVu Sans, IPAGothic) draw every digit at one width already.
    return font;
}

QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

void setTone(QWidget* widget, Tone tone) {
    const QPalette base = QApplication::palette();
    switch (tone) {
        case Tone::primary:
            setTextColor(widget, primaryText(base));
            break;
        case Tone::secondary:
            setTextColor(widget, secondaryText(base));
            break;
        case Tone::tertiary:
            setTextColor(widget, tertiaryText(base));
            break;
    }
}

QLabel* label(const QString& text, const QFont& font, Tone tone, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setTextFormat(Qt::PlainText);
    setTone(l, tone);
    return l;
}

}  // namespace kelvara::Style
