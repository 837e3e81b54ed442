// SPDX-License-Identifier: GPL-3.0-or-later
// ElidedLabel: a one-line label that shortens its text with "…" (at the end
// or in the middle) instead of growing or clipping when space runs out.
#pragma once

#include <QLabel>

namespace kelvara {

class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(const QString& text = {}, Qt::TextElideMode mode = Qt::ElideRight,
                         QWidget* parent = nullptr);

    // The full text (QLabel::text() returns it too; only the drawing elides).
    QString fullText() const { return text(); }
    void setElideMode(Qt::TextElideMode mode);

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::TextElideMode mode_;
};

}  // namespace kelvara
