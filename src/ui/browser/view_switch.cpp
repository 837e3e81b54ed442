// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/view_switch.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace kelvara {

ViewSwitchAction::ViewSwitchAction(QObject* parent) : QWidgetAction(parent) {
    setObjectName(QStringLiteral("viewSwitchAction"));
    setText(QStringLiteral("表示"));
}

void ViewSwitchAction::setShowsMap(bool map) {
    if (map == map_) return;
    map_ = map;
    emit showsMapChanged(map);
}

QWidget* ViewSwitchAction::createWidget(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("viewSwitch"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    // The chosen half is filled with the palette's selection colour, which
    // every theme keeps apart from its buttons: the style's own checked
    // look (a slightly darker bevel) cannot be told from the other half
    // under a dark palette. The keyboard's half is ringed in that colour.
    box->setStyleSheet(
        QStringLiteral("QToolButton { padding: 2px 10px; border: 1px solid palette(mid);"
                       " background: palette(button); color: palette(button-text); }"
                       "QToolButton:checked { background: palette(highlight);"
                       " color: palette(highlighted-text); border-color: palette(highlight); }"
                       "QToolButton:focus { border-color: palette(highlight); }"));
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    auto make = [&](const QString& text, const char* name, bool map) {
        auto* b = new QToolButton(box);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setCheckable(true);
        b->setChecked(map == map_);
        b->setAutoRaise(false);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        group->addButton(b);
        row->addWidget(b);
        connect(b, &QToolButton::toggled, this, [this, map](bool on) {
            if (on) setShowsMap(map);
        });
        connect(this, &ViewSwitchAction::showsMapChanged, b,
                [b, map](bool shown) { b->setChecked(shown == map); });
        return b;
    };
    make(QStringLiteral("リスト"), "listViewButton", false);
    make(QStringLiteral("マップ"), "mapViewButton", true);
    return box;
}

}  // namespace kelvara
