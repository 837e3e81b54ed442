// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/divider.h"

#include "ui/components/style.h"

namespace kelvara {

Divider::Divider(QWidget* parent, double opacity) : QFrame(parent) {
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Plain);
    setFixedHeight(1);
    Style::setTextColor(this, Style::withAlpha(Style::primaryText(palette()), opacity));
}

}  // namespace kelvara
