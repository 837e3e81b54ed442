// SPDX-License-Identifier: GPL-3.0-or-later
// SidebarView: the window's left column: the list of the overview and every
// category under its group heading, with risk-tinted icons and live sizes,
// a context menu per category row and the footer pinned below the list.
// The list's selection is the model's selectedID, both ways.
#pragma once

#include <QPointer>
#include <QWidget>

#include "catalog/records.h"

class QListView;
class QMenu;
class QTimer;

namespace kelvara {

class AppModel;
class SidebarFooter;
class SidebarModel;

class SidebarView : public QWidget {
    Q_OBJECT
  public:
    explicit SidebarView(AppModel* model, QWidget* parent = nullptr);

    QListView* list() const { return list_; }
    SidebarModel* rows() const { return rows_; }
    SidebarFooter* footer() const { return footer_; }

    // The context menu of a category (nullptr when it would be empty). The
    // caller owns it.
    QMenu* contextMenuFor(const CleanCategory& category, QWidget* parent = nullptr);

  signals:
    // Enter or Return on the selected row: the user wants into its screen.
    void rowEntered();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void selectFromModel();
    void selectionChangedByUser();
    void showContextMenu(const QPoint& pos);
    void animateSpinners();

    QPointer<AppModel> model_;
    SidebarModel* rows_;
    QListView* list_;
    SidebarFooter* footer_;
    QTimer* spinTimer_;
    bool syncing_ = false;
};

}  // namespace kelvara
