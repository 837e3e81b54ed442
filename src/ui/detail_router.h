// SPDX-License-Identifier: GPL-3.0-or-later
// DetailRouter: the detail column. It shows the screen that fits the
// model's selected category (the overview when there is none) and builds a
// fresh screen whenever the selected category changes, so a screen's own
// state never carries over to another category.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

#include "catalog/records.h"

namespace kelvara {

class AppModel;
class DetailScreen;

class DetailRouter : public QWidget {
    Q_OBJECT
  public:
    explicit DetailRouter(AppModel* model, QWidget* parent = nullptr);

    DetailScreen* currentScreen() const { return screen_; }
    // The id of the category shown, or nothing for the overview.
    const std::optional<std::string>& currentCategoryId() const { return shownId_; }

    // The screen for a selection: the overview for none, else by kind.
    static DetailScreen* makeScreen(AppModel* model, const std::optional<CleanCategory>& category,
                                    QWidget* parent);

    // The narrowest the router may be: what the screen shown needs, but no
    // less than `floor` and no more than `ceiling`.
    void setWidthBounds(int floor, int ceiling);
    QSize minimumSizeHint() const override;

  signals:
    void screenChanged(DetailScreen* screen);

  private:
    void route();

    QPointer<AppModel> model_;
    QPointer<DetailScreen> screen_;
    std::optional<std::string> shownId_;
    bool built_ = false;
    // The category screen's choice of list or map, kept across screens for
    // as long as the window is open.
    bool showsMap_ = false;
    int floor_ = 0;
    int ceiling_ = QWIDGETSIZE_MAX;
};

}  // namespace kelvara
