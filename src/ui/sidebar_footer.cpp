// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sidebar_footer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "catalog/fmt.h"
#include "model/app_model.h"
#include "ui/components/divider.h"
#include "ui/components/spinner.h"
#include "ui/components/style.h"

namespace kelvara {

SidebarFooter::SidebarFooter(AppModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("sidebarFooter");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    outer->addWidget(new Divider(this));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 8, 12, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Style::label(QStringLiteral("安全に削除できる目安"), Style::caption(),
                                  Style::Tone::secondary, this));
    QFont big = Style::title3();
    big.setWeight(Style::kSemibold);
    total_ = Style::label(QString(), Style::monospacedDigits(big), Style::Tone::primary, this);
    total_->setObjectName("safeTotal");
    texts->addWidget(total_);
    extra_ = Style::label(QString(), Style::caption(), Style::Tone::secondary, this);
    extra_->setObjectName("safeTotalExtra");
    extra_->setWordWrap(true);
    extra_->setVisible(false);
    texts->addWidget(extra_);
    row->addLayout(texts);
    row->addStretch(1);

    scanningRow_ = new QWidget(this);
    auto* scanning = new QHBoxLayout(scanningRow_);
    scanning->setContentsMargins(0, 0, 0, 0);
    scanning->setSpacing(4);
    spinner_ = new Spinner(Spinner::Size::small, scanningRow_);
    scanningText_ = Style::label(QString(), Style::caption(), Style::Tone::secondary, scanningRow_);
    scanningText_->setObjectName("scanningCount");
    scanning->addWidget(spinner_);
    scanning->addWidget(scanningText_);
    row->addWidget(scanningRow_);
    outer->addLayout(row);

    connect(model, &AppModel::statesChanged, this, &SidebarFooter::refresh);
    connect(model, &AppModel::categoryStateChanged, this, &SidebarFooter::refresh);
    connect(model, &AppModel::categoriesChanged, this, &SidebarFooter::refresh);
    connect(model, &AppModel::quickLinesChanged, this, &SidebarFooter::refresh);
    refresh();
}

std::int64_t SidebarFooter::safeTotalOf(const AppModel& model) {
    // The quick clean's ticked lines, where it is made of lines.
    if (model.hasQuickLines()) return model.quickTotals().ticked;
    std::int64_t total = 0;
    for (const CleanCategory& c : model.categories()) {
        if (c.quickClean) total += model.state(c.id).bytes;
    }
    return total;
}

int SidebarFooter::scanningCountOf(const AppModel& model) {
    int n = 0;
    for (const auto& [id, state] : model.states()) {
        if (state.status == CategoryState::Status::scanning) ++n;
    }
    return n;
}

void SidebarFooter::refresh() {
    if (!model_) return;
    const std::int64_t total = safeTotalOf(*model_);
    if (total != safeTotal_) {
        safeTotal_ = total;
        total_->setText(QString::fromStdString(Fmt::bytes(total)));
    }
    if (model_->hasQuickLines()) {
        const AppModel::QuickTotals t = model_->quickTotals();
        std::string text;
        if (t.administrator > 0) text = "うち管理者の操作 " + Fmt::bytes(t.administrator) + "\n";
        text += "古い項目で さらに " + Fmt::bytes(t.stale);
        if (text != extraText_) {
            extraText_ = text;
            extra_->setText(QString::fromStdString(text));
        }
        extra_->setVisible(true);
    }
    const int n = scanningCountOf(*model_);
    if (n != scanning_) {
        scanning_ = n;
        scanningText_->setText(QString::number(n) + QStringLiteral(" 件スキャン中"));
        scanningRow_->setVisible(n >= 1);
    }
}

void SidebarFooter::paintEvent(QPaintEvent*) {
    // The bar material: a band a little darker than the list above it.
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}

}  // namespace kelvara
