// SPDX-License-Identifier: GPL-3.0-or-later
// RiskBadge: the small coloured capsule that names a category's deletion
// risk ("安全", "注意", "慎重に") in the risk's colour.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "catalog/records.h"

namespace kelvara {

class RiskBadge : public QWidget {
    Q_OBJECT
  public:
    explicit RiskBadge(Risk risk, QWidget* parent = nullptr);

    Risk risk() const { return risk_; }

    // The badge's text and colour for a risk.
    static QString text(Risk risk);
    static QColor color(Risk risk);
    QString text() const { return text(risk_); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Risk risk_;
};

}  // namespace kelvara
