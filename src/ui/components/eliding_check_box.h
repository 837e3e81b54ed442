// SPDX-License-Identifier: GPL-3.0-or-later
// ElidingCheckBox: a checkbox whose label shortens with an ellipsis when its
// place is narrow, instead of widening the whole screen past the window's
// edge. text() keeps the full label.
#pragma once

#include <QCheckBox>

namespace kelvara {

class ElidingCheckBox : public QCheckBox {
    Q_OBJECT
  public:
    using QCheckBox::QCheckBox;

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kelvara
