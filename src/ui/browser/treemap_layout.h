// SPDX-License-Identifier: GPL-3.0-or-later
// TreemapLayout: the geometry of the folder map, free of Qt so that it can be
// tested and measured on its own. Rectangles are squarified (as close to
// square as the sizes allow) in the order given, folders hold their own
// children inside a frame and a name strip, and a point finds the deepest
// rectangle under it. Also the fixed table of file-kind families the map
// colours files by.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/records.h"

namespace kelvara::Treemap {

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;

    double area() const { return w > 0 && h > 0 ? w * h : 0; }
    bool empty() const { return !(w > 0 && h > 0); }
    // Half-open, so neighbours that share an edge never both contain a point.
    bool contains(double px, double py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
    // Longer side over shorter side; 0 for an empty rectangle.
    double aspect() const;
};

// The whole pixels a rectangle covers when drawn: every edge rounded on its
// own, so neighbours share their edges and leave no gaps between them.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};
PixelRect pixels(const Rect& r);

// The rows of a squarified layout: where each row of items ends (an index
// past its last item) and whether it is a column (items stacked top to
// bottom at the left of what is left) or a strip (side by side at the top).
// Items after the last row hold no size.
struct Rows {
    std::vector<int> ends;
    std::vector<bool> columns;
    bool operator==(const Rows&) const = default;
};

// One rectangle per size, in the same order, filling `area` with areas in
// proportion to the sizes. Sizes of 0 or less get an empty rectangle (no area).
// With `follow`, the items keep the rows given there for as long as those
// fit the sizes (only the rows' thicknesses and the items' lengths follow
// the new sizes, so nothing jumps); the items after them are laid out
// afresh. `made` receives the rows used.
std::vector<Rect> squarify(const std::vector<std::int64_t>& sizes, const Rect& area,
                           const Rows* follow = nullptr, Rows* made = nullptr);
// The rows of an earlier layout carried over to a new list of the same items
// in the same order, some perhaps gone (each item named by a key, such as
// its path's hash): items keep their rows as far as the new list is the old
// one without some items; from the first item that was not there before (or
// held no row) the rest is left to a fresh layout.
Rows carryRows(const std::vector<std::size_t>& oldKeys, const Rows& oldRows,
               const std::vector<std::size_t>& newKeys);
// The plain layout to compare with: strips across the longer side.
std::vector<Rect> sliceAndDice(const std::vector<std::int64_t>& sizes, const Rect& area);

// File-type families the map colours files by.
enum class Family {
    archive,
    diskImage,
    video,
    audio,
    image,
    code,  // source code and build output
    document,
    other,
};
inline constexpr int kFamilyCount = 8;
// By the name's extension (case-insensitive), from a small fixed table.
Family familyOf(std::string_view name);

// One rectangle of the nested map.
struct Tile {
    Rect rect;   // the item's share of its parent's inner area
    Rect inner;  // where its children lie; empty when it shows none
    int parent = -1;
    int firstChild = -1;  // the children are tiles [firstChild, firstChild + childCount)
    int childCount = 0;
    int depth = 0;  // 0 for the rows of the folder shown
    int item = -1;  // index of the entry in its own list (a row of the folder shown at depth 0)
    const Entry* entry = nullptr;
    bool header = false;         // a folder framed with its name strip above its children
    bool wantsChildren = false;  // a folder with room for children whose listing is not known
};

struct Options {
    double header = 16;  // height of a folder's name strip
    double frame = 2;    // the frame around a folder's children
    double minSide = 4;  // children are shown only in an inner area at least this wide and high
    double minHeaderWidth = 40;  // narrower folders get no name strip, only the frame
};

// Nested layout of a folder's rows. The rows and listings are read in place:
// the layout keeps pointers into them and is laid out again whenever they change.
class Layout {
  public:
    // The listed children of a folder entry, or nullptr when they are not known.
    using ChildrenFn = std::function<const std::vector<Entry>*(const Entry& folder)>;

    // With `follow`, the rows keep the rows of an earlier layout (see
    // squarify); folders whose listing was laid out before keep theirs.
    void layout(const std::vector<Entry>& rows, const Rect& area, const ChildrenFn& children,
                const Options& options, const Rows* follow = nullptr);
    // The rows the folder's own rows were laid out in.
    const Rows& topRows() const { return topRows_; }
    // Lays out the children of one tile again (its folder's listing arrived
    // or changed); every other tile keeps its place.
    void relayoutChildren(int tile, const ChildrenFn& children);
    void clear();

    const std::vector<Tile>& tiles() const { return tiles_; }
    int topCount() const { return topCount_; }  // tiles [0, topCount) are the rows
    const Rect& area() const { return area_; }
    const Options& options() const { return options_; }

    // The deepest tile with an area that holds the point, or -1.
    int hitTest(double x, double y) const;
    // The tile of the folder's row that holds the point, or -1.
    int topTileAt(double x, double y) const;
    // The row tile a tile lies in.
    int topOf(int tile) const;
    // Tiles of folders that have room for children but no listing yet,
    // largest first.
    std::vector<int> wanted() const;
    // Visits tile and everything below it, parents before children.
    void visit(int tile, const std::function<void(int)>& fn) const;

  private:
    void placeChildren(int tile, const std::vector<Entry>& list, const ChildrenFn& children,
                       int depth);
    void frame(Tile& t) const;

    std::vector<Tile> tiles_;
    int topCount_ = 0;
    Rows topRows_;
    // The rows of each listing laid out, by the listing's address: kept from
    // one layout to the next, so folders inside do not rearrange either.
    std::unordered_map<const std::vector<Entry>*, Rows> listingRows_, previousListingRows_;
    const Rows* topFollow_ = nullptr;
    Rect area_;
    Options options_;
};

}  // namespace kelvara::Treemap
