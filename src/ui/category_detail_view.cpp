// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/category_detail_view.h"

#include <QAction>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "catalog/catalog.h"
#include "catalog/fmt.h"
#include "model/app_model.h"
#include "ui/browser/breadcrumb_bar.h"
#include "ui/browser/browser_look.h"
#include "ui/browser/entry_list_model.h"
#include "ui/browser/entry_list_view.h"
#include "ui/browser/treemap_view.h"
#include "ui/browser/view_switch.h"
#include "ui/components/category_title.h"
#include "ui/components/divider.h"
#include "ui/components/spinner.h"
#include "ui/components/style.h"
#include "ui/components/symbols.h"

namespace kelvara {

namespace {

using Status = CategoryState::Status;

QString count(std::int64_t n) {
    return QString::number(n);
}

}  // namespace

QString CategoryDetailView::patternsText(const AppModel& model,
                                         const std::vector<std::string>& patterns) {
    QStringList parts;
    for (const std::string& pattern : patterns)
        parts << BrowserLook::text(model.homeLabel(pattern));
    return parts.join(QString::fromUtf8("  \u00b7  "));
}

CategoryDetailView::CategoryDetailView(AppModel* model, const CleanCategory& category,
                                       QWidget* parent)
    : DetailScreen(parent), model_(model), category_(category) {
    setObjectName(QStringLiteral("categoryDetailView"));
    setWindowTitle(BrowserLook::text(category.name));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    buildHeader(header);
    column->addWidget(header);
    column->addWidget(new Divider(this));
    crumbs_ = new BreadcrumbBar(model, this);
    column->addWidget(crumbs_);
    column->addWidget(new Divider(this));
    views_ = new QStackedWidget(this);
    list_ = new EntryListView(model, views_);
    map_ = new TreemapView(model, views_);
    views_->addWidget(list_);
    views_->addWidget(map_);
    column->addWidget(views_, 1);
    column->addWidget(new Divider(this));
    auto* footer = new QFrame(this);
    buildFooter(footer);
    column->addWidget(footer);

    const QColor tint = Style::primaryText(palette());
    rescan_ =
        new QAction(Symbols::tinted("arrow.clockwise", tint), QStringLiteral("再スキャン"), this);
    rescan_->setToolTip(QStringLiteral("このカテゴリを再スキャン"));
    stop_ = new QAction(Symbols::tinted("stop.circle", tint), QStringLiteral("停止"), this);
    stop_->setToolTip(QStringLiteral("停止"));
    const QString revealLabel = QString::fromStdString(model_->profile().words.revealLabel);
    reveal_ = new QAction(Symbols::tinted("folder", tint), revealLabel, this);
    reveal_->setToolTip(revealLabel);
    // The Trash's items go back where they came from.
    restore_ = new QAction(Symbols::tinted("arrow.uturn.backward", tint),
                           QStringLiteral("元に戻す"), this);
    restore_->setObjectName(QStringLiteral("restoreAction"));
    restore_->setToolTip(QStringLiteral("選択した項目を元の場所に戻す"));
    connect(restore_, &QAction::triggered, this, [this] {
        if (model_ && model_->canRestore(model_->entrySelectionList()))
            model_->restoreFromTrash(model_->entrySelectionList());
    });
    viewSwitch_ = new ViewSwitchAction(this);
    connect(viewSwitch_, &ViewSwitchAction::showsMapChanged, this, [this](bool map) {
        QWidget* shown = map ? static_cast<QWidget*>(map_->canvas()) : list_;
        views_->setCurrentWidget(map ? static_cast<QWidget*>(map_) : list_);
        // The screen's focus goes to the view shown, as it went to the list.
        orderTabs();
        shown->setFocus();
    });
    connect(rescan_, &QAction::triggered, this, [this] {
        if (model_) model_->scan(category_);
    });
    connect(stop_, &QAction::triggered, this, [this] {
        if (model_) model_->stopScan(category_.id);
    });
    connect(reveal_, &QAction::triggered, this, [this] {
        if (!model_) return;
        std::vector<std::string> paths;
        for (const Entry& e : model_->selectedEntries()) paths.push_back(e.path);
        model_->reveal(paths);
    });

    // The keyboard (Enter is the list's own): up, the footer's two
    // deletions and the rescan, wherever the focus is inside this screen.
    // Each does exactly what its button or item does, and nothing when that
    // is disabled.
    auto key = [this](const QKeySequence& sequence, const char* name, auto&& run) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(sequence);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, run);
        addAction(action);
    };
    auto up = [this] {
        if (model_ && model_->canGoUp()) model_->goUp();
    };
    key(QKeySequence(Qt::Key_Backspace), "upKey", up);
    key(QKeySequence(Qt::ALT | Qt::Key_Left), "upAltKey", up);
    key(QKeySequence(Qt::Key_Delete), "trashKey", [this] {
        if (trash_->isEnabled()) trash_->click();
    });
    key(QKeySequence(Qt::SHIFT | Qt::Key_Delete), "deleteKey", [this] {
        if (delete_->isEnabled()) delete_->click();
    });
    key(QKeySequence(Qt::Key_F5), "rescanKey", [this] {
        if (model_ && rescan_->isVisible()) model_->scan(category_);
    });
    orderTabs();

    selectionTimer_ = new QTimer(this);
    selectionTimer_->setSingleShot(true);
    selectionTimer_->setInterval(100);
    connect(selectionTimer_, &QTimer::timeout, this, &CategoryDetailView::refreshSelection);

    if (model) {
        connect(model, &AppModel::categoryStateChanged, this, [this](const std::string& id) {
            if (id == category_.id) {
                refreshHeader();
                refreshToolbar();
            }
        });
        connect(model, &AppModel::nativeCommandsChanged, this, [this] {
            fillNativeCommands();
            refreshHeader();
        });
        connect(model, &AppModel::statesChanged, this, [this] {
            refreshHeader();
            refreshToolbar();
        });
        connect(model, &AppModel::entriesChanged, this, [this] {
            refreshFooterCount();
            refreshSelection();
            refreshStale();
        });
        connect(model, &AppModel::quickLinesChanged, this, [this] {
            refreshStale();
            list_->viewport()->update();
        });
        connect(model, &AppModel::entriesLoadingChanged, this,
                &CategoryDetailView::refreshFooterCount);
        connect(model, &AppModel::entrySelectionChanged, this, [this] {
            refreshSelection();
            refreshToolbar();
        });
        connect(model, &AppModel::browserPathChanged, this, &CategoryDetailView::refreshToolbar);
        // A size that arrives changes the summary only when its row is
        // selected, and such arrivals are gathered for a moment: every sum
        // walks the whole list, and a big folder measures thousands of rows.
        connect(model, &AppModel::entrySizeChanged, this, [this](int row) {
            const Entry* e = list_->entryModel()->entryAt(row);
            if (e && model_ && model_->isEntrySelected(e->path) && !selectionTimer_->isActive())
                selectionTimer_->start();
        });
    }
    refreshHeader();
    refreshFooterCount();
    refreshSelection();
    refreshStale();
    refreshToolbar();
}

QWidget* CategoryDetailView::shownView() const {
    return showsMap() ? static_cast<QWidget*>(map_->canvas()) : list_;
}

void CategoryDetailView::orderTabs() {
    // Tab goes in reading order: the header's menu, the view shown, then the
    // footer's buttons. The header's menu holds the row's own commands, so
    // it must be reached without the mouse.
    QWidget* const chain[] = {cleanButton_,   shownView(),  trash_,      delete_,
                              restoreButton_, selectStale_, sortLastUse_};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) setTabOrder(chain[i], chain[i + 1]);
}

void CategoryDetailView::focusInEvent(QFocusEvent* event) {
    // Focus given to the screen (Enter in the sidebar) goes to the view
    // shown. Not a focus proxy: Tab would stop at the screen itself, before
    // its header, and jump over the header's menu to the proxy.
    DetailScreen::focusInEvent(event);
    shownView()->setFocus(event->reason());
}

void CategoryDetailView::buildHeader(QWidget* header) {
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);

    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    const QColor riskColor = Style::riskColor(category_.risk);
    QHBoxLayout* title = CategoryTitle::row(category_, header);
    title->addStretch(1);
    left->addLayout(title);

    auto* detail = Style::label(BrowserLook::text(category_.detail), Style::body(),
                                Style::Tone::secondary, header);
    detail->setObjectName(QStringLiteral("categoryDetail"));
    detail->setWordWrap(true);
    detail->setMinimumWidth(1);  // it may hold a long path: wrap or clip, never widen
    left->addWidget(detail);

    auto* note = Style::label(QString::fromStdString(Catalog::headerNote(
                                  category_, model_ && model_->profile().isTrash(category_.id))),
                              Style::caption(), Style::Tone::primary, header);
    note->setObjectName(QStringLiteral("riskNote"));
    note->setWordWrap(true);
    Style::setTextColor(note, riskColor);
    left->addWidget(note);

    where_ = Style::label(QString(), Style::caption(), Style::Tone::tertiary, header);
    where_->setObjectName(QStringLiteral("categoryWhere"));
    where_->setWordWrap(true);
    // Long paths break only at the separators; the label takes the width it
    // is given rather than asking for the longest one.
    where_->setMinimumWidth(1);
    left->addWidget(where_);

    unreadable_ = new QWidget(header);
    unreadable_->setObjectName(QStringLiteral("unreadableNotice"));
    auto* notice = new QHBoxLayout(unreadable_);
    notice->setContentsMargins(0, 0, 0, 0);
    notice->setSpacing(6);
    const int lockSide = QFontMetrics(Style::caption()).height();
    notice->addWidget(Symbols::label("lock.fill", lockSide, Style::orange(), unreadable_));
    unreadableText_ =
        Style::label(QString(), Style::caption(), Style::Tone::secondary, unreadable_);
    unreadableText_->setObjectName(QStringLiteral("unreadableText"));
    unreadableText_->setWordWrap(true);
    notice->addWidget(unreadableText_, 1);
    auto* settings = new QPushButton(QStringLiteral("設定を開く"), unreadable_);
    settings->setObjectName(QStringLiteral("openSettingsButton"));
    settings->setFont(Style::caption());
    connect(settings, &QPushButton::clicked, this, [this] {
        if (model_) model_->openFullDiskAccessSettings();
    });
    notice->addWidget(settings);
    // Only where a permission pane can make the places readable.
    settings->setVisible(model_->profile().words.unreadableOffersSettings);
    left->addWidget(unreadable_);
    // Why the folders are not emptied as files, and what does it instead:
    // said on the screen, not only in a tooltip of a greyed-out item.
    engineOnly_ = Style::label(QString(), Style::caption(), Style::Tone::secondary, header);
    engineOnly_->setObjectName(QStringLiteral("engineOnlyNote"));
    engineOnly_->setWordWrap(true);
    engineOnly_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    engineOnly_->setVisible(false);
    left->addWidget(engineOnly_);
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->setAlignment(Qt::AlignTop | Qt::AlignRight);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(8);
    sizeRow->addStretch(1);
    sizeSpinner_ = new Spinner(Spinner::Size::small, header);
    sizeSpinner_->setObjectName(QStringLiteral("sizeSpinner"));
    sizeRow->addWidget(sizeSpinner_, 0, Qt::AlignVCenter);
    size_ = Style::label(QString(), Style::monospacedDigits(Style::sized(30, Style::kSemibold)),
                         Style::Tone::primary, header);
    size_->setObjectName(QStringLiteral("categorySize"));
    sizeRow->addWidget(size_);
    right->addLayout(sizeRow);
    counts_ = Style::label(QString(), Style::caption(), Style::Tone::secondary, header);
    counts_->setObjectName(QStringLiteral("categoryCounts"));
    right->addWidget(counts_, 0, Qt::AlignRight);

    cleanButton_ = new QToolButton(header);
    cleanButton_->setObjectName(QStringLiteral("cleanMenuButton"));
    cleanButton_->setText(QStringLiteral("中身をすべて削除"));
    cleanButton_->setIcon(Symbols::tinted("trash", Style::primaryText(palette())));
    cleanButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cleanButton_->setPopupMode(QToolButton::InstantPopup);
    cleanButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    cleanMenu_ = new QMenu(cleanButton_);
    cleanToTrash_ = cleanMenu_->addAction(QStringLiteral("中身をすべてゴミ箱へ"));
    cleanForGood_ = cleanMenu_->addAction(QStringLiteral("中身をすべて完全に削除…"));
    // Why the two items above are greyed out, where the menu stays open for
    // the row's own commands; in the menu only while there is a reason.
    cleanWhy_ = new QAction(cleanMenu_);
    cleanWhy_->setObjectName(QStringLiteral("cleanMenuReason"));
    cleanWhy_->setEnabled(false);
    connect(cleanToTrash_, &QAction::triggered, this, [this] {
        if (model_) model_->confirmCleanCategory(category_, false);
    });
    connect(cleanForGood_, &QAction::triggered, this, [this] {
        if (model_) model_->confirmCleanCategory(category_, true);
    });
    fillNativeCommands();
    cleanButton_->setMenu(cleanMenu_);
    right->addWidget(cleanButton_, 0, Qt::AlignRight);
    row->addLayout(right, 0);
}

void CategoryDetailView::fillNativeCommands() {
    // The tools that own the folders clean them with their own commands;
    // which are installed is found off the GUI thread, and may come after
    // the screen opened.
    for (QAction* a : std::as_const(nativeActions_)) delete a;
    nativeActions_.clear();
    delete nativeSeparator_;
    const std::vector<NativeCommand> commands =
        model_ ? model_->nativeCommands(category_) : std::vector<NativeCommand>{};
    if (!commands.empty()) nativeSeparator_ = cleanMenu_->addSeparator();
    for (const NativeCommand& c : commands) {
        QAction* item = cleanMenu_->addAction(QString::fromStdString(c.label));
        item->setObjectName(QString::fromStdString("native_" + c.id));
        item->setData(QString::fromStdString(c.id));
        const std::string id = c.id;
        connect(item, &QAction::triggered, this, [this, id] {
            if (model_) model_->confirmNativeCommand(category_, id);
        });
        nativeActions_.append(item);
    }
}

void CategoryDetailView::buildFooter(QWidget* footer) {
    footer->setObjectName(QStringLiteral("categoryFooter"));
    // The bar material: a band a little apart from the window background.
    footer->setAutoFillBackground(true);
    QPalette pal = footer->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Window).darker(104));
    footer->setPalette(pal);

    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    const QFont callout = Style::callout();

    loadingSpinner_ = new Spinner(Spinner::Size::small, footer);
    loadingSpinner_->setObjectName(QStringLiteral("loadingSpinner"));
    row->addWidget(loadingSpinner_);
    itemCount_ = Style::label(QString(), callout, Style::Tone::secondary, footer);
    itemCount_->setObjectName(QStringLiteral("itemCount"));
    row->addWidget(itemCount_);
    selection_ =
        Style::label(QString(), Style::monospacedDigits(callout), Style::Tone::primary, footer);
    selection_->setObjectName(QStringLiteral("selectionSummary"));
    row->addWidget(selection_);
    row->addStretch(1);

    const QColor tint = Style::primaryText(palette());
    trash_ =
        new QPushButton(Symbols::tinted("trash", tint), QStringLiteral("ゴミ箱へ入れる"), footer);
    trash_->setObjectName(QStringLiteral("trashButton"));
    trash_->setFont(callout);
    delete_ = new QPushButton(Symbols::tinted("xmark.bin", Style::red()),
                              QStringLiteral("完全に削除"), footer);
    delete_->setObjectName(QStringLiteral("deleteButton"));
    delete_->setFont(callout);
    // The destructive role: its label in red.
    Style::setTextColor(delete_, Style::red());
    QPalette dp = delete_->palette();
    dp.setColor(QPalette::ButtonText, Style::red());
    dp.setColor(QPalette::Disabled, QPalette::ButtonText, Style::withAlpha(Style::red(), 0.4));
    delete_->setPalette(dp);
    restoreButton_ = new QPushButton(Symbols::tinted("arrow.uturn.backward", tint),
                                     QStringLiteral("元に戻す"), footer);
    restoreButton_->setObjectName(QStringLiteral("restoreButton"));
    restoreButton_->setFont(callout);
    restoreButton_->setVisible(model_ && model_->profile().isTrash(category_.id));
    connect(restoreButton_, &QPushButton::clicked, this, [this] {
        if (model_) model_->restoreFromTrash(model_->entrySelectionList());
    });
    row->addWidget(restoreButton_);
    selectStale_ = new QPushButton(QStringLiteral("古い項目を選択"), footer);
    selectStale_->setObjectName(QStringLiteral("selectStaleButton"));
    selectStale_->setFont(callout);
    selectStale_->setVisible(model_ && model_->profile().showsLastUse);
    connect(selectStale_, &QPushButton::clicked, this, [this] {
        if (model_) model_->setEntrySelection(model_->staleEntryPaths());
    });
    row->addWidget(selectStale_);
    sortLastUse_ = new QPushButton(QStringLiteral("最終使用順"), footer);
    sortLastUse_->setObjectName(QStringLiteral("sortLastUseButton"));
    sortLastUse_->setFont(callout);
    sortLastUse_->setCheckable(true);
    sortLastUse_->setChecked(model_ && model_->sortByLastUse());
    sortLastUse_->setVisible(model_ && model_->profile().showsLastUse);
    connect(sortLastUse_, &QPushButton::toggled, this, [this](bool on) {
        if (model_) model_->setSortByLastUse(on);
    });
    row->addWidget(sortLastUse_);
    connect(trash_, &QPushButton::clicked, this, [this] {
        if (model_) model_->confirmDelete(model_->entrySelectionList(), false);
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (model_) model_->confirmDelete(model_->entrySelectionList(), true);
    });
    row->addWidget(trash_);
    row->addWidget(delete_);
}

void CategoryDetailView::refreshHeader() {
    if (!model_) return;
    CategoryState state = model_->state(category_.id);
    // Every category's progress reaches this screen; only its own matters.
    if (shownState_ && *shownState_ == state) return;
    shownState_ = state;
    const bool scanning = state.status == Status::scanning;

    if (state.status == Status::missing) {
        where_->setFont(Style::caption());
        Style::setTone(where_, Style::Tone::secondary);
        where_->setTextInteractionFlags(Qt::NoTextInteraction);
        where_->setText(QString::fromStdString(model_->profile().words.missingHere));
        where_->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        QFont mono = Style::patternFont();
        where_->setFont(mono);
        Style::setTone(where_, Style::Tone::tertiary);
        where_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        where_->setText(patternsText(*model_, category_.patterns));
        // At most two lines.
        where_->setMaximumHeight(QFontMetrics(mono).lineSpacing() * 2 + 2);
    }

    unreadable_->setVisible(state.unreadable >= 1);
    unreadableText_->setText(count(state.unreadable) +
                             QString::fromStdString(model_->profile().words.unreadableNotice));

    sizeSpinner_->setVisible(scanning);
    // What could not be read is not measured: its own blocks are no size.
    size_->setText(state.sizeUnknown ? QStringLiteral("サイズ不明 (読み取れません)")
                                     : QString::fromStdString(Fmt::bytes(state.bytes)));
    // Counts a deletion made out of date are not shown beside the new size.
    counts_->setVisible(state.status == Status::done && !state.countsStale);
    QString counts = count(state.files) + QStringLiteral(" ファイル / ") + count(state.dirs) +
                     QStringLiteral(" フォルダ");
    // The folders' total holds what emptying leaves (other users' files,
    // recent ones): say what it would take.
    if (state.emptyingBytes)
        counts += QStringLiteral("　まとめて削除の対象: 約 ") +
                  QString::fromStdString(Fmt::bytes(*state.emptyingBytes));
    // Files shared with places outside the category are held here but not
    // freed by deleting it: the size above leaves them out, this says so.
    if (state.sharedBytes > 0)
        counts += QStringLiteral("\nほかに共有ファイル ") +
                  QString::fromStdString(Fmt::bytes(state.sharedBytes)) +
                  QStringLiteral(" (ほかの場所にもリンクがあり、削除しても空きません)");
    // An engine's row holds more than its clean-up command frees (kept
    // runtimes, current revisions, files shared with them): say what the
    // command would free, as Kelvara's own count.
    if (state.commandFrees)
        counts += QStringLiteral("\nコマンドで解放される目安: ") +
                  QString::fromStdString(Fmt::bytes(*state.commandFrees)) +
                  QStringLiteral(" (Kelvara の見積もり)");
    counts_->setText(counts);

    const bool danger = category_.risk == Risk::danger;
    const QString engineOnly = QString::fromStdString(model_->engineOnlyReason(category_));
    engineOnly_->setText(engineOnly);
    engineOnly_->setVisible(!engineOnly.isEmpty());
    const bool asFiles =
        state.status == Status::done && state.bytes != 0 && !danger && engineOnly.isEmpty();
    cleanToTrash_->setEnabled(asFiles);
    cleanForGood_->setEnabled(asFiles);
    // A native command needs no measured size: its engine knows what it holds.
    const bool native = !nativeActions_.isEmpty() && state.status != Status::scanning;
    for (QAction* a : nativeActions_) a->setEnabled(native);
    // The button stays usable while any item of its menu is.
    cleanButton_->setEnabled(asFiles || native);
    const QString dangerWhy =
        QStringLiteral("このカテゴリはまとめて削除できません。個別に選択して削除してください。");
    cleanButton_->setToolTip(danger ? dangerWhy : engineOnly);
    QString why;
    if (!asFiles && state.status == Status::done) {
        if (danger)
            why = dangerWhy;
        else if (!engineOnly.isEmpty())
            // The whole reason stands under the header; a menu line cannot
            // wrap, so it points to the commands below it.
            why = nativeActions_.isEmpty()
                      ? engineOnly
                      : QStringLiteral(
                            "ファイルとしては削除できません。下のコマンドで整理してください。");
        else if (state.bytes == 0)
            why = QStringLiteral("削除する項目がありません");
    }
    cleanWhy_->setText(why);
    if (why.isEmpty()) {
        cleanMenu_->removeAction(cleanWhy_);
    } else if (!cleanMenu_->actions().contains(cleanWhy_)) {
        const QList<QAction*> items = cleanMenu_->actions();
        const qsizetype after = items.indexOf(cleanForGood_) + 1;
        cleanMenu_->insertAction(after < items.size() ? items[after] : nullptr, cleanWhy_);
    }
    cleanToTrash_->setToolTip(why);
    cleanForGood_->setToolTip(why);
}

void CategoryDetailView::refreshStale() {
    if (!model_ || !model_->profile().showsLastUse) return;
    selectStale_->setEnabled(!model_->staleEntryPaths().empty());
}

void CategoryDetailView::refreshFooterCount() {
    if (!model_) return;
    const bool loading = model_->entriesLoading();
    loadingSpinner_->setVisible(loading);
    itemCount_->setText(loading ? QStringLiteral("読み込み中…")
                                : count(static_cast<std::int64_t>(model_->entries().size())) +
                                      QStringLiteral(" 項目"));
}

void CategoryDetailView::refreshSelection() {
    if (!model_) return;
    selectionTimer_->stop();
    // The count and the sum: a big selection's paths may still be on
    // their way, and nothing here waits for them.
    const std::size_t selected = model_->entrySelectionCount();
    const bool any = selected > 0;
    selection_->setVisible(any);
    if (any) {
        selection_->setText(QStringLiteral("選択: ") + count(static_cast<std::int64_t>(selected)) +
                            QStringLiteral(" 項目 / ") +
                            QString::fromStdString(Fmt::bytes(model_->selectedBytes())));
    } else {
        selection_->clear();
    }
    // Only their engine may change some categories' folders.
    const QString engineOnly = QString::fromStdString(model_->engineOnlyReason(category_));
    trash_->setEnabled(any && engineOnly.isEmpty());
    delete_->setEnabled(any && engineOnly.isEmpty());
    trash_->setToolTip(engineOnly);
    delete_->setToolTip(engineOnly);
    // Only the Trash's own items, not what lies inside a trashed folder.
    const bool restorable = isTrash() && any && model_->canRestore(model_->entrySelectionList());
    restoreButton_->setEnabled(restorable);
    restore_->setEnabled(restorable);
}

bool CategoryDetailView::isTrash() const {
    return model_ && model_->profile().isTrash(category_.id);
}

void CategoryDetailView::refreshToolbar() {
    if (!model_) return;
    reveal_->setEnabled(model_->browserPath().has_value() || model_->entrySelectionCount() > 0);
    const bool scanning = model_->state(category_.id).status == Status::scanning;
    rescan_->setVisible(!scanning);
    stop_->setVisible(scanning);
    if (scanning != scanningShown_) {
        scanningShown_ = scanning;
        emit toolbarActionsChanged();
    }
}

QList<QAction*> CategoryDetailView::toolbarActions() const {
    if (isTrash()) return {scanningShown_ ? stop_ : rescan_, restore_, reveal_, viewSwitch_};
    return {scanningShown_ ? stop_ : rescan_, reveal_, viewSwitch_};
}

bool CategoryDetailView::showsMap() const {
    return viewSwitch_->showsMap();
}

void CategoryDetailView::setShowsMap(bool map) {
    viewSwitch_->setShowsMap(map);
}

}  // namespace kelvara
