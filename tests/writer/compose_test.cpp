// ComposeRows and the row writers against a pixel-by-pixel model of every
// depth, plus the literal cases: shared bytes at both ends of a row, bit
// order, polarity, bars only, byte order, bottom-up rows.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "api/call_state.h"
#include "writer/compose.h"

namespace zorv {
namespace {

// Pixel x of a row at a depth, as the caller's image lays it out.
uint32_t GetPixel(const uint8_t* row, uint32_t x, uint32_t bpp, bool lsb) {
    switch (bpp) {
        case 1: return (row[x / 8] >> (lsb ? x % 8 : 7 - x % 8)) & 1u;
        case 4: return (row[x / 2] >> (((x % 2 == 0) != lsb) ? 4 : 0)) & 0xFu;
        default: {
            uint32_t v = 0;
            for (uint32_t k = 0; k < bpp / 8; ++k) v |= uint32_t(row[x * (bpp / 8) + k]) << (8 * k);
            return v;
        }
    }
}

void SetPixel(uint8_t* row, uint32_t x, uint32_t bpp, bool lsb, uint32_t v) {
    switch (bpp) {
        case 1: {
            const uint32_t bit = lsb ? x % 8 : 7 - x % 8;
            row[x / 8] = uint8_t((row[x / 8] & ~(1u << bit)) | ((v & 1u) << bit));
            break;
        }
        case 4: {
            const uint32_t shift = ((x % 2 == 0) != lsb) ? 4 : 0;
            row[x / 2] = uint8_t((row[x / 2] & ~(0xFu << shift)) | ((v & 0xFu) << shift));
            break;
        }
        default:
            for (uint32_t k = 0; k < bpp / 8; ++k) row[x * (bpp / 8) + k] = uint8_t(v >> (8 * k));
    }
}

uint32_t ValueMask(uint32_t bpp) { return bpp == 32 ? 0xFFFFFFFFu : (1u << bpp) - 1; }

struct Image {
    uint32_t width, height, stride;
    std::vector<uint8_t> bits;
};

// Points CallState at the image.
void UseImage(Image& img, uint16_t bpp, uint8_t lsb, uint32_t barsOnly, uint32_t bar,
              uint32_t space, int32_t dibHeight = 0) {
    State.ImageWidth = img.width;
    State.ImageHeight = img.height;
    State.ImageStride = int32_t(img.stride);
    State.ImageBits = img.bits.data();
    State.ImageBpp = bpp;
    State.LsbFirst = lsb;
    State.OptionBit10 = barsOnly;
    State.BarIndex = bar;
    State.SpaceIndex = space;
    std::memset(&State.PaletteInfo.header, 0, sizeof State.PaletteInfo.header);
    State.PaletteInfo.header.biHeight = dibHeight;
}

Image MakeImage(uint32_t width, uint32_t height, uint32_t bpp, std::mt19937& rng) {
    Image img{width, height, ((width * bpp + 31) / 32) * 4 + 4, {}};  // a stride with slack
    img.bits.resize(size_t(img.stride) * height);
    for (auto& b : img.bits) b = uint8_t(rng());
    return img;
}

struct ComposeCase {
    uint16_t bpp;
    uint8_t lsb;
    uint32_t barsOnly;
    uint32_t x0, width;
    uint32_t bar, space;
};

// Every depth, both bit orders, opaque and bars only, spans that start and end
// inside a byte, on whole bytes, or inside one byte.
const ComposeCase kCases[] = {
    {1, 0, 0, 13, 40, 0, 1},  {1, 1, 0, 13, 40, 0, 1}, {1, 0, 0, 13, 40, 1, 0},
    {1, 1, 0, 13, 40, 1, 0},  {1, 0, 0, 16, 32, 0, 1}, {1, 0, 0, 9, 5, 0, 1},
    {1, 1, 0, 9, 5, 1, 0},    {1, 0, 1, 13, 40, 0, 1}, {1, 0, 0, 0, 70, 0, 1},
    {4, 0, 0, 7, 21, 0, 15},  {4, 1, 0, 7, 21, 3, 12}, {4, 0, 0, 6, 21, 5, 10},
    {4, 1, 0, 6, 20, 5, 10},  {4, 0, 1, 7, 21, 2, 9},  {4, 1, 1, 6, 21, 2, 9},
    {4, 0, 0, 5, 1, 2, 9},    {8, 0, 0, 3, 50, 7, 200}, {8, 0, 1, 3, 50, 7, 200},
    {16, 0, 0, 5, 33, 0x1234, 0xFEDC}, {16, 0, 1, 5, 33, 0x1234, 0xFEDC},
    {24, 0, 0, 2, 29, 0x030201, 0xA0B0C0}, {24, 0, 1, 2, 29, 0x030201, 0xA0B0C0},
    {32, 0, 0, 1, 17, 0x11223344, 0xAABBCCDD}, {32, 0, 1, 1, 17, 0x11223344, 0xAABBCCDD},
};

TEST(ComposeRows, MatchesThePixelModelAtEveryDepth) {
    std::mt19937 rng(7);
    for (const ComposeCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "bpp " << c.bpp << " lsb " << int(c.lsb) << " bars-only "
                                          << c.barsOnly << " x0 " << c.x0 << " width " << c.width);
        const uint32_t height = 3, y0 = 1;
        Image img = MakeImage(c.x0 + c.width + 11, y0 + height + 2, c.bpp, rng);
        const std::vector<uint8_t> before = img.bits;

        // Scratch rows as the driver lays them out: the symbol from column b.
        const uint32_t b = c.bpp == 1 ? c.x0 % 8 : c.bpp == 4 ? c.x0 % 2 : 0;
        const uint32_t rowLength = ((c.width + b + 31) / 32) * 4;
        std::vector<uint8_t> scratch(size_t(rowLength) * height);
        for (auto& v : scratch) v = uint8_t(rng());

        UseImage(img, c.bpp, c.lsb, c.barsOnly, c.bar, c.space);
        ComposeRows(c.x0, y0, c.width, height, scratch.data(), rowLength, b);

        const uint32_t mask = ValueMask(c.bpp);
        const uint32_t barValue = c.bar & mask;
        const uint32_t spaceValue = c.bpp == 1 ? (~c.bar & 1u) : (c.space & mask);
        const bool keepSpaces = c.barsOnly && c.bpp > 1;
        std::vector<uint8_t> expected = before;
        for (uint32_t r = 0; r < height; ++r) {
            uint8_t* row = expected.data() + size_t(y0 + r) * img.stride;
            for (uint32_t i = 0; i < c.width; ++i) {
                const uint32_t s = b + i;
                const bool isSpace = (scratch[r * rowLength + s / 8] >> (7 - s % 8)) & 1u;
                if (isSpace && keepSpaces) continue;
                SetPixel(row, c.x0 + i, c.bpp, c.lsb, isSpace ? spaceValue : barValue);
            }
        }
        EXPECT_EQ(img.bits, expected);
    }
}

// 1 bit, RegionLeft 13: b = 5, pixels 8 to 12 and those after the span in the
// last byte keep their values; both bit orders.
TEST(ComposeRows, OneBitSharedBytesKeepTheirOtherPixels) {
    for (uint8_t lsb : {0, 1}) {
        SCOPED_TRACE(int(lsb));
        Image img{48, 1, 8, std::vector<uint8_t>(8, 0xA5)};
        uint8_t scratch[4] = {0x00, 0x00, 0x00, 0x00};  // all bars
        UseImage(img, 1, lsb, 0, 0, 1);
        ComposeRows(13, 0, 14, 1, scratch, 4, 5);  // pixels 13..26
        for (uint32_t x = 0; x < 48; ++x) {
            const uint32_t original = GetPixel(std::vector<uint8_t>(8, 0xA5).data(), x, 1, lsb);
            const uint32_t now = GetPixel(img.bits.data(), x, 1, lsb);
            if (x >= 13 && x <= 26)
                EXPECT_EQ(now, 0u) << x;
            else
                EXPECT_EQ(now, original) << x;
        }
    }
}

// BarIndex bit 0 = 1 at 1 bit: bars are 1-bits, spaces 0-bits.
TEST(ComposeRows, OneBitPolarityFollowsBarIndex) {
    Image img{16, 1, 4, std::vector<uint8_t>(4, 0x5A)};
    uint8_t scratch[4] = {0xF0, 0x0F, 0, 0};  // 4 spaces, 8 bars, 4 spaces
    UseImage(img, 1, 0, 0, 1, 0);
    ComposeRows(0, 0, 16, 1, scratch, 4, 0);
    EXPECT_EQ(img.bits[0], 0x0F);
    EXPECT_EQ(img.bits[1], 0xF0);
}

// 4 bits with an odd x0: the first byte keeps the pixel of its even column;
// when the last column written is even the final byte keeps its odd pixel.
TEST(ComposeRows, FourBitOddStartKeepsNeighbourNibbles) {
    Image img{16, 1, 8, std::vector<uint8_t>(8, 0x77)};
    uint8_t scratch[4] = {0x00, 0, 0, 0};  // bars; source starts at bit 1 (b = 1)
    UseImage(img, 4, 0, 0, 0x0, 0xF);
    ComposeRows(3, 0, 4, 1, scratch, 4, 1);  // columns 3..6
    EXPECT_EQ(img.bits[0], 0x77);
    EXPECT_EQ(img.bits[1], 0x70);  // column 2 kept, column 3 bar
    EXPECT_EQ(img.bits[2], 0x00);  // columns 4, 5
    EXPECT_EQ(img.bits[3], 0x07);  // column 6 bar, column 7 kept
}

// 24 bits: bar value 0x030201 is written as the bytes 1, 2, 3.
TEST(ComposeRows, TwentyFourBitByteOrder) {
    Image img{4, 1, 12, std::vector<uint8_t>(12, 0xEE)};
    uint8_t scratch[4] = {0x40, 0, 0, 0};  // bar, space, bar, bar
    UseImage(img, 24, 0, 0, 0x030201, 0xFFFFFF);
    ComposeRows(0, 0, 4, 1, scratch, 4, 0);
    const std::vector<uint8_t> want = {1, 2, 3, 0xFF, 0xFF, 0xFF, 1, 2, 3, 1, 2, 3};
    EXPECT_EQ(img.bits, want);
}

// Bars only at 8 bits keeps the image under the spaces; at 1 bit it has no
// effect and spaces are written.
TEST(ComposeRows, BarsOnlyKeepsSpacesExceptAtOneBit) {
    Image img8{8, 1, 8, std::vector<uint8_t>(8, 0x42)};
    uint8_t scratch[4] = {0x0F, 0, 0, 0};  // 4 bars, 4 spaces
    UseImage(img8, 8, 0, 1, 0, 255);
    ComposeRows(0, 0, 8, 1, scratch, 4, 0);
    EXPECT_EQ(img8.bits, (std::vector<uint8_t>{0, 0, 0, 0, 0x42, 0x42, 0x42, 0x42}));

    Image img1{8, 1, 4, std::vector<uint8_t>(4, 0x00)};
    UseImage(img1, 1, 0, 1, 0, 1);
    ComposeRows(0, 0, 8, 1, scratch, 4, 0);
    EXPECT_EQ(img1.bits[0], 0x0F);
}

// A DIB with a positive height stores its rows bottom-up: picture row y is
// memory row ImageHeight - 1 - y.
TEST(ComposeRows, BottomUpDibRows) {
    Image img{8, 4, 8, std::vector<uint8_t>(32, 0x42)};
    uint8_t scratch[4] = {0x00, 0, 0, 0};
    UseImage(img, 8, 0, 0, 0, 255, /*dibHeight=*/4);
    ComposeRows(0, 0, 8, 1, scratch, 4, 0);
    for (uint32_t row = 0; row < 4; ++row)
        EXPECT_EQ(img.bits[row * 8], row == 3 ? 0 : 0x42) << row;

    UseImage(img, 8, 0, 0, 0, 255, /*dibHeight=*/-4);  // top-down
    img.bits.assign(32, 0x42);
    ComposeRows(0, 0, 8, 1, scratch, 4, 0);
    EXPECT_EQ(img.bits[0], 0);
    EXPECT_EQ(img.bits[24], 0x42);
}

}  // namespace
}  // namespace zorv
