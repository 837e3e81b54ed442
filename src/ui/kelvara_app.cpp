// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kelvara_app.h"

#include <QScreen>

#include "ui/main_window.h"

namespace kelvara {

KelvaraApp::KelvaraApp(AppModel::Config config)
    : model_(std::make_unique<AppModel>(std::move(config))),
      window_(std::make_unique<MainWindow>(model_.get())) {}

KelvaraApp::~KelvaraApp() {
    // The window reads the model until it is gone.
    window_.reset();
    model_.reset();
}

QSize KelvaraApp::firstSize(QSize hint, QSize minimum, QSize available) {
    // At a scale of 2 the ideal size can pass the screen: the window opens
    // inside the screen's free area, never below its own minimum.
    if (available.isEmpty()) return hint;
    return hint.boundedTo(available).expandedTo(minimum);
}

void KelvaraApp::show() {
    QSize available;
    if (const QScreen* screen = window_->screen()) {
        // The frame is not known before the first show: a title bar's worth
        // is kept free for it.
        available = screen->availableGeometry().size() - QSize(0, 40);
    }
    window_->resize(firstSize(window_->sizeHint(), window_->minimumSizeHint(), available));
    window_->show();
}

}  // namespace kelvara
