// SPDX-License-Identifier: GPL-3.0-or-later
// KelvaraApp: the application entry: it makes the one AppModel when the
// program starts, keeps it for the life of the process and opens the main
// window over it.
#pragma once

#include <QSize>

#include <memory>

#include "model/app_model.h"

namespace kelvara {

class MainWindow;

class KelvaraApp {
  public:
    explicit KelvaraApp(AppModel::Config config);
    ~KelvaraApp();
    KelvaraApp(const KelvaraApp&) = delete;
    KelvaraApp& operator=(const KelvaraApp&) = delete;

    AppModel& model() const { return *model_; }
    MainWindow& window() const { return *window_; }
    // Opens the window; its first appearance starts the start-up scan.
    void show();
    // The window's first size: its ideal size fitted to the screen's
    // available area (empty when unknown), but not below its minimum.
    static QSize firstSize(QSize hint, QSize minimum, QSize available);

  private:
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace kelvara
