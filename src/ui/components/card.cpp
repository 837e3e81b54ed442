// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/components/style.h"
#include "ui/components/symbols.h"

namespace kelvara {

Card::Card(const QString& title, const std::optional<std::string>& systemImage, QWidget* parent)
    : RoundedPanel(12, parent), systemImage_(systemImage) {
    setFill(QPalette::Window, 0.6);
    setBorder(0.08);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->setContentsMargins(0, 0, 0, 0);
    if (systemImage_) {
        icon_ = new QLabel(this);
        icon_->setObjectName("cardIcon");
        icon_->setFixedSize(18, 18);
        icon_->setPixmap(Symbols::pixmap(*systemImage_, 16, Style::secondaryText(palette()),
                                         devicePixelRatioF()));
        icon_->setAlignment(Qt::AlignCenter);
        header->addWidget(icon_);
    }
    title_ = new QLabel(title, this);
    title_->setObjectName("cardTitle");
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Style::headline());
    header->addWidget(title_);
    header->addStretch(1);
    outer->addLayout(header);

    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(8);
    content_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    outer->addLayout(content_);
}

QString Card::title() const {
    return title_->text();
}

}  // namespace kelvara
