// SPDX-License-Identifier: GPL-3.0-or-later
// The folder map's stage: how a change leads to the next layout, and which
// of a big folder's later steps each stage still waits for.
#include <gtest/gtest.h>

#include <vector>

#include "ui/browser/treemap_stage.h"

using namespace kelvara::Treemap;

namespace {

// A change or a step, by the name of the function that takes it.
enum class Event { outOfDate, newRows, afresh, finished, withDrawing, drawn };

Stage apply(Stage s, Event e) {
    switch (e) {
        case Event::outOfDate:
            return outOfDate(s);
        case Event::newRows:
            return outOfDateWithNewRows(s);
        case Event::afresh:
            return outOfDateAfresh(s);
        case Event::finished:
            return finished(s);
        case Event::withDrawing:
            return withDrawing(s);
        case Event::drawn:
            return drawn(s);
    }
    return s;
}

}  // namespace

TEST(TreemapStage, ChangesLeadToTheLayoutThatSuitsThem) {
    struct Case {
        const char* what;
        Stage from;
        Event event;
        Stage to;
    };
    const std::vector<Case> cases = {
        {"sizes changed while hidden", Stage::done, Event::outOfDate, Stage::sameRows},
        {"new rows after a finished layout", Stage::done, Event::newRows, Stage::carried},
        {"another shape", Stage::done, Event::afresh, Stage::afreshSameRows},
        {"another shape, then new rows", Stage::afreshSameRows, Event::newRows, Stage::afresh},
        {"new rows, then another shape", Stage::carried, Event::afresh, Stage::afresh},
        {"sizes, then another shape", Stage::sameRows, Event::afresh, Stage::afreshSameRows},
        // Keys never taken cannot be followed: whatever comes goes afresh.
        {"keys not taken, sizes changed", Stage::keysChildren, Event::outOfDate, Stage::afresh},
        {"keys not taken, new rows", Stage::keysChildrenDrawing, Event::newRows, Stage::afresh},
        // The steps of a layout go with it.
        {"children due, out of date", Stage::childrenDrawing, Event::outOfDate, Stage::sameRows},
        {"drawing due, new rows", Stage::drawing, Event::newRows, Stage::carried},
        // Steps find nothing to do while out of date.
        {"a late step", Stage::carried, Event::finished, Stage::carried},
        {"a late drawing", Stage::afresh, Event::drawn, Stage::afresh},
        {"no drawing asked for", Stage::sameRows, Event::withDrawing, Stage::sameRows},
        // Each step takes its own part only.
        {"keys and children taken", Stage::keysChildrenDrawing, Event::finished, Stage::drawing},
        {"drawn before the step", Stage::keysChildrenDrawing, Event::drawn, Stage::keysChildren},
        {"drawn, children due", Stage::childrenDrawing, Event::drawn, Stage::children},
        {"a drawing asked for", Stage::children, Event::withDrawing, Stage::childrenDrawing},
        {"a step twice", Stage::done, Event::finished, Stage::done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(static_cast<int>(apply(c.from, c.event)), static_cast<int>(c.to));
    }
}

TEST(TreemapStage, EachLayoutWaitsForItsOwnSteps) {
    struct Case {
        bool keysLeft, finishLater, drawLater;
        Stage stage;
        bool afreshNext, keysCurrentNow;
    };
    // A small folder's layout has no later step; a big folder's has one,
    // which takes the keys when the layout went afresh without them.
    const std::vector<Case> cases = {
        {false, false, false, Stage::done, false, true},
        {false, false, true, Stage::drawing, false, true},
        {false, true, false, Stage::children, false, true},
        {false, true, true, Stage::childrenDrawing, false, true},
        {true, true, false, Stage::keysChildren, true, false},
        {true, true, true, Stage::keysChildrenDrawing, true, false},
    };
    for (const Case& c : cases) {
        const Stage s = laidOut(c.keysLeft, c.finishLater, c.drawLater);
        SCOPED_TRACE(static_cast<int>(s));
        EXPECT_EQ(static_cast<int>(s), static_cast<int>(c.stage));
        EXPECT_FALSE(isOutOfDate(s));
        EXPECT_EQ(keysDue(s), c.keysLeft);
        EXPECT_EQ(finishDue(s), c.finishLater);
        EXPECT_EQ(drawingDue(s), c.drawLater);
        EXPECT_EQ(laysOutAfresh(s), c.afreshNext);
        EXPECT_EQ(keysCurrent(s), c.keysCurrentNow);
        // Every step taken, in either order: nothing is left.
        EXPECT_EQ(static_cast<int>(drawn(finished(s))), static_cast<int>(Stage::done));
        EXPECT_EQ(static_cast<int>(finished(drawn(s))), static_cast<int>(Stage::done));
    }
    for (Stage s : {Stage::afresh, Stage::afreshSameRows, Stage::carried, Stage::sameRows}) {
        EXPECT_TRUE(isOutOfDate(s));
        EXPECT_FALSE(finishDue(s) || drawingDue(s) || keysDue(s));
    }
    EXPECT_TRUE(laysOutAfresh(Stage::afreshSameRows) && keysCurrent(Stage::afreshSameRows));
    EXPECT_TRUE(!laysOutAfresh(Stage::carried) && !keysCurrent(Stage::carried));
}
