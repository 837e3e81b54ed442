// SPDX-License-Identifier: GPL-3.0-or-later
// Symbols keep their shapes whatever the palette and the pixel density: every
// symbol of the table, tinted in each risk colour, rendered in a light and a
// dark palette at one and two device pixels per point, is a shape (not a
// solid block, the same drawing at both densities) whose tint stands out from
// the window background. A sheet of all of them goes to build/screenshots/.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "ui/components/style.h"
#include "ui/components/symbols.h"
#include "ui_look.h"

namespace kelvara {
namespace {

using fixtures::ScopedLook;

// What a rendered symbol is made of, seen over the background it sits on.
struct Shape {
    int total = 0;
    int transparent = 0;  // alpha below 10 %
    int opaque = 0;       // alpha above 60 %
    double minContrast = 99;  // of the pixels above 90 %, composited, against the background
};

Shape measure(const QImage& image, const QColor& background) {
    Shape s;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            ++s.total;
            if (c.alphaF() < 0.1f) ++s.transparent;
            if (c.alphaF() > 0.6f) ++s.opaque;
            if (c.alphaF() > 0.9f) {
                const double a = c.alphaF();
                const QColor over = QColor::fromRgbF(
                    float(c.redF() * a + background.redF() * (1 - a)),
                    float(c.greenF() * a + background.greenF() * (1 - a)),
                    float(c.blueF() * a + background.blueF() * (1 - a)));
                s.minContrast = std::min(s.minContrast, Style::contrastRatio(over, background));
            }
        }
    }
    return s;
}

// True when the drawing is one solid patch: a connected piece covering more
// than a quarter of the picture with no opening inside it (a filled circle or
// square where the symbol had lines, marks or holes).
bool solidPatch(const QImage& image) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    auto opaque = [&](int x, int y) { return qAlpha(img.pixel(x, y)) > 128; };
    // Open pixels reachable from the border are outside; the others are openings.
    std::vector<char> outside(std::size_t(w * h), 0);
    std::vector<std::pair<int, int>> todo;
    for (int x = 0; x < w; ++x) todo.insert(todo.end(), {{x, 0}, {x, h - 1}});
    for (int y = 0; y < h; ++y) todo.insert(todo.end(), {{0, y}, {w - 1, y}});
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x < 0 || y < 0 || x >= w || y >= h || outside[std::size_t(y * w + x)] || opaque(x, y))
            continue;
        outside[std::size_t(y * w + x)] = 1;
        todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    int openings = 0, biggest = 0;
    std::vector<char> seen(std::size_t(w * h), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!opaque(x, y) && !outside[std::size_t(y * w + x)]) ++openings;
            if (!opaque(x, y) || seen[std::size_t(y * w + x)]) continue;
            int area = 0;
            todo = {{x, y}};
            while (!todo.empty()) {
                auto [px, py] = todo.back();
                todo.pop_back();
                if (px < 0 || py < 0 || px >= w || py >= h || seen[std::size_t(py * w + px)] ||
                    !opaque(px, py))
                    continue;
                seen[std::size_t(py * w + px)] = 1;
                ++area;
                todo.insert(todo.end(), {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}});
            }
            biggest = std::max(biggest, area);
        }
    }
    return biggest * 4 > w * h && openings == 0;
}

// The alpha of `image` as a mask of `side` x `side` cells (an average per
// cell), so that drawings at different densities can be compared.
std::vector<double> mask(const QImage& image, int side) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<double> out(std::size_t(side * side), 0.0);
    const int k = img.width() / side;
    for (int y = 0; y < side * k; ++y)
        for (int x = 0; x < side * k; ++x)
            out[std::size_t((y / k) * side + x / k)] +=
                img.pixelColor(x, y).alphaF() / double(k * k);
    return out;
}

// How much two masks cover the same cells (intersection over union).
double overlap(const std::vector<double>& a, const std::vector<double>& b) {
    double inter = 0, uni = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        inter += std::min(a[i], b[i]);
        uni += std::max(a[i], b[i]);
    }
    return uni > 0 ? inter / uni : 0;
}

struct Look {
    const char* name;
    bool dark;
};
const Look kLooks[] = {{"light", false}, {"dark", true}};

std::vector<QColor> tints() {
    return {Style::riskColor(Risk::safe), Style::riskColor(Risk::caution),
            Style::riskColor(Risk::danger), Style::accent(),
            Style::primaryText(QApplication::palette())};
}

TEST(SymbolShapes, EverySymbolIsAShapeInEveryTintPaletteAndDensity) {
    const int side = 16;
    for (const Look& look : kLooks) {
        const ScopedLook scoped(look.dark);
        const QColor background = QApplication::palette().color(QPalette::Window);
        for (const QColor& tint : tints()) {
            SCOPED_TRACE(std::string(look.name) + " " + tint.name().toStdString());
            // The tint itself reads against the window and the list backgrounds.
            EXPECT_GE(Style::contrastRatio(tint, background), 3.0);
            EXPECT_GE(Style::contrastRatio(tint, QApplication::palette().color(QPalette::Base)),
                      3.0);
            for (const std::string& name : Symbols::knownSymbols()) {
                SCOPED_TRACE(name);
                std::vector<double> masks[2];
                for (int dpr : {1, 2}) {
                    const QPixmap pm = Symbols::pixmap(name, side, tint, dpr);
                    ASSERT_EQ(pm.size(), QSize(side * dpr, side * dpr)) << "dpr " << dpr;
                    EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), double(dpr));
                    const QImage img = pm.toImage();
                    const Shape s = measure(img, background);
                    // A shape: some of it drawn, some of it left open.
                    EXPECT_GT(s.opaque, s.total / 32) << "dpr " << dpr;
                    EXPECT_GT(s.transparent, s.total / 6) << "dpr " << dpr << ": a solid block";
                    EXPECT_GE(s.minContrast, 2.6) << "dpr " << dpr;
                    EXPECT_FALSE(solidPatch(img)) << "dpr " << dpr << ": a solid patch";
                    masks[dpr - 1] = mask(img, side);
                }
                // Two pixels per point draw the same symbol, only sharper.
                EXPECT_GT(overlap(masks[0], masks[1]), 0.55);
            }
        }
    }
}

// The tint of the same symbol at two densities, in a toolbar-sized icon
// painted the way widgets paint them (QIcon::paint on a 2x device).
TEST(SymbolShapes, PaintedIconsFollowThePaintersDensity) {
    const ScopedLook scoped(true);
    const QColor tint = Style::riskColor(Risk::danger);
    for (const std::string& name : {std::string("trash"), std::string("folder"),
                                    std::string("internaldrive"), std::string("sparkles")}) {
        SCOPED_TRACE(name);
        QImage one(18, 18, QImage::Format_ARGB32_Premultiplied);
        one.fill(Qt::transparent);
        QImage two(36, 36, QImage::Format_ARGB32_Premultiplied);
        two.setDevicePixelRatio(2);
        two.fill(Qt::transparent);
        for (QImage* img : {&one, &two}) {
            QPainter p(img);
            Symbols::tinted(name, tint).paint(&p, QRect(0, 0, 18, 18));
        }
        EXPECT_GT(overlap(mask(one, 18), mask(two, 18)), 0.55);
        const Shape s = measure(two, QApplication::palette().color(QPalette::Window));
        EXPECT_GT(s.transparent, s.total / 6);
        EXPECT_GT(s.opaque, s.total / 32);
        EXPECT_FALSE(solidPatch(two));
    }
}

// Every symbol in every look and density, for a person to look at.
TEST(SymbolShapes, WritesASheetPerLook) {
    const std::vector<std::string> names = Symbols::knownSymbols();
    for (const Look& look : kLooks) {
        const ScopedLook scoped(look.dark);
        const std::vector<QColor> colours = tints();
        const int cell = 40, cols = int(colours.size()) * 2 + 1;
        QImage sheet(cols * cell * 2, int(names.size()) * cell * 2, QImage::Format_ARGB32);
        sheet.setDevicePixelRatio(2);
        sheet.fill(QApplication::palette().color(QPalette::Window));
        QPainter p(&sheet);
        for (int i = 0; i < int(names.size()); ++i) {
            const int y = i * cell;
            p.drawPixmap(QRect(8, y + 8, 24, 24), Symbols::icon(names[i]).pixmap(QSize(24, 24), 2.0));
            for (int t = 0; t < int(colours.size()); ++t) {
                p.drawPixmap(QPoint((1 + 2 * t) * cell + 12, y + 12),
                             Symbols::pixmap(names[i], 16, colours[std::size_t(t)], 1));
                p.drawPixmap(QPoint((2 + 2 * t) * cell + 12, y + 12),
                             Symbols::pixmap(names[i], 16, colours[std::size_t(t)], 2));
            }
        }
        p.end();
        EXPECT_TRUE(sheet.save(fixtures::shotPath(std::string("symbols_") + look.name + ".png")));
    }
}

}  // namespace
}  // namespace kelvara
