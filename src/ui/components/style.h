// SPDX-License-Identifier: GPL-3.0-or-later
// The window's shared look: the risk colours, the dimmed text colours and the
// text styles (caption, headline, title sizes) every screen uses, so that all
// screens agree on them.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include "catalog/records.h"

class QLabel;
class QWidget;

namespace kelvara::Style {

// Risk colours: green for safe, orange for caution, red for danger. Each is
// the variant for the application's palette (brighter on a dark window) and
// stands out from its window and list backgrounds by at least 3:1.
QColor green();
QColor orange();
QColor red();
QColor riskColor(Risk risk);

// The accent colour (bars, the disk usage fill, prominent buttons), chosen
// for the palette the same way.
QColor accent();

// True when the palette's window is dark (a dark theme).
bool isDark(const QPalette& palette);
// The contrast ratio of two opaque colours (1 to 21), from their relative
// luminance as WCAG defines it.
double contrastRatio(const QColor& a, const QColor& b);
// `color` made lighter (on a dark palette) or darker (on a light one) just
// enough to reach `minimum` against both the window and the base colours.
QColor readableOn(const QColor& color, const QPalette& palette, double minimum = 3.0);

// Foreground colours derived from a palette's window text: primary is the
// text colour itself, secondary and tertiary are progressively dimmer.
QColor primaryText(const QPalette& palette);
QColor secondaryText(const QPalette& palette);
QColor tertiaryText(const QPalette& palette);

// Text styles, relative to the application font.
QFont body();
QFont caption();   // small text
QFont caption2();  // smaller still (badges, chevrons)
QFont callout();   // a little below body
QFont headline();  // bold label
QFont title2();
QFont title3();
// The semibold weight of the texts. The installed faces have no semibold:
// asked for one, the Latin face answers with its bold while the Japanese face,
// which has no bold at all, stays regular (it is emboldened only from bold
// up), so one title would mix two weights. Bold gives both scripts one weight.
inline constexpr QFont::Weight kSemibold = QFont::Bold;
// A font at an explicit point size and weight (e.g. the 30-point sizes).
QFont sized(double pointSize, QFont::Weight weight = QFont::Normal);

// Digits of equal width, so sizes do not jitter while they count up.
QFont monospacedDigits(QFont font);
// The catalog patterns' monospace font (a Latin one with a real tilde first).
QFont patternFont();

// A colour at the given opacity (0..1).
QColor withAlpha(QColor color, double opacity);

// Convenience: a QLabel in a text style and colour. `role` is one of
// "primary", "secondary", "tertiary"; a custom colour wins when valid.
enum class Tone { primary, secondary, tertiary };
QLabel* label(const QString& text, const QFont& font, Tone tone = Tone::primary,
              QWidget* parent = nullptr);
// Sets a label's text colour, keeping the rest of its palette.
void setTextColor(QWidget* widget, const QColor& color);
void setTone(QWidget* widget, Tone tone);

}  // namespace kelvara::Style
