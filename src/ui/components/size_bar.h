// SPDX-License-Identifier: GPL-3.0-or-later
// SizeBar: a thin capsule bar that shows one size as a share of another. A
// tiny non-zero share still shows a 3-point sliver; shares of 1 or more fill
// the bar; zero or negative shares draw the track only.
#pragma once

#include <QColor>
#include <QWidget>

namespace kelvara {

class SizeBar : public QWidget {
    Q_OBJECT
  public:
    explicit SizeBar(double fraction = 0, QColor color = QColor(), QWidget* parent = nullptr);

    double fraction() const { return fraction_; }
    void setFraction(double fraction);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    // The filled width for a bar `width` wide showing `fraction`.
    static double fillWidth(double width, double fraction);
    // The filled part as drawn now (empty when nothing is filled).
    QRectF fillRect() const;

    // Paints a bar into `rect` (6 high, vertically centred) for delegates.
    static void paint(QPainter* painter, const QRectF& rect, double fraction, const QColor& color,
                      const QColor& trackBase);

    QSize sizeHint() const override { return QSize(80, 6); }
    QSize minimumSizeHint() const override { return QSize(6, 6); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double fraction_ = 0;
    QColor color_;
};

}  // namespace kelvara
