// SPDX-License-Identifier: GPL-3.0-or-later
// SidebarFooter: the panel under the sidebar list: how much the quick-clean
// categories would free, and how many scans are running.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>

class QLabel;

namespace kelvara {

class AppModel;
class Spinner;

class SidebarFooter : public QWidget {
    Q_OBJECT
  public:
    explicit SidebarFooter(AppModel* model, QWidget* parent = nullptr);

    // What is shown now.
    std::int64_t safeTotal() const { return safeTotal_; }
    int scanningCount() const { return scanning_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* scanningLabel() const { return scanningText_; }
    // Where the quick clean is made of lines: what its stale lines would
    // free besides, and the administrator share of the total.
    QLabel* extraLabel() const { return extra_; }
    Spinner* spinner() const { return spinner_; }

    // The figures for the model as it is.
    static std::int64_t safeTotalOf(const AppModel& model);
    static int scanningCountOf(const AppModel& model);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    QPointer<AppModel> model_;
    QLabel* total_;
    Spinner* spinner_;
    QLabel* scanningText_;
    QWidget* scanningRow_;
    QLabel* extra_ = nullptr;
    std::string extraText_;
    std::int64_t safeTotal_ = -1;
    int scanning_ = -1;
};

}  // namespace kelvara
