// SPDX-License-Identifier: GPL-3.0-or-later
// SidebarModel: the rows of the sidebar list (the overview row, the group
// headings that have categories, one row per category) and, per category,
// what its trailing part shows. A scan's progress changes one row only.
#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

#include "catalog/records.h"

namespace kelvara {

class AppModel;

class SidebarModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum class RowKind { overview, heading, category };
    // What a category row shows at its right end.
    enum class Trailing { chevron, dash, scanning, size, none };
    enum class Tone { primary, secondary, tertiary };

    enum Role {
        KindRole = Qt::UserRole + 1,  // RowKind as int
        IdRole,            // QByteArray: the id's bytes ("__overview__" for the overview)
        SymbolRole,        // QByteArray: the symbol name
        RiskRole,          // int raw value of Risk
        TrailingRole,      // Trailing as int
        TrailingTextRole,  // QString: "—", "…", the size, "なし" or empty
        TrailingToneRole,  // Tone as int
    };

    explicit SidebarModel(AppModel* model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The row whose tag is `id` (-1 when none); the tag of a row (empty for headings).
    int rowOf(const std::string& id) const;
    std::optional<std::string> idAt(int row) const;
    // The category of a category row.
    std::optional<CleanCategory> categoryAt(int row) const;
    // Rows of categories that are scanning now (for the spinner animation).
    std::vector<int> scanningRows() const;

    // The trailing part for a category in a given state.
    struct TrailingPart {
        Trailing kind;
        QString text;
        Tone tone;
    };
    static TrailingPart trailingFor(const CleanCategory& category, const CategoryState& state);

  private:
    struct Row {
        RowKind kind;
        std::string heading;     // headings
        CleanCategory category;  // category rows
        CategoryState state;     // the state as last shown
    };

    void rebuild();
    void refreshRow(int row);
    void refreshAll();

    QPointer<AppModel> model_;
    std::vector<Row> rows_;
};

}  // namespace kelvara
