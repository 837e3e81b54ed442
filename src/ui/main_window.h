// SPDX-License-Identifier: GPL-3.0-or-later
// MainWindow: the program's one window: the sidebar and the detail column
// side by side, the toolbar (add a folder, rescan everything, plus the
// current screen's own items), the View menu's rescan command, the
// confirmation and notice dialogs and the busy overlay. The start-up scan
// begins when the window is first shown.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

class QAction;
class QSplitter;
class QToolBar;

namespace kelvara {

class AppModel;
class BusyOverlay;
class DetailRouter;
class DetailScreen;
class DialogPresenter;
class SidebarView;

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr int kMinimumWidth = 980;
    static constexpr int kMinimumHeight = 640;
    static constexpr int kSidebarMinimum = 250;
    static constexpr int kSidebarIdeal = 290;
    static constexpr int kSidebarMaximum = 360;

    // The folder chooser used by "フォルダを追加": a path as bytes, or nothing
    // when the user cancels. The default asks with a folder dialog.
    using FolderChooser = std::function<std::optional<std::string>()>;

    explicit MainWindow(AppModel* model, QWidget* parent = nullptr);

    void setFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }
    // The chooser of "スキャン結果を開く…" (a file dialog by default).
    void setScanFileChooser(FolderChooser chooser) { scanChooser_ = std::move(chooser); }

    AppModel* model() const { return model_; }
    SidebarView* sidebar() const { return sidebar_; }
    DetailRouter* router() const { return router_; }
    DialogPresenter* dialogs() const { return dialogs_; }
    BusyOverlay* overlay() const { return overlay_; }
    QToolBar* toolbar() const { return toolbar_; }
    QSplitter* splitter() const { return splitter_; }
    QAction* addFolderAction() const { return addFolder_; }
    QAction* rescanAllAction() const { return rescanToolbar_; }
    QAction* rescanMenuAction() const { return rescanMenu_; }

    QSize sizeHint() const override { return QSize(1180, 760); }
    // No menu of toolbars: the one toolbar can be neither hidden nor moved,
    // and its untitled entry was all a Menu key over the window showed.
    QMenu* createPopupMenu() override { return nullptr; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void rebuildToolbar();
    void followTitle();
    void screenChanged(DetailScreen* screen);
    std::optional<std::string> chooseFolder();
    std::optional<std::string> chooseScanFile();

    QPointer<AppModel> model_;
    QSplitter* splitter_ = nullptr;
    SidebarView* sidebar_ = nullptr;
    DetailRouter* router_ = nullptr;
    DialogPresenter* dialogs_ = nullptr;
    BusyOverlay* overlay_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QAction* addFolder_ = nullptr;
    QAction* rescanToolbar_ = nullptr;
    QAction* rescanMenu_ = nullptr;
    QPointer<DetailScreen> screen_;
    FolderChooser chooser_;
    FolderChooser scanChooser_;
    bool startedScan_ = false;
};

}  // namespace kelvara
