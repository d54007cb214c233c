// SampleLine and SampleSlantedLine: the EdgeList of a line between two
// points, counted from the first point.
#include "reader/sample_line.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "api/call_state.h"
#include "image/point_test.h"
#include "image/tiny_image.h"
#include "reader/line_step.h"

namespace zorv {
namespace {

using test::Entries;
using test::TinyImage;

struct LineCase {
    int32_t x0, y0, x1, y1;
    std::vector<uint32_t> expected;   // the counted entries
};

void ExpectLines(const std::vector<LineCase>& cases) {
    for (const LineCase& c : cases) {
        const uint32_t n = SampleLine(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(Entries(State.Edges, n), c.expected)
            << "(" << c.x0 << "," << c.y0 << ") to (" << c.x1 << "," << c.y1 << ")";
    }
}

TEST(SampleLineTest, RowsCountFromTheFirstPointInBothDirections) {
    // A bar over pixels 9 to 13.
    for (uint16_t bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE(bpp);
        TinyImage image(48, 3, bpp);
        image.BarRun(9, 14, 1);
        image.Install();
        // Right to left the 1- and 4-bit extractions start at the byte
        // boundary at or below x1, and closing entries hold that longer L.
        const std::vector<uint32_t> backwards =
            bpp == 1   ? std::vector<uint32_t>{0, 26, 31, 32, 32, 32, 32}
            : bpp == 4 ? std::vector<uint32_t>{0, 26, 30, 30, 30, 30, 30}
                       : std::vector<uint32_t>{0, 26, 29, 29, 29, 29, 29};
        // A 4-bit stretch of odd length leaves its last pixel unexamined.
        const std::vector<uint32_t> onePixel =
            bpp == 4 ? std::vector<uint32_t>{0, 1, 1, 1, 1} : std::vector<uint32_t>{0, 0, 1, 1, 1, 1};
        // Leftwards from inside the bar to inside it (pixels 11 down to 9):
        // its end at L closes the list; 1 and 4 bits also see pixel 8.
        const std::vector<uint32_t> withinBar =
            bpp <= 4 ? std::vector<uint32_t>{0, 0, 3, 4, 4, 4, 4} : std::vector<uint32_t>{0, 0, 3, 3, 3, 3};
        ExpectLines({
            {11, 1, 40, 1, {0, 0, 3, 29, 29, 29, 29}},
            {40, 1, 11, 1, backwards},
            {0, 1, 48, 1, {0, 9, 14, 48, 48, 48, 48}},
            {48 - 1, 1, 0, 1, {0, 33, 38, 47, 47, 47, 47}},
            {12, 1, 13, 1, onePixel},
            // Starting inside the bar leftwards: a bar at 0, and its end is
            // counted as a transition, not taken for a closing entry.
            {12, 1, 0, 1, {0, 0, 3, 12, 12, 12, 12}},
            {12, 1, 9, 1, withinBar},
        });
    }
}

TEST(SampleLineTest, ChangesBeforeTheStartAreDropped) {
    TinyImage image(32, 1, 1);
    image.Bar(1, 0);
    image.Bar(3, 0);
    image.Bar(5, 0);
    image.BarRun(12, 14, 0);
    image.Install();
    // Six changes before x0 = 7 go, with the pairs of zeros they leave; the
    // count stays that of the extraction and every entry it covers closes.
    const uint32_t n = SampleLine(7, 0, 30, 0);
    EXPECT_EQ(n, 13u);
    EXPECT_EQ(Entries(State.Edges, 3), (std::vector<uint32_t>{0, 5, 7}));
    for (uint32_t i = 3; i < n - 4 + kEdgeTail; ++i) EXPECT_EQ(State.Edges[i], 23u) << i;

    // Starting inside a bar: one zero stays, a bar from position 0.
    TinyImage inside(24, 1, 1);
    inside.Bar(1, 0);
    inside.BarRun(3, 11, 0);
    inside.Install();
    EXPECT_EQ(SampleLine(5, 0, 20, 0), 9u);
    EXPECT_EQ(Entries(State.Edges, 9), (std::vector<uint32_t>{0, 0, 6, 15, 15, 15, 15, 15, 15}));

    // 4 bits start at the even pixel.
    TinyImage four(16, 1, 4);
    four.BarRun(2, 4, 0);
    four.Install();
    EXPECT_EQ(Entries(State.Edges, SampleLine(3, 0, 12, 0)), (std::vector<uint32_t>{0, 0, 1, 9, 9, 9, 9}));
}

TEST(SampleLineTest, LinesCutAtTheImageEdgeReadSpaceBeyondIt) {
    for (uint16_t bpp : {1, 8, 24}) {
        SCOPED_TRACE(bpp);
        TinyImage image(20, 60, bpp);
        image.BarRun(15, 20, 0);   // a bar running into the right edge
        image.BarRun(0, 3, 1);     // and one at the left edge
        image.Bar(1, 58);
        image.Bar(1, 59);          // a bar running into the bottom edge
        image.Bar(1, 0);           // and one at the top
        image.Install();
        ExpectLines({
            {10, 0, 30, 0, {0, 5, 10, 20, 20, 20, 20}},
            {10, 1, -5, 1, {0, 7, 10, 15, 15, 15, 15}},
            {18, 0, -5, 0, {0, 0, 3, 16, 17, 23, 23, 23, 23}},   // from inside a bar, past the edge
            {1, 50, 1, 70, {0, 8, 10, 20, 20, 20, 20}},
            {1, 5, 1, -10, {0, 4, 6, 15, 15, 15, 15}},
        });
    }
}

TEST(SampleLineTest, ColumnsUpwardsSampleFromTheStartRowWithoutReversal) {
    TinyImage image(4, 120, 8);
    image.Bar(2, 100);
    image.Bar(2, 52);
    image.Bar(2, 50);   // the end row is not sampled
    image.Install();
    ExpectLines({
        {2, 100, 2, 50, {0, 0, 1, 48, 49, 50, 50, 50, 50}},
        {2, 50, 2, 100, {0, 0, 1, 2, 3, 50, 50, 50, 50}},
    });
}

TEST(SampleLineTest, StartOutsideTheImageGivesNoListButAClosedOne) {
    TinyImage image(30, 20, 8);
    image.BarRun(0, 30, 5);
    image.Install();
    struct Case {
        int32_t x0, y0, x1, y1;
        uint32_t length;
    } const cases[] = {
        {30, 5, 0, 5, 30},     // x0 at ImageWidth
        {-1, 5, 10, 5, 11},
        {3, 20, 10, 20, 7},    // y0 at ImageHeight
        {3, -1, 10, -1, 7},
        {4, 5, 4, 5, 0},       // no length
        {30, 0, 30, 10, 10},   // a column right of the image
        {2, 25, 2, 0, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1);
        std::fill(State.Edges, State.Edges + 64, 0xAAAAAAAA);
        EXPECT_EQ(SampleLine(c.x0, c.y0, c.x1, c.y1), 0u);
        for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(State.Edges[i], 0u) << i;
        for (uint32_t i = 16; i < 16 + kEdgeTail; ++i) EXPECT_EQ(State.Edges[i], c.length) << i;
    }
}

TEST(SampleLineTest, SlantedLinesTestEveryStepButTheEndPoint) {
    TinyImage image(4, 2, 8);
    image.Bar(1, 0);
    image.Bar(2, 1);
    image.Install();
    ExpectLines({{0, 0, 3, 1, {0, 1, 3, 3, 3, 3}}});   // (0,0) (1,0) (2,1)

    TinyImage end(4, 2, 8);
    end.Bar(3, 1);
    end.Install();
    ExpectLines({{0, 0, 3, 1, {0, 3, 3, 3, 3}}});

    EXPECT_EQ(SampleSlantedLine(2, 1, 2, 1), 5u);
    EXPECT_EQ(Entries(State.Edges, 5), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
}

TEST(SampleLineTest, SlantedLinesAgreeWithAWalkThroughThePointTest) {
    TinyImage image(12, 9, 8);
    std::mt19937 random(3);
    for (uint32_t y = 0; y < 9; ++y)
        for (uint32_t x = 0; x < 12; ++x)
            if (random() % 2) image.Bar(x, y);
    image.Install();
    const int32_t lines[][4] = {
        {-5, -3, 20, 12}, {11, 8, -30, -2}, {0, 8, 11, 0},  {5, -20, 6, 30}, {3, 4, 100000, 7},
        {-40, 2, 30, 6},  {2, 2, 9, 8},     {-3, 4, 15, 4}, {6, 12, 6, -4},  {13, 0, 20, 8},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(::testing::Message() << l[0] << "," << l[1] << " to " << l[2] << "," << l[3]);
        LineStep step = LineStep::Towards(l[2] - l[0], l[3] - l[1]);
        std::vector<uint32_t> expected{0};
        uint32_t colour = 0;
        int32_t x = l[0], y = l[1];
        for (int32_t i = 0; i < step.major; ++i) {
            const uint32_t bar = IsBarPixel(uint32_t(x), uint32_t(y));
            if (bar != colour) expected.push_back(uint32_t(i));
            colour = bar;
            step.Step(x, y);
        }
        expected.insert(expected.end(), 4, uint32_t(step.major));
        EXPECT_EQ(Entries(State.Edges, SampleSlantedLine(l[0], l[1], l[2], l[3])), expected);
    }
}

// A long line of alternating pixels: the list stops at the bound, every
// entry from its first closing entry to the end of the tail holds the
// closing value, and nothing around Edges is touched.
void ExpectBoundedAndClosed(uint32_t n, uint32_t closing) {
    ASSERT_GT(n, kEdgeMaxTransitions);
    ASSERT_LE(n - 4 + kEdgeTail, kEdgeCapacity);
    const uint32_t* list = State.Edges;
    EXPECT_EQ(list[0], 0u);
    uint32_t i = 2;
    while (list[i] < closing) {
        ASSERT_GT(list[i], list[i - 1]) << i;
        ++i;
    }
    EXPECT_LE(i - 1, kEdgeMaxTransitions + 1);
    for (; i < n - 4 + kEdgeTail; ++i) ASSERT_EQ(list[i], closing) << i;
    EXPECT_EQ(State.Edges, State.EdgeStore + kEdgeGuard);
    for (uint32_t g = 0; g < kEdgeGuard; ++g) EXPECT_EQ(State.EdgeStore[g], 0u) << g;
}

TEST(SampleLineTest, LongBusyLinesStayInsideEdges) {
    constexpr int32_t kWide = 20011;
    for (uint16_t bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE(bpp);
        TinyImage rows(kWide, 2, bpp);
        for (int32_t x = 0; x < kWide; x += 2) {
            rows.Bar(uint32_t(x), 0);
            rows.Bar(uint32_t(x), 1);
        }
        rows.Install();
        ExpectBoundedAndClosed(SampleLine(3, 0, kWide, 0), kWide - 3);
        ExpectBoundedAndClosed(SampleLine(kWide - 1, 1, 0, 1), kWide - 1);
        ExpectBoundedAndClosed(SampleLine(0, 0, kWide - 1, 1), kWide - 1);
        ExpectBoundedAndClosed(SampleLine(5, 0, kWide + 100, 0), kWide + 95);

        TinyImage columns(2, kWide, bpp);
        for (int32_t y = 0; y < kWide; y += 2) columns.Bar(1, uint32_t(y));
        columns.Install();
        ExpectBoundedAndClosed(SampleLine(1, 0, 1, kWide), kWide);
        ExpectBoundedAndClosed(SampleLine(1, kWide - 1, 1, -1), kWide);
    }
}

}  // namespace
}  // namespace zorv
