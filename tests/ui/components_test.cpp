// SPDX-License-Identifier: GPL-3.0-or-later
// The shared widgets: the size bar's fill rule, the risk badge, the card's
// header, the rounded panel and the layout clearing the screens share, file
// icons for bytes paths, and the symbol table (every symbol the screens use
// resolves in the installed theme and takes its tint).
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "fixtures/temp_dir.h"
#include "ui/components/card.h"
#include "ui/components/file_icon.h"
#include "ui/components/layouts.h"
#include "ui/components/risk_badge.h"
#include "ui/components/rounded_panel.h"
#include "ui/components/size_bar.h"
#include "ui/components/style.h"
#include "ui/components/symbols.h"
#include "ui_look.h"

namespace kelvara {
namespace {

TEST(SizeBar, FillFollowsTheShareWithAVisibleMinimumAndClamps) {
    struct Case {
        double width, fraction, fill;
    };
    const std::vector<Case> cases = {
        {200, 0, 0},     {200, 0.001, 3}, {200, 0.5, 100}, {200, 1, 200},
        {200, 1.5, 200}, {200, -0.2, 0},  {2, 0.5, 2},     {200, std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.fraction);
        EXPECT_DOUBLE_EQ(SizeBar::fillWidth(c.width, c.fraction), c.fill);
    }
}

TEST(SizeBar, DrawsTheTrackAndTheFillInItsColour) {
    SizeBar bar(0.5, QColor(Qt::red));
    bar.resize(200, 6);
    EXPECT_EQ(bar.height(), 6);
    EXPECT_DOUBLE_EQ(bar.fillRect().width(), 100);
    const QImage img = bar.grab().toImage();
    const QColor inFill = img.pixelColor(50, 3);
    const QColor inTrack = img.pixelColor(150, 3);
    EXPECT_GT(inFill.red(), inFill.green() + 80);
    EXPECT_LT(std::abs(inTrack.red() - inTrack.green()), 20);  // grey, not red
    bar.setFraction(0);
    EXPECT_DOUBLE_EQ(bar.fillRect().width(), 0);
}

TEST(RiskBadge, EachRiskHasItsTextAndColour) {
    struct Case {
        Risk risk;
        const char* text;
        QColor color;
    };
    const std::vector<Case> cases = {
        {Risk::safe, "安全", Style::green()},
        {Risk::caution, "注意", Style::orange()},
        {Risk::danger, "慎重に", Style::red()},
    };
    for (const Case& c : cases) {
        RiskBadge badge(c.risk);
        EXPECT_EQ(badge.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(RiskBadge::color(c.risk), c.color);
        badge.resize(badge.sizeHint());
        const QImage img = badge.grab().toImage();
        // The background is the same hue, much lighter: the centre-left
        // padding shows it.
        const QColor bg = img.pixelColor(3, img.height() / 2);
        EXPECT_GT(bg.lightness(), c.color.lightness());
        EXPECT_NEAR(bg.hslHue(), c.color.hslHue(), 12);
    }
    EXPECT_EQ(QColor(Style::green()).name() != Style::red().name(), true);
}

TEST(Card, HeaderShowsTheSymbolOnlyWhenGiven) {
    Card with(QStringLiteral("起動ディスク"), std::string("internaldrive"));
    ASSERT_NE(with.iconLabel(), nullptr);
    EXPECT_FALSE(with.iconLabel()->pixmap().isNull());
    EXPECT_EQ(with.title(), QStringLiteral("起動ディスク"));
    Card without(QStringLiteral("履歴"));
    EXPECT_EQ(without.iconLabel(), nullptr);
    EXPECT_EQ(without.findChildren<QLabel*>().size(), 1);
    auto* content = new QLabel(QStringLiteral("中身"));
    without.contentLayout()->addWidget(content);
    EXPECT_EQ(content->parentWidget(), &without);
}

// What the panel itself paints, on a transparent image.
QImage paintedBy(QWidget& w) {
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

TEST(RoundedPanel, FillsInsideTheCornersAndFollowsThePalette) {
    RoundedPanel panel(10);
    panel.resize(100, 40);
    panel.setFill(QColor(255, 0, 0));
    QImage img = paintedBy(panel);
    EXPECT_EQ(img.pixelColor(50, 20), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);           // outside the rounded corner
    EXPECT_EQ(img.pixelColor(50, 0), QColor(255, 0, 0));  // no border: filled to the edge
    // A palette fill is read when painting: a new palette repaints in its colour.
    panel.setFill(QPalette::Base, 1.0);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Base, QColor(0, 0, 255));
    panel.setPalette(pal);
    EXPECT_EQ(panel.fillColor(), QColor(0, 0, 255));
    EXPECT_EQ(paintedBy(panel).pixelColor(50, 20), QColor(0, 0, 255));
    // A border darkens the edge against a white fill, and only the edge.
    pal.setColor(QPalette::Base, QColor(255, 255, 255));
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
    panel.setPalette(pal);
    panel.setBorder(0.5);
    img = paintedBy(panel);
    EXPECT_LT(img.pixelColor(50, 0).red(), 200);
    EXPECT_EQ(img.pixelColor(50, 20), QColor(255, 255, 255));
}

TEST(Layouts, ClearTakesEveryRowOutAtOnceAndDeletesItLater) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    QPointer<QLabel> first = new QLabel("a", &host);
    column->addWidget(first);
    auto* nested = new QHBoxLayout;
    QPointer<QLabel> inner = new QLabel("b", &host);
    nested->addWidget(inner);
    column->addLayout(nested);
    column->addStretch(1);
    Layouts::clear(column);
    EXPECT_EQ(column->count(), 0);
    // Out of the tree at once: a rebuilt list never finds its old rows.
    EXPECT_TRUE(host.findChildren<QLabel*>().isEmpty());
    ASSERT_TRUE(first && inner);  // not yet deleted: one may be a signal's sender
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_FALSE(inner);
}

TEST(FileIcon, GivesAnIconForFilesFoldersAndOddNames) {
    // Only the name is looked at: neither path needs to exist.
    EXPECT_FALSE(FileIcon::iconFor("/nowhere/folder", true).isNull());
    EXPECT_FALSE(FileIcon::iconFor("/nowhere/report.txt", false).isNull());
    EXPECT_FALSE(FileIcon::iconFor("/nowhere/caf\xe9-\xff.bin", false).isNull());  // not UTF-8
    EXPECT_FALSE(FileIcon::iconFor("", false).isNull());
}

// Every symbol name used by a screen or by the catalog.
std::vector<std::string> usedSymbols() {
    std::vector<std::string> names = {
        "folder.badge.plus",
        "arrow.clockwise",
        "gauge.with.dots.needle.33percent",
        "chevron.right",
        "chevron.left",
        "internaldrive",
        "exclamationmark.triangle.fill",
        "sparkles",
        "trash",
        "wrench.and.screwdriver",
        "chart.bar",
        "clock",
        "stop.circle",
        "folder",
        "lock.fill",
        "xmark.bin",
        "tray",
        "arrow.turn.down.right",
        "clock.arrow.2.circlepath",
        "iphone",
        "applewatch",
        "appletv",
        "visionpro",
        "square.stack.3d.down.right",
    };
    for (const CleanCategory& c : Catalog::build("/h", "/t")) names.push_back(c.icon);
    for (const CleanCategory& c : Catalog::buildLinux({.home = "/h"})) names.push_back(c.icon);
    return names;
}

int opaquePixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 40;
    return n;
}

TEST(Symbols, EverySymbolUsedResolvesInTheThemeAndIsNeverBlank) {
    for (const std::string& name : usedSymbols()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Symbols::resolvesInTheme(name)) << "no theme icon for " << name;
        const QImage img = Symbols::pixmap(name, 16, Qt::black).toImage();
        EXPECT_EQ(img.size(), QSize(16, 16));
        EXPECT_GT(opaquePixels(img), 8);
    }
    // An unknown name still draws something.
    EXPECT_FALSE(Symbols::resolvesInTheme("no.such.symbol"));
    EXPECT_GT(opaquePixels(Symbols::pixmap("no.such.symbol", 16, Qt::black).toImage()), 8);
}

TEST(Symbols, TintRecoloursEveryVisiblePixel) {
    for (Risk risk : {Risk::safe, Risk::caution, Risk::danger}) {
        const QColor tint = Style::riskColor(risk);
        const QImage img = Symbols::pixmap("trash", 22, tint).toImage();
        int checked = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.alpha() < 160) continue;
                EXPECT_NEAR(c.red(), tint.red(), 4);
                EXPECT_NEAR(c.green(), tint.green(), 4);
                EXPECT_NEAR(c.blue(), tint.blue(), 4);
                ++checked;
            }
        }
        EXPECT_GT(checked, 5);
    }
}

// A contact sheet of every symbol, for a person to look at.
TEST(Symbols, WritesAContactSheet) {
    const std::vector<std::string> names = Symbols::knownSymbols();
    const int cols = 3, cellW = 300, cellH = 26;
    const int rows = (int(names.size()) + cols - 1) / cols;
    QImage sheet(cols * cellW, rows * cellH, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    for (int i = 0; i < int(names.size()); ++i) {
        const int x = (i % cols) * cellW, y = (i / cols) * cellH;
        const QColor tint = i % 3 == 0   ? Style::green()
                            : i % 3 == 1 ? Style::orange()
                                         : Style::red();
        p.drawPixmap(x + 4, y + 4, Symbols::pixmap(names[i], 18, tint));
        p.drawPixmap(x + 26, y + 4, Symbols::icon(names[i]).pixmap(18, 18));
        p.setPen(Qt::black);
        p.drawText(
            QRect(x + 50, y, cellW - 50, cellH), Qt::AlignVCenter,
            QString::fromStdString(names[i]) + " → " + Symbols::themeNames(names[i]).value(0));
    }
    p.end();
    EXPECT_TRUE(sheet.save(fixtures::shotPath("symbols.png")));
}

}  // namespace
}  // namespace kelvara
