// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/layouts.h"

#include <QLayout>
#include <QWidget>

namespace kelvara::Layouts {

void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        if (QLayout* l = item->layout()) clear(l);
        delete item;
    }
}

}  // namespace kelvara::Layouts
