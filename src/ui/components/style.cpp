// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace kelvara::Style {

namespace {

double channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The colour for the application's palette: the light or the dark variant,
// then made readable on it. Kept per palette, as rows ask on every paint.
QColor forPalette(QRgb light, QRgb dark) {
    const QPalette palette = QApplication::palette();
    const QRgb window = palette.color(QPalette::Window).rgb();
    const QRgb base = palette.color(QPalette::Base).rgb();
    static QHash<QString, QColor> cache;
    const QString key = QString::number(light, 16) + QLatin1Char(':') + QString::number(dark, 16) +
                        QLatin1Char(':') + QString::number(window, 16) + QLatin1Char(':') +
                        QString::number(base, 16);
    auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    const QColor out = readableOn(QColor(isDark(palette) ? dark : light), palette);
    cache.insert(key, out);
    return out;
}

}  // namespace

bool isDark(const QPalette& palette) {
    return luminance(palette.color(QPalette::Window)) < 0.18;
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& color, const QPalette& palette, double minimum) {
    const QColor window = palette.color(QPalette::Window);
    const QColor base = palette.color(QPalette::Base);
    const bool dark = isDark(palette);
    auto enough = [&](const QColor& c) {
        return contrastRatio(c, window) >= minimum && contrastRatio(c, base) >= minimum;
    };
    QColor c = color.toHsl();
    const float hue = c.hslHueF(), saturation = c.hslSaturationF();
    float lightness = c.lightnessF();
    for (int step = 0; step < 50 && !enough(c); ++step) {
        lightness = std::clamp(lightness + (dark ? 0.02f : -0.02f), 0.0f, 1.0f);
        c = QColor::fromHslF(hue, saturation, lightness, color.alphaF());
    }
    return c.toRgb();
}

QColor green() {
    return forPalette(0xff28a745, 0xff30d158);
}
QColor orange() {
    return forPalette(0xfff08a00, 0xffff9f0a);
}
QColor red() {
    return forPalette(0xffe03030, 0xffff453a);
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
    return forPalette(0xff1f6feb, 0xff4c8dff);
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

// Under a Japanese locale the system's fixed font is often a Japanese one
// (IPAGothic) that draws "~" as an overline, and every pattern of the home
// starts with one: a Latin monospace font with a real tilde comes first, the
// system's fixed font after it for the rest.
QFont patternFont() {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    static const QStringList kWithTilde = [] {
        QStringList found;
        const QStringList installed = QFontDatabase::families();
        for (const char* f : {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono"})
            if (installed.contains(QString::fromLatin1(f))) found << QString::fromLatin1(f);
        return found;
    }();
    if (!kWithTilde.isEmpty()) mono.setFamilies(QStringList(kWithTilde) << mono.families());
    mono.setPointSizeF(caption().pointSizeF());
    return mono;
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
