// SPDX-License-Identifier: GPL-3.0-or-later
// UsageBar: the volume's usage as a bar 18 high: the used share in the accent
// colour over a faint track that spans the whole width.
#pragma once

#include <QWidget>

namespace kelvara {

class UsageBar : public QWidget {
    Q_OBJECT
  public:
    explicit UsageBar(QWidget* parent = nullptr);

    // The used share, 0 to 1 (clamped when painting); also the "fraction" property.
    double fraction() const;
    void setFraction(double fraction);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kelvara
