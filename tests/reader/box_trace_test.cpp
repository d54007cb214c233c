// Bar tracing and the walks of the box tracing on small painted images:
// where traces end (gaps, width changes, the image's edges), and that the
// walks across a symbol never leave the image.
#include <gtest/gtest.h>

#include <cstdint>

#include "api/call_state.h"
#include "fixtures/painter.h"
#include "fixtures/symbol_lines.h"
#include "reader/box_trace.h"

namespace {

using zorv::BarTrace;
using zorv::Point;
using zorv::State;
using zorv::fixture::PaintedImage;
using zorv::fixture::Placement;

// Makes a 1-bit image the one being read.
void Install(PaintedImage& image, uint16_t traceGap = 3) {
    State.ImageBits = image.Bits();
    State.ImageStride = static_cast<int32_t>(image.Stride());
    State.ImageWidth = image.Width();
    State.ImageHeight = image.Height();
    State.ImageBpp = 1;
    State.ZeroIsBar = 0;
    State.LsbFirst = 0;
    State.TraceGapLimit = traceGap;
}

TEST(TraceBar, EndsOnTheLastRowOfTheBar) {
    PaintedImage image(60, 50, 1);
    image.Fill(20, 10, 26, 30, true);
    Install(image);
    const BarTrace up = zorv::TraceBarUp(22, 20), down = zorv::TraceBarDown(22, 20);
    EXPECT_EQ(up.x, 20);
    EXPECT_EQ(up.y, 10);
    EXPECT_EQ(up.width, 6u);
    EXPECT_EQ(down.x, 20);
    EXPECT_EQ(down.y, 29);
    // Started in the space before a bar, the trace follows that bar.
    EXPECT_EQ(zorv::TraceBarDown(12, 20).y, 29);
    EXPECT_EQ(zorv::TraceBarDown(12, 20).x, 20);
}

// A bar running through the whole image: both traces end on a row of the
// image, the first and the last, each examined.
TEST(TraceBar, BarThroughTheWholeImageEndsOnItsFirstAndLastRows) {
    PaintedImage image(60, 50, 1);
    image.Fill(20, 0, 26, 50, true);
    Install(image);
    EXPECT_EQ(zorv::TraceBarUp(22, 25).y, 0);
    EXPECT_EQ(zorv::TraceBarDown(22, 25).y, 49);
    EXPECT_EQ(zorv::TraceBarDown(22, 90).y, 49);   // a start below the image is clamped to it

    PaintedImage across(50, 60, 1);
    across.Fill(0, 20, 50, 26, true);
    Install(across);
    const BarTrace left = zorv::TraceBarLeft(25, 22), right = zorv::TraceBarRight(25, 22);
    EXPECT_EQ(left.x, 0);
    EXPECT_EQ(left.y, 20);
    EXPECT_EQ(right.x, 49);
    EXPECT_EQ(right.y, 20);
}

// A bar running up to the image's right (bottom) edge ends with its line: its
// end is the line's closing entry. Started inside it, as at the first bar of
// a symbol without a quiet zone met from that edge, the trace follows it.
TEST(TraceBar, FollowsABarThatRunsToTheEndOfTheLine) {
    PaintedImage image(60, 50, 1);
    image.Fill(54, 10, 60, 30, true);
    Install(image);
    const BarTrace up = zorv::TraceBarUp(56, 20), down = zorv::TraceBarDown(56, 20);
    EXPECT_EQ(up.x, 54);
    EXPECT_EQ(up.y, 10);
    EXPECT_EQ(up.width, 6u);
    EXPECT_EQ(down.y, 29);
    EXPECT_EQ(zorv::TraceBarDown(50, 20).y, 29);   // from the space before it
    // Beyond a line that ends in a space there is no bar to follow.
    image.Fill(54, 0, 60, 50, false);
    image.Fill(50, 10, 56, 30, true);
    EXPECT_EQ(zorv::TraceBarDown(57, 20).width, 0u);

    PaintedImage across(50, 60, 1);
    across.Fill(10, 54, 30, 60, true);
    Install(across);
    const BarTrace left = zorv::TraceBarLeft(20, 56), right = zorv::TraceBarRight(20, 56);
    EXPECT_EQ(left.x, 10);
    EXPECT_EQ(left.y, 54);
    EXPECT_EQ(right.x, 29);
}

TEST(TraceBar, GapLimitBridgesFewerMissingRows) {
    struct Case {
        int32_t missing;   // rows 30 ... 30 + missing - 1 have no bar
        uint16_t limit;
        bool bridged;
    };
    const Case cases[] = {
        {1, 1, false}, {1, 2, true}, {2, 2, false}, {2, 3, true}, {3, 3, false}, {3, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.missing << " missing, limit " << c.limit);
        PaintedImage image(60, 80, 1);
        image.Fill(20, 0, 26, 60, true);
        image.Fill(0, 30, 60, 30 + c.missing, false);
        Install(image, c.limit);
        EXPECT_EQ(zorv::TraceBarDown(22, 5).y, c.bridged ? 59 : 29);
        EXPECT_EQ(zorv::TraceBarUp(22, 55).y, c.bridged ? 0 : 30 + c.missing);
    }
}

// After the first rows fix the reference width, a bar whose ends both lie
// within the tolerance but whose width differs from it by 4 or more is a miss.
TEST(TraceBar, WidthChangeOfFourEndsTheTrace) {
    struct Case {
        int32_t widenLeft, widenRight;
        int32_t end;
    };
    const Case cases[] = {{2, 2, 39}, {1, 2, 59}, {2, 1, 59}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widenLeft + c.widenRight);
        PaintedImage image(60, 80, 1);
        image.Fill(20, 0, 26, 40, true);
        image.Fill(20 - c.widenLeft, 40, 26 + c.widenRight, 60, true);
        Install(image);
        EXPECT_EQ(zorv::TraceBarDown(22, 2).y, c.end);
    }
}

TEST(MeasureAcross, UprightSymbolFromItsFirstBarToTheQuietZone) {
    // Bars at 20..25, 30..31 and 36..41; quiet zones wider than CharWidth.
    PaintedImage image(80, 40, 1);
    image.Fill(20, 5, 26, 35, true);
    image.Fill(30, 5, 32, 35, true);
    image.Fill(36, 5, 42, 35, true);
    Install(image);
    State.CharWidth = 8;
    const Point u{20, 5}, d{20, 34};
    EXPECT_EQ(zorv::MeasureAcross(u, d), 22u);   // to x = 42, the right quiet zone
    EXPECT_EQ(zorv::MeasureAcross(d, u), 1u);    // to x = 19, one pixel left of the bar
    State.CharWidth = 0;
    EXPECT_EQ(zorv::MeasureAcross(u, d), 0u);
}

TEST(ShiftSegment, NeverCarriesAPointOutOfTheImage) {
    PaintedImage image(100, 50, 1);
    Install(image);
    // An upright edge spanning every row moves sideways along the rows it
    // is on, up to the right border.
    Point p{10, 0}, q{10, 49};
    zorv::ShiftSegment(p, q, 30);
    EXPECT_EQ(p.x, 40);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(q.x, 40);
    EXPECT_EQ(q.y, 49);
    zorv::ShiftSegment(p, q, 500);
    EXPECT_EQ(p.x, 99);
    EXPECT_EQ(q.x, 99);

    // A tilted edge starting on row 0 whose walk leads upwards: the walk
    // stops before the first step that would reach row -1.
    for (const int32_t lean : {-2, 2}) {
        Point a{10, 0}, b{10 + lean, 40};
        zorv::ShiftSegment(a, b, 200);
        EXPECT_GE(a.y, 0);
        EXPECT_GE(b.y, 0);
        EXPECT_LT(a.x, 100);
        EXPECT_LT(b.x, 100);
        EXPECT_GE(a.x, 10);
    }
    Point a{5, 5}, b{5, 5};   // no segment: nothing moves
    zorv::ShiftSegment(a, b, 10);
    EXPECT_EQ(a.x, 5);
    EXPECT_EQ(b.y, 5);
}

TEST(Confirm, NoRoomBesideTheCandidateConfirmsWithoutSearching) {
    PaintedImage image(100, 60, 1);   // blank: a search would fail
    Install(image);
    State.Directions = 0x1;
    State.ScanSpacing = 1;
    State.FoundDirection = 0x1;
    EXPECT_TRUE(zorv::ConfirmBelow(10, 58, 60, 0));
    EXPECT_FALSE(zorv::ConfirmBelow(10, 57, 60, 0));
    EXPECT_EQ(State.FoundTop, 57u);   // the candidate is restored
    EXPECT_EQ(State.FoundWidth, 60u);
    State.Directions = 0x4;
    State.FoundDirection = 0x4;
    EXPECT_TRUE(zorv::ConfirmRight(98, 5, 0, 50));
}

// The band is searched in the direction in which the candidate was located
// only: a symbol reading left to right beside a candidate located right to
// left does not confirm it, and a confirmed candidate keeps its direction.
// The walks go on with the larger of the candidate's character width and
// that of the find that confirmed it.
TEST(Confirm, BandIsSearchedInTheCandidatesDirection) {
    for (const double angle : {0.0, 180.0}) {
        SCOPED_TRACE(angle);
        PaintedImage image(300, 100, 1);
        Placement at;
        at.x = 40;
        at.y = 20;
        at.angle = angle;
        zorv::fixture::Paint(image, zorv::fixture::Code39Elements("ABCD"), at);   // 190 pixels long
        Install(image);
        zorv::fixture::ResetDecodeSettings();
        State.SymbologyMask = ZORV_MASK(ZORV_CODE39);
        State.Symbology = ZORV_CODE39;
        State.Directions = 0x3;
        State.ScanSpacing = 1;
        for (const uint32_t charWidth : {1u, 77u}) {
            State.FoundDirection = 0x2;
            State.CharWidth = charWidth;
            // As a right-to-left find reports it: 10 pixels left of the right end.
            const bool confirmed = zorv::ConfirmBelow(40 + 190 - 10, 30, 190, 0);
            EXPECT_EQ(confirmed, angle == 180);
            EXPECT_EQ(State.FoundDirection, 0x2u);
            EXPECT_EQ(State.Directions, 0x3u);
            // The find's character width (that of a "*" at module 2) lies between.
            if (confirmed && charWidth == 1) EXPECT_GT(State.CharWidth, 20u);
            else EXPECT_EQ(State.CharWidth, charWidth);
        }
    }
}

}  // namespace
