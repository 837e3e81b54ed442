// SPDX-License-Identifier: GPL-3.0-or-later
// The screens of the two categories that are not folders: SnapshotsView lists
// the local Time Machine snapshots, RuntimesView the installed simulator
// runtimes. Both only show the model's lists and call its operations; every
// deletion goes through the model's confirmation.
#pragma once

#include <QPointer>

#include <string>
#include <vector>

#include "catalog/records.h"
#include "tools/fs_snapshots.h"
#include "ui/detail_screen.h"

class QAction;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kelvara {

class AppModel;

class SnapshotsView : public DetailScreen {
    Q_OBJECT
  public:
    SnapshotsView(AppModel* model, const CleanCategory& category, QWidget* parent = nullptr);

    QList<QAction*> toolbarActions() const override { return {refresh_}; }
    QAction* refreshAction() const { return refresh_; }
    QPushButton* deleteAllButton() const { return deleteAll_; }
    // The list's content: the loading row, the empty text or the rows.
    QWidget* listContent() const { return content_; }
    // The row's text: the snapshot's date, then where there is one its
    // configuration and number and its description.
    static QString rowText(const FsSnapshot& snapshot);

  private:
    void rebuild();

    QPointer<AppModel> model_;
    CleanCategory category_;
    QAction* refresh_;
    QPushButton* deleteAll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

class RuntimesView : public DetailScreen {
    Q_OBJECT
  public:
    RuntimesView(AppModel* model, const CleanCategory& category, QWidget* parent = nullptr);

    QList<QAction*> toolbarActions() const override { return {refresh_}; }
    QAction* refreshAction() const { return refresh_; }
    QPushButton* removeUnavailableButton() const { return removeUnavailable_; }
    QLabel* totalLabel() const { return total_; }
    QWidget* listContent() const { return content_; }

    // The symbol for a runtime's platform word, matched without regard to case.
    static std::string icon(const std::string& platform);
    // The sum of every listed runtime's size.
    static std::int64_t total(const std::vector<SimRuntime>& runtimes);
    // The caption under a runtime's name: build, state and, when known, the
    // date part of its last use.
    static QString captionFor(const SimRuntime& runtime);

  private:
    void rebuild();

    QPointer<AppModel> model_;
    CleanCategory category_;
    QAction* refresh_;
    QPushButton* removeUnavailable_ = nullptr;
    QLabel* total_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace kelvara
