// Point test, column extraction and list reversal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "api/call_state.h"
#include "image/hot_paths.h"
#include "image/point_test.h"
#include "image/row_changes.h"
#include "image/row_edges.h"
#include "image/tiny_image.h"
#include "image/vector_bytes.h"

namespace zorv {
namespace {

using test::Entries;
using test::TinyImage;

const uint8_t* ColumnStart(uint32_t x) {
    return State.ImageBits + (x * State.ImageBpp) / 8;
}

std::vector<uint32_t> Column(uint32_t x, uint32_t length) {
    std::vector<uint32_t> list(kEdgeCapacity, 0xAAAAAAAA);
    const uint32_t n = ColumnEdges(ColumnStart(x), list.data(), State.ImageStride, length, x,
                                   State.ImageBpp, State.ZeroIsBar, State.LsbFirst);
    return Entries(list.data(), n);
}

std::vector<uint32_t> Row(uint32_t y, uint32_t length) {
    std::vector<uint32_t> list(kEdgeCapacity, 0xAAAAAAAA);
    const uint8_t* start = State.ImageBits + int32_t(y) * State.ImageStride;
    const uint32_t n = RowEdges(start, list.data(), length, State.ImageBpp, State.ZeroIsBar, State.LsbFirst);
    return Entries(list.data(), n);
}

// The EdgeList of a line as the point test sees it, pixel by pixel.
template <typename PixelAt>
std::vector<uint32_t> ByPoints(uint32_t length, PixelAt pixelAt) {
    std::vector<uint32_t> list{0};
    uint32_t previous = 0;
    for (uint32_t p = 0; p < length; ++p) {
        const uint32_t c = pixelAt(p);
        if (c != previous) list.push_back(p);
        previous = c;
    }
    list.insert(list.end(), 4, length);
    return list;
}

TEST(PixelSamplingTest, PointsOutsideTheImageAreSpace) {
    for (uint16_t bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE(bpp);
        TinyImage image(13, 5, bpp);
        for (uint32_t y = 0; y < 5; ++y) image.BarRun(0, 13, y);
        image.Install();
        EXPECT_EQ(IsBarPixel(0, 0), 1u);
        EXPECT_EQ(IsBarPixel(12, 4), 1u);
        EXPECT_EQ(IsBarPixel(uint32_t(-1), 0), 0u);
        EXPECT_EQ(IsBarPixel(13, 0), 0u);
        EXPECT_EQ(IsBarPixel(0, 5), 0u);
        EXPECT_EQ(IsBarPixel(0, uint32_t(-1)), 0u);
        EXPECT_EQ(IsBarPixel(3, 100000), 0u);
    }
}

TEST(PixelSamplingTest, PointTestFollowsRowsBothWaysAndBottomUp) {
    // One bar per row, in a different column each; the row cache must follow
    // every change of row, upwards and downwards, with either stride sign.
    const auto barColumn = [](uint32_t memoryRow) { return memoryRow * 5 % 9; };
    for (bool bottomUp : {false, true}) {
        for (uint16_t bpp : {1, 4, 8, 24}) {
            SCOPED_TRACE(::testing::Message() << bpp << (bottomUp ? " bottom-up" : ""));
            TinyImage image(9, 9, bpp);
            for (uint32_t r = 0; r < 9; ++r) image.Bar(barColumn(r), r);
            image.Install(bottomUp);
            for (uint32_t y : {0u, 5u, 5u, 2u, 8u, 0u, 7u}) {
                const uint32_t memoryRow = bottomUp ? 8 - y : y;
                for (uint32_t x = 0; x < 9; ++x)
                    ASSERT_EQ(IsBarPixel(x, y), x == barColumn(memoryRow) ? 1u : 0u) << x << "," << y;
            }
        }
    }
}

TEST(PixelSamplingTest, ColumnsRowsAndPointsAgreeAtEveryDepthAndBitOrder) {
    struct Setup {
        uint16_t bpp;
        uint8_t zeroIsBar, lsbFirst;
    } const setups[] = {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}, {4, 0, 0},
                        {4, 0, 1}, {8, 0, 0}, {24, 0, 0}};
    std::mt19937 random(7);
    for (const Setup& s : setups) {
        SCOPED_TRACE(::testing::Message() << s.bpp << " zeroIsBar " << int(s.zeroIsBar) << " lsbFirst "
                                          << int(s.lsbFirst));
        const uint32_t size = 24;
        TinyImage image(size, size, s.bpp, s.zeroIsBar, s.lsbFirst);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                if (random() % 3 == 0) image.Bar(x, y);
        image.Install();
        for (uint32_t i = 0; i < size; ++i) {
            EXPECT_EQ(Column(i, size), ByPoints(size, [&](uint32_t p) { return IsBarPixel(i, p); }))
                << "column " << i;
            // Rows take the high nibble first whatever the bit order says.
            if (s.bpp != 4 || s.lsbFirst == 0)
                EXPECT_EQ(Row(i, size), ByPoints(size, [&](uint32_t p) { return IsBarPixel(p, i); }))
                    << "row " << i;
        }
    }
}

TEST(PixelSamplingTest, OneBitLsbFirstPixelZeroIsBitZero) {
    TinyImage image(16, 16, 1, 0, 1);
    // A pattern symmetric about the diagonal: column r reads like row r.
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            if ((x * y + x + y) % 5 == 0) image.Bar(x, y);
    image.Install();
    EXPECT_EQ(image.Row(0)[0] & 0x01, 0x01);   // pixel (0, 0) is a bar, bit 0
    for (uint32_t r = 0; r < 16; ++r) EXPECT_EQ(Column(r, 16), Row(r, 16)) << r;
}

TEST(PixelSamplingTest, ColumnStartingWithABarAndColumnOfLengthZero) {
    TinyImage image(3, 6, 8);
    image.Bar(1, 0);
    image.Bar(1, 1);
    image.Bar(1, 4);
    image.Install();
    EXPECT_EQ(Column(1, 6), (std::vector<uint32_t>{0, 0, 2, 4, 5, 6, 6, 6, 6}));
    EXPECT_EQ(Column(1, 5), (std::vector<uint32_t>{0, 0, 2, 4, 5, 5, 5, 5}));

    // Length 0: no list, sixteen zeros and closing entries of 0.
    std::vector<uint32_t> list(kEdgeCapacity, 0xAAAAAAAA);
    EXPECT_EQ(ColumnEdges(ColumnStart(1), list.data(), State.ImageStride, 0, 1, 8, 0, 0), 0u);
    for (uint32_t i = 0; i < 16 + kEdgeTail; ++i) EXPECT_EQ(list[i], 0u) << i;
    EXPECT_EQ(list[16 + kEdgeTail], 0xAAAAAAAAu);
    EXPECT_EQ(ColumnEdges(ColumnStart(1), list.data(), State.ImageStride, 4, 1, 16, 0, 0), 0u);
}

TEST(PixelSamplingTest, ColumnWalksUpwardsWithANegativeStride) {
    TinyImage image(2, 8, 1);
    image.Bar(0, 6);
    image.Bar(0, 5);
    image.Bar(0, 2);
    image.Install();
    std::vector<uint32_t> list(kEdgeCapacity);
    const uint32_t n = ColumnEdges(State.ImageBits + 7 * State.ImageStride, list.data(), -State.ImageStride,
                                   8, 0, 1, 0, 0);
    EXPECT_EQ(Entries(list.data(), n), (std::vector<uint32_t>{0, 1, 3, 5, 6, 8, 8, 8, 8}));
}

TEST(PixelSamplingTest, ReverseEdgesCountsFromTheOtherEnd) {
    struct Case {
        std::vector<uint32_t> list;
        uint32_t L;
        std::vector<uint32_t> expected;
    } const cases[] = {
        {{0, 2, 5, 10, 10, 10, 10}, 10, {0, 5, 8, 10, 10, 10, 10}},
        // Ends in a bar: the reversed line starts with one, one entry more.
        {{0, 2, 5, 8, 10, 10, 10, 10}, 10, {0, 0, 2, 5, 8, 10, 10, 10, 10}},
        {{0, 0, 10, 10, 10, 10}, 10, {0, 0, 10, 10, 10, 10, 10}},
        {{0, 3, 10, 10, 10, 10}, 10, {0, 0, 7, 10, 10, 10, 10}},
        {{0, 10, 10, 10, 10}, 10, {0, 10, 10, 10, 10}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> list = c.list;
        list.resize(c.expected.size() + 4, 0xAAAAAAAA);
        ReverseEdges(list.data(), c.L, uint32_t(c.list.size()));
        EXPECT_EQ(Entries(list.data(), uint32_t(c.expected.size())), c.expected) << c.list.size();
        EXPECT_EQ(list[c.expected.size()], 0xAAAAAAAAu);
    }
    // Reversing twice restores a list that ends in space.
    std::vector<uint32_t> list = {0, 1, 4, 7, 9, 12, 12, 12, 12};
    ReverseEdges(list.data(), 12, 9);
    ReverseEdges(list.data(), 12, 9);
    EXPECT_EQ(list, (std::vector<uint32_t>{0, 1, 4, 7, 9, 12, 12, 12, 12}));
    // No list: nothing happens.
    list.assign(20, 0);
    ReverseEdges(list.data(), 12, 0);
    EXPECT_EQ(list, std::vector<uint32_t>(20, 0));
}

// The fast reversal (four pairs at a time) against the plain one, on lists of
// every length up to well past a few blocks, ending in space and in a bar.
TEST(PixelSamplingTest, FastReversalMatchesPlainReversal) {
    std::mt19937 random(99);
    for (uint32_t transitions = 0; transitions < 140; ++transitions) {
        for (int trial = 0; trial < 3; ++trial) {
            std::vector<uint32_t> list{0};
            uint32_t x = random() % 3;
            for (uint32_t i = 0; i < transitions; ++i) list.push_back(x += random() % 9);
            const uint32_t L = x + 1 + random() % 3;
            list.insert(list.end(), 4, L);
            const uint32_t n = uint32_t(list.size());
            list.resize(n + 16, 0xAAAAAAAA);
            std::vector<uint32_t> plain = list;
            HotPathForm = PathForm::Plain;
            ReverseEdges(plain.data(), L, n);
            HotPathForm = PathForm::Fast;
            ReverseEdges(list.data(), L, n);
            ASSERT_EQ(list, plain) << transitions << " transitions";
        }
    }
}

// 1-bit columns from the row-change map against ColumnEdges: a column with a
// change on every row (more than a list holds), columns of random runs and
// noise, a blank one, rows the same as the row before (words of the map
// without a bit), every bit order and polarity, top down and bottom up. The
// columns are asked for in two passes, so that each band is walked on the
// map first and then served turned into rows; an image of more bands than
// the turned ones kept has them taking each other's places. Both forms of
// the turning.
TEST(PixelSamplingTest, OneBitColumnsFromTheRowChangeMapMatchColumnEdges) {
    std::mt19937 random(5);
    const uint32_t height = kEdgeMaxTransitions + 300;
    struct Size {
        uint32_t width, step;
    };
    for (const Size size : {Size{40, 1}, Size{300, 3}}) {
        const uint32_t width = size.width;
        for (uint32_t form = 0; form < 16; ++form) {
            const uint8_t zeroIsBar = form & 1, lsbFirst = form >> 1 & 1;
            const bool bottomUp = form >> 2 & 1;
            VectorsAllowed = (form >> 3 & 1) == 0;
            TinyImage image(width, height, 1, zeroIsBar, lsbFirst);
            std::vector<uint32_t> left(width, 0);
            for (uint32_t y = 0; y < height; ++y) {
                const bool same = y >= 2000 && y < 2100;   // rows equal to row 1999
                for (uint32_t x = 0; x < width; ++x) {
                    bool on;
                    if (x == 0) on = y % 2 == 0;                       // every row
                    else if (x == 9) on = false;                       // blank
                    else if (x >= 30) on = random() % 2 == 0;          // noise
                    else {
                        if (left[x] == 0) left[x] = 1 + random() % (x * 7);
                        --left[x];
                        on = (y / 3 + x) % 2 == 0 ? left[x] % 2 == 0 : left[x] > 2;
                    }
                    if (same) continue;
                    if (on) image.Bar(x, y);
                }
                if (same) std::memcpy(image.Row(y), image.Row(1999), image.Stride());
            }
            image.Install(bottomUp);
            State.RowChanges = kRowChangesAllowed;
            ASSERT_TRUE(UseRowChanges());
            std::vector<uint32_t> plain(kEdgeCapacity), fast(kEdgeCapacity);
            for (uint32_t pass = 0; pass < 2; ++pass) {
                for (uint32_t x = 0; x < width; x += size.step) {
                    for (const uint32_t length : {height, height / 3 + 1, 33u, 32u, 1u}) {
                        SCOPED_TRACE(::testing::Message() << "width " << width << " form " << form << " pass "
                                                          << pass << " column " << x << " length " << length);
                        const uint8_t* top = State.ImageBits + x / 8;
                        const uint32_t n =
                            ColumnEdges(top, plain.data(), State.ImageStride, length, x, 1, zeroIsBar, lsbFirst);
                        std::fill(fast.begin(), fast.end(), 0xAAAAAAAA);
                        ASSERT_EQ(ColumnEdgesByRowChanges(x, length, fast.data()), n);
                        ASSERT_TRUE(std::equal(plain.begin(), plain.begin() + n + kEdgeTail - 4, fast.begin()));
                    }
                }
            }
            // The turned bands were met (the last band's columns are read from one).
            EXPECT_EQ(State.ColumnTileBand[((width - 1) / 32) % State.ColumnTileSlotCount], (width - 1) / 32 + 1);
            State.RowChanges = kRowChangesNone;
        }
    }
    VectorsAllowed = true;
}

}  // namespace
}  // namespace zorv
