// SPDX-License-Identifier: GPL-3.0-or-later
// Card: the titled panel that frames each section of the overview: a header
// (optional symbol and a headline title) over the caller's content, on a
// rounded, lightly bordered background.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "ui/components/rounded_panel.h"

class QLabel;
class QVBoxLayout;

namespace kelvara {

class Card : public RoundedPanel {
    Q_OBJECT
  public:
    explicit Card(const QString& title,
                  const std::optional<std::string>& systemImage = std::nullopt,
                  QWidget* parent = nullptr);

    // Put the card's content here (leading-aligned, 12 below the header).
    QVBoxLayout* contentLayout() const { return content_; }

    QString title() const;
    const std::optional<std::string>& systemImage() const { return systemImage_; }
    // The header's symbol label; nullptr for a card without a symbol.
    QLabel* iconLabel() const { return icon_; }
    QLabel* titleLabel() const { return title_; }

  private:
    std::optional<std::string> systemImage_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QVBoxLayout* content_ = nullptr;
};

}  // namespace kelvara
