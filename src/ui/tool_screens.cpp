// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tool_screens.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "catalog/fmt.h"
#include "model/app_model.h"
#include "ui/browser/browser_look.h"
#include "ui/components/category_title.h"
#include "ui/components/divider.h"
#include "ui/components/layouts.h"
#include "ui/components/rounded_panel.h"
#include "ui/components/size_bar.h"
#include "ui/components/spinner.h"
#include "ui/components/style.h"
#include "ui/components/symbols.h"

namespace kelvara {

namespace {

const char* const kSeparator = "  \u00b7  ";

QLabel* wrapped(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = Style::label(text, font, Style::Tone::secondary, parent);
    label->setWordWrap(true);
    label->setMinimumWidth(1);  // a long path must not widen the screen
    return label;
}

QPushButton* plainButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QPalette p = button->palette();
    p.setColor(QPalette::Active, QPalette::ButtonText, Style::accent());
    p.setColor(QPalette::Inactive, QPalette::ButtonText, Style::accent());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, Style::tertiaryText(p));
    button->setPalette(p);
    return button;
}

// The frame of both screens: header, divider, and an inset list whose
// content the screen fills. Returns the content's layout.
QVBoxLayout* frame(QWidget* screen, QWidget* header, QWidget** content) {
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(new Divider(screen));
    auto* scroll = new QScrollArea(screen);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(16, 12, 16, 12);
    // The inset list: a rounded panel on the window background, holding rows.
    auto* panel = new RoundedPanel(8, page);
    panel->setFill(QPalette::Base);
    panel->setBorder(0.08);
    panel->setObjectName(QStringLiteral("listContent"));
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(12, 6, 12, 6);
    rows->setSpacing(0);
    pageLayout->addWidget(panel);
    pageLayout->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);
    *content = panel;
    return rows;
}

QWidget* loadingRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("loadingRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(new Spinner(Spinner::Size::small, row));
    auto* text = Style::label(QStringLiteral("取得中…"), Style::body(), Style::Tone::primary, row);
    text->setObjectName(QStringLiteral("loadingText"));
    layout->addWidget(text);
    layout->addStretch(1);
    return row;
}

QLabel* emptyText(const QString& text, QWidget* parent) {
    auto* label = Style::label(text, Style::body(), Style::Tone::secondary, parent);
    label->setObjectName(QStringLiteral("emptyText"));
    label->setContentsMargins(0, 8, 0, 8);
    label->setWordWrap(true);
    return label;
}

QAction* makeRefreshAction(QWidget* owner) {
    auto* action =
        new QAction(Symbols::tinted("arrow.clockwise", Style::primaryText(owner->palette())),
                    QStringLiteral("更新"), owner);
    action->setToolTip(QStringLiteral("更新"));
    return action;
}

}  // namespace

// ---------------------------------------------------------------------------

SnapshotsView::SnapshotsView(AppModel* model, const CleanCategory& category, QWidget* parent)
    : DetailScreen(parent), model_(model), category_(category), refresh_(makeRefreshAction(this)) {
    setObjectName(QStringLiteral("snapshotsView"));
    setWindowTitle(BrowserLook::text(category.name));

    auto* header = new QWidget(this);
    auto* stack = new QVBoxLayout(header);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(8);
    QHBoxLayout* title = CategoryTitle::row(category, header);
    title->addStretch(1);
    deleteAll_ = new QPushButton(Symbols::tinted("trash", Style::red()),
                                 QStringLiteral("すべて削除"), header);
    deleteAll_->setObjectName(QStringLiteral("deleteAllButton"));
    QPalette dp = deleteAll_->palette();
    dp.setColor(QPalette::ButtonText, Style::red());
    dp.setColor(QPalette::Disabled, QPalette::ButtonText, Style::withAlpha(Style::red(), 0.4));
    deleteAll_->setPalette(dp);
    title->addWidget(deleteAll_);
    stack->addLayout(title);
    stack->addWidget(wrapped(BrowserLook::text(category.detail), Style::body(), header));
    stack->addWidget(wrapped(QString::fromStdString(model->profile().words.snapshotsExplanation),
                             Style::caption(), header));
    rows_ = frame(this, header, &content_);

    connect(deleteAll_, &QPushButton::clicked, this, [this] {
        if (model_) model_->confirmDeleteSnapshots(model_->snapshots());
    });
    connect(refresh_, &QAction::triggered, this, [this] {
        if (model_) model_->loadSnapshots();
    });
    if (model) {
        connect(model, &AppModel::snapshotsChanged, this, &SnapshotsView::rebuild);
        connect(model, &AppModel::snapshotsLoadingChanged, this, &SnapshotsView::rebuild);
    }
    rebuild();
}

QString SnapshotsView::rowText(const FsSnapshot& snapshot) {
    QString text = BrowserLook::text(snapshot.date.empty() ? snapshot.id : snapshot.date);
    if (!snapshot.config.empty())
        text += QString::fromUtf8(kSeparator) + BrowserLook::text(snapshot.key());
    if (!snapshot.description.empty())
        text += QString::fromUtf8(kSeparator) + BrowserLook::text(snapshot.description);
    // What deleting it would free, where the tool says (Snapper's used-space).
    if (snapshot.usedBytes)
        text += QString::fromUtf8(kSeparator) + QStringLiteral("使用量 ") +
                QString::fromStdString(Fmt::bytes(*snapshot.usedBytes));
    return text;
}

void SnapshotsView::rebuild() {
    if (!model_) return;
    Layouts::clear(rows_);
    const auto& dates = model_->snapshots();
    const auto& details = model_->snapshotDetails();
    deleteAll_->setEnabled(!dates.empty());
    if (model_->snapshotsLoading()) {
        rows_->addWidget(loadingRow(content_));
        return;
    }
    if (dates.empty()) {
        const PlatformWords& w = model_->profile().words;
        const std::string& text = model_->snapshotsNeedAdministrator() ? w.snapshotsNeedAdmin
                                  : model_->snapshotsTool().empty()    ? w.snapshotsNoTool
                                                                       : w.snapshotsEmpty;
        rows_->addWidget(emptyText(QString::fromStdString(text), content_));
        if (model_->snapshotsNeedAdministrator() && !w.snapshotsListAsAdminLabel.empty()) {
            auto* asAdmin =
                new QPushButton(QString::fromStdString(w.snapshotsListAsAdminLabel), content_);
            asAdmin->setObjectName(QStringLiteral("listAsAdminButton"));
            connect(asAdmin, &QPushButton::clicked, this, [this] {
                if (model_) model_->loadSnapshotsAsAdministrator();
            });
            rows_->addWidget(asAdmin, 0, Qt::AlignLeft);
        }
        return;
    }
    const int iconSide = QFontMetrics(Style::body()).height();
    for (std::size_t i = 0; i < dates.size(); ++i) {
        if (i > 0) rows_->addWidget(new Divider(content_, Divider::kRow));
        const std::string date = dates[i];
        auto* row = new QWidget(content_);
        row->setObjectName(QStringLiteral("snapshotRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->addWidget(Symbols::label("clock.arrow.2.circlepath", iconSide,
                                         Style::secondaryText(palette()), row));
        const FsSnapshot* detail =
            i < details.size() && details[i].key() == date ? &details[i] : nullptr;
        auto* text =
            Style::label(detail ? rowText(*detail) : BrowserLook::text(date),
                         Style::monospacedDigits(Style::body()), Style::Tone::primary, row);
        text->setObjectName(QStringLiteral("snapshotDate"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text);
        layout->addStretch(1);
        auto* remove = plainButton(QStringLiteral("削除"), row);
        remove->setObjectName(QStringLiteral("rowDeleteButton"));
        // The running system's snapshot is not the tool's to delete.
        remove->setEnabled(!detail || detail->deletable);
        connect(remove, &QPushButton::clicked, this, [this, date] {
            if (model_) model_->confirmDeleteSnapshots({date});
        });
        layout->addWidget(remove);
        rows_->addWidget(row);
    }
}

// ---------------------------------------------------------------------------

std::string RuntimesView::icon(const std::string& platform) {
    const QString p = BrowserLook::text(platform).toLower();
    if (p == QLatin1String("ios")) return "iphone";
    if (p == QLatin1String("watchos")) return "applewatch";
    if (p == QLatin1String("tvos")) return "appletv";
    if (p == QLatin1String("xros") || p == QLatin1String("visionos")) return "visionpro";
    return "square.stack.3d.down.right";
}

std::int64_t RuntimesView::total(const std::vector<SimRuntime>& runtimes) {
    std::int64_t sum = 0;
    for (const SimRuntime& r : runtimes) sum += r.sizeBytes;
    return sum;
}

QString RuntimesView::captionFor(const SimRuntime& runtime) {
    QString text = BrowserLook::text(runtime.build) + QString::fromUtf8(kSeparator) +
                   BrowserLook::text(runtime.state);
    if (runtime.lastUsed)
        text += QString::fromUtf8(kSeparator) + QStringLiteral("最終使用 ") +
                BrowserLook::text(*runtime.lastUsed).left(10);
    return text;
}

RuntimesView::RuntimesView(AppModel* model, const CleanCategory& category, QWidget* parent)
    : DetailScreen(parent), model_(model), category_(category), refresh_(makeRefreshAction(this)) {
    setObjectName(QStringLiteral("runtimesView"));
    setWindowTitle(BrowserLook::text(category.name));

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    QHBoxLayout* title = CategoryTitle::row(category, header);
    title->addStretch(1);
    left->addLayout(title);
    left->addWidget(wrapped(BrowserLook::text(category.detail), Style::body(), header));
    left->addWidget(wrapped(QString::fromStdString(model->profile().words.runtimesExplanation),
                            Style::caption(), header));
    row->addLayout(left, 1);
    row->addSpacing(16);
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->setAlignment(Qt::AlignTop | Qt::AlignRight);
    total_ = Style::label(QString(), Style::monospacedDigits(Style::sized(30, Style::kSemibold)),
                          Style::Tone::primary, header);
    total_->setObjectName(QStringLiteral("runtimesTotal"));
    right->addWidget(total_, 0, Qt::AlignRight);
    removeUnavailable_ =
        plainButton(QString::fromStdString(model->profile().words.removeUnavailableLabel), header);
    removeUnavailable_->setObjectName(QStringLiteral("removeUnavailableButton"));
    right->addWidget(removeUnavailable_, 0, Qt::AlignRight);
    row->addLayout(right, 0);
    row->setAlignment(left, Qt::AlignTop);
    rows_ = frame(this, header, &content_);

    connect(removeUnavailable_, &QPushButton::clicked, this, [this] {
        if (model_) model_->confirmDeleteUnavailableSims();
    });
    connect(refresh_, &QAction::triggered, this, [this] {
        if (model_) model_->loadRuntimes();
    });
    if (model) {
        connect(model, &AppModel::runtimesChanged, this, &RuntimesView::rebuild);
        connect(model, &AppModel::runtimesLoadingChanged, this, &RuntimesView::rebuild);
    }
    rebuild();
}

void RuntimesView::rebuild() {
    if (!model_) return;
    Layouts::clear(rows_);
    const auto& runtimes = model_->runtimes();
    total_->setText(QString::fromStdString(Fmt::bytes(total(runtimes))));
    if (model_->runtimesLoading()) {
        rows_->addWidget(loadingRow(content_));
        return;
    }
    if (runtimes.empty()) {
        rows_->addWidget(
            emptyText(QString::fromStdString(model_->profile().words.runtimesEmpty), content_));
        return;
    }
    // The list is sorted largest first: the first runtime is every bar's
    // reference (at least 1, so that all-zero sizes draw empty bars).
    const std::int64_t largest = std::max<std::int64_t>(runtimes.front().sizeBytes, 1);
    const QFont body = Style::body();
    QFont medium = body;
    medium.setWeight(QFont::Medium);
    for (std::size_t i = 0; i < runtimes.size(); ++i) {
        if (i > 0) rows_->addWidget(new Divider(content_, Divider::kRow));
        const SimRuntime runtime = runtimes[i];
        auto* row = new QWidget(content_);
        row->setObjectName(QStringLiteral("runtimeRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2 + 4, 0, 2 + 4);
        auto* iconBox = new QWidget(row);
        iconBox->setFixedWidth(20);
        auto* iconLayout = new QHBoxLayout(iconBox);
        iconLayout->setContentsMargins(0, 0, 0, 0);
        auto* symbol =
            Symbols::label(icon(runtime.platform), 18, Style::primaryText(palette()), iconBox);
        symbol->setObjectName(QStringLiteral("platformIcon"));
        symbol->setProperty("symbol", QString::fromStdString(icon(runtime.platform)));
        iconLayout->addWidget(symbol, 0, Qt::AlignCenter);
        layout->addWidget(iconBox);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // The name: platform and version for a simulator runtime (which is
        // how its name is made), a Flatpak runtime's id and branch.
        auto* name =
            Style::label(BrowserLook::text(runtime.name), medium, Style::Tone::primary, row);
        name->setObjectName(QStringLiteral("runtimeName"));
        texts->addWidget(name);
        auto* caption =
            Style::label(captionFor(runtime), Style::caption(), Style::Tone::secondary, row);
        caption->setObjectName(QStringLiteral("runtimeCaption"));
        texts->addWidget(caption);
        layout->addLayout(texts);
        layout->addStretch(1);

        auto* bar =
            new SizeBar(static_cast<double>(runtime.sizeBytes) / static_cast<double>(largest),
                        Style::accent(), row);
        bar->setObjectName(QStringLiteral("runtimeBar"));
        bar->setFixedWidth(90);
        layout->addWidget(bar, 0, Qt::AlignVCenter);
        auto* size = Style::label(QString::fromStdString(Fmt::bytes(runtime.sizeBytes)),
                                  Style::monospacedDigits(body), Style::Tone::primary, row);
        size->setObjectName(QStringLiteral("runtimeSize"));
        size->setFixedWidth(84);
        size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(size);
        auto* remove = plainButton(QStringLiteral("削除"), row);
        remove->setObjectName(QStringLiteral("rowDeleteButton"));
        remove->setEnabled(runtime.deletable);
        connect(remove, &QPushButton::clicked, this, [this, runtime] {
            if (model_) model_->confirmDeleteRuntime(runtime);
        });
        layout->addWidget(remove);
        rows_->addWidget(row);
    }
}

}  // namespace kelvara
