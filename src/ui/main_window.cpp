// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenuBar>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>

#include "model/app_model.h"
#include "ui/busy_overlay.h"
#include "ui/components/symbols.h"
#include "ui/detail_router.h"
#include "ui/detail_screen.h"
#include "ui/dialog_presenter.h"
#include "ui/sidebar_view.h"

namespace kelvara {

MainWindow::MainWindow(AppModel* model, QWidget* parent) : QMainWindow(parent), model_(model) {
    setObjectName("mainWindow");
    setWindowTitle(QStringLiteral("Kelvara"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setUnifiedTitleAndToolBarOnMac(true);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName("splitView");
    splitter_->setChildrenCollapsible(false);
    sidebar_ = new SidebarView(model, splitter_);
    sidebar_->setMinimumWidth(kSidebarMinimum);
    sidebar_->setMaximumWidth(kSidebarMaximum);
    router_ = new DetailRouter(model, splitter_);
    // The sidebar may take only what the screen shown can spare (a screen
    // narrower than its contents would cut them off at its right edge), and
    // the narrowest window always has room for the narrowest sidebar.
    router_->setWidthBounds(kMinimumWidth - kSidebarMaximum - 20,
                            kMinimumWidth - kSidebarMinimum - splitter_->handleWidth());
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(router_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kSidebarIdeal, sizeHint().width() - kSidebarIdeal});
    setCentralWidget(splitter_);

    // Toolbar: the window's own items, then those of the screen shown.
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName("mainToolbar");
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->setIconSize(QSize(18, 18));
    addToolBar(Qt::TopToolBarArea, toolbar_);

    const QColor iconColor = palette().color(QPalette::WindowText);
    addFolder_ = new QAction(Symbols::tinted("folder.badge.plus", iconColor),
                             QStringLiteral("フォルダを追加"), this);
    addFolder_->setObjectName("addFolderAction");
    addFolder_->setToolTip(QStringLiteral("任意のフォルダのサイズを調べる"));
    connect(addFolder_, &QAction::triggered, this, [this] {
        if (!model_) return;
        model_->addCustomFolder([this] { return chooser_ ? chooser_() : chooseFolder(); });
    });
    rescanToolbar_ = new QAction(Symbols::tinted("arrow.clockwise", iconColor),
                                 QStringLiteral("すべて再スキャン"), this);
    rescanToolbar_->setObjectName("rescanAllAction");
    // The shortcut as this platform's keyboard names it (⌘R where there
    // is a command key, Ctrl+R elsewhere).
    rescanToolbar_->setToolTip(
        QStringLiteral("すべて再スキャン (%1)")
            .arg(QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText)));
    connect(rescanToolbar_, &QAction::triggered, this, [this] {
        if (model_) model_->scanAll();
    });

    // Menus. No command opens a second window: the one window is the program.
    // Where the platform's menus have access keys, each title and item gets
    // its letter in the Japanese manner: "ファイル(&F)".
    const bool accessKeys = model->profile().words.menuAccessKeys;
    auto menuText = [accessKeys](const char* text, char key) {
        QString s = QString::fromUtf8(text);
        if (accessKeys) s += QStringLiteral("(&") + QLatin1Char(key) + QLatin1Char(')');
        return s;
    };
    QMenu* file = menuBar()->addMenu(menuText("ファイル", 'F'));
    file->setObjectName("fileMenu");
    if (model->profile().words.addFolderInMenu) {
        // Ctrl+O opens a scan file; a folder is added with Ctrl+Shift+O.
        QAction* add = file->addAction(addFolder_->icon(), menuText("フォルダを追加…", 'A'));
        add->setObjectName("addFolderMenuAction");
        add->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
        add->setShortcutContext(Qt::WindowShortcut);
        connect(add, &QAction::triggered, addFolder_, &QAction::trigger);
    }
    // A scan saved as a file (ncdu -o, gdu -o, kelvara-cli du --export),
    // from this machine or another, opens as a read-only category.
    QAction* openScan = file->addAction(menuText("スキャン結果を開く…", 'O'));
    openScan->setObjectName("openScanAction");
    openScan->setShortcut(QKeySequence::Open);
    connect(openScan, &QAction::triggered, this, [this] {
        if (!model_) return;
        if (auto chosen = chooseScanFile()) model_->openScanFile(*chosen);
    });
    // The folder or opened scan shown, against an older scan of it.
    QAction* compare = file->addAction(menuText("前回と比較…", 'C'));
    compare->setObjectName("compareScanAction");
    connect(compare, &QAction::triggered, this, [this] {
        if (!model_) return;
        if (auto chosen = chooseScanFile()) model_->compareWithScanFile(*chosen);
    });
    QAction* endCompare = file->addAction(menuText("比較を終了", 'E'));
    endCompare->setObjectName("stopComparingAction");
    connect(endCompare, &QAction::triggered, this, [this] {
        if (model_) model_->stopComparing();
    });
    file->addSeparator();
    QAction* quit = file->addAction(menuText("終了", 'Q'));
    quit->setObjectName("quitAction");
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    QMenu* view = menuBar()->addMenu(menuText("表示", 'V'));
    view->setObjectName("viewMenu");
    rescanMenu_ = view->addAction(menuText("すべて再スキャン", 'R'));
    rescanMenu_->setObjectName("rescanAllMenuAction");
    // Qt::CTRL is the command key where there is one, Control elsewhere.
    rescanMenu_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    rescanMenu_->setShortcutContext(Qt::WindowShortcut);
    connect(rescanMenu_, &QAction::triggered, this, [this] {
        if (model_) model_->scanAll();
    });
    QAction* apparent = view->addAction(menuText("見かけのサイズで表示", 'A'));
    apparent->setObjectName("apparentSizeAction");
    apparent->setCheckable(true);
    apparent->setToolTip(
        QStringLiteral("ファイルの長さで表示して並べ替えます "
                       "(既定はディスク上の使用量)。スキャン結果に使われます"));
    connect(apparent, &QAction::toggled, this, [this](bool on) {
        if (model_) model_->setShowsApparentSize(on);
    });

    // Enter on a category in the sidebar moves the keyboard into its screen.
    connect(sidebar_, &SidebarView::rowEntered, this, [this] {
        if (screen_) screen_->setFocus(Qt::TabFocusReason);
    });

    dialogs_ = new DialogPresenter(model, this);
    overlay_ = new BusyOverlay(model, this);

    connect(router_, &DetailRouter::screenChanged, this, &MainWindow::screenChanged);
    // The selection handler: once per change of the selected id, never for
    // the first display.
    connect(model, &AppModel::selectedIDChanged, this, [this] {
        if (model_) model_->didChangeSelection();
    });
    screenChanged(router_->currentScreen());
}

void MainWindow::screenChanged(DetailScreen* screen) {
    if (screen_) disconnect(screen_, nullptr, this, nullptr);
    screen_ = screen;
    if (screen_) {
        connect(screen_, &DetailScreen::toolbarActionsChanged, this, &MainWindow::rebuildToolbar);
        connect(screen_, &QWidget::windowTitleChanged, this, [this] { followTitle(); });
    }
    followTitle();
    rebuildToolbar();
}

void MainWindow::rebuildToolbar() {
    toolbar_->clear();
    toolbar_->addAction(addFolder_);
    toolbar_->addAction(rescanToolbar_);
    if (screen_) {
        const QList<QAction*> own = screen_->toolbarActions();
        if (!own.isEmpty()) toolbar_->addSeparator();
        for (QAction* a : own) toolbar_->addAction(a);
    }
}

void MainWindow::followTitle() {
    // The screen's title (its navigation title) names the window.
    const QString title = screen_ ? screen_->windowTitle() : QString();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Kelvara")
                                   : title + QStringLiteral(" — Kelvara"));
}

std::optional<std::string> MainWindow::chooseFolder() {
    // One folder, hidden ones shown; the message stands in the title, as the
    // toolkit's chooser has no message line of its own.
    QFileDialog dialog(this, QStringLiteral("サイズを調べたいフォルダを選択"));
    dialog.setObjectName(QStringLiteral("folderChooser"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("調べる"));
    // Wide enough for the detail view's dates; the toolkit's default leaves
    // them shortened.
    dialog.resize(std::max(dialog.sizeHint().width(), 760),
                  std::max(dialog.sizeHint().height(), 480));
    // The toolkit's detail view keeps a fixed width for the date column,
    // too narrow for some locales' dates: it follows its contents instead.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        details->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    // From the home folder, not from wherever the program was started.
    if (model_) dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(model_->home())));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen.front()).toStdString();
}

std::optional<std::string> MainWindow::chooseScanFile() {
    if (scanChooser_) return scanChooser_();
    QFileDialog dialog(this, QStringLiteral("スキャン結果を開く"));
    dialog.setObjectName(QStringLiteral("scanFileChooser"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("スキャン結果 (*.json *.json.gz *.json.zst *.gz *.zst)"),
                           QStringLiteral("すべてのファイル (*)")});
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("開く"));
    if (model_) dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(model_->home())));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen.front()).toStdString();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (startedScan_) return;
    startedScan_ = true;
    // After the first paint, so the window is on screen before work starts.
    QTimer::singleShot(0, this, [this] {
        if (model_) model_->startInitialScan();
    });
}

}  // namespace kelvara
