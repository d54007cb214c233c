// The fills that paint examined candidates over: FillPixelRect per depth and
// bit order, its clipping, and FillQuad for boxes and for any four points.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "api/call_state.h"
#include "image/hot_paths.h"
#include "reader/mask.h"

namespace {

using zorv::FillPixelRect;
using zorv::FillQuad;
using zorv::HotPathForm;
using zorv::PathForm;
using zorv::Point;

// An image of `rows` rows of `stride` bytes between guard bytes that no fill
// may touch.
struct Buffer {
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0x5A;
    uint32_t stride, rows;
    std::vector<uint8_t> bytes;

    Buffer(uint32_t stride, uint32_t rows, uint8_t fill)
        : stride(stride), rows(rows), bytes(2 * kGuard + size_t{stride} * rows, fill) {
        std::memset(bytes.data(), kGuardByte, kGuard);
        std::memset(bytes.data() + bytes.size() - kGuard, kGuardByte, kGuard);
    }
    uint8_t* Bits() { return bytes.data() + kGuard; }
    uint8_t* Row(uint32_t y) { return Bits() + size_t{y} * stride; }
    std::vector<uint8_t> RowBytes(uint32_t y) { return {Row(y), Row(y) + stride}; }
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != kGuardByte || bytes[bytes.size() - 1 - i] != kGuardByte) return false;
        return true;
    }
};

struct RectCase {
    const char* name;
    uint16_t bpp;
    uint8_t lsbFirst;
    uint8_t initial;
    int32_t x1, y1, x2, y2;
    uint32_t value;
    std::vector<uint8_t> row0;   // 8 bytes; row 1 keeps `initial`
};

TEST(FillPixelRect, WritesExactlyThePixelsOfEachDepth) {
    const RectCase cases[] = {
        {"1 bit, msb first", 1, 0, 0x00, 5, 0, 7, 1, 1, {0x06, 0, 0, 0, 0, 0, 0, 0}},
        {"1 bit, lsb first", 1, 1, 0x00, 5, 0, 7, 1, 1, {0x60, 0, 0, 0, 0, 0, 0, 0}},
        {"1 bit, cleared", 1, 0, 0xFF, 5, 0, 7, 1, 0, {0xF9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"1 bit, partial, whole, partial", 1, 0, 0x00, 3, 0, 21, 1, 1, {0x1F, 0xFF, 0xF8, 0, 0, 0, 0, 0}},
        {"1 bit, lsb first, across bytes", 1, 1, 0x00, 3, 0, 21, 1, 7, {0xF8, 0xFF, 0x1F, 0, 0, 0, 0, 0}},
        {"1 bit, corners exchanged", 1, 0, 0x00, 7, 1, 5, 0, 1, {0x06, 0, 0, 0, 0, 0, 0, 0}},
        {"4 bits, msb first", 4, 0, 0x00, 3, 0, 6, 1, 0xA, {0x00, 0x0A, 0xAA, 0, 0, 0, 0, 0}},
        {"4 bits, lsb first", 4, 1, 0x00, 3, 0, 6, 1, 0xA, {0x00, 0xA0, 0xAA, 0, 0, 0, 0, 0}},
        {"4 bits, one even pixel", 4, 0, 0x00, 2, 0, 3, 1, 0xFA, {0x00, 0xA0, 0, 0, 0, 0, 0, 0}},
        {"4 bits, odd to odd", 4, 0, 0xFF, 1, 0, 5, 1, 0x3, {0xF3, 0x33, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"8 bits", 8, 0, 0x00, 1, 0, 3, 1, 0x1234, {0x00, 0x34, 0x34, 0, 0, 0, 0, 0}},
        {"16 bits", 16, 0, 0x00, 1, 0, 2, 1, 0x12345678, {0, 0, 0x78, 0x56, 0, 0, 0, 0}},
        {"24 bits", 24, 0, 0x00, 1, 0, 2, 1, 0x00ABCDEF, {0, 0, 0, 0xEF, 0xCD, 0xAB, 0, 0}},
        {"32 bits", 32, 0, 0x00, 1, 0, 2, 1, 0x11223344, {0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}},
        {"negative corner clipped", 8, 0, 0x00, -5, -5, 2, 1, 9, {9, 9, 0, 0, 0, 0, 0, 0}},
        {"reaches into the padding", 8, 0, 0x00, 6, 0, 100, 1, 9, {0, 0, 0, 0, 0, 0, 9, 9}},
        {"wholly right of the line", 8, 0, 0x00, 9, 0, 12, 1, 9, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"empty", 8, 0, 0x00, 3, 0, 3, 1, 9, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"unsupported depth", 2, 0, 0x00, 0, 0, 4, 1, 3, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer b(8, 2, c.initial);
        FillPixelRect(b.Bits(), 8, 2, c.x1, c.y1, c.x2, c.y2, c.value, c.bpp, c.lsbFirst);
        EXPECT_EQ(b.RowBytes(0), c.row0);
        EXPECT_EQ(b.RowBytes(1), std::vector<uint8_t>(8, c.initial));
        EXPECT_TRUE(b.GuardsIntact());
    }
}

// Every 1-bit rectangle within four bytes of three rows, in both bit orders,
// set and cleared, over a pattern: exactly its pixels change, on every row.
TEST(FillPixelRect, OneBitRectanglesChangeExactlyTheirPixelsOnEveryRow) {
    for (uint8_t lsbFirst = 0; lsbFirst < 2; ++lsbFirst)
        for (uint32_t value = 0; value < 2; ++value)
            for (int32_t x1 = 0; x1 < 32; ++x1)
                for (int32_t x2 = x1 + 1; x2 <= 32; ++x2) {
                    SCOPED_TRACE(::testing::Message() << "lsb first " << int(lsbFirst) << ", value " << value
                                                      << ", x " << x1 << ".." << x2);
                    Buffer b(4, 4, 0x00);
                    for (uint32_t i = 0; i < 16; ++i) b.Bits()[i] = uint8_t(0x3C ^ (i * 37));
                    const std::vector<uint8_t> before(b.Bits(), b.Bits() + 16);
                    FillPixelRect(b.Bits(), 4, 4, x1, 1, x2, 4, value, 1, lsbFirst);
                    for (uint32_t y = 0; y < 4; ++y)
                        for (int32_t x = 0; x < 32; ++x) {
                            const uint8_t mask = lsbFirst ? uint8_t(1u << (x % 8)) : uint8_t(0x80u >> (x % 8));
                            const bool inside = y >= 1 && x >= x1 && x < x2;
                            const bool was = (before[y * 4 + x / 8] & mask) != 0;
                            ASSERT_EQ((b.Row(y)[x / 8] & mask) != 0, inside ? value != 0 : was)
                                << "pixel " << x << " of row " << y;
                        }
                    EXPECT_TRUE(b.GuardsIntact());
                }
}

TEST(FillPixelRect, ClipsToTheRowsAndFollowsANegativeStride) {
    Buffer b(4, 3, 0);
    FillPixelRect(b.Bits(), 4, 3, 0, 1, 2, 1000, 7, 8, 0);   // stops at the last row
    EXPECT_EQ(b.RowBytes(0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(b.RowBytes(1), (std::vector<uint8_t>{7, 7, 0, 0}));
    EXPECT_EQ(b.RowBytes(2), (std::vector<uint8_t>{7, 7, 0, 0}));
    EXPECT_TRUE(b.GuardsIntact());

    // Line 0 is the last row in memory: row y lies at bits - 4y.
    Buffer up(4, 3, 0);
    FillPixelRect(up.Row(2), -4, 3, 1, 0, 3, 2, 5, 8, 0);
    EXPECT_EQ(up.RowBytes(2), (std::vector<uint8_t>{0, 5, 5, 0}));
    EXPECT_EQ(up.RowBytes(1), (std::vector<uint8_t>{0, 5, 5, 0}));
    EXPECT_EQ(up.RowBytes(0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_TRUE(up.GuardsIntact());

    // Rectangles below or beyond the image, and extreme corners.
    FillPixelRect(b.Bits(), 4, 3, 0, 3, 4, 9, 1, 8, 0);
    FillPixelRect(b.Bits(), 4, 3, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 3, 24, 0);
    EXPECT_TRUE(b.GuardsIntact());
}

// 8-bit image of 40 x 30 pixels; FillQuad with value 1.
struct QuadImage {
    Buffer b{40, 30, 0};
    void Fill(Point p0, Point p1, Point p2, Point p3) {
        const Point p[4] = {p0, p1, p2, p3};
        FillQuad(b.Bits(), 40, 30, p, 1, 8, 0);
    }
    bool At(uint32_t x, uint32_t y) { return b.Row(y)[x] != 0; }
    uint32_t Count() {
        uint32_t n = 0;
        for (uint32_t y = 0; y < 30; ++y)
            for (uint32_t x = 0; x < 40; ++x) n += At(x, y);
        return n;
    }
};

TEST(FillQuad, AxisAlignedBoxIsTheRectangleFromP0ToP2) {
    QuadImage q;
    q.Fill({2, 1}, {6, 1}, {6, 4}, {2, 4});
    EXPECT_EQ(q.Count(), 4u * 3u);
    EXPECT_TRUE(q.At(2, 1));
    EXPECT_TRUE(q.At(5, 3));
    EXPECT_FALSE(q.At(6, 3));
    EXPECT_FALSE(q.At(5, 4));

    // A box collapsed to its traced edge is filled 10 pixels wide.
    QuadImage edge;
    edge.Fill({3, 1}, {3, 1}, {3, 5}, {3, 5});
    EXPECT_EQ(edge.Count(), 10u * 4u);
    EXPECT_TRUE(edge.At(12, 4));
    EXPECT_FALSE(edge.At(13, 4));
}

TEST(FillQuad, TiltedParallelogramIsFilledRowByRowBetweenItsEdges) {
    // Corners around the box: upper left, upper right, lower right, lower left.
    QuadImage q;
    q.Fill({4, 3}, {34, 1}, {36, 25}, {6, 27});
    for (uint32_t y = 0; y < 30; ++y) {
        // Each row after the top corner's (where both edges start at one x,
        // an empty span) up to, not including, the bottom corner's row holds
        // one run of filled pixels.
        uint32_t runs = 0;
        for (uint32_t x = 0; x < 40; ++x) runs += q.At(x, y) && (x == 0 || !q.At(x - 1, y));
        EXPECT_EQ(runs, (y >= 2 && y < 27) ? 1u : 0u) << "row " << y;
    }
    EXPECT_TRUE(q.At(20, 14));                       // the middle
    EXPECT_TRUE(q.At(5, 14) && q.At(34, 14));        // just inside the side edges
    EXPECT_FALSE(q.At(3, 14) || q.At(37, 14));       // just outside them
    EXPECT_TRUE(q.b.GuardsIntact());
}

TEST(FillQuad, EndsAndStaysInsideForAnyFourPoints) {
    struct Case {
        const char* name;
        Point p[4];
    };
    const Case cases[] = {
        {"concave, opposite corner above", {{5, 2}, {30, 12}, {18, 6}, {4, 20}}},
        {"edge to the opposite corner horizontal", {{10, 2}, {30, 10}, {20, 14}, {2, 14}}},
        {"self-intersecting", {{5, 2}, {35, 25}, {35, 4}, {5, 27}}},
        {"one point", {{7, 7}, {7, 7}, {7, 7}, {7, 7}}},
        {"collinear", {{0, 0}, {10, 5}, {20, 10}, {30, 15}}},
        {"far outside", {{-100000, -90000}, {100000, -80000}, {120000, 90000}, {-80000, 95000}}},
        {"extreme", {{INT32_MIN, INT32_MIN + 1}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}}},
        {"extreme, tilted", {{INT32_MIN, INT32_MIN}, {INT32_MAX, 0}, {INT32_MAX, INT32_MAX}, {0, INT32_MAX}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadImage q;
        q.Fill(c.p[0], c.p[1], c.p[2], c.p[3]);
        EXPECT_TRUE(q.b.GuardsIntact());
    }
    // A concave quadrilateral is filled within its bounding rows.
    QuadImage q;
    q.Fill({5, 2}, {30, 12}, {18, 6}, {4, 20});
    for (uint32_t x = 0; x < 40; ++x) {
        EXPECT_FALSE(q.At(x, 1));
        EXPECT_FALSE(q.At(x, 20));
    }
    EXPECT_TRUE(q.At(6, 10));
}

// The fast form's quadrilateral fill (the bounds worked out once for all
// rows) against the plain one (each row through FillPixelRect): every depth
// and both bit orders, top-down and bottom-up, a line width below the
// stride's and corners bounded at another width, boxes tilted both ways,
// axis-aligned and flat, partly or wholly outside.
TEST(FillQuad, TheFastFormFillsAsThePlainOne) {
    uint32_t seed = 11;
    const auto next = [&seed](int32_t lo, int32_t hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + int32_t((seed >> 8) % uint32_t(hi - lo));
    };
    for (const uint16_t bpp : {uint16_t{1}, uint16_t{4}, uint16_t{8}, uint16_t{16}, uint16_t{24}, uint16_t{32}}) {
        for (const uint8_t lsbFirst : {0, 1}) {
            for (int k = 0; k < 60; ++k) {
                const uint32_t stride = 24, rows = 30;
                const bool bottomUp = k % 2 == 1;
                const uint32_t lineWidth = k % 3 == 0 ? uint32_t(next(1, 40)) : 0;
                const int64_t cornerWidth = k % 5 == 0 ? next(1, 60) : 0;
                const int32_t x0 = next(-30, 80), y0 = next(-20, 40), dx = next(-12, 13), dy = next(-12, 13);
                const int32_t along = next(0, 60), down = next(0, 40);
                Point p[4] = {{x0, y0}, {x0 + along, y0 + dy}, {x0 + along + dx, y0 + dy + down}, {x0 + dx, y0 + down}};
                if (k % 7 == 0) p[1].y = p[0].y;   // a horizontal first edge: one rectangle
                SCOPED_TRACE(::testing::Message() << bpp << " bpp, lsb first " << int(lsbFirst) << ", case " << k);
                std::vector<uint8_t> filled[2];
                for (int form = 0; form < 2; ++form) {
                    HotPathForm = form == 0 ? PathForm::Fast : PathForm::Plain;
                    Buffer b(stride, rows, 0x33);
                    uint8_t* bits = bottomUp ? b.Row(rows - 1) : b.Bits();
                    FillQuad(bits, bottomUp ? -int32_t(stride) : int32_t(stride), rows, p, 0xA5C3E1u, bpp, lsbFirst,
                             lineWidth, cornerWidth);
                    EXPECT_TRUE(b.GuardsIntact());
                    filled[form] = b.bytes;
                }
                HotPathForm = PathForm::Fast;
                EXPECT_TRUE(filled[0] == filled[1]);
            }
        }
    }
}

}  // namespace
