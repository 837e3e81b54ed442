// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/overview_view.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "catalog/catalog.h"
#include "catalog/fmt.h"
#include "model/app_model.h"
#include "ui/components/card.h"
#include "ui/components/divider.h"
#include "ui/components/elided_label.h"
#include "ui/components/eliding_check_box.h"
#include "ui/components/layouts.h"
#include "ui/components/rounded_panel.h"
#include "ui/components/size_bar.h"
#include "ui/components/spinner.h"
#include "ui/components/style.h"
#include "ui/components/symbols.h"
#include "ui/components/usage_bar.h"

namespace kelvara {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
QString bytesText(std::int64_t n) {
    return qs(Fmt::bytes(n));
}

// The width of the widest size the byte format writes in `font` (hundreds of
// gigabytes or terabytes, the byte word of the locale), so a column of sizes
// keeps one width whatever its figures are.
int widestSize(const QFont& font) {
    const QFontMetrics fm(font);
    int widest = fm.horizontalAdvance(QStringLiteral("なし"));
    for (std::int64_t n : {std::int64_t(999), std::int64_t(999'000), std::int64_t(888'800'000),
                           std::int64_t(888'880'000'000), std::int64_t(888'880'000'000'000)})
        widest = std::max(widest, fm.horizontalAdvance(bytesText(n)));
    return widest;
}

QPushButton* smallButton(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFont(Style::callout());
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

// One row of the biggest-categories card; the whole row is the button.
class RankRow : public QAbstractButton {
  public:
    RankRow(const CleanCategory& c, std::int64_t bytes, std::int64_t reference, QWidget* parent)
        : QAbstractButton(parent) {
        setObjectName("biggestRow");
        setProperty("categoryId", QByteArray::fromStdString(c.id));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setAccessibleName(qs(c.name));
        const QColor color = Style::riskColor(c.risk);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 3, 4, 3);
        row->addWidget(Symbols::label(c.icon, 16, color, this, 18));
        auto* name = new ElidedLabel(qs(c.name), Qt::ElideRight, this);
        name->setObjectName("biggestName");
        row->addWidget(name, 1);
        auto* bar =
            new SizeBar(double(bytes) / double(std::max<std::int64_t>(reference, 1)), color, this);
        bar->setFixedWidth(80);
        row->addWidget(bar);
        auto* size = new QLabel(bytesText(bytes), this);
        size->setObjectName("biggestSize");
        size->setFont(Style::monospacedDigits(font()));
        size->setFixedWidth(80);
        size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(size);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    // The name shortens first: a narrow card keeps the bar and the size.
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!underMouse() && !isDown()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, Style::withAlpha(Style::primaryText(palette()), isDown() ? 0.1 : 0.05));
    }
};

QWidget* statWidget(const QString& label, QLabel** value, const char* name, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    // The long purgeable label shortens rather than push the card past a
    // narrow window's edge.
    auto* caption = new ElidedLabel(label, Qt::ElideRight, w);
    caption->setFont(Style::caption());
    Style::setTone(caption, Style::Tone::secondary);
    col->addWidget(caption);
    QFont f = Style::title3();
    f.setWeight(QFont::Medium);
    *value = Style::label(QString(), Style::monospacedDigits(f), Style::Tone::primary, w);
    (*value)->setObjectName(name);
    col->addWidget(*value);
    return w;
}

}  // namespace

OverviewView::OverviewView(AppModel* model, QWidget* parent) : DetailScreen(parent), model_(model) {
    setObjectName("overview");
    setWindowTitle(QStringLiteral("概要"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("overviewScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* page = new QWidget;
    page->setObjectName("overviewPage");
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    page->setPalette(pal);
    auto* pageRow = new QHBoxLayout(page);
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(0);
    auto* column = new QWidget(page);
    column->setObjectName("overviewColumn");
    column->setMaximumWidth(1100);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Up to 1100 wide, aligned to the leading edge; what is left stays empty.
    pageRow->addWidget(column, 1);
    pageRow->addStretch(0);
    scroll->setWidget(page);

    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(16);
    col->addWidget(buildDiskCard());
    banner_ = buildBanner();
    col->addWidget(banner_);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->setAlignment(Qt::AlignTop);
    // The right column's rows carry more (tool buttons, bars and sizes), so
    // it takes the larger share of the width.
    row->addWidget(buildQuickCard(), 2, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->setSpacing(16);
    right->addWidget(buildToolsCard());
    biggestCard_ =
        new Card(QStringLiteral("容量の大きいカテゴリ"), std::string("chart.bar"), column);
    biggestCard_->setObjectName("biggestCard");
    biggestBody_ = new QWidget(biggestCard_);
    new QVBoxLayout(biggestBody_);
    biggestBody_->layout()->setContentsMargins(0, 0, 0, 0);
    biggestBody_->layout()->setSpacing(2);
    biggestCard_->contentLayout()->addWidget(biggestBody_);
    right->addWidget(biggestCard_);
    right->addStretch(1);
    row->addLayout(right, 3);
    col->addLayout(row);

    logCard_ = new Card(QStringLiteral("履歴"), std::string("clock"), column);
    logCard_->setObjectName("logCard");
    logBody_ = new QWidget(logCard_);
    new QVBoxLayout(logBody_);
    logBody_->layout()->setContentsMargins(0, 0, 0, 0);
    logBody_->layout()->setSpacing(4);
    logCard_->contentLayout()->addWidget(logBody_);
    col->addWidget(logCard_);
    col->addStretch(1);

    connect(model, &AppModel::diskChanged, this, &OverviewView::refreshDisk);
    connect(model, &AppModel::fullDiskAccessDeniedChanged, this, &OverviewView::refreshBanner);
    connect(model, &AppModel::logChanged, this, &OverviewView::refreshLog);
    connect(model, &AppModel::undoableMoveChanged, this, &OverviewView::refreshLog);
    connect(model, &AppModel::categoriesChanged, this, [this] {
        rebuildQuickRows();
        scheduleStates();
    });
    connect(model, &AppModel::statesChanged, this, &OverviewView::scheduleStates);
    connect(model, &AppModel::quickLinesChanged, this, &OverviewView::scheduleStates);
    connect(model, &AppModel::categoryStateChanged, this, &OverviewView::scheduleStates);

    refreshDisk();
    refreshBanner();
    rebuildQuickRows();
    refreshQuick();
    refreshBiggest();
    refreshLog();
    page->installEventFilter(this);
    fitToPage();
}

void OverviewView::fitToPage() {
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("overviewScroll"));
    if (!scroll || !scroll->widget()) return;
    const int bar =
        std::max(scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll),
                 scroll->verticalScrollBar()->sizeHint().width());
    scroll->setMinimumWidth(scroll->widget()->minimumSizeHint().width() + bar +
                            2 * scroll->frameWidth());
}

void OverviewView::resizeEvent(QResizeEvent* event) {
    DetailScreen::resizeEvent(event);
    fitToPage();
}

bool OverviewView::eventFilter(QObject* watched, QEvent* event) {
    // The page lays itself out again when its cards change; the screen's
    // narrowest width follows once that is done.
    if (event->type() == QEvent::LayoutRequest && watched->objectName() == "overviewPage")
        QTimer::singleShot(0, this, &OverviewView::fitToPage);
    return DetailScreen::eventFilter(watched, event);
}

// --- Disk card ---

double OverviewView::usageFraction(const DiskInfo& disk) {
    return double(disk.total - disk.available) / double(std::max<std::int64_t>(disk.total, 1));
}

std::int64_t OverviewView::used(const DiskInfo& disk, bool apartReserved) {
    const std::int64_t reserved = apartReserved ? disk.reserved : 0;
    return std::max<std::int64_t>(disk.total - disk.available - reserved, 0);
}

std::int64_t OverviewView::purgeable(const DiskInfo& disk) {
    return std::max<std::int64_t>(disk.availableForImportant - disk.available, 0);
}

Card* OverviewView::buildDiskCard() {
    auto* card = new Card(QStringLiteral("起動ディスク"), std::string("internaldrive"), this);
    card->setObjectName("diskCard");
    noDisk_ = Style::label(QStringLiteral("ディスク情報を取得できません"), Style::body(),
                           Style::Tone::secondary, card);
    noDisk_->setObjectName("noDisk");
    card->contentLayout()->addWidget(noDisk_);

    diskContent_ = new QWidget(card);
    diskContent_->setObjectName("diskContent");
    auto* col = new QVBoxLayout(diskContent_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    usageBar_ = new UsageBar(diskContent_);
    col->addWidget(usageBar_);
    auto* stats = new QHBoxLayout;
    stats->setSpacing(24);
    stats->addWidget(statWidget(QStringLiteral("使用中"), &statUsed_, "statUsed", diskContent_));
    stats->addWidget(statWidget(QStringLiteral("空き"), &statFree_, "statFree", diskContent_));
    // Only where the platform reports space it frees by itself.
    const std::string& purgeableLabel = model_->profile().words.purgeableLabel;
    if (!purgeableLabel.empty())
        stats->addWidget(statWidget(QString::fromStdString(purgeableLabel), &statPurgeable_,
                                    "statPurgeable", diskContent_));
    const std::string& reservedLabel = model_->profile().words.reservedLabel;
    if (!reservedLabel.empty())
        stats->addWidget(statWidget(QString::fromStdString(reservedLabel), &statReserved_,
                                    "statReserved", diskContent_));
    stats->addWidget(statWidget(QStringLiteral("合計"), &statTotal_, "statTotal", diskContent_));
    stats->addStretch(1);
    auto* refresh = smallButton(QStringLiteral("更新"), "diskRefresh", diskContent_);
    connect(refresh, &QPushButton::clicked, this, [this] {
        if (model_) model_->refreshDisk();
    });
    stats->addWidget(refresh, 0, Qt::AlignVCenter);
    col->addLayout(stats);
    card->contentLayout()->addWidget(diskContent_);
    diskContent_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return card;
}

void OverviewView::refreshDisk() {
    if (!model_) return;
    const auto& disk = model_->disk();
    noDisk_->setVisible(!disk);
    diskContent_->setVisible(disk.has_value());
    if (!disk) return;
    // With the reservation apart the bar is df's "Use%": used of what the
    // user could fill.
    if (statReserved_) {
        const std::int64_t u = used(*disk, true);
        usageBar_->setFraction(double(u) / double(std::max<std::int64_t>(u + disk->available, 1)));
    } else {
        usageBar_->setFraction(usageFraction(*disk));
    }
    statUsed_->setText(bytesText(used(*disk, statReserved_ != nullptr)));
    if (statReserved_) statReserved_->setText(bytesText(disk->reserved));
    statFree_->setText(bytesText(disk->available));
    if (statPurgeable_) statPurgeable_->setText(bytesText(purgeable(*disk)));
    statTotal_->setText(bytesText(disk->total));
}

// --- Access banner ---

QWidget* OverviewView::buildBanner() {
    auto* banner = new RoundedPanel(10, this);
    banner->setFill(Style::withAlpha(Style::orange(), 0.1));
    banner->setObjectName("fdaBanner");
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 12, 12, 12);
    row->addWidget(Symbols::label("exclamationmark.triangle.fill", 20, Style::orange(), banner, 22),
                   0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const PlatformWords& words = model_->profile().words;
    auto* head = Style::label(QString::fromStdString(words.accessTitle), Style::headline(),
                              Style::Tone::primary, banner);
    texts->addWidget(head);
    auto* body = Style::label(QString::fromStdString(words.accessText), Style::caption(),
                              Style::Tone::secondary, banner);
    body->setObjectName("fdaText");
    body->setWordWrap(true);
    texts->addWidget(body);
    row->addLayout(texts, 1);
    if (!words.accessExplainLabel.empty()) {
        auto* explain =
            smallButton(QString::fromStdString(words.accessExplainLabel), "fdaExplain", banner);
        connect(explain, &QPushButton::clicked, this, [this] {
            if (model_) model_->explainUnreadablePlaces();
        });
        row->addWidget(explain, 0, Qt::AlignVCenter);
    }
    if (!words.accessOpenLabel.empty()) {
        auto* open =
            smallButton(QString::fromStdString(words.accessOpenLabel), "fdaOpenSettings", banner);
        connect(open, &QPushButton::clicked, this, [this] {
            if (model_) model_->openFullDiskAccessSettings();
        });
        row->addWidget(open, 0, Qt::AlignVCenter);
    }
    auto* recheck = smallButton(QStringLiteral("再確認"), "fdaRecheck", banner);
    connect(recheck, &QPushButton::clicked, this, [this] {
        if (model_) model_->checkFullDiskAccess();
    });
    row->addWidget(recheck, 0, Qt::AlignVCenter);
    return banner;
}

void OverviewView::refreshBanner() {
    if (!model_) return;
    banner_->setVisible(model_->fullDiskAccessDenied());
    // Where the probe names places, the banner lists them.
    const PlatformWords& words = model_->profile().words;
    const auto& places = model_->unreadablePlaces();
    if (places.empty() || words.accessPlacesIntro.empty()) return;
    std::string text = words.accessText + "\n" + words.accessPlacesIntro;
    for (std::size_t i = 0; i < places.size(); ++i) text += (i ? ", " : "") + places[i];
    if (auto* body = banner_->findChild<QLabel*>(QStringLiteral("fdaText")))
        body->setText(QString::fromStdString(text));
}

// --- Quick clean ---

Card* OverviewView::buildQuickCard() {
    auto* card = new Card(QStringLiteral("クイッククリーン"), std::string("sparkles"), this);
    card->setObjectName("quickCleanCard");
    bool takesTrash = false;
    if (model_)
        for (const CleanCategory& c : model_->categories())
            takesTrash = takesTrash || (c.quickClean && model_->profile().isTrash(c.id));
    // A card of lines takes logs and the Trash beside caches: its caption
    // says what of it does not come back.
    const std::string& linesCaption =
        model_ ? model_->profile().words.quickLinesCaption : std::string();
    const QString captionText = model_ && model_->hasQuickLines() && !linesCaption.empty()
                                    ? QString::fromStdString(linesCaption)
                                    : QString::fromUtf8(Catalog::quickCleanCaption(takesTrash));
    auto* caption = Style::label(captionText, Style::caption(), Style::Tone::secondary, card);
    caption->setObjectName("quickCaption");
    caption->setWordWrap(true);
    card->contentLayout()->addWidget(caption);
    auto* rows = new QWidget(card);
    quickRowsLayout_ = new QVBoxLayout(rows);
    quickRowsLayout_->setContentsMargins(0, 0, 0, 0);
    quickRowsLayout_->setSpacing(4);
    card->contentLayout()->addWidget(rows);
    rows->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* totalRow = new QWidget(card);
    totalRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* tr = new QHBoxLayout(totalRow);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->setSpacing(0);
    tr->addWidget(Style::label(QStringLiteral("選択合計: "), Style::body(), Style::Tone::secondary,
                               totalRow));
    QFont bold = Style::body();
    bold.setBold(true);
    quickTotalLabel_ = Style::label(QString(), bold, Style::Tone::primary, totalRow);
    quickTotalLabel_->setObjectName("quickTotal");
    tr->addWidget(quickTotalLabel_);
    tr->addStretch(1);
    tr->addSpacing(8);
    quickButton_ = new QPushButton(Symbols::tinted("trash", Qt::white),
                                   QStringLiteral("完全に削除"), totalRow);
    quickButton_->setObjectName("quickCleanButton");
    quickButton_->setStyleSheet(QStringLiteral(
        "QPushButton#quickCleanButton { background: #e03030; color: white; border: none;"
        " border-radius: 6px; padding: 5px 12px; }"
        "QPushButton#quickCleanButton:pressed { background: #b82424; }"
        "QPushButton#quickCleanButton:disabled { background: rgba(224,48,48,0.35);"
        " color: rgba(255,255,255,0.8); }"));
    connect(quickButton_, &QPushButton::clicked, this, [this] {
        if (!model_) return;
        if (model_->hasQuickLines()) {
            model_->confirmQuickCleanLines(
                std::vector<std::string>(quickSelection_.begin(), quickSelection_.end()));
            return;
        }
        model_->confirmQuickClean(
            std::vector<std::string>(quickSelection_.begin(), quickSelection_.end()));
    });
    tr->addWidget(quickButton_);
    card->contentLayout()->addWidget(totalRow);
    quickSummary_ = Style::label(QString(), Style::caption(), Style::Tone::secondary, card);
    quickSummary_->setObjectName("quickSummary");
    quickSummary_->setWordWrap(true);
    quickSummary_->setVisible(model_ && model_->hasQuickLines());
    card->contentLayout()->addWidget(quickSummary_);
    return card;
}

void OverviewView::rebuildQuickRows() {
    if (!model_) return;
    if (model_->hasQuickLines()) {
        rebuildLineRows();
        return;
    }
    std::vector<std::string> ids;
    for (const CleanCategory& c : model_->categories()) {
        if (c.quickClean) ids.push_back(c.id);
    }
    if (showsRows(ids)) return;

    Layouts::clear(quickRowsLayout_);
    quickRows_.clear();
    QWidget* parent = quickRowsLayout_->parentWidget();
    for (const CleanCategory& c : model_->categories()) {
        if (!c.quickClean) continue;
        auto* row = new QWidget(parent);
        row->setObjectName("quickRow");
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        QuickRow qr;
        qr.id = c.id;
        qr.check = new ElidingCheckBox(qs(c.name), row);
        qr.check->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        qr.check->setObjectName("quickCheck");
        qr.check->setProperty("categoryId", QByteArray::fromStdString(c.id));
        qr.check->setIcon(Symbols::tinted(c.icon, Style::riskColor(c.risk)));
        qr.check->setIconSize(QSize(16, 16));
        h->addWidget(qr.check);
        h->addStretch(1);
        qr.spinner = new Spinner(Spinner::Size::mini, row);
        // The spinner keeps its room when it stops, and the size the room of
        // the widest figure: the sizes stay in one column, where they were.
        QSizePolicy keep = qr.spinner->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        qr.spinner->setSizePolicy(keep);
        h->addWidget(qr.spinner);
        qr.size = Style::label(QString(), Style::monospacedDigits(Style::body()),
                               Style::Tone::secondary, row);
        qr.size->setObjectName("quickSize");
        qr.size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        qr.size->setMinimumWidth(widestSize(qr.size->font()));
        h->addWidget(qr.size);
        const std::string id = c.id;
        connect(qr.check, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on) {
                quickSelection_.insert(id);
            } else {
                quickSelection_.erase(id);
            }
            refreshQuick();
        });
        quickRowsLayout_->addWidget(row);
        row->show();
        quickRows_.push_back(qr);
    }
    // Ticks of categories no longer offered are dropped.
    for (auto it = quickSelection_.begin(); it != quickSelection_.end();) {
        it = std::find(ids.begin(), ids.end(), *it) == ids.end() ? quickSelection_.erase(it)
                                                                 : std::next(it);
    }
}

std::int64_t OverviewView::quickTotal() const {
    if (!model_) return 0;
    std::int64_t total = 0;
    if (model_->hasQuickLines()) {
        for (const QuickLineState& s : model_->quickLines())
            if (s.available && quickSelection_.count(s.line.id)) total += s.bytes;
        return total;
    }
    for (const CleanCategory& c : model_->categories()) {
        if (c.quickClean && quickSelection_.count(c.id)) total += model_->state(c.id).bytes;
    }
    return total;
}

void OverviewView::refreshQuick() {
    if (!model_) return;
    if (model_->hasQuickLines()) {
        refreshLineRows();
        return;
    }
    for (QuickRow& r : quickRows_) {
        const CategoryState s = model_->state(r.id);
        const bool scanning = s.status == CategoryState::Status::scanning;
        r.spinner->setVisible(scanning);
        r.size->setText(s.status == CategoryState::Status::missing ? QStringLiteral("なし")
                                                                   : bytesText(s.bytes));
        r.check->setEnabled(s.status == CategoryState::Status::done && s.bytes > 0);
        showTicked(r.check, quickSelection_.count(r.id) > 0);
    }
    showQuickTotal();
}

void OverviewView::showTicked(QCheckBox* check, bool on) {
    if (check->isChecked() == on) return;
    // Set from the selection, not by the user: no toggle goes back to it.
    const QSignalBlocker block(check);
    check->setChecked(on);
}

void OverviewView::showQuickTotal() {
    const std::int64_t total = quickTotal();
    quickTotalLabel_->setText(bytesText(total));
    quickButton_->setEnabled(total != 0);
}

void OverviewView::showEvent(QShowEvent* event) {
    DetailScreen::showEvent(event);
    if (model_ && model_->hasQuickLines()) {
        // The running programs may have changed since the last measure.
        model_->refreshQuickLines();
        return;
    }
    if (quickSelection_.empty()) {
        for (const QuickRow& r : quickRows_) quickSelection_.insert(r.id);
        refreshQuick();
    }
}

// Whether the card already shows these rows, in this order (then it is
// left as it is, ticks included).
bool OverviewView::showsRows(const std::vector<std::string>& ids) const {
    if (quickRows_.empty() || quickRows_.size() != ids.size()) return false;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (quickRows_[i].id != ids[i]) return false;
    return true;
}

// The quick clean by lines: one row per line with its method and size; the
// lines ticked by default are ticked when they first arrive.
void OverviewView::rebuildLineRows() {
    std::vector<std::string> ids;
    for (const QuickLineState& s : model_->quickLines()) ids.push_back(s.line.id);
    if (showsRows(ids)) return;
    Layouts::clear(quickRowsLayout_);
    quickRows_.clear();
    QWidget* parent = quickRowsLayout_->parentWidget();
    for (const QuickLineState& s : model_->quickLines()) {
        auto* row = new QWidget(parent);
        row->setObjectName("quickRow");
        auto* v = new QVBoxLayout(row);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* h = new QHBoxLayout;
        h->setContentsMargins(0, 0, 0, 0);
        v->addLayout(h);
        QuickRow qr;
        qr.id = s.line.id;
        qr.check = new ElidingCheckBox(qs(s.line.name), row);
        qr.check->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        qr.check->setObjectName("quickCheck");
        qr.check->setProperty("lineId", QByteArray::fromStdString(s.line.id));
        for (const CleanCategory& cat : model_->categories())
            if (cat.id == s.line.categoryId) {
                qr.check->setIcon(Symbols::tinted(cat.icon, Style::riskColor(cat.risk)));
                qr.check->setIconSize(QSize(16, 16));
            }
        h->addWidget(qr.check);
        h->addStretch(1);
        qr.method = Style::label(
            qs(s.methodText()), Style::caption(),
            s.line.administrator() ? Style::Tone::primary : Style::Tone::secondary, row);
        qr.method->setObjectName("quickMethod");
        h->addWidget(qr.method);
        h->addSpacing(6);
        qr.size = Style::label(QString(), Style::monospacedDigits(Style::body()),
                               Style::Tone::secondary, row);
        qr.size->setObjectName("quickSize");
        qr.size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        qr.size->setMinimumWidth(widestSize(qr.size->font()));
        h->addWidget(qr.size);
        qr.note = Style::label(QString(), Style::caption(), Style::Tone::secondary, row);
        qr.note->setObjectName("quickNote");
        qr.note->setWordWrap(true);
        qr.note->setContentsMargins(24, 0, 0, 0);
        v->addWidget(qr.note);
        const std::string id = s.line.id;
        connect(qr.check, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on)
                quickSelection_.insert(id);
            else
                quickSelection_.erase(id);
            refreshQuick();
        });
        quickRowsLayout_->addWidget(row);
        row->show();
        quickRows_.push_back(qr);
    }
    if (!linesSeeded_ && !quickRows_.empty()) {
        linesSeeded_ = true;
        for (const QuickLineState& s : model_->quickLines())
            if (s.line.ticked) quickSelection_.insert(s.line.id);
    }
    for (auto it = quickSelection_.begin(); it != quickSelection_.end();)
        it = std::find(ids.begin(), ids.end(), *it) == ids.end() ? quickSelection_.erase(it)
                                                                 : std::next(it);
}

void OverviewView::refreshLineRows() {
    rebuildLineRows();
    const auto& lines = model_->quickLines();
    for (std::size_t i = 0; i < quickRows_.size() && i < lines.size(); ++i) {
        QuickRow& r = quickRows_[i];
        const QuickLineState& s = lines[i];
        r.size->setText(!s.available ? QStringLiteral("なし") : bytesText(s.bytes));
        r.check->setEnabled(s.measured && s.available && (s.bytes > 0 || s.prepared));
        std::string note = s.runningNote();
        if (!s.available) note = "プログラムがインストールされていません";
        if (note.empty() && (!s.line.ticked || s.line.stale)) note = s.line.note;
        r.note->setText(qs(note));
        r.note->setVisible(!note.empty());
        showTicked(r.check, quickSelection_.count(r.id) > 0);
    }
    showQuickTotal();
    const AppModel::QuickTotals t = model_->quickTotals();
    std::string summary = "既定の行で 約 " + Fmt::bytes(t.ticked);
    if (t.administrator > 0)
        summary += " (管理者の操作 " + Fmt::bytes(t.administrator) + " を含む)";
    summary += "。古い項目の行で さらに " + Fmt::bytes(t.stale) + "。";
    quickSummary_->setText(qs(summary));
}

// --- Tools card ---

Card* OverviewView::buildToolsCard() {
    auto* card = new Card(QStringLiteral("その他のクリーンアップ"),
                          std::string("wrench.and.screwdriver"), this);
    card->setObjectName("toolsCard");
    const std::vector<ToolRow>& tools = model_->profile().tools;
    for (std::size_t i = 0; i < tools.size(); ++i) {
        if (i > 0) card->contentLayout()->addWidget(new Divider(card));
        auto* row = new QWidget(card);
        row->setObjectName("toolRow");
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(Style::label(QString::fromStdString(tools[i].title), Style::body(),
                                      Style::Tone::primary, row));
        auto* sub = Style::label(QString::fromStdString(tools[i].subtitle), Style::caption(),
                                 Style::Tone::secondary, row);
        sub->setWordWrap(true);
        texts->addWidget(sub);
        h->addLayout(texts, 1);
        for (const ToolButton& b : tools[i].buttons) {
            QPushButton* button =
                smallButton(QString::fromStdString(b.label), b.objectName.c_str(), row);
            h->addWidget(button, 0, Qt::AlignVCenter);
            connect(button, &QPushButton::clicked, this, [this, b] {
                if (!model_) return;
                switch (b.action) {
                    case ToolButton::Action::select:
                        model_->setSelectedID(b.categoryId);
                        break;
                    case ToolButton::Action::removeUnavailable:
                        model_->confirmDeleteUnavailableSims();
                        break;
                }
            });
        }
        card->contentLayout()->addWidget(row);
    }
    return card;
}

// --- Biggest categories ---

std::vector<CleanCategory> OverviewView::biggest(const AppModel& model) {
    std::vector<std::pair<CleanCategory, std::int64_t>> ranked;
    for (const CleanCategory& c : model.categories()) {
        if (c.kind != CategoryKind::folders) continue;
        if (model.profile().isExploration(c)) continue;
        const CategoryState s = model.state(c.id);
        if (s.status != CategoryState::Status::done) continue;
        ranked.emplace_back(c, s.bytes);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (ranked.size() > std::size_t(kBiggestCount)) ranked.resize(kBiggestCount);
    std::vector<CleanCategory> out;
    for (auto& [c, bytes] : ranked) out.push_back(std::move(c));
    return out;
}

void OverviewView::refreshBiggest() {
    if (!model_) return;
    const std::vector<CleanCategory> ranked = biggest(*model_);
    std::vector<std::pair<std::string, std::int64_t>> now;
    for (const CleanCategory& c : ranked) now.emplace_back(c.id, model_->state(c.id).bytes);
    if (biggestBuilt_ && now == biggestShown_) return;
    biggestBuilt_ = true;
    biggestShown_ = now;
    QLayout* l = biggestBody_->layout();
    Layouts::clear(l);
    if (ranked.empty()) {
        auto* empty = Style::label(QStringLiteral("スキャン中…"), Style::body(),
                                   Style::Tone::secondary, biggestBody_);
        empty->setObjectName("biggestEmpty");
        l->addWidget(empty);
        empty->show();
        return;
    }
    const std::int64_t reference = now.front().second;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        auto* row = new RankRow(ranked[i], now[i].second, reference, biggestBody_);
        const std::string id = ranked[i].id;
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            if (model_) model_->setSelectedID(id);
        });
        l->addWidget(row);
        row->show();
    }
}

// --- Log ---

void OverviewView::refreshLog() {
    if (!model_) return;
    QLayout* l = logBody_->layout();
    Layouts::clear(l);
    const auto& log = model_->log();
    if (log.empty()) {
        auto* empty = Style::label(QStringLiteral("まだ操作はありません"), Style::body(),
                                   Style::Tone::secondary, logBody_);
        empty->setObjectName("logEmpty");
        l->addWidget(empty);
        empty->show();
        return;
    }
    const std::size_t n = std::min<std::size_t>(log.size(), kLogLines);
    // The line of the last move to the Trash that can be taken back.
    const std::optional<Uuid> undoLine = model_->undoableMoveLogId();
    for (std::size_t i = 0; i < n; ++i) {
        const LogEntry& e = log[log.size() - 1 - i];
        auto* row = new QWidget(logBody_);
        row->setObjectName("logRow");
        row->setProperty("logId", QString::fromStdString(e.id.toString()));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setAlignment(Qt::AlignTop);
        auto* date =
            Style::label(qs(Fmt::date(e.date)), Style::caption(), Style::Tone::secondary, row);
        date->setObjectName("logDate");
        date->setFixedWidth(130);
        date->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        h->addWidget(date, 0, Qt::AlignTop);
        auto* message = Style::label(qs(e.message), Style::caption(), Style::Tone::primary, row);
        message->setObjectName("logMessage");
        message->setWordWrap(true);
        if (e.isError) Style::setTextColor(message, Style::red());
        h->addWidget(message, 1, Qt::AlignTop);
        if (undoLine && *undoLine == e.id) {
            auto* undo = new QPushButton(QStringLiteral("元に戻す"), row);
            undo->setObjectName("logUndo");
            undo->setFont(Style::caption());
            undo->setFlat(true);
            Style::setTextColor(undo, Style::accent());
            connect(undo, &QPushButton::clicked, this, [this] {
                if (!model_) return;
                if (const auto move = model_->undoableMove()) model_->undoMove(*move);
            });
            h->addWidget(undo, 0, Qt::AlignTop);
        }
        l->addWidget(row);
        row->show();
    }
}

// --- State changes, coalesced: a scan reports often; the cards redraw once
// per turn of the event loop.

void OverviewView::scheduleStates() {
    if (statesPending_) return;
    statesPending_ = true;
    QTimer::singleShot(0, this, [this] {
        statesPending_ = false;
        refreshQuick();
        refreshBiggest();
    });
}

}  // namespace kelvara
