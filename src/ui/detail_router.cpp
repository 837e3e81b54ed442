// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/detail_router.h"

#include <QVBoxLayout>

#include <algorithm>

#include "model/app_model.h"
#include "ui/browser/view_switch.h"
#include "ui/category_detail_view.h"
#include "ui/detail_screen.h"
#include "ui/overview_view.h"
#include "ui/tool_screens.h"

namespace kelvara {

DetailRouter::DetailRouter(AppModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("detailRouter");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(model, &AppModel::selectedIDChanged, this, &DetailRouter::route);
    connect(model, &AppModel::categoriesChanged, this, &DetailRouter::route);
    route();
}

void DetailRouter::setWidthBounds(int floor, int ceiling) {
    floor_ = floor;
    ceiling_ = std::max(floor, ceiling);
    updateGeometry();
}

QSize DetailRouter::minimumSizeHint() const {
    const QSize own = QWidget::minimumSizeHint();
    return QSize(std::clamp(own.width(), floor_, ceiling_), own.height());
}

DetailScreen* DetailRouter::makeScreen(AppModel* model,
                                       const std::optional<CleanCategory>& category,
                                       QWidget* parent) {
    if (!category) return new OverviewView(model, parent);
    switch (category->kind) {
        case CategoryKind::folders:
            return new CategoryDetailView(model, *category, parent);
        case CategoryKind::snapshots:
            return new SnapshotsView(model, *category, parent);
        case CategoryKind::runtimes:
            return new RuntimesView(model, *category, parent);
    }
    return new OverviewView(model, parent);
}

void DetailRouter::route() {
    if (!model_) return;
    const std::optional<CleanCategory> category = model_->selectedCategory();
    std::optional<std::string> id;
    if (category) id = category->id;
    if (built_ && id == shownId_ && screen_) return;
    built_ = true;
    shownId_ = id;
    if (screen_) {
        layout()->removeWidget(screen_);
        screen_->hide();
        screen_->deleteLater();
    }
    screen_ = makeScreen(model_, category, this);
    if (auto* detail = qobject_cast<CategoryDetailView*>(screen_.data())) {
        detail->setShowsMap(showsMap_);
        connect(detail->viewSwitch(), &ViewSwitchAction::showsMapChanged, this,
                [this](bool map) { showsMap_ = map; });
    }
    layout()->addWidget(screen_);
    screen_->show();
    emit screenChanged(screen_);
}

}  // namespace kelvara
