// SPDX-License-Identifier: GPL-3.0-or-later
// TreemapView: the folder browser's map. The rows of the folder shown are
// rectangles whose areas are their sizes, folders hold their own children
// (listed lazily through the model as they get room), files are coloured by
// kind. Selection, entering, the context menu and going up act on the same
// model state as the list; a status line and a legend lie below the map.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/app_model.h"
#include "ui/browser/treemap_layout.h"
#include "ui/browser/treemap_painter.h"
#include "ui/browser/treemap_stage.h"

class QLabel;
class QTimer;

namespace kelvara {

// The drawing surface of the map.
class TreemapCanvas : public QWidget {
    Q_OBJECT
  public:
    explicit TreemapCanvas(AppModel* model, QWidget* parent = nullptr);

    // Lays the map out over the current rows now (and asks for the children
    // that now have room), then draws it into the picture the screen shows.
    void relayout();
    void render();
    const Treemap::Layout& layout() const { return layout_; }
    // True until the map is laid out and drawn, and the children it has room
    // for are asked for.
    bool layoutPending() const { return stage_ != Treemap::Stage::done; }
    // Folders asked for and not yet arrived.
    std::size_t childrenAsked() const { return asked_.size(); }

    // The row of the folder shown under a point of the widget, or -1.
    int rowAt(const QPoint& pos) const;
    // The middle of a row's rectangle, for tests and the keyboard.
    QPoint centreOfRow(int row) const;
    // The deepest tile under a point, or -1.
    int tileAt(const QPoint& pos) const;
    // Name, size and path of what lies under the mouse; empty when nothing.
    QString hoverText() const { return hoverText_; }
    QString describe(int tile) const;
    // The rows drawn as selected, in row order.
    std::vector<int> selectedRows() const;

    bool dark() const;
    // While the model compares two scans, tiles are coloured by growth.
    bool comparing() const { return model_ && model_->comparing(); }

  signals:
    void hoverTextChanged(const QString& text);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    struct Listing {
        SharedEntryList rows;   // null: the folder could not be read
        std::int64_t size = 0;  // the folder's size when it was listed
    };

    void invalidate();  // the rows moved or changed: drop the tiles now
    // Lays out and draws: a big folder's drawing, its rows' keys and its
    // children's listing come in steps of their own after the layout.
    void refresh();
    void finishLayout();
    void schedule(int delayMs);          // a layout soon (coalesced)
    void requestChildren(int fromTile);  // asks for folders below fromTile (-1: all) that have room
    void onChildren(const std::string& folder, const SharedEntryList& rows);
    void onSelectionChanged();
    // How the map is drawn now (palette, comparison).
    TreemapPainter::Look look() const;
    void setHover(int tile);
    const std::vector<Entry>* childrenOf(const Entry& folder) const;
    void selectRow(int row, Qt::KeyboardModifiers modifiers);
    // The rows of the selected paths (each path's first row), unordered.
    std::vector<int> selectedRowNumbers() const;

    QPointer<AppModel> model_;
    Treemap::Layout layout_;
    QImage picture_;
    // How far the map is from showing its rows as they are.
    Treemap::Stage stage_ = Treemap::Stage::afresh;
    QTimer* timer_;
    std::unordered_map<std::string, Listing> listed_;
    std::vector<SharedEntryList> retired_;                 // replaced listings tiles may still view
    std::unordered_map<std::string, std::int64_t> asked_;  // folder -> its size when asked
    std::unordered_map<std::string, int> waiting_;         // folder -> its tile wanting children
    // The tiles drawn as selected; none while unknown (the selection
    // changed while the map was hidden: they are found when it shows).
    std::optional<std::vector<int>> selectedTiles_{std::in_place};
    void findSelectedTiles();
    int hover_ = -1;
    QString hoverText_;
    std::string anchor_;  // the row a Shift-click extends from
    // The rows as last laid out (their paths' hashes) and the rows of the
    // layout they were in, so that the next layout keeps them where they
    // were while their order holds; a new order or a new size of the map
    // lays them out afresh.
    std::vector<std::size_t> shownKeys_;
    Treemap::Rows shownRows_;
};

class TreemapView : public QWidget {
    Q_OBJECT
  public:
    explicit TreemapView(AppModel* model, QWidget* parent = nullptr);

    TreemapCanvas* canvas() const { return canvas_; }
    QLabel* statusLine() const { return status_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void buildLegend();

    TreemapCanvas* canvas_;
    QLabel* status_;
    QWidget* legend_;
};

}  // namespace kelvara
