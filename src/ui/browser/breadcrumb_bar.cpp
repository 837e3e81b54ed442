// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/breadcrumb_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include "ui/browser/browser_look.h"
#include "ui/components/layouts.h"
#include "ui/components/style.h"
#include "ui/components/symbols.h"

namespace kelvara {

BreadcrumbBar::BreadcrumbBar(AppModel* model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      up_(new QToolButton(this)),
      scroll_(new QScrollArea(this)),
      row_(new QWidget),
      rowLayout_(new QHBoxLayout(row_)) {
    setObjectName(QStringLiteral("breadcrumbBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(4);

    up_->setObjectName(QStringLiteral("upButton"));
    up_->setAutoRaise(true);
    up_->setIcon(Symbols::tinted("chevron.left", Style::primaryText(palette())));
    up_->setToolTip(QStringLiteral("上の階層へ"));
    up_->setFocusPolicy(Qt::NoFocus);
    connect(up_, &QToolButton::clicked, this, [this] {
        if (model_) model_->goUp();
    });
    layout->addWidget(up_);

    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(2);
    rowLayout_->addStretch(1);
    scroll_->setWidget(row_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The crumbs are clicked; the keyboard goes up with Backspace. A Tab stop
    // here would hold the focus with nothing to show or do.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    row_->setAutoFillBackground(false);
    layout->addWidget(scroll_, 1);
    setFixedHeight(up_->sizeHint().height() + 12);
    scroll_->setFixedHeight(up_->sizeHint().height());

    if (model) {
        // The crumbs follow the browsed folder, the category's roots and the
        // selected category.
        connect(model, &AppModel::browserPathChanged, this, &BreadcrumbBar::refresh);
        connect(model, &AppModel::categoryStateChanged, this, &BreadcrumbBar::refresh);
        connect(model, &AppModel::statesChanged, this, &BreadcrumbBar::refresh);
        connect(model, &AppModel::selectedIDChanged, this, &BreadcrumbBar::refresh);
        connect(model, &AppModel::categoriesChanged, this, &BreadcrumbBar::refresh);
    }
    refresh();
}

void BreadcrumbBar::refresh() {
    if (!model_) return;
    up_->setEnabled(model_->canGoUp());
    std::vector<Crumb> crumbs = model_->crumbs();
    if (built_ && crumbs == shown_) return;
    rebuild(crumbs);
}

void BreadcrumbBar::rebuild(const std::vector<Crumb>& crumbs) {
    built_ = true;
    shown_ = crumbs;
    // A crumb's own click may be what rebuilds the bar: the old buttons are
    // deleted once the event loop is back.
    Layouts::clear(rowLayout_);
    buttons_.clear();
    separators_ = 0;

    const QColor text = Style::primaryText(palette());
    const QColor secondary = Style::secondaryText(palette());
    const QColor tertiary = Style::tertiaryText(palette());
    for (std::size_t i = 0; i < crumbs.size(); ++i) {
        if (i > 0) {
            auto* chevron = new QLabel(row_);
            chevron->setObjectName(QStringLiteral("crumbSeparator"));
            const int side = QFontMetrics(Style::caption2()).height();
            chevron->setPixmap(
                Symbols::pixmap("chevron.right", side, tertiary, devicePixelRatioF()));
            rowLayout_->addWidget(chevron);
            ++separators_;
        }
        const bool last = i + 1 == crumbs.size();
        auto* button = new QToolButton(row_);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        // The label is shown verbatim; folder names are bytes, shown lossily.
        button->setText(BrowserLook::text(crumbs[i].label));
        QFont f = button->font();
        f.setWeight(last ? Style::kSemibold : QFont::Normal);
        button->setFont(f);
        QPalette pal = button->palette();
        pal.setColor(QPalette::ButtonText, last ? text : secondary);
        pal.setColor(QPalette::WindowText, last ? text : secondary);
        button->setPalette(pal);
        const std::optional<std::string> path = crumbs[i].path;
        connect(button, &QToolButton::clicked, this, [this, path] {
            if (model_) model_->openFolder(path);
        });
        rowLayout_->addWidget(button);
        buttons_.append(button);
    }
    rowLayout_->addStretch(1);
    // Keep the current folder in sight when the path is longer than the bar.
    QTimer::singleShot(0, scroll_, [s = QPointer<QScrollArea>(scroll_)] {
        if (s) s->horizontalScrollBar()->setValue(s->horizontalScrollBar()->maximum());
    });
}

}  // namespace kelvara
