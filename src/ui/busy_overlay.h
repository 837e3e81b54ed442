// SPDX-License-Identifier: GPL-3.0-or-later
// BusyOverlay: while a deletion or an external command runs, a dimming layer
// over the whole window with a panel holding a spinner and the model's busy
// message. It swallows the window's input while it is shown, and disables the
// window's menu bar and toolbars meanwhile (a menu bar the desktop draws
// itself lies outside any layer of ours). When the work is an external
// command, its "中止" button (and Esc) stops it.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kelvara {

class AppModel;
class Spinner;

class BusyOverlay : public QWidget {
    Q_OBJECT
  public:
    // `window` is the widget covered (the main window); the overlay is its child.
    BusyOverlay(AppModel* model, QWidget* window);

    QLabel* messageLabel() const { return message_; }
    QPushButton* stopButton() const { return stop_; }
    QWidget* panel() const { return panel_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void follow();
    void followStop();
    bool belongsToWindow(QObject* object) const;
    void disableBars();
    void restoreBars();

    QPointer<AppModel> model_;
    QWidget* window_;
    QWidget* panel_;
    QLabel* message_;
    QPushButton* stop_;
    QPointer<QWidget> previousFocus_;
    // The bars this overlay disabled, to enable again when it goes.
    QList<QPointer<QWidget>> disabledBars_;
};

}  // namespace kelvara
