// SPDX-License-Identifier: GPL-3.0-or-later
// RoundedPanel: a panel painted as a rounded rectangle, the look the overview's
// cards and banner, the tool screens' inset list and the busy overlay share:
// a fill (a palette colour at some opacity, read when painting, or a fixed
// colour) and an optional 1-pixel border in the primary text colour.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPalette>

#include <optional>

namespace kelvara {

class RoundedPanel : public QFrame {
    Q_OBJECT
  public:
    explicit RoundedPanel(qreal radius, QWidget* parent = nullptr);

    // The fill: the palette's `role` at `opacity`, following palette changes.
    void setFill(QPalette::ColorRole role, double opacity = 1.0);
    // The fill: one fixed colour.
    void setFill(const QColor& color);
    // A border of the primary text colour at `opacity`; 0 draws none.
    void setBorder(double opacity);

    qreal radius() const { return radius_; }
    QColor fillColor() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    qreal radius_;
    QPalette::ColorRole fillRole_ = QPalette::Window;
    double fillOpacity_ = 1.0;
    std::optional<QColor> fixedFill_;
    double border_ = 0;
};

}  // namespace kelvara
