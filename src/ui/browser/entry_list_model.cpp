// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/browser/entry_list_model.h"

#include "model/app_model.h"
#include "platform/path_text.h"
#include "ui/browser/browser_look.h"

namespace kelvara {

EntryListModel::EntryListModel(AppModel* model, QObject* parent)
    : QAbstractListModel(parent), model_(model) {
    rows_ = model ? static_cast<int>(model->entries().size()) : 0;
    if (!model) return;
    findSharedNames();
    findMaxSize();
    connect(model, &AppModel::entriesChanged, this, &EntryListModel::onEntriesChanged);
    connect(model, &AppModel::entrySizeChanged, this, &EntryListModel::onSizeChanged);
    connect(model, &AppModel::entriesAboutToBeReordered, this, &EntryListModel::onAboutToReorder);
    connect(model, &AppModel::entriesReordered, this, &EntryListModel::onReordered);
}

int EntryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

const Entry* EntryListModel::entryAt(int row) const {
    if (!model_ || row < 0 || row >= rows_) return nullptr;
    const auto& entries = model_->entries();
    if (row >= static_cast<int>(entries.size())) return nullptr;
    return &entries[static_cast<std::size_t>(row)];
}

int EntryListModel::rowOfPath(const std::string& path) const {
    if (!model_) return -1;
    // The model's own index of its rows: nothing to build or free here.
    const int row = model_->rowOfEntry(path);
    return row < rows_ ? row : -1;
}

void EntryListModel::findMaxSize() {
    maxSize_ = 0;
    maxRow_ = -1;
    for (int row = 0; row < rows_; ++row)
        if (const Entry* e = entryAt(row); e && e->size && *e->size > maxSize_) {
            maxSize_ = *e->size;
            maxRow_ = row;
        }
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() != 0 || index.parent().isValid()) return {};
    const Entry* e = entryAt(index.row());
    if (!e) return {};
    switch (role) {
        case Qt::DisplayRole:
            // Names are bytes; the lossy conversion is for display only.
            return BrowserLook::text(e->name);
        case PathRole:
            return QByteArray(e->path.data(), static_cast<qsizetype>(e->path.size()));
        case IsDirRole:
            return e->isDir;
        case IsSymlinkRole:
            return e->isSymlink;
        case IsEnterableRole:
            return e->isDir && !e->isSymlink;
        case SizeRole:
            return e->size ? QVariant::fromValue<qint64>(*e->size) : QVariant();
        case ModifiedRole:
            return e->modified ? QVariant(*e->modified) : QVariant();
        case PlaceRole:
        case Qt::ToolTipRole: {
            // A trashed item shows where it was trashed from, and the volume
            // whose trash holds it when that is not the home's.
            if (!e->trashedFrom.empty()) {
                const std::string from = model_->homeLabel(e->trashedFrom);
                if (role == PlaceRole) return BrowserLook::text(from);
                // Each path on its own line, made single-line for display.
                QString tip = QStringLiteral("元の場所: ") + BrowserLook::text(from);
                if (!e->trashedVolume.empty())
                    tip += QStringLiteral("\nボリューム: ") +
                           BrowserLook::text(model_->homeLabel(e->trashedVolume));
                return tip;
            }
            // Roots that share a name ("Caches" of four apps) are told apart
            // by where they are: beside the name, and the whole path on hover.
            if (model_->browserPath() || !sharedNames_.count(e->name)) return {};
            if (role == Qt::ToolTipRole) return BrowserLook::text(model_->homeLabel(e->path));
            return BrowserLook::text(
                model_->homeLabel(std::string(PathText::parentFolder(e->path))));
        }
        default:
            return {};
    }
}

Qt::ItemFlags EntryListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void EntryListModel::onEntriesChanged() {
    if (reordering_) {
        // A replacement in the middle of a re-sort: close the layout change first.
        reordering_ = false;
        emit layoutChanged();
    }
    beginResetModel();
    rows_ = model_ ? static_cast<int>(model_->entries().size()) : 0;
    findSharedNames();
    findMaxSize();
    endResetModel();
}

void EntryListModel::findSharedNames() {
    sharedNames_.clear();
    if (!model_ || model_->browserPath()) return;
    // Names that say nothing of whose they are: a browser's "cache2", an
    // editor's "Code Cache", a project's "target", Go's "mod". They show
    // their place even when only one root has them.
    static const char* const kVague[] = {"cache",      "Cache",    "cache2", "Code Cache",
                                         "Cache_Data", "GPUCache", "target", "mod",
                                         "tmp",        "temp",     "build",  "node_modules"};
    std::unordered_set<std::string> seen;
    for (const Entry& e : model_->entries()) {
        if (!seen.insert(e.name).second) sharedNames_.insert(e.name);
        for (const char* v : kVague)
            if (e.name == v) sharedNames_.insert(e.name);
    }
}

void EntryListModel::onSizeChanged(int row) {
    if (row < 0 || row >= rows_) return;
    const QModelIndex i = index(row, 0);
    emit dataChanged(i, i, {SizeRole});
    // The largest row is every bar's reference: when it changes every
    // visible bar changes with it. Sizes mostly arrive growing, so the
    // whole pass is only for a largest row that shrank.
    const Entry* e = entryAt(row);
    const std::int64_t size = e && e->size ? *e->size : 0;
    const std::int64_t before = maxSize_;
    if (size > maxSize_) {
        maxSize_ = size;
        maxRow_ = row;
    } else if (row == maxRow_ && size < maxSize_) {
        findMaxSize();
    }
    if (maxSize_ != before && rows_ > 1)
        emit dataChanged(index(0, 0), index(rows_ - 1, 0), {SizeRole});
}

void EntryListModel::onAboutToReorder() {
    if (reordering_) return;
    reordering_ = true;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
}

void EntryListModel::onReordered(const std::vector<int>& newRowOfOldRow) {
    if (!reordering_) emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    reordering_ = false;
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from) {
        const int old = i.row();
        const int now = old >= 0 && old < static_cast<int>(newRowOfOldRow.size())
                            ? newRowOfOldRow[static_cast<std::size_t>(old)]
                            : -1;
        to.append(now >= 0 && now < rows_ ? index(now, 0) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    // The largest size is the same; its row moved.
    if (maxRow_ >= 0 && maxRow_ < static_cast<int>(newRowOfOldRow.size()))
        maxRow_ = newRowOfOldRow[static_cast<std::size_t>(maxRow_)];
    else
        findMaxSize();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace kelvara
