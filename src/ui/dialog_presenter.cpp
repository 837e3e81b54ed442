// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialog_presenter.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "model/app_model.h"
#include "ui/components/style.h"

namespace kelvara {

namespace {

// A button's label with its access key where the platform's dialogs have
// them, in the Japanese manner ("キャンセル(&C)"); a Latin label marks its
// own letter ("&OK"). The common verbs keep one letter in every dialog.
QString withAccessKey(const std::string& label, char fallback, bool accessKeys) {
    QString text = QString::fromStdString(label);
    if (!accessKeys || text.isEmpty()) return text;
    static const std::pair<const char*, char> kKeys[] = {
        {"完全に削除", 'D'}, {"ゴミ箱へ入れる", 'T'}, {"キャンセル", 'C'},
        {"元に戻す", 'U'},   {"両方残す", 'K'},       {"スキップ", 'S'},
    };
    char key = fallback;
    for (const auto& [l, k] : kKeys)
        if (label == l) key = k;
    const int own = text.indexOf(QLatin1Char(key), 0, Qt::CaseInsensitive);
    if (own >= 0 && text.at(own).unicode() < 0x80) return text.insert(own, QLatin1Char('&'));
    return text + QStringLiteral("(&") + QLatin1Char(key) + QLatin1Char(')');
}

}  // namespace

DialogPresenter::DialogPresenter(AppModel* model, QWidget* window)
    : QObject(window), model_(model), window_(window) {
    connect(model, &AppModel::pendingActionChanged, this, &DialogPresenter::followPending);
    connect(model, &AppModel::noticeChanged, this, &DialogPresenter::followNotice);
    followPending();
    followNotice();
}

void DialogPresenter::dropConfirmation() {
    // Closed by the program, not by the user: the field is already what it
    // should be, so the box goes without touching the model.
    if (!confirm_) return;
    QMessageBox* box = confirm_;
    confirm_ = nullptr;
    destructive_ = nullptr;
    alternative_ = nullptr;
    cancel_ = nullptr;
    shownAction_.reset();
    box->disconnect(this);
    box->close();
    box->deleteLater();
}

void DialogPresenter::followPending() {
    if (!model_) return;
    const auto& pending = model_->pendingAction();
    if (!pending) {
        dropConfirmation();
        return;
    }
    if (confirm_ && shownAction_ && *shownAction_ == pending->id) return;
    dropConfirmation();

    const bool accessKeys = model_->profile().words.menuAccessKeys;
    auto* box = new QMessageBox(window_);
    box->setObjectName("confirmDialog");
    box->setIcon(QMessageBox::Warning);
    // Plain text: titles and messages carry file names, never markup.
    box->setTextFormat(Qt::PlainText);
    const QString title = QString::fromStdString(pending->title);
    box->setWindowTitle(title);
    // Without a window manager there is no title bar, so the title leads the
    // text as well, in bold.
    box->setText(title);
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    box->setInformativeText(QString::fromStdString(pending->message));
    auto* destructive = box->addButton(withAccessKey(pending->destructiveLabel, 'Y', accessKeys),
                                       QMessageBox::DestructiveRole);
    destructive->setObjectName("confirmDestructive");
    if (pending->destructive) Style::setTextColor(destructive, Style::red());
    QPushButton* alternative = nullptr;
    if (!pending->alternativeLabel.empty()) {
        alternative = box->addButton(withAccessKey(pending->alternativeLabel, 'A', accessKeys),
                                     QMessageBox::ActionRole);
        alternative->setObjectName("confirmAlternative");
    }
    auto* cancel =
        box->addButton(withAccessKey("キャンセル", 'C', accessKeys), QMessageBox::RejectRole);
    cancel->setObjectName("confirmCancel");
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    confirm_ = box;
    destructive_ = destructive;
    alternative_ = alternative;
    cancel_ = cancel;
    shownAction_ = pending->id;
    connect(box, &QMessageBox::finished, this, [this, box] { confirmationClosed(box); });
    box->open();
}

void DialogPresenter::confirmationClosed(QMessageBox* box) {
    if (box != confirm_) return;
    const bool confirmed = destructive_ && box->clickedButton() == destructive_.data();
    const bool alternative = alternative_ && box->clickedButton() == alternative_.data();
    const std::optional<Uuid> shown = shownAction_;
    confirm_ = nullptr;
    destructive_ = nullptr;
    alternative_ = nullptr;
    cancel_ = nullptr;
    shownAction_.reset();
    box->disconnect(this);
    box->deleteLater();
    if (!model_) return;
    // Take the action out of the field before running it: the field is
    // cleared on every dismissal, and an action that raises a follow-up
    // confirmation (the administrator retry) must find the field free.
    std::optional<PendingAction> action = model_->pendingAction();
    model_->setPendingAction(std::nullopt);
    if (!action || action->id != shown) return;
    if (confirmed && action->perform) action->perform();
    if (alternative && action->alternative) action->alternative();
}

void DialogPresenter::dropNotice() {
    if (!notice_) return;
    QMessageBox* box = notice_;
    notice_ = nullptr;
    noticeUndo_ = nullptr;
    noticeMove_.reset();
    box->disconnect(this);
    box->close();
    box->deleteLater();
}

bool DialogPresenter::reportsFailure(const QString& text) {
    // The model's notices are sentences; those that report something not
    // done say so in these words.
    static const QStringList kWords = {
        QStringLiteral("失敗"), QStringLiteral("できませんでした"), QStringLiteral("できません"),
        QStringLiteral("見つかりません"), QStringLiteral("開けませんでした")};
    for (const QString& w : kWords)
        if (text.contains(w)) return true;
    return false;
}

void DialogPresenter::followNotice() {
    if (!model_) return;
    const auto& text = model_->notice();
    if (!text) {
        dropNotice();
        return;
    }
    const std::optional<Uuid> move = model_->noticeMove();
    const QString shown = QString::fromStdString(*text);
    const QMessageBox::Icon icon =
        reportsFailure(shown) ? QMessageBox::Warning : QMessageBox::Information;
    if (notice_ && noticeMove_ == move) {
        notice_->setText(shown);
        notice_->setIcon(icon);
        return;
    }
    dropNotice();
    const bool accessKeys = model_->profile().words.menuAccessKeys;
    auto* box = new QMessageBox(window_);
    box->setObjectName("noticeDialog");
    box->setIcon(icon);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QStringLiteral("Kelvara"));
    box->setText(QString::fromStdString(*text));
    auto* ok = box->addButton(withAccessKey("OK", 'O', accessKeys), QMessageBox::AcceptRole);
    ok->setObjectName("noticeOk");
    // A move to the Trash can be taken back from its notice.
    QPushButton* undo = nullptr;
    if (move) {
        undo = box->addButton(withAccessKey("元に戻す", 'U', accessKeys), QMessageBox::ActionRole);
        undo->setObjectName("noticeUndo");
    }
    noticeUndo_ = undo;
    noticeMove_ = move;
    box->setDefaultButton(ok);
    box->setEscapeButton(ok);
    box->setWindowModality(Qt::WindowModal);
    notice_ = box;
    connect(box, &QMessageBox::finished, this, [this, box] { noticeClosed(box); });
    box->open();
}

void DialogPresenter::noticeClosed(QMessageBox* box) {
    if (box != notice_) return;
    const bool undo = noticeUndo_ && box->clickedButton() == noticeUndo_.data();
    const std::optional<Uuid> move = noticeMove_;
    notice_ = nullptr;
    noticeUndo_ = nullptr;
    noticeMove_.reset();
    box->disconnect(this);
    box->deleteLater();
    if (!model_) return;
    model_->setNotice(std::nullopt);
    if (undo && move) model_->undoMove(*move);
}

}  // namespace kelvara
