// SPDX-License-Identifier: GPL-3.0-or-later
// OverviewView: the home screen of the detail column: the start-up volume,
// the Full Disk Access warning, the quick clean of categories that
// regenerate, shortcuts to the special screens, the largest measured
// categories and the newest lines of the activity log.
#pragma once

#include <QPointer>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "ui/detail_screen.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kelvara {

class AppModel;
class Card;
class Spinner;
class UsageBar;

class OverviewView : public DetailScreen {
    Q_OBJECT
  public:
    static constexpr int kBiggestCount = 6;
    static constexpr int kLogLines = 15;

    explicit OverviewView(AppModel* model, QWidget* parent = nullptr);

    // The quick-clean categories the user has ticked (empty until shown).
    const std::set<std::string>& quickSelection() const { return quickSelection_; }
    // The sum of the ticked categories' sizes, whatever their status.
    std::int64_t quickTotal() const;

    // The filled share of the disk usage bar: (total - available) / max(total, 1).
    static double usageFraction(const DiskInfo& disk);
    // What the card shows as used: with `apartReserved`, as df counts it.
    static std::int64_t used(const DiskInfo& disk, bool apartReserved);
    // "パージ可能": availableForImportant - available, never below 0.
    static std::int64_t purgeable(const DiskInfo& disk);
    // The folder categories outside the exploration group that finished
    // scanning, largest first (stable), at most six.
    static std::vector<CleanCategory> biggest(const AppModel& model);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // The screen is at least as wide as the cards can be, beside the
    // vertical scroll bar: the page scrolls up and down only, so nothing may
    // lie beyond its right edge.
    void fitToPage();

    struct QuickRow {
        std::string id;
        QCheckBox* check = nullptr;
        Spinner* spinner = nullptr;
        QLabel* size = nullptr;
        QLabel* method = nullptr;  // a line's method ("ファイル", "コマンド", "管理者")
        QLabel* note = nullptr;    // a line's note: running programs left out, not installed
    };
    void rebuildLineRows();
    bool showsRows(const std::vector<std::string>& ids) const;
    void refreshLineRows();

    Card* buildDiskCard();
    QWidget* buildBanner();
    Card* buildQuickCard();
    Card* buildToolsCard();
    void refreshDisk();
    void refreshBanner();
    void rebuildQuickRows();
    void refreshQuick();
    // A quick-clean row's tick as the selection has it, and the total below.
    void showTicked(QCheckBox* check, bool on);
    void showQuickTotal();
    void refreshBiggest();
    void refreshLog();
    void scheduleStates();

    QPointer<AppModel> model_;
    std::set<std::string> quickSelection_;

    QLabel* noDisk_ = nullptr;
    QWidget* diskContent_ = nullptr;
    UsageBar* usageBar_ = nullptr;
    QLabel* statUsed_ = nullptr;
    QLabel* statFree_ = nullptr;
    QLabel* statPurgeable_ = nullptr;
    QLabel* statReserved_ = nullptr;
    QLabel* statTotal_ = nullptr;
    QWidget* banner_ = nullptr;

    QVBoxLayout* quickRowsLayout_ = nullptr;
    std::vector<QuickRow> quickRows_;
    QLabel* quickTotalLabel_ = nullptr;
    QLabel* quickSummary_ = nullptr;  // lines: the default and the stale totals
    bool linesSeeded_ = false;
    QPushButton* quickButton_ = nullptr;

    Card* biggestCard_ = nullptr;
    QWidget* biggestBody_ = nullptr;
    std::vector<std::pair<std::string, std::int64_t>> biggestShown_;
    bool biggestBuilt_ = false;

    Card* logCard_ = nullptr;
    QWidget* logBody_ = nullptr;
    bool statesPending_ = false;
};

}  // namespace kelvara
