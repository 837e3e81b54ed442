// SPDX-License-Identifier: GPL-3.0-or-later
// Divider: the thin horizontal line between a screen's parts and between the
// rows of a list, in the primary text colour at a low opacity.
#pragma once

#include <QFrame>

namespace kelvara {

class Divider : public QFrame {
    Q_OBJECT
  public:
    // Between the parts of a screen.
    static constexpr double kSection = 0.12;
    // Between the rows of a list, fainter.
    static constexpr double kRow = 0.06;

    explicit Divider(QWidget* parent, double opacity = kSection);
};

}  // namespace kelvara
