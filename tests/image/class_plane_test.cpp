// The class plane: the linear form of the nearer-colour test against the
// distances themselves, and every plane bit, by the vector form and the
// portable one, against the point test of the pixel it stands for.
#include <gtest/gtest.h>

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

// An image of `width` x 3 pixels of random values at 8 or 24 bits.
struct Noise {
    uint32_t width, stride;
    uint16_t bpp;
    std::vector<uint8_t> bits;

    Noise(uint32_t w, uint16_t depth, uint32_t seed)
        : width(w), stride((w * depth + 31) / 32 * 4), bpp(depth), bits(size_t{stride} * 3) {
        for (uint8_t& b : bits) {
            seed = seed * 1103515245u + 12345u;
            b = uint8_t(seed >> 16);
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
// one; 24 bits with several colour pairs. Widths around the sixteen pixels
// a vector takes, rows stored either way.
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
        for (const uint32_t width : {1u, 7u, 15u, 16u, 17u, 18u, 31u, 33u, 47u, 64u, 70u}) {
            for (const bool bottomUp : {false, true}) {
                SCOPED_TRACE(::testing::Message() << m.name << ", width " << width << (bottomUp ? ", bottom up" : ""));
                Noise image(width, m.bpp, width * 31 + m.bpp);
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
                std::vector<uint8_t> plane[2];
                for (int form = 0; form < 2; ++form) {
                    plane[form].assign(size_t{planeStride} * 3, 0xA5);
                    ClassifyRows(plane[form].data(), planeStride, width, 3, form == 0 && ProcessorHasSse2);
                }
                EXPECT_TRUE(plane[0] == plane[1]);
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
        EXPECT_EQ(State.PlaneRowsLeft, height);   // nothing classified yet
        PlaneRows(30, 30);
        MaskStrip(0, 30, int32_t(width), int32_t(height));
        PlaneRows(10, 10);
        const uint32_t stride = ClassPlaneStride();
        const auto planeBit = [&](uint32_t x, uint32_t y) { return plane[size_t{y} * stride + x / 8] >> (x % 8) & 1u; };
        for (uint32_t x = 0; x < width; ++x) {
            EXPECT_EQ(planeBit(x, 10), x >= 10 && x < 20 ? 1u : 0u) << x;
            EXPECT_EQ(planeBit(x, 35), 0u) << x;   // painted
        }
        WholePlane();
        LeaveClassPlane();
        EXPECT_EQ(State.PlaneRowsLeft, 0u);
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

}  // namespace
}  // namespace zorv
