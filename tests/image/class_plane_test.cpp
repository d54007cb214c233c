// The class plane: the linear form of the nearer-colour test against the
// distances themselves, every plane bit, by the vector form and the
// portable one, against the point test of the pixel it stands for, and a
// plane classified a tile at a time as it is reached against one classified
// whole at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "api/call_state.h"
#include "image/class_plane.h"
#include "image/colour.h"
#include "image/point_test.h"
#include "image/vector_bytes.h"
#include "reader/mask.h"
#include "zorv32.h"

namespace zorv {
namespace {

const ClassForm kForms[] = {ClassForm::Portable, ClassForm::Sse2, ClassForm::Ssse3, ClassForm::Avx2};

// Whether this processor runs a form.
bool Runs(ClassForm form) {
    switch (form) {
        case ClassForm::Portable: return true;
        case ClassForm::Sse2: return ProcessorHasSse2;
        case ClassForm::Ssse3: return ProcessorHasSse2 && ProcessorHasSsse3;
        case ClassForm::Avx2: return ProcessorHasSse2 && ProcessorHasSsse3 && ProcessorHasAvx2;
    }
    return false;
}

struct Pair {
    uint32_t bar, space;   // in pixel order, as the reader holds them
};

// Black and white, equal colours, colours one step apart (where many pixels
// are equally far from both), colours apart in one channel only, and
// tinted ones either way round.
const Pair kPairs[] = {
    {0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000}, {0x808080, 0x808080}, {0x000000, 0x010101},
    {0x102030, 0x112131}, {0x0000FF, 0x000000}, {0x00FF00, 0x00FF01}, {0x204080, 0xE0D0C0},
    {0xE0D0C0, 0x204080}, {0xFF0000, 0x00FFFF}, {0x7F7F7F, 0x818181},
};

TEST(ClassPlane, LinearTestIsTheNearerColourTest) {
    for (const Pair& p : kPairs) {
        SCOPED_TRACE(::testing::Message() << std::hex << "bar " << p.bar << ", space " << p.space);
        uint32_t ties = 0;
        const auto check = [&](uint32_t colour) {
            const uint32_t expected = IsBarColour(colour, p.bar, p.space);
            ASSERT_EQ(IsBarByLinearTest(colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF, p.bar, p.space),
                      expected)
                << std::hex << colour;
            ties += ColourDistance(colour, p.bar) == ColourDistance(colour, p.space);
        };
        // A grid over the whole cube, the two colours and their neighbourhoods.
        for (uint32_t r = 0; r < 256; r += 5)
            for (uint32_t g = 0; g < 256; g += 5)
                for (uint32_t b = 0; b < 256; b += 5) check(r << 16 | g << 8 | b);
        for (const uint32_t centre : {p.bar, p.space})
            for (int dr = -3; dr <= 3; ++dr)
                for (int dg = -3; dg <= 3; ++dg)
                    for (int db = -3; db <= 3; ++db) {
                        const auto at = [](uint32_t c, int shift, int d) {
                            const int v = int(c >> shift & 0xFF) + d;
                            return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << shift;
                        };
                        check(at(centre, 16, dr) | at(centre, 8, dg) | at(centre, 0, db));
                    }
        if (p.bar != p.space && ((p.bar ^ p.space) & 0x010101) == 0) EXPECT_GT(ties, 0u);
    }
}

// An image of `width` x 3 pixels of random values at 8 or 24 bits, each
// pixel its own or (`runs`) most pixels repeating the one before, so that
// whole vectors of pixels repeat the vector before them.
struct Noise {
    uint32_t width, stride;
    uint16_t bpp;
    std::vector<uint8_t> bits;

    Noise(uint32_t w, uint16_t depth, uint32_t seed, bool runs)
        : width(w), stride((w * depth + 31) / 32 * 4), bpp(depth), bits(size_t{stride} * 3) {
        const uint32_t bytes = depth / 8;
        bool repeat = false;
        for (size_t i = 0; i < bits.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            if (i % bytes == 0) repeat = runs && i % stride >= bytes && (seed >> 24) % 64 != 0;
            bits[i] = repeat ? bits[i - bytes] : uint8_t(seed >> 8);
        }
    }

    void Install(bool bottomUp) {
        State.ImageBits = bottomUp ? bits.data() + size_t{stride} * 2 : bits.data();
        State.ImageStride = bottomUp ? -int32_t(stride) : int32_t(stride);
        State.ImageWidth = width;
        State.ImageHeight = 3;
        State.ImageBpp = bpp;
        SelectPointTest();
    }
};

// The plane for each of a few colour models: 8 bits with a grey palette
// (classes a threshold, bars dark or light) and with a palette that is not
// one; 24 bits with several colour pairs; by every form the processor runs.
// Widths around the sixteen and thirty-two pixels a vector takes, rows
// stored either way, pixels random or in runs.
TEST(ClassPlane, BitsAreThePixelsClasses) {
    struct Model {
        const char* name;
        uint16_t bpp;
        uint32_t bar, space;
        int palette;   // 8 bits: 0 grey, 1 grey reversed, 2 scrambled grey
    };
    const Model models[] = {
        {"grey", 8, 0x000000, 0xFFFFFF, 0},          {"grey, light bars", 8, 0xFFFFFF, 0x000000, 0},
        {"grey reversed", 8, 0x000000, 0xFFFFFF, 1}, {"scrambled palette", 8, 0x000000, 0xFFFFFF, 2},
        {"one class", 8, 0x808080, 0x808080, 0},     {"black on white", 24, 0x000000, 0xFFFFFF, 0},
        {"tinted", 24, 0x204080, 0xE0D0C0, 0},       {"near colours", 24, 0x7F7F7F, 0x818181, 0},
    };
    for (const Model& m : models) {
        for (const uint32_t width : {1u, 7u, 15u, 16u, 17u, 18u, 31u, 33u, 34u, 35u, 47u, 64u, 66u, 70u, 90u, 97u, 99u, 130u, 400u}) {
            for (const int variant : {0, 1, 2, 3}) {
                const bool bottomUp = variant & 1, runs = variant & 2;
                SCOPED_TRACE(::testing::Message() << m.name << ", width " << width << (bottomUp ? ", bottom up" : "")
                                                  << (runs ? ", runs" : ""));
                Noise image(width, m.bpp, width * 31 + m.bpp, runs);
                image.Install(bottomUp);
                std::memset(&State.PaletteInfo, 0, sizeof State.PaletteInfo);
                State.PaletteInfo.header.biBitCount = m.bpp;
                for (uint32_t v = 0; v < 256; ++v) {
                    const uint32_t g = m.palette == 0 ? v : m.palette == 1 ? 255 - v : (v * 167 + 13) & 0xFF;
                    State.PaletteInfo.colours[v] = {uint8_t(g), uint8_t(g), uint8_t(g), 0};
                }
                State.BarColor = m.bar;
                State.SpaceColor = m.space;
                BuildPaletteClass(m.bar, m.space, 0);
                const uint32_t planeStride = (width + 31) / 32 * 4;
                std::vector<uint8_t> plane[4];
                for (const ClassForm form : kForms) {
                    std::vector<uint8_t>& p = plane[int(form)];
                    p.assign(size_t{planeStride} * 3, 0xA5);
                    if (Runs(form)) ClassifyRows(p.data(), planeStride, width, 3, form);
                    else p.clear();
                }
                for (int form = 1; form < 4; ++form)
                    if (!plane[form].empty()) EXPECT_TRUE(plane[form] == plane[0]) << "form " << form;
                for (uint32_t y = 0; y < 3; ++y)
                    for (uint32_t x = 0; x < planeStride * 8; ++x) {
                        const uint32_t bit = plane[0][size_t{y} * planeStride + x / 8] >> (x % 8) & 1;
                        ASSERT_EQ(bit, x < width ? IsBarPixel(x, y) : 0u) << "(" << x << ", " << y << ")";
                    }
            }
        }
    }
}


// Rows of the plane of a read of one barcode are classified as the read
// reaches them. A mask classifies the rows it paints first; a row
// classified after the painting has the classes of its pixels, never of a
// painted row with the same pixels; in place, plane and pixels are painted
// alike. The image: 40 x 40, every row bars at 10 .. 19; a strip painted
// over rows 30 .. 39, then row 10 reached.
TEST(ClassPlane, RowsReachedAfterAMaskHaveTheirPixelsClasses) {
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "on the caller's pixels, unpainted");
        const uint32_t width = 40, height = 40;
        std::vector<uint8_t> pixels(size_t{width} * height, 0xFF);
        for (uint32_t y = 0; y < height; ++y) std::memset(pixels.data() + size_t{y} * width + 10, 0, 10);
        const std::vector<uint8_t> before = pixels;
        State.ImageBits = pixels.data();
        State.ImageStride = int32_t(width);
        State.ImageWidth = width;
        State.ImageHeight = height;
        State.ImageBpp = 8;
        State.LsbFirst = 0;
        State.ZeroIsBar = 0;
        State.Operation = ZORV_OP_READ;
        State.RowChanges = 0;
        std::memset(&State.PaletteInfo, 0, sizeof State.PaletteInfo);
        State.PaletteInfo.header.biBitCount = 8;
        for (uint32_t v = 0; v < 256; ++v) State.PaletteInfo.colours[v] = {uint8_t(v), uint8_t(v), uint8_t(v), 0};
        State.BarColor = 0x000000;
        State.SpaceColor = 0xFFFFFF;
        BuildPaletteClass(State.BarColor, State.SpaceColor, 0);
        State.SpaceIndex = 0xFF;
        std::vector<uint8_t> plane(ClassPlaneSize());
        ReadOnClassPlane(plane.data(), inPlace);
        EXPECT_EQ(State.PlaneTilesLeft, height);   // nothing classified yet (one tile a row)
        PlaneTiles(30, 30, 0, UINT32_MAX);
        MaskStrip(0, 30, int32_t(width), int32_t(height));
        PlaneTiles(10, 10, 0, UINT32_MAX);
        const uint32_t stride = ClassPlaneStride();
        const auto planeBit = [&](uint32_t x, uint32_t y) { return plane[size_t{y} * stride + x / 8] >> (x % 8) & 1u; };
        for (uint32_t x = 0; x < width; ++x) {
            EXPECT_EQ(planeBit(x, 10), x >= 10 && x < 20 ? 1u : 0u) << x;
            EXPECT_EQ(planeBit(x, 35), 0u) << x;   // painted
        }
        WholePlane();
        LeaveClassPlane();
        EXPECT_EQ(State.PlaneTilesLeft, 0u);
        // Every plane bit the class of its pixel, space where painted; in
        // place the pixels' classes as well.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t bit = planeBit(x, y);
                ASSERT_EQ(bit, y >= 30 ? 0u : uint32_t{State.PaletteClass[before[size_t{y} * width + x]]}) << x << ", " << y;
                if (inPlace) ASSERT_EQ(bit, uint32_t{State.PaletteClass[pixels[size_t{y} * width + x]]}) << x << ", " << y;
            }
        EXPECT_EQ(pixels == before, !inPlace);
    }
}

// A plane classified a tile at a time, reached in any order (spans of rows
// and columns, single pixels, slanted lines' boxes) between the paints of
// masks (strips and boxes, axis-aligned and tilted, some wholly covering
// tiles, some ending inside them, at the image's right edge), then made
// whole: the same plane as one classified whole before the same paints,
// and in place the same caller's pixels. Widths about the tile size, at 8
// bits (a grey palette and a scrambled one) and 24 bits, rows of repeated
// pixels (as through the bars of a symbol) and noisy ones, both row orders.
TEST(ClassPlane, TilesReachedInAnyOrderMatchTheWholePlane) {
    struct Draw {
        uint32_t seed;
        uint32_t operator()(uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        }
    };
    const uint32_t widths[] = {1, kPlaneTile - 1, kPlaneTile, kPlaneTile + 1, 2 * kPlaneTile + 37, 3 * kPlaneTile};
    uint32_t cases = 0;
    for (const uint16_t bpp : {uint16_t{8}, uint16_t{24}})
        for (const uint32_t width : widths)
            for (const bool scrambled : {false, true})
                for (const bool bottomUp : {false, true})
                    for (const bool inPlace : {false, true}) {
                        if (bpp == 24 && scrambled) continue;
                        SCOPED_TRACE(::testing::Message() << bpp << " bpp, width " << width
                                                          << (scrambled ? ", scrambled" : "")
                                                          << (bottomUp ? ", bottom up" : "")
                                                          << (inPlace ? ", in place" : ""));
                        const uint32_t height = 61, bytes = bpp / 8, stride = (width * bytes + 3) / 4 * 4;
                        Draw draw{width * 7 + bpp + (scrambled ? 1 : 0) + (bottomUp ? 2 : 0)};
                        // Rows of bars repeated in runs, and noisy rows between.
                        std::vector<uint8_t> pixels(size_t{stride} * height);
                        std::vector<uint8_t> row(size_t{width} * bytes);
                        for (uint32_t y = 0; y < height; ++y) {
                            if (y % 9 < 5 || y == 0) {
                                if (y % 9 == 0 || y == 0)
                                    for (uint32_t x = 0; x < width; ++x)
                                        for (uint32_t b = 0; b < bytes; ++b)
                                            row[x * bytes + b] = uint8_t((x / 5 % 2 ? 40 : 210) + draw(30));
                            } else {
                                for (uint8_t& v : row) v = uint8_t(draw(256));
                            }
                            std::memcpy(pixels.data() + size_t{y} * stride, row.data(), row.size());
                        }
                        std::memset(&State.PaletteInfo, 0, sizeof State.PaletteInfo);
                        State.PaletteInfo.header.biBitCount = 8;
                        for (uint32_t v = 0; v < 256; ++v) {
                            const uint8_t g = scrambled ? uint8_t(v * 167 + 13) : uint8_t(v);
                            State.PaletteInfo.colours[v] = {g, g, g, 0};
                        }
                        // The plane's pixels and flags, and the caller's pixels after the paints.
                        std::vector<uint8_t> planes[2], after[2];
                        for (int lazy = 0; lazy < 2; ++lazy) {
                            std::vector<uint8_t> image = pixels;
                            State.ImageBits = bottomUp ? image.data() + size_t{stride} * (height - 1) : image.data();
                            State.ImageStride = bottomUp ? -int32_t(stride) : int32_t(stride);
                            State.ImageWidth = width;
                            State.ImageHeight = height;
                            State.ImageBpp = bpp;
                            State.LsbFirst = 0;
                            State.ZeroIsBar = 0;
                            State.Operation = lazy ? ZORV_OP_READ : ZORV_OP_READ_MANY;
                            State.RowChanges = 0;
                            State.BarColor = 0x000000;
                            State.SpaceColor = 0xFFFFFF;
                            BuildPaletteClass(State.BarColor, State.SpaceColor, 0);
                            State.SpaceIndex = scrambled ? uint8_t((255 - 13) * 23) : 0xFF;
                            std::vector<uint8_t> plane(ClassPlaneSize(), 0xA5);   // unclassified bytes hold junk
                            ReadOnClassPlane(plane.data(), inPlace);
                            if (lazy) EXPECT_NE(State.PlaneTilesLeft, 0u);
                            Draw steps{width + height};
                            // Edges at, next to and between tile boundaries.
                            const auto edge = [&](uint32_t limit) {
                                if (steps(2) == 0) return steps(limit + 2);
                                return steps(limit / kPlaneTile + 1) * kPlaneTile + steps(5) - 2;
                            };
                            for (int step = 0; step < 120; ++step) {
                                const uint32_t x = edge(width), y = steps(height + 2);
                                const uint32_t x2 = steps(4) == 0 ? width : x + steps(3 * kPlaneTile), y2 = y + steps(20);
                                switch (steps(8)) {
                                    case 0: PlaneSpan(false, y, int64_t{x} - 3, x2); break;
                                    case 1: PlaneSpan(true, x, int64_t{y} - 3, y2); break;
                                    case 2:
                                        if (x < width && y < height) PlanePixel(x, y);
                                        break;
                                    case 3: PlaneTiles(y, y2, x, x2); break;
                                    case 4:
                                    case 5: MaskStrip(int32_t(x), int32_t(y), int32_t(x2), int32_t(y2) + 1); break;
                                    default: {
                                        // A box, tilted when its corners' rows differ.
                                        const int32_t dx = int32_t(steps(9)) - 4, dy = int32_t(steps(7)) - 3;
                                        const int32_t w = int32_t(x2 - x) + 1, h = int32_t(steps(40)) + 1;
                                        State.BoxCorners[0] = {int32_t(x), int32_t(y)};
                                        State.BoxCorners[1] = {int32_t(x) + w, int32_t(y) + dy};
                                        State.BoxCorners[2] = {int32_t(x) + w + dx, int32_t(y) + dy + h};
                                        State.BoxCorners[3] = {int32_t(x) + dx, int32_t(y) + h};
                                        MaskBox();
                                    }
                                }
                            }
                            WholePlane();
                            EXPECT_EQ(State.PlaneTilesLeft, 0u);
                            LeaveClassPlane();
                            plane.resize(size_t{ClassPlaneStride()} * height);   // the pixels, not the flags
                            planes[lazy] = plane;
                            after[lazy] = image;
                        }
                        ASSERT_TRUE(planes[0] == planes[1]);
                        EXPECT_TRUE(after[0] == after[1]);
                        EXPECT_EQ(after[0] == pixels, !inPlace);
                        ++cases;
                    }
    EXPECT_GT(cases, 40u);
}

}  // namespace
}  // namespace zorv
