// Reading painted Code 39 symbols through the exported entry points: depths
// and polarities, the four directions, tilted symbols and symbols at the
// image's edges, read one and read several, the caller's pixels, device-
// independent bitmaps, the bar trace's gap limit and the minimum height.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/call_state.h"
#include "fixtures/painter.h"
#include "zorv32.h"

namespace {

using zorv::State;
using zorv::fixture::Code39Elements;
using zorv::fixture::Paint;
using zorv::fixture::PaintedImage;
using zorv::fixture::Placement;

// A read request in pixels, for Code 39 only unless a mask is given (the
// verifications of other families can accept fragments of a Code 39
// symbol read backwards), with the library's defaults otherwise.
BarcodeInfo Request(uint8_t directions = 0x0F, uint8_t operation = ZORV_OP_READ,
                    uint32_t mask = ZORV_MASK(ZORV_CODE39)) {
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Units = ZORV_UNITS_PIXELS;
    info.Directions = directions;
    info.Operation = operation;
    info.SymbologyMask = mask;
    return info;
}

Placement At(int32_t x, int32_t y, double angle = 0, uint32_t module = 2, uint32_t height = 60) {
    Placement at;
    at.x = x;
    at.y = y;
    at.angle = angle;
    at.module = module;
    at.height = height;
    return at;
}

struct Rect {
    uint32_t left, top, width, height;
};
Rect ResultRect(const BarcodeInfo& info) {
    return {info.ResultLeft, info.ResultTop, info.ResultWidth, info.ResultHeight};
}
#define EXPECT_RECT(r, l, t, w, h)   \
    do {                             \
        EXPECT_EQ((r).left, l);      \
        EXPECT_EQ((r).top, t);       \
        EXPECT_EQ((r).width, w);     \
        EXPECT_EQ((r).height, h);    \
    } while (0)

// "ABCD" at module 2 is 95 modules, 190 pixels long. An upright symbol with
// its first bar at x reports the box from x - 1 to the start of its right
// quiet zone (x + 190), and the rows of its first bar, top to last.
constexpr uint32_t kLength = 190;

// ---- Depths, polarities, directions --------------------------------------

struct DepthCase {
    uint16_t bpp;
    uint8_t lsbFirst;
    uint8_t zeroIsBar;
};

class ReaderDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ReaderDepth, ReadsAnUprightSymbol) {
    const DepthCase c = GetParam();
    PaintedImage image(400, 120, c.bpp, c.lsbFirst, c.zeroIsBar);
    Paint(image, Code39Elements("ABCD"), At(60, 20));
    ImageInfo ii = image.Info();
    BarcodeInfo info = Request(0x0F, ZORV_OP_READ, ZORV_MASK_ALL);
    ASSERT_EQ(Zorv32(&ii, &info), ZORV_OK);
    EXPECT_STREQ(info.Text, "ABCD");
    EXPECT_EQ(info.ResultSymbology, ZORV_CODE39);
    EXPECT_RECT(ResultRect(info), 59u, 20u, kLength + 1, 59u);
}

INSTANTIATE_TEST_SUITE_P(Depths, ReaderDepth,
                         ::testing::Values(DepthCase{1, 0, 0}, DepthCase{1, 1, 0}, DepthCase{1, 0, 1},
                                           DepthCase{1, 1, 1}, DepthCase{4, 0, 0}, DepthCase{8, 0, 0},
                                           DepthCase{24, 0, 0}));

struct DirectionCase {
    double angle;          // 0 left to right, 180 right to left, 90 top to bottom, 270 bottom to top
    uint8_t directions;
    bool found;
};

void PrintTo(const DirectionCase& c, std::ostream* os) {
    *os << "angle " << c.angle << ", directions " << int{c.directions} << (c.found ? ", found" : ", not found");
}

class ReaderDirection : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(ReaderDirection, ReadsOnlyInTheAllowedDirections) {
    const DirectionCase c = GetParam();
    PaintedImage image(320, 320, 1);
    Paint(image, Code39Elements("ABCD"), At(60, 60, c.angle));
    ImageInfo ii = image.Info();
    BarcodeInfo info = Request(c.directions);
    const uint16_t code = Zorv32(&ii, &info);
    if (!c.found) {
        EXPECT_EQ(code, ZORV_NOT_FOUND);
        return;
    }
    ASSERT_EQ(code, ZORV_OK);
    EXPECT_STREQ(info.Text, "ABCD");
    const bool vertical = c.angle == 90 || c.angle == 270;
    if (vertical) EXPECT_RECT(ResultRect(info), 60u, 59u, 59u, kLength + 1);
    else EXPECT_RECT(ResultRect(info), 59u, 60u, kLength + 1, 59u);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, ReaderDirection,
    ::testing::Values(DirectionCase{0, 0x1, true}, DirectionCase{180, 0x2, true}, DirectionCase{90, 0x4, true},
                      DirectionCase{270, 0x8, true}, DirectionCase{0, 0x0F, true}, DirectionCase{270, 0x0F, true},
                      // Code 39 read against its direction is no symbol.
                      DirectionCase{180, 0x1, false}, DirectionCase{0, 0x2, false}, DirectionCase{270, 0x4, false},
                      // Rows never see a vertical symbol, columns never a horizontal one.
                      DirectionCase{90, 0x3, false}, DirectionCase{0, 0xC, false},
                      DirectionCase{0, 0x10, false}));

// With every symbology enabled, the first bars met in the scan direction of
// a symbol printed the other way round can pass another family's start test;
// the reader then reads the box along reversed lines before giving it up.
TEST(ReaderOrientation, ReadsEveryOrientationWithAllSymbologiesEnabled) {
    for (const double angle : {0.0, 90.0, 180.0, 270.0}) {
        for (const char* text : {"ABCD", "CODE39", "Z-9"}) {
            PaintedImage image(320, 320, 1);
            Paint(image, Code39Elements(text), At(40, 40, angle));
            ImageInfo ii = image.Info();
            BarcodeInfo info = Request(0x0F, ZORV_OP_READ, ZORV_MASK_ALL);
            info.MinLength = 3;
            ASSERT_EQ(Zorv32(&ii, &info), ZORV_OK) << text << " at " << angle;
            EXPECT_STREQ(info.Text, text) << angle;
            EXPECT_EQ(info.ResultSymbology, ZORV_CODE39);
        }
    }
}

// ---- Tilted symbols and symbols at the image's edges ----------------------

TEST(ReaderGeometry, ReadsTiltedSymbols) {
    // Module 3, 80 high: 285 pixels long.
    for (const double angle : {3.0, -3.0, 6.0, 93.0, 87.0}) {
        SCOPED_TRACE(angle);
        const bool vertical = angle > 45;
        PaintedImage image(vertical ? 220 : 420, vertical ? 420 : 220, 1);
        Paint(image, Code39Elements("ABCD"), At(40, 40, angle, 3, 80));
        ImageInfo ii = image.Info();
        BarcodeInfo info = Request();
        ASSERT_EQ(Zorv32(&ii, &info), ZORV_OK);
        EXPECT_STREQ(info.Text, "ABCD");
        // The box encloses the painted symbol to within a few pixels.
        const double rad = angle * 3.14159265358979 / 180;
        const double w = std::abs(285 * std::cos(rad)) + std::abs(80 * std::sin(rad));
        const double h = std::abs(285 * std::sin(rad)) + std::abs(80 * std::cos(rad));
        EXPECT_NEAR(info.ResultLeft, 40, 4);
        EXPECT_NEAR(info.ResultTop, 40, 4);
        EXPECT_NEAR(info.ResultLeft + info.ResultWidth, 40 + w, 4);
        EXPECT_NEAR(info.ResultTop + info.ResultHeight, 40 + h, 4);
    }
}

TEST(ReaderGeometry, ReadsSymbolsTouchingTheImageEdges) {
    struct Case {
        const char* edge;
        uint32_t width, height;
        Placement at;
        Rect expected;
    };
    const Case cases[] = {
        {"top", 400, 120, At(60, 0), {59, 0, kLength + 1, 59}},
        {"bottom", 400, 120, At(60, 60), {59, 60, kLength + 1, 59}},
        {"cut by the top", 400, 120, At(60, -20), {59, 0, kLength + 1, 39}},
        {"left, no quiet zone", 400, 120, At(0, 20), {0, 20, kLength, 59}},
        {"right, no quiet zone", 60 + kLength, 120, At(60, 20), {59, 20, kLength, 59}},
        {"vertical at the left", 120, 400, At(0, 60, 90), {0, 59, 59, kLength + 1}},
        {"vertical at the top", 120, 400, At(20, 0, 90), {20, 0, 59, kLength}},
        {"vertical at the bottom", 120, 60 + kLength, At(20, 60, 90), {20, 59, 59, kLength}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        PaintedImage image(c.width, c.height, 1);
        Paint(image, Code39Elements("ABCD"), c.at);
        ImageInfo ii = image.Info();
        BarcodeInfo info = Request();
        ASSERT_EQ(Zorv32(&ii, &info), ZORV_OK);
        EXPECT_STREQ(info.Text, "ABCD");
        EXPECT_RECT(ResultRect(info), c.expected.left, c.expected.top, c.expected.width, c.expected.height);
    }
}

// A clean symbol taller than 29 lines is read once in the sweep and once in
// each of six groups, three votes each.
TEST(ReaderVote, CleanSymbolGetsAllTwentyOneVotes) {
    PaintedImage image(400, 120, 1);
    Paint(image, Code39Elements("ABCD"), At(60, 20));
    ImageInfo ii = image.Info();
    BarcodeInfo info = Request();
    ASSERT_EQ(Zorv32(&ii, &info), ZORV_OK);
    EXPECT_EQ(State.Votes[0], 21u);
    for (uint32_t k = 1; k < zorv::kVoteSlots; ++k) EXPECT_EQ(State.Votes[k], 0u);
}

// ---- Read one and read several --------------------------------------------

TEST(ReaderOperation, ReadOneReportsTheUpperOfTwoSymbols) {
    PaintedImage image(400, 220, 1);
    Paint(image, Code39Elements("WXYZ"), At(120, 130));
    Paint(image, Code39Elements("ABCD"), At(40, 20));
    ImageInfo ii = image.Info();
    BarcodeInfo info = Request();
    ASSERT_EQ(Zorv32(&ii, &info), ZORV_OK);
    EXPECT_STREQ(info.Text, "ABCD");
    EXPECT_EQ(info.ResultTop, 20u);
}

struct Entries {
    std::vector<ZorvResultEntry> e;
    explicit Entries(uint32_t n) : e(n) { std::memset(e.data(), 0xEE, n * sizeof(ZorvResultEntry)); }
};

bool Untouched(const ZorvResultEntry& entry) {
    const auto* p = reinterpret_cast<const uint8_t*>(&entry);
    for (size_t i = 0; i < sizeof entry; ++i)
        if (p[i] != 0xEE) return false;
    return true;
}

// Symbols one above the other, 80 rows apart.
PaintedImage Stacked(const std::vector<std::string>& texts) {
    PaintedImage image(400, 40 + 80 * static_cast<uint32_t>(texts.size()), 1);
    for (size_t i = 0; i < texts.size(); ++i)
        Paint(image, Code39Elements(texts[i]), At(40 + 30 * static_cast<int32_t>(i), 20 + 80 * static_cast<int32_t>(i)));
    return image;
}

TEST(ReaderOperation, ReadSeveralStoresEveryFindWithItsGroup) {
    struct Case {
        std::vector<std::string> texts;
        std::vector<uint32_t> groups;
    };
    const Case cases[] = {
        {{"ABCD", "ABCD", "ABCD"}, {1, 1, 1}},
        {{"ABCD", "WXYZ", "ABCD"}, {1, 0, 1}},
        {{"ABCD", "WXYZ", "ABCD", "WXYZ"}, {1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.size());
        PaintedImage image = Stacked(c.texts);
        ImageInfo ii = image.Info();
        const uint32_t n = static_cast<uint32_t>(c.texts.size());
        Entries entries(n + 1);
        BarcodeInfo info = Request(0x0F, ZORV_OP_READ_MANY);
        info.ResultArray = entries.e.data();
        info.MaxCount = n + 1;
        ASSERT_EQ(Zorv32(&ii, &info), ZORV_OK);
        ASSERT_EQ(info.ResultCount, n);
        EXPECT_EQ(info.ResultSymbology, ZORV_NO_SYMBOLOGY);
        for (uint32_t i = 0; i < n; ++i) {
            const ZorvResultEntry& e = entries.e[i];
            EXPECT_EQ(e.Code, 0u);
            EXPECT_EQ(e.Symbology, uint32_t{ZORV_CODE39});
            EXPECT_EQ(e.Group, c.groups[i]) << i;
            EXPECT_EQ(std::string(e.Text), c.texts[i]);
            for (size_t k = c.texts[i].size(); k < sizeof e.Text; ++k) EXPECT_EQ(e.Text[k], 0);
            EXPECT_EQ(e.Left, 39u + 30 * i);
            EXPECT_EQ(e.Top, 20u + 80 * i);
            EXPECT_EQ(e.Width, kLength + 1);
            EXPECT_EQ(e.Height, 59u);
            for (uint8_t b : e.Unused) EXPECT_EQ(b, 0xEE);   // bytes 92 on are not written
        }
        EXPECT_TRUE(Untouched(entries.e[n]));
    }
}

TEST(ReaderOperation, ReadSeveralStopsWhenTheArrayIsFull) {
    for (const uint32_t capacity : {1u, 2u}) {
        SCOPED_TRACE(capacity);
        PaintedImage image = Stacked({"ABCD", "ABCD", "ABCD"});
        ImageInfo ii = image.Info();
        Entries entries(3);
        BarcodeInfo info = Request(0x0F, ZORV_OP_READ_MANY);
        info.ResultArray = entries.e.data();
        info.MaxCount = capacity;
        // An array of one entry receives the barcode found.
        ASSERT_EQ(Zorv32(&ii, &info), ZORV_OK);
        EXPECT_EQ(info.ResultCount, capacity);
        for (uint32_t i = 0; i < capacity; ++i) EXPECT_STREQ(entries.e[i].Text, "ABCD");
        EXPECT_EQ(entries.e[0].Group, capacity == 1 ? 0u : 1u);
        for (uint32_t i = capacity; i < 3; ++i) EXPECT_TRUE(Untouched(entries.e[i]));
    }
}

TEST(ReaderOperation, ReadSeveralFindsHorizontalAndVerticalSymbols) {
    PaintedImage image(400, 400, 1);
    Paint(image, Code39Elements("ABCD"), At(20, 20));
    Paint(image, Code39Elements("WXYZ"), At(300, 120, 90));
    ImageInfo ii = image.Info();
    Entries entries(4);
    BarcodeInfo info = Request(0x0F, ZORV_OP_READ_MANY);
    info.ResultArray = entries.e.data();
    info.MaxCount = 4;
    ASSERT_EQ(Zorv32(&ii, &info), ZORV_OK);
    ASSERT_EQ(info.ResultCount, 2u);
    EXPECT_STREQ(entries.e[0].Text, "ABCD");   // the horizontal pass first
    EXPECT_STREQ(entries.e[1].Text, "WXYZ");
    EXPECT_EQ(entries.e[1].Left, 300u);
    EXPECT_EQ(entries.e[1].Top, 119u);
    EXPECT_EQ(entries.e[0].Group, 0u);
    EXPECT_EQ(entries.e[1].Group, 0u);
}

// ---- The caller's pixels ---------------------------------------------------

TEST(ReaderPixels, WorkingCopyKeepsTheCallersPixels) {
    PaintedImage image(400, 120, 8);
    Paint(image, Code39Elements("ABCD"), At(60, 20));
    const std::vector<uint8_t> before = image.Pixels();
    ImageInfo ii = image.Info();
    BarcodeInfo info = Request();
    ASSERT_EQ(Zorv32(&ii, &info), ZORV_OK);
    EXPECT_EQ(image.Pixels(), before);
}

TEST(ReaderPixels, InPlaceReadPaintsTheSymbolOver) {
    for (const uint16_t bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE(bpp);
        PaintedImage image(400, 120, bpp);
        Paint(image, Code39Elements("ABCD"), At(60, 20));
        ImageInfo ii = image.Info();
        BarcodeInfo info = Request();
        info.Options = ZORV_OPT_IN_PLACE;
        ASSERT_EQ(Zorv32(&ii, &info), ZORV_OK);
        // The box covers the rows from the bar's top up to, not including,
        // its last row (rows 20 to 79): only that last row keeps its bars.
        for (uint32_t y = 0; y < image.Height(); ++y)
            for (uint32_t x = 0; x < image.Width(); ++x)
                if (y != 79) ASSERT_FALSE(image.IsBar(x, y)) << x << "," << y;
        EXPECT_TRUE(image.IsBar(60, 79));
    }
}

TEST(ReaderPixels, InPlaceReadNeverPaintsBeyondTheImageWidth) {
    // A symbol read right to left near the right edge: the strip painted where
    // the scan line met it runs past the edge. Neither the padding of a line
    // nor anything after the caller's last pixel may be touched (the last line
    // of the buffer below has no padding at all).
    for (const uint16_t bpp : {1, 4, 8}) {
        SCOPED_TRACE(bpp);
        constexpr uint32_t kWidth = 594;   // 1 bit: 74 bytes and 2 pixels, stride 76
        PaintedImage image(kWidth, 100, bpp);
        Paint(image, Code39Elements("ABCD"), At(kWidth - 190 - 8, 20, 180));
        const uint32_t rowBytes = (kWidth * bpp + 7) / 8;
        ASSERT_GT(image.Stride(), rowBytes);
        std::vector<uint8_t> tight((image.Height() - 1) * size_t{image.Stride()} + rowBytes);
        std::memcpy(tight.data(), image.Bits(), tight.size());
        for (uint32_t y = 0; y + 1 < image.Height(); ++y)
            for (uint32_t i = rowBytes; i < image.Stride(); ++i) tight[size_t{y} * image.Stride() + i] = 0x5A;
        const std::vector<uint8_t> before = tight;
        ImageInfo ii = image.Info();
        ii.bmBits = tight.data();
        BarcodeInfo info = Request(0x2);
        info.Options = ZORV_OPT_IN_PLACE;
        ASSERT_EQ(Zorv32(&ii, &info), ZORV_OK);
        EXPECT_STREQ(info.Text, "ABCD");
        for (uint32_t y = 0; y + 1 < image.Height(); ++y)
            for (uint32_t i = rowBytes; i < image.Stride(); ++i)
                ASSERT_EQ(tight[size_t{y} * image.Stride() + i], 0x5A) << "row " << y << " byte " << i;
        // The pixels of the last byte of each row beyond the width are padding too.
        if (kWidth * bpp % 8 != 0)
            for (uint32_t y = 0; y < image.Height(); ++y) {
                const uint8_t keep = uint8_t(0xFF >> (kWidth * bpp % 8));   // pixels at or beyond kWidth
                ASSERT_EQ(tight[size_t{y} * image.Stride() + rowBytes - 1] & keep,
                          before[size_t{y} * image.Stride() + rowBytes - 1] & keep) << y;
            }
    }
}

// ---- Device-independent bitmaps --------------------------------------------

// A packed header (40 or 12 bytes) with a grey palette of 2 or 256 entries.
std::vector<uint8_t> DibHeader(uint32_t size, int32_t width, int32_t height, uint16_t bpp) {
    std::vector<uint8_t> h(size);
    const auto put = [&](size_t at, const void* v, size_t n) { std::memcpy(h.data() + at, v, n); };
    const uint16_t planes = 1;
    put(0, &size, 4);
    if (size == 40) {
        put(4, &width, 4);
        put(8, &height, 4);
        put(12, &planes, 2);
        put(14, &bpp, 2);
    } else {
        const uint16_t w = static_cast<uint16_t>(width), hh = static_cast<uint16_t>(height);
        put(4, &w, 2);
        put(6, &hh, 2);
        put(8, &planes, 2);
        put(10, &bpp, 2);
    }
    const uint32_t colours = bpp == 1 ? 2 : 256;
    for (uint32_t i = 0; i < colours; ++i) {
        const uint8_t grey = static_cast<uint8_t>(bpp == 1 ? i * 255 : i);
        for (int k = 0; k < 3; ++k) h.push_back(grey);
        if (size == 40) h.push_back(0);
    }
    return h;
}

TEST(ReaderDib, ReadsBottomUpTopDownAndCoreHeaders) {
    struct Case {
        const char* kind;
        uint32_t headerSize;
        uint16_t bpp;
        bool bottomUp;
    };
    const Case cases[] = {
        {"40-byte, bottom-up", 40, 1, true},
        {"40-byte, top-down", 40, 1, false},
        {"12-byte, 8 bits", 12, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The palette is black, white: pixel value 0 is a bar.
        PaintedImage image(400, 120, c.bpp, 0, c.bpp == 1 ? 1 : 0);
        Paint(image, Code39Elements("ABCD"), At(60, 20));
        std::vector<uint8_t> block = c.bottomUp ? image.BottomUpRows() : image.Pixels();
        const std::vector<uint8_t> header = DibHeader(c.headerSize, 400, c.bottomUp ? 120 : -120, c.bpp);
        ImageInfo ii{};
        ii.bmBits = block.data();
        BarcodeInfo info = Request();
        ASSERT_EQ(ZorvDIB32(&ii, &info, header.data()), ZORV_OK);
        EXPECT_STREQ(info.Text, "ABCD");
        EXPECT_RECT(ResultRect(info), 59u, 20u, kLength + 1, 59u);   // picture rows, top first
    }
}

// ---- Bar tracing and minimum height ----------------------------------------

// Two missing rows across the symbol: bridged with the default gap limit of
// 3, the end of the trace with 1 (the box then ends above the gap).
TEST(ReaderTrace, GapLimitDecidesWhetherMissingRowsAreBridged) {
    for (const uint16_t gap : {1, 3}) {
        SCOPED_TRACE(gap);
        PaintedImage image(400, 120, 1);
        Paint(image, Code39Elements("ABCD"), At(60, 20));
        image.Fill(0, 50, 400, 52, false);
        ImageInfo ii = image.Info();
        BarcodeInfo info = Request();
        info.TraceGap = gap;
        ASSERT_EQ(Zorv32(&ii, &info), ZORV_OK);
        EXPECT_EQ(info.ResultTop, 20u);
        EXPECT_EQ(info.ResultHeight, gap == 1 ? 29u : 59u);
    }
}

// At 300 dpi a symbol needs 25 rows between the traced ends of its bar.
TEST(ReaderTrace, SymbolShorterThanATwelfthOfAnInchIsRejected) {
    for (const uint32_t height : {24u, 25u, 26u}) {
        SCOPED_TRACE(height);
        PaintedImage image(400, 120, 1);
        Paint(image, Code39Elements("ABCD"), At(60, 20, 0, 2, height));
        ImageInfo ii = image.Info(300);
        BarcodeInfo info = Request();
        EXPECT_EQ(Zorv32(&ii, &info), height == 26 ? ZORV_OK : ZORV_NOT_FOUND);
    }
}

}  // namespace
