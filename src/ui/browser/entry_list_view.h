// SPDX-License-Identifier: GPL-3.0-or-later
// EntryListView: the folder browser's list. Rows are painted by
// EntryRowDelegate over EntryListModel; the selection is the AppModel's
// entrySelection in both directions; a context menu acts on its targets; an
// empty or error state lies over the list when there is nothing to show.
#pragma once

#include <QListView>
#include <QPointer>

#include <string>
#include <vector>

#include "catalog/records.h"

class QLabel;
class QMenu;
class QTimer;

namespace kelvara {

class AppModel;
class EntryListModel;
class EntryRowDelegate;

class EntryListView : public QListView {
    Q_OBJECT
  public:
    explicit EntryListView(AppModel* model, QWidget* parent = nullptr);

    EntryListModel* entryModel() const { return entries_; }
    EntryRowDelegate* rowDelegate() const { return delegate_; }

    // The paths a context-menu action on `row` applies to: the whole selection
    // when the row is selected, else the row alone.
    std::vector<std::string> targetsFor(int row) const;
    // The context menu of a row (owned by the caller); its actions act on
    // targetsFor(row) at the moment they are triggered.
    QMenu* contextMenuFor(int row, QWidget* parent);
    // The same menu for an entry of the model's rows (the map shows it too).
    static QMenu* contextMenuFor(AppModel* model, const Entry& entry, QWidget* parent);

    // The state shown over the list, for tests: empty when none.
    QString overlayTitle() const;
    QString overlayDescription() const;
    bool overlayVisible() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A right click opens the menu without touching the selection.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Enter and Return open the focused folder.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void enter(const QModelIndex& index);
    void pushSelectionToModel();
    void pullSelectionFromModel();
    void dropVanishedFromSelection();
    void updateOverlay();
    void placeOverlay();
    void tickSpinners();

    QPointer<AppModel> model_;
    EntryListModel* entries_;
    EntryRowDelegate* delegate_;
    QWidget* overlay_;
    QLabel* overlayIcon_;
    QLabel* overlayTitle_;
    QLabel* overlayText_;
    QTimer* spinTimer_;
    bool syncing_ = false;
};

}  // namespace kelvara
