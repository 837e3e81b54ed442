// BusyOverlay: while a deletion or an external command runs, a dimming layer
// over the whole window with a panel holding a spinner and the model's busy
// message. It swallows the window's input while it is shown.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace kelvara {

class AppModel;
class Spinner;

class BusyOverlay : public QWidget {
    Q_OBJECT
  public:
    // `window` is the widget covered (the main window); the overlay is its child.
    BusyOverlay(AppModel* model, QWidget* window);

    QLabel* messageLabel() const { return message_; }
    QWidget* panel() const { return panel_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void follow();
    bool belongsToWindow(QObject* object) const;

    QPointer<AppModel> model_;
    QWidget* window_;
    QWidget* panel_;
    QLabel* message_;
    QPointer<QWidget> previousFocus_;
};

}  // namespace kelvara
