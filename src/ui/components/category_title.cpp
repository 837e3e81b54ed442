// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/components/category_title.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

#include "platform/path_text.h"
#include "ui/components/elided_label.h"
#include "ui/components/risk_badge.h"
#include "ui/components/style.h"
#include "ui/components/symbols.h"

namespace kelvara::CategoryTitle {

QHBoxLayout* row(const CleanCategory& category, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QFont font = Style::title2();
    const int side = QFontMetrics(font).height();
    auto* icon = Symbols::label(category.icon, side, Style::riskColor(category.risk), parent);
    icon->setObjectName(QStringLiteral("categoryIcon"));
    row->addWidget(icon);
    font.setWeight(Style::kSemibold);
    const std::string shown = PathText::singleLine(category.name);
    const QString name = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
    auto* label = new ElidedLabel(name, Qt::ElideMiddle, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("categoryName"));
    row->addWidget(label);
    row->addWidget(new RiskBadge(category.risk, parent), 0, Qt::AlignVCenter);
    return row;
}

}  // namespace kelvara::CategoryTitle
