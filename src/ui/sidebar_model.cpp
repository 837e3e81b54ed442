// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sidebar_model.h"

#include "catalog/fmt.h"
#include "model/app_model.h"
#include "ui/browser/browser_look.h"

namespace kelvara {

SidebarModel::SidebarModel(AppModel* model, QObject* parent)
    : QAbstractListModel(parent), model_(model) {
    rebuild();
    connect(model, &AppModel::categoriesChanged, this, [this] {
        beginResetModel();
        rebuild();
        endResetModel();
    });
    connect(model, &AppModel::categoryStateChanged, this, [this](const std::string& id) {
        const int row = rowOf(id);
        if (row >= 0) refreshRow(row);
    });
    // A wholesale assignment of the states: repaint only rows that differ.
    connect(model, &AppModel::statesChanged, this, &SidebarModel::refreshAll);
}

void SidebarModel::rebuild() {
    rows_.clear();
    rows_.push_back({RowKind::overview, {}, {}, {}});
    if (!model_) return;
    for (const std::string& heading : model_->profile().groups) {
        bool any = false;
        for (const CleanCategory& c : model_->categories()) {
            if (c.group != heading) continue;
            if (!any) rows_.push_back({RowKind::heading, heading, {}, {}});
            any = true;
            rows_.push_back({RowKind::category, {}, c, model_->state(c.id)});
        }
    }
}

void SidebarModel::refreshRow(int row) {
    if (!model_ || row < 0 || row >= int(rows_.size())) return;
    Row& r = rows_[row];
    if (r.kind != RowKind::category) return;
    CategoryState now = model_->state(r.category.id);
    if (now == r.state) return;
    r.state = std::move(now);
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {TrailingRole, TrailingTextRole, TrailingToneRole});
}

void SidebarModel::refreshAll() {
    for (int row = 0; row < int(rows_.size()); ++row) refreshRow(row);
}

int SidebarModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int SidebarModel::rowOf(const std::string& id) const {
    for (int row = 0; row < int(rows_.size()); ++row) {
        const Row& r = rows_[row];
        if (r.kind == RowKind::overview && id == AppModel::kOverviewId) return row;
        if (r.kind == RowKind::category && r.category.id == id) return row;
    }
    return -1;
}

std::optional<std::string> SidebarModel::idAt(int row) const {
    if (row < 0 || row >= int(rows_.size())) return std::nullopt;
    const Row& r = rows_[row];
    if (r.kind == RowKind::overview) return std::string(AppModel::kOverviewId);
    if (r.kind == RowKind::category) return r.category.id;
    return std::nullopt;
}

std::optional<CleanCategory> SidebarModel::categoryAt(int row) const {
    if (row < 0 || row >= int(rows_.size()) || rows_[row].kind != RowKind::category) {
        return std::nullopt;
    }
    return rows_[row].category;
}

std::vector<int> SidebarModel::scanningRows() const {
    std::vector<int> out;
    for (int row = 0; row < int(rows_.size()); ++row) {
        const Row& r = rows_[row];
        if (r.kind == RowKind::category && r.category.kind == CategoryKind::folders &&
            r.state.status == CategoryState::Status::scanning) {
            out.push_back(row);
        }
    }
    return out;
}

SidebarModel::TrailingPart SidebarModel::trailingFor(const CleanCategory& category,
                                                     const CategoryState& state) {
    if (category.kind != CategoryKind::folders) return {Trailing::chevron, {}, Tone::tertiary};
    switch (state.status) {
        case CategoryState::Status::idle:
            return {Trailing::dash, QStringLiteral("—"), Tone::tertiary};
        case CategoryState::Status::scanning:
            return {Trailing::scanning,
                    state.bytes == 0 ? QStringLiteral("…")
                                     : QString::fromStdString(Fmt::bytes(state.bytes)),
                    Tone::secondary};
        case CategoryState::Status::done:
            if (state.sizeUnknown) return {Trailing::size, QStringLiteral("不明"), Tone::tertiary};
            return {Trailing::size, QString::fromStdString(Fmt::bytes(state.bytes)),
                    state.bytes == 0 ? Tone::tertiary : Tone::secondary};
        case CategoryState::Status::missing:
            return {Trailing::none, QStringLiteral("なし"), Tone::tertiary};
    }
    return {Trailing::dash, QStringLiteral("—"), Tone::tertiary};
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[index.row()];
    if (role == KindRole) return int(r.kind);
    switch (r.kind) {
        case RowKind::overview:
            if (role == Qt::DisplayRole) return QStringLiteral("概要");
            if (role == IdRole) return QByteArray(AppModel::kOverviewId);
            if (role == SymbolRole) return QByteArray("gauge.with.dots.needle.33percent");
            return {};
        case RowKind::heading:
            if (role == Qt::DisplayRole) return QString::fromStdString(r.heading);
            return {};
        case RowKind::category:
            break;
    }
    const CleanCategory& c = r.category;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return BrowserLook::text(c.name);
        case IdRole:
            return QByteArray::fromStdString(c.id);
        case SymbolRole:
            return QByteArray::fromStdString(c.icon);
        case RiskRole:
            return rawValue(c.risk);
        case TrailingRole:
            return int(trailingFor(c, r.state).kind);
        case TrailingTextRole:
            return trailingFor(c, r.state).text;
        case TrailingToneRole:
            return int(trailingFor(c, r.state).tone);
        default:
            return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return Qt::NoItemFlags;
    // Headings take neither clicks nor the keyboard cursor, which skips them.
    if (rows_[index.row()].kind == RowKind::heading) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace kelvara
