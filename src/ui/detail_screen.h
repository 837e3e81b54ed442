// SPDX-License-Identifier: GPL-3.0-or-later
// The base of every screen the detail area shows: a widget that may bring
// toolbar items of its own, which the window shows while the screen is up.
#pragma once

#include <QAction>
#include <QList>
#include <QWidget>

namespace kelvara {

class DetailScreen : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    // Items the window's toolbar shows while this screen is shown, in order.
    virtual QList<QAction*> toolbarActions() const { return {}; }

  signals:
    // The screen's toolbar items changed (for example rescan became stop).
    void toolbarActionsChanged();
};

}  // namespace kelvara
