// SPDX-License-Identifier: GPL-3.0-or-later
// Spinner: an indeterminate progress indicator in the three control sizes
// (mini, small, regular). It animates only while visible. Delegates that
// paint rows call paint() with the shared phase.
#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace kelvara {

class Spinner : public QWidget {
    Q_OBJECT
  public:
    enum class Size { mini, small, regular };

    explicit Spinner(Size size = Size::small, QWidget* parent = nullptr);

    static int diameter(Size size);  // 10, 14, 24
    // The animation step shared by every spinner (0..11), from the clock.
    static int phase();
    // Draws one frame into `rect` (a square) in `color`.
    static void paint(QPainter* painter, const QRectF& rect, int phase, const QColor& color);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    Size size_;
    QTimer* timer_;
};

}  // namespace kelvara
