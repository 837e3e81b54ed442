// SPDX-License-Identifier: GPL-3.0-or-later
// CategoryDetailView: the screen of one folder category. A header describes
// the category and its measured size, the folder browser sits in the middle,
// a footer sums up the listing and the selection and offers the two delete
// buttons; its toolbar items rescan or stop, and reveal items.
#pragma once

#include <QPointer>

#include <optional>

#include "catalog/records.h"
#include "ui/detail_screen.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace kelvara {

class AppModel;
class BreadcrumbBar;
class EntryListView;
class RiskBadge;
class Spinner;
class TreemapView;
class ViewSwitchAction;

class CategoryDetailView : public DetailScreen {
    Q_OBJECT
  public:
    CategoryDetailView(AppModel* model, const CleanCategory& category, QWidget* parent = nullptr);

    QList<QAction*> toolbarActions() const override;

    const CleanCategory& category() const { return category_; }
    BreadcrumbBar* breadcrumbBar() const { return crumbs_; }
    EntryListView* entryList() const { return list_; }
    TreemapView* treemap() const { return map_; }
    // The list or the map of the folder shown ("リスト" / "マップ").
    ViewSwitchAction* viewSwitch() const { return viewSwitch_; }
    bool showsMap() const;
    void setShowsMap(bool map);
    QAction* rescanAction() const { return rescan_; }
    QAction* stopAction() const { return stop_; }
    QAction* revealAction() const { return reveal_; }
    QToolButton* cleanMenuButton() const { return cleanButton_; }
    QMenu* cleanMenu() const { return cleanMenu_; }
    const QList<QAction*>& nativeCommandActions() const { return nativeActions_; }
    QPushButton* trashButton() const { return trash_; }
    QPushButton* deleteButton() const { return delete_; }
    // The Trash category's "元に戻す": the footer's button and the toolbar's action.
    QPushButton* restoreButton() const { return restoreButton_; }
    QAction* restoreAction() const { return restore_; }

    // The patterns line: each pattern shortened to its home label, joined by
    // "  ·  ".
    static QString patternsText(const AppModel& model, const std::vector<std::string>& patterns);

  protected:
    void focusInEvent(QFocusEvent* event) override;

  private:
    QWidget* shownView() const;  // the list, or the map's canvas
    void orderTabs();
    void buildHeader(QWidget* header);
    void buildFooter(QWidget* footer);
    void refreshHeader();
    void fillNativeCommands();
    void refreshFooterCount();
    void refreshSelection();
    bool isTrash() const;  // the category shown is the Trash
    void refreshToolbar();

    QPointer<AppModel> model_;
    CleanCategory category_;

    QLabel* where_ = nullptr;        // patterns, or the missing-folder caption
    QWidget* unreadable_ = nullptr;  // the unreadable notice row
    QLabel* unreadableText_ = nullptr;
    Spinner* sizeSpinner_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* counts_ = nullptr;
    QLabel* engineOnly_ = nullptr;  // why an engine's folders are not emptied as files
    QToolButton* cleanButton_ = nullptr;
    QMenu* cleanMenu_ = nullptr;
    QAction* cleanToTrash_ = nullptr;
    QAction* cleanForGood_ = nullptr;
    QAction* cleanWhy_ = nullptr;  // why the bulk items are off, when they are
    // One item per native cleaning command whose program is installed.
    QList<QAction*> nativeActions_;
    QPointer<QAction> nativeSeparator_;

    BreadcrumbBar* crumbs_ = nullptr;
    EntryListView* list_ = nullptr;
    TreemapView* map_ = nullptr;
    QStackedWidget* views_ = nullptr;
    ViewSwitchAction* viewSwitch_ = nullptr;

    Spinner* loadingSpinner_ = nullptr;
    QLabel* itemCount_ = nullptr;
    QLabel* selection_ = nullptr;
    QPushButton* trash_ = nullptr;
    QPushButton* selectStale_ = nullptr;  // "古い項目を選択", where rows show their last use
    QPushButton* sortLastUse_ = nullptr;  // "最終使用順": oldest last use first
    void refreshStale();
    QPushButton* delete_ = nullptr;
    QPushButton* restoreButton_ = nullptr;
    QAction* restore_ = nullptr;

    QAction* rescan_ = nullptr;
    QAction* stop_ = nullptr;
    QAction* reveal_ = nullptr;
    bool scanningShown_ = false;
    std::optional<CategoryState> shownState_;
    QTimer* selectionTimer_ = nullptr;
};

}  // namespace kelvara
