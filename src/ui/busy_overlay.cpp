// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/busy_overlay.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "ui/components/rounded_panel.h"
#include "ui/components/spinner.h"
#include "ui/components/style.h"

namespace kelvara {

BusyOverlay::BusyOverlay(AppModel* model, QWidget* window)
    : QWidget(window), model_(model), window_(window) {
    setObjectName("busyOverlay");
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto* center = new QVBoxLayout(this);
    center->setAlignment(Qt::AlignCenter);
    // A translucent panel in the window colour: the regular material.
    auto* panel = new RoundedPanel(12, this);
    panel->setFill(QPalette::Window, 0.94);
    panel->setBorder(0.1);
    panel_ = panel;
    panel_->setObjectName("busyPanel");
    auto* stack = new QVBoxLayout(panel_);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(12);
    auto* spinner = new Spinner(Spinner::Size::regular, panel_);
    spinner->setObjectName("busySpinner");
    stack->addWidget(spinner, 0, Qt::AlignHCenter);
    message_ = new QLabel(panel_);
    message_->setObjectName("busyMessage");
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    stack->addWidget(message_, 0, Qt::AlignHCenter);
    stop_ = new QPushButton(QStringLiteral("中止"), panel_);
    stop_->setObjectName("busyStop");
    stop_->setAutoDefault(false);
    stack->addWidget(stop_, 0, Qt::AlignHCenter);
    center->addWidget(panel_);
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (model_) model_->stopRunning();
    });

    window_->installEventFilter(this);
    connect(model, &AppModel::busyMessageChanged, this, &BusyOverlay::follow);
    connect(model, &AppModel::canStopChanged, this, &BusyOverlay::followStop);
    hide();
    follow();
    followStop();
}

void BusyOverlay::followStop() {
    const bool can = model_ && model_->canStop();
    stop_->setVisible(can);
    stop_->setEnabled(can);
}

void BusyOverlay::follow() {
    const bool busy = model_ && model_->busyMessage().has_value();
    if (busy) {
        message_->setText(QString::fromStdString(*model_->busyMessage()));
        setGeometry(window_->rect());
        raise();
        if (!isVisible()) {
            qApp->installEventFilter(this);
            previousFocus_ = QApplication::focusWidget();
            disableBars();
            show();
            setFocus(Qt::OtherFocusReason);
        }
    } else if (isVisible()) {
        qApp->removeEventFilter(this);
        hide();
        restoreBars();
        // Give the keyboard back to where it was before the work began.
        if (previousFocus_ && previousFocus_->window() == window_) {
            previousFocus_->setFocus(Qt::OtherFocusReason);
        }
        previousFocus_ = nullptr;
    }
}

void BusyOverlay::disableBars() {
    // Disabled, the bars look dimmed and none of their items can be chosen,
    // whichever way the click or the key comes.
    QList<QWidget*> bars;
    for (auto* bar : window_->findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly)) bars << bar;
    for (auto* bar : window_->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) bars << bar;
    for (QWidget* bar : bars) {
        if (!bar->isEnabled()) continue;  // someone else's to give back
        bar->setEnabled(false);
        disabledBars_ << bar;
    }
}

void BusyOverlay::restoreBars() {
    for (const QPointer<QWidget>& bar : disabledBars_)
        if (bar) bar->setEnabled(true);
    disabledBars_.clear();
}

bool BusyOverlay::belongsToWindow(QObject* object) const {
    if (auto* w = qobject_cast<QWidget*>(object)) {
        if (w == this || isAncestorOf(w)) return false;
        return w->window() == window_;
    }
    if (auto* a = qobject_cast<QAction*>(object)) {
        for (QObject* o = a->parent(); o; o = o->parent()) {
            if (o == window_) return true;
        }
    }
    return false;
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        setGeometry(window_->rect());
        return false;
    }
    if (!isVisible()) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
            // Esc stops the command, wherever the keyboard is.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && model_ &&
                model_->canStop()) {
                model_->stopRunning();
                return true;
            }
            return belongsToWindow(watched);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
            // Nothing under the overlay takes input while the work runs.
            return belongsToWindow(watched);
        default:
            return false;
    }
}

void BusyOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.15)));
}

}  // namespace kelvara
