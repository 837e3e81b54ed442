// SPDX-License-Identifier: GPL-3.0-or-later
// ViewSwitchAction: the category screen's segmented control between the list
// ("リスト") and the map ("マップ") of the folder shown. A toolbar item: each
// toolbar it is put in gets its own pair of buttons, all showing one choice.
#pragma once

#include <QWidgetAction>

namespace kelvara {

class ViewSwitchAction : public QWidgetAction {
    Q_OBJECT
  public:
    explicit ViewSwitchAction(QObject* parent = nullptr);

    bool showsMap() const { return map_; }
    void setShowsMap(bool map);  // silent when unchanged

  signals:
    void showsMapChanged(bool map);

  protected:
    QWidget* createWidget(QWidget* parent) override;

  private:
    bool map_ = false;
};

}  // namespace kelvara
