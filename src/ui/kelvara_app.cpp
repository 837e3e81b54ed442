#include "ui/kelvara_app.h"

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

void KelvaraApp::show() {
    window_->resize(window_->sizeHint());
    window_->show();
}

}  // namespace kelvara
