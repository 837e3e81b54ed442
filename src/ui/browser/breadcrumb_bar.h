// SPDX-License-Identifier: GPL-3.0-or-later
// BreadcrumbBar: the path bar above the entry list, with the "up" button and
// one clickable crumb per level from the category's top level to the folder
// shown; the last crumb is the current folder.
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

#include "model/app_model.h"

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace kelvara {

class BreadcrumbBar : public QWidget {
    Q_OBJECT
  public:
    explicit BreadcrumbBar(AppModel* model, QWidget* parent = nullptr);

    QToolButton* upButton() const { return up_; }
    // The crumb buttons in order, and the number of separators between them.
    QList<QToolButton*> crumbButtons() const { return buttons_; }
    int separatorCount() const { return separators_; }

  private:
    void refresh();
    void rebuild(const std::vector<Crumb>& crumbs);

    QPointer<AppModel> model_;
    QToolButton* up_;
    QScrollArea* scroll_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    QList<QToolButton*> buttons_;
    int separators_ = 0;
    std::vector<Crumb> shown_;
    bool built_ = false;
};

}  // namespace kelvara
