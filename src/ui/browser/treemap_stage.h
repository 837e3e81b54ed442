// SPDX-License-Identifier: GPL-3.0-or-later
// Where the folder map stands between a change of its rows and a finished
// drawing, as one value. While the map is out of date, the stage says how the
// next layout relates to the last one (kept rows are laid out where they were,
// so a map that measures its folders does not jump about); once laid out, it
// says which of a big folder's later steps are still to come: taking the rows'
// keys for the next layout, asking for the children that got room, drawing.
// Those steps are queued events of their own, each well within a frame; a
// step finds in the stage whether it is still wanted.
#pragma once

namespace kelvara::Treemap {

enum class Stage {
    // Out of date; the next layout...
    afresh,          // lays the rows out afresh and takes their keys
    afreshSameRows,  // lays the same rows out afresh (the map has another shape)
    carried,         // finds the rows among the last ones by their keys
    sameRows,        // keeps the rows where they were (only sizes changed)
    // Laid out; still to come:
    keysChildrenDrawing,  // the rows' keys and the children, then the drawing
    keysChildren,         // the rows' keys and the children
    childrenDrawing,      // the children, then the drawing
    children,             // the children
    drawing,              // the drawing
    done,                 // nothing
};

constexpr bool isOutOfDate(Stage s) {
    return s <= Stage::sameRows;
}
// The step after a big folder's layout is to take the rows' keys (it was
// laid out afresh without them).
constexpr bool keysDue(Stage s) {
    return s == Stage::keysChildrenDrawing || s == Stage::keysChildren;
}
// The next layout ignores where the rows were (a layout whose keys were
// never taken cannot be followed).
constexpr bool laysOutAfresh(Stage s) {
    return s == Stage::afresh || s == Stage::afreshSameRows || keysDue(s);
}
// The keys of the rows as they are are at hand (taken by the last layout
// or since).
constexpr bool keysCurrent(Stage s) {
    return s == Stage::afreshSameRows || s == Stage::sameRows || s >= Stage::childrenDrawing;
}
// The laid-out map's step after the layout: its keys and children.
constexpr bool finishDue(Stage s) {
    return s >= Stage::keysChildrenDrawing && s <= Stage::children;
}
constexpr bool drawingDue(Stage s) {
    return s == Stage::keysChildrenDrawing || s == Stage::childrenDrawing || s == Stage::drawing;
}

// The rows or the map changed: the tiles go, and the steps of the last
// layout with them. A layout whose keys were never taken is followed by one
// laid out afresh.
constexpr Stage outOfDate(Stage s) {
    if (isOutOfDate(s)) return s;
    return laysOutAfresh(s) ? Stage::afresh : Stage::sameRows;
}
// ... and the rows are others now, whose keys are to be taken.
constexpr Stage outOfDateWithNewRows(Stage s) {
    switch (outOfDate(s)) {
        case Stage::afreshSameRows:
            return Stage::afresh;
        case Stage::sameRows:
            return Stage::carried;
        default:
            return outOfDate(s);
    }
}
// ... and the next layout goes afresh.
constexpr Stage outOfDateAfresh(Stage s) {
    switch (outOfDate(s)) {
        case Stage::carried:
            return Stage::afresh;
        case Stage::sameRows:
            return Stage::afreshSameRows;
        default:
            return outOfDate(s);
    }
}

// A layout was made: whether its keys were left for the later step, whether
// that step is to come at all (a big folder's), and whether a drawing is.
constexpr Stage laidOut(bool keysLeft, bool finishLater, bool drawLater) {
    if (keysLeft) return drawLater ? Stage::keysChildrenDrawing : Stage::keysChildren;
    if (finishLater) return drawLater ? Stage::childrenDrawing : Stage::children;
    return drawLater ? Stage::drawing : Stage::done;
}
// A laid-out map's step was taken (nothing changes while out of date).
constexpr Stage finished(Stage s) {
    if (!finishDue(s)) return s;
    return drawingDue(s) ? Stage::drawing : Stage::done;
}
constexpr Stage drawn(Stage s) {
    if (isOutOfDate(s)) return s;
    return laidOut(keysDue(s), finishDue(s), false);
}
constexpr Stage withDrawing(Stage s) {
    if (isOutOfDate(s)) return s;
    return laidOut(keysDue(s), finishDue(s), true);
}

}  // namespace kelvara::Treemap
