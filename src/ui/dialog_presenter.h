// SPDX-License-Identifier: GPL-3.0-or-later
// DialogPresenter: shows the model's pendingAction as a confirmation (a
// destructive button and "キャンセル") and its notice as a message titled
// "Kelvara". Each dialog is there exactly while its field is set; closing it
// in any way clears the field, and a confirmed action runs once.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <optional>

#include "catalog/records.h"

class QWidget;

namespace kelvara {

class AppModel;

class DialogPresenter : public QObject {
    Q_OBJECT
  public:
    // The dialogs are window-modal children of `window`, shown with open()
    // so the event loop keeps running.
    DialogPresenter(AppModel* model, QWidget* window);

    // The dialogs shown now (nullptr when none).
    QMessageBox* confirmation() const { return confirm_; }
    QMessageBox* noticeBox() const { return notice_; }
    QPushButton* destructiveButton() const { return destructive_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The confirmation's second way to go on, when it has one.
    QPushButton* alternativeButton() const { return alternative_; }
    // The notice's "元に戻す", when the notice reports a move it can take back.
    QPushButton* noticeUndoButton() const { return noticeUndo_; }

    // Whether a notice reports something that was not done: it is shown
    // with the warning icon instead of the information one.
    static bool reportsFailure(const QString& text);

  private:
    void followPending();
    void followNotice();
    void confirmationClosed(QMessageBox* box);
    void noticeClosed(QMessageBox* box);
    void dropConfirmation();
    void dropNotice();

    QPointer<AppModel> model_;
    QWidget* window_;
    QPointer<QMessageBox> confirm_;
    QPointer<QPushButton> destructive_;
    QPointer<QPushButton> alternative_;
    QPointer<QPushButton> cancel_;
    std::optional<Uuid> shownAction_;
    QPointer<QMessageBox> notice_;
    QPointer<QPushButton> noticeUndo_;
    std::optional<Uuid> noticeMove_;  // the move the shown notice offers to take back
};

}  // namespace kelvara
