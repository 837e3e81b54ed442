// SPDX-License-Identifier: GPL-3.0-or-later
// EntryListModel: the Qt item model of the folder browser's rows. It reads the
// AppModel's entries in place (no copy per row) and turns the model's change
// signals into the narrowest item-model notifications, so that a size that
// arrives repaints one row and a re-sort keeps the selection and the scroll.
#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include <string>
#include <unordered_set>
#include <vector>

#include "catalog/records.h"

namespace kelvara {

class AppModel;

class EntryListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role {
        PathRole = Qt::UserRole + 1,  // QByteArray: the entry's path bytes
        IsDirRole,                    // bool
        IsSymlinkRole,                // bool
        IsEnterableRole,              // bool: a folder that is not a link
        SizeRole,                     // qint64, or an invalid QVariant while unmeasured
        ModifiedRole,                 // double seconds, or invalid when unknown
        // QString: in the list of a category's roots, the place of a root
        // whose name another root shares (its parent folder, home-labelled),
        // shown dimmed beside the name; for a trashed item, the folder it
        // was trashed from; empty otherwise.
        PlaceRole,
    };

    explicit EntryListModel(AppModel* model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The row's entry, or nullptr for a row outside the list.
    const Entry* entryAt(int row) const;
    // The row of a path in the current list, or -1. Built lazily and kept
    // until the list changes, so repeated look-ups stay cheap on big folders.
    int rowOfPath(const std::string& path) const;
    // The reference size of every size bar: the largest measured size in the
    // list, whatever its order (by last use the first row may be tiny), 0
    // when nothing is measured yet.
    std::int64_t maxSize() const { return maxSize_; }
    AppModel* appModel() const { return model_; }

  private:
    void onEntriesChanged();
    void findSharedNames();
    void onSizeChanged(int row);
    void onAboutToReorder();
    void onReordered(const std::vector<int>& newRowOfOldRow);
    // Finds the largest row again (a whole pass: only when the list is
    // replaced or the largest row shrank).
    void findMaxSize();

    QPointer<AppModel> model_;
    // The row count the views were last told about; the AppModel's list may
    // already hold the next one when its change signal arrives.
    int rows_ = 0;
    bool reordering_ = false;
    std::int64_t maxSize_ = 0;
    int maxRow_ = -1;  // the row holding maxSize_, -1 when none
    // Names that more than one root of the root list has.
    std::unordered_set<std::string> sharedNames_;
};

}  // namespace kelvara
