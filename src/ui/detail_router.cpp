#include "ui/detail_router.h"

#include <QLabel>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "ui/detail_screen.h"
#include "ui/overview_view.h"

#if __has_include("ui/category_detail_view.h")
#include "ui/category_detail_view.h"
#define KELVARA_HAVE_CATEGORY_VIEW 1
#endif
#if __has_include("ui/tool_screens.h")
#include "ui/tool_screens.h"
#define KELVARA_HAVE_SPECIAL_SCREENS 1
#endif

namespace kelvara {

namespace {

#if !defined(KELVARA_HAVE_CATEGORY_VIEW) || !defined(KELVARA_HAVE_SPECIAL_SCREENS)
// Stands in for a screen this build does not have yet.
class PlaceholderScreen : public DetailScreen {
  public:
    PlaceholderScreen(const CleanCategory& category, QWidget* parent) : DetailScreen(parent) {
        setObjectName("placeholderScreen");
        auto* l = new QVBoxLayout(this);
        auto* label = new QLabel(QString::fromStdString(category.name), this);
        label->setAlignment(Qt::AlignCenter);
        l->addWidget(label);
    }
};
#endif

}  // namespace

DetailRouter::DetailRouter(AppModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("detailRouter");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(model, &AppModel::selectedIDChanged, this, &DetailRouter::route);
    connect(model, &AppModel::categoriesChanged, this, &DetailRouter::route);
    route();
}

DetailScreen* DetailRouter::makeScreen(AppModel* model,
                                       const std::optional<CleanCategory>& category,
                                       QWidget* parent) {
    if (!category) return new OverviewView(model, parent);
    switch (category->kind) {
        case CategoryKind::folders:
#ifdef KELVARA_HAVE_CATEGORY_VIEW
            return new CategoryDetailView(model, *category, parent);
#else
            return new PlaceholderScreen(*category, parent);
#endif
        case CategoryKind::snapshots:
#ifdef KELVARA_HAVE_SPECIAL_SCREENS
            return new SnapshotsView(model, *category, parent);
#else
            return new PlaceholderScreen(*category, parent);
#endif
        case CategoryKind::runtimes:
#ifdef KELVARA_HAVE_SPECIAL_SCREENS
            return new RuntimesView(model, *category, parent);
#else
            return new PlaceholderScreen(*category, parent);
#endif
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
    layout()->addWidget(screen_);
    screen_->show();
    emit screenChanged(screen_);
}

}  // namespace kelvara
