// The write driver through the exported entry points: module width and
// placement, the size query, failures that leave the image untouched, the
// text band, and every drawing-surface failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "api/call_state.h"
#include "api/platform.h"
#include "api/platform_test_hooks.h"
#include "writer/layout.h"
#include "writer/write_driver.h"
#include "writer/writer_support.h"

namespace zorv {
namespace {

using writer_test::Canvas;
using writer_test::kGrey;
using writer_test::WriteRequest;

// First and one-past-last column of row y holding a bar, or {0, 0}.
std::pair<uint32_t, uint32_t> BarExtent(const Canvas& c, uint32_t y) {
    uint32_t first = 0, last = 0;
    bool any = false;
    for (uint32_t x = 0; x < c.image.bmWidth; ++x) {
        if (!c.isBar24(x, y)) continue;
        if (!any) first = x;
        any = true;
        last = x + 1;
    }
    return {first, last};
}

// Code 39 "A" without check: 5 characters of 16 modules with the quiet
// zones, M = 80; its first bar is 15 modules in, its last bar ends 18
// modules before the symbol's right edge.
constexpr uint32_t kCode39AModules = 80;

TEST(WriteDriver, ModuleWidthAutomaticOrFixed) {
    const struct {
        uint32_t width;      // rectangle width
        uint32_t options;
        uint32_t barWidth;   // thousandths of an inch, at 300 dpi
        uint32_t mw;
    } cases[] = {
        {80, 0, 0, 1},
        {239, 0, 0, 2},   // the largest whole width that fits
        {240, 0, 0, 3},
        {400, ZORV_OPT_FIXED_BAR_WIDTH, 10, 3},  // 10 x 300 / 1000
        {400, ZORV_OPT_FIXED_BAR_WIDTH, 5, 2},   // 1.5 truncates to 1, raised to 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Canvas canvas(420, 8);
        BarcodeInfo info = WriteRequest(ZORV_CODE39, "A", 10, 0, c.width, 8);
        info.Options = c.options;
        info.BarWidth = c.barWidth;
        ASSERT_EQ(Zorv32(&canvas.image, &info), 0);
        EXPECT_EQ(State.ModulePixels, c.mw);
        const auto [first, last] = BarExtent(canvas, 3);
        EXPECT_EQ(first, 10 + 15 * c.mw);
        EXPECT_EQ(last, 10 + (kCode39AModules - 18) * c.mw);
        // The symbol is exactly W wide: the column after it keeps its grey.
        EXPECT_TRUE(canvas.isSpace24(10 + kCode39AModules * c.mw - 1, 3));
        EXPECT_EQ(canvas.pixel24(10 + kCode39AModules * c.mw, 3)[0], kGrey);
    }
}

TEST(WriteDriver, PlacementByAlignment) {
    const struct {
        uint32_t options;
        uint32_t offset;
    } cases[] = {
        {ZORV_OPT_FIXED_BAR_WIDTH, 0},
        {ZORV_OPT_FIXED_BAR_WIDTH | ZORV_OPT_ALIGN_RIGHT, 301 - 160},
        {ZORV_OPT_FIXED_BAR_WIDTH | ZORV_OPT_ALIGN_CENTRE, (301 - 160) / 2},
        {ZORV_OPT_FIXED_BAR_WIDTH | ZORV_OPT_ALIGN_RIGHT | ZORV_OPT_ALIGN_CENTRE, 301 - 160},
        {ZORV_OPT_ALIGN_RIGHT, 0},  // automatic width: always left-aligned
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        Canvas canvas(330, 8);
        BarcodeInfo info = WriteRequest(ZORV_CODE39, "A", 20, 0, 301, 8);
        info.Options = c.options;
        info.BarWidth = 7;  // 2.1 pixels -> 2; W = 160
        ASSERT_EQ(Zorv32(&canvas.image, &info), 0);
        const uint32_t mw = State.ModulePixels;
        const auto [first, last] = BarExtent(canvas, 3);
        EXPECT_EQ(first, 20 + c.offset + 15 * mw);
        EXPECT_EQ(last, 20 + c.offset + (kCode39AModules - 18) * mw);
        EXPECT_EQ(canvas.pixel24(20 + c.offset - 1, 3)[0], kGrey);
        EXPECT_TRUE(canvas.isSpace24(20 + c.offset, 3));
    }

    // The worked example: W = 226 in a rectangle of 301.
    State.RegionWidth = 301;
    uint32_t offset = 99;
    State.Alignment = 2;
    EXPECT_EQ(PlaceSymbol(226, &offset), 0);
    EXPECT_EQ(offset, 37u);
    State.Alignment = 1;
    EXPECT_EQ(PlaceSymbol(226, &offset), 0);
    EXPECT_EQ(offset + 226 - 1, 300u);
    EXPECT_EQ(PlaceSymbol(302, &offset), ZORV_ERR_NO_FIT_X);
}

// The EAN-13 examples: 113 modules in 300 pixels give mw 2 and W 226, and
// the size query reports 256 at 8 bits; centred in 301 pixels with a fixed
// module width the symbol starts 37 pixels in, right-aligned it ends on the
// rectangle's last column.
TEST(WriteDriver, Ean13WidthAndPlacement) {
    Canvas canvas(340, 30);
    BarcodeInfo info = WriteRequest(ZORV_EAN13, "400638133393", 0, 0, 300, 30);
    ASSERT_EQ(Zorv32(&canvas.image, &info), 0);
    EXPECT_EQ(State.ModulePixels, 2u);
    EXPECT_EQ(State.FoundWidth, 226u);
    EXPECT_EQ(BarExtent(canvas, 5).first, 9u * 2);  // after the 9-module quiet zone
    EXPECT_EQ(canvas.pixel24(226, 5)[0], kGrey);

    ImageInfo sizeImage{};
    sizeImage.bmBitsPixel = 8;
    EXPECT_EQ(ZorvWriteGetSize(&sizeImage, &info), 0);
    EXPECT_EQ(info.ResultWidth, 256u);

    for (uint32_t align : {ZORV_OPT_ALIGN_CENTRE, ZORV_OPT_ALIGN_RIGHT}) {
        Canvas placed(340, 30);
        BarcodeInfo centred = WriteRequest(ZORV_EAN13, "400638133393", 10, 0, 301, 30);
        centred.Options = ZORV_OPT_FIXED_BAR_WIDTH | align;
        centred.BarWidth = 7;  // 2 pixels at 300 dpi
        ASSERT_EQ(Zorv32(&placed.image, &centred), 0);
        const uint32_t start = align == ZORV_OPT_ALIGN_CENTRE ? 10 + 37 : 10 + 301 - 226;
        EXPECT_EQ(placed.pixel24(start - 1, 5)[0], kGrey);
        EXPECT_TRUE(placed.isSpace24(start, 5));
        EXPECT_EQ(BarExtent(placed, 5).first, start + 18);
        EXPECT_TRUE(placed.isSpace24(start + 225, 5));
        if (align == ZORV_OPT_ALIGN_RIGHT) EXPECT_EQ(start + 225, 10u + 300u);
        EXPECT_EQ(placed.pixel24(start + 226, 5)[0], kGrey);
    }
}

// A device-independent bitmap with a positive height stores its rows
// bottom-up: a symbol written at Top 0 lands in the last rows in memory.
TEST(WriteDriver, BottomUpDibGetsTheSymbolAtThePictureTop) {
    const uint32_t width = 100, height = 20, stride = 300;
    std::vector<uint8_t> pixels(size_t(stride) * height, kGrey);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;  // bottom-up
    header.biPlanes = 1;
    header.biBitCount = 24;
    ImageInfo image{};
    image.bmBits = pixels.data();
    image.XDpi = image.YDpi = 300;
    BarcodeInfo info = WriteRequest(ZORV_CODE39, "A", 0, 0, 80, 5);
    ASSERT_EQ(ZorvDIB32(&image, &info, &header), 0);
    auto rowHasBars = [&](uint32_t memoryRow) {
        for (uint32_t x = 0; x < width; ++x)
            if (pixels[memoryRow * stride + 3 * x] == 0) return true;
        return false;
    };
    for (uint32_t row = 0; row < height; ++row) EXPECT_EQ(rowHasBars(row), row >= 15) << row;
}

// Pixel x of row y of a canvas at its depth and bit order.
uint32_t PixelAt(const Canvas& c, uint32_t x, uint32_t y) {
    const uint8_t* row = &c.bits[size_t(y) * c.stride()];
    const bool lsb = c.image.LsbFirst != 0;
    switch (c.image.bmBitsPixel) {
        case 1: return (row[x / 8] >> (lsb ? x % 8 : 7 - x % 8)) & 1u;
        case 4: return (row[x / 2] >> (((x % 2 == 0) != lsb) ? 4 : 0)) & 0xFu;
        default: {
            uint32_t v = 0;
            for (uint32_t k = 0; k < c.image.bmBitsPixel / 8u; ++k) v |= uint32_t(row[x * (c.image.bmBitsPixel / 8) + k]) << (8 * k);
            return v;
        }
    }
}

// Through the entry point at every depth, with the symbol placed so that
// its left edge falls inside a byte: every pixel of the rectangle is the bar
// or space of the 24-bit reference write (or, bars only, the image's own
// pixel under a space above one bit per pixel), and every other pixel of
// the image keeps its value, the neighbours in shared bytes included.
TEST(WriteDriver, EveryDepthComposesTheSymbolInPlace) {
    const struct {
        uint16_t bpp;
        uint8_t lsb;
        uint32_t options;
    } cases[] = {
        {1, 0, 0},
        {1, 1, 0},
        {1, 0, ZORV_OPT_BARS_ONLY},  // no effect at one bit per pixel
        {4, 0, 0},
        {4, 1, ZORV_OPT_BARS_ONLY},
        {8, 0, ZORV_OPT_BARS_ONLY},
        {16, 0, 0},
        {32, 0, ZORV_OPT_BARS_ONLY},
    };
    // Code 39 "A", mw 2: W = 160, centred in 173 pixels from column 13, so
    // x0 = 19 (inside a byte at 1 bit and odd at 4 bits).
    constexpr uint32_t kLeft = 13, kRect = 173, kWidth = 210, kHeight = 9;
    auto request = [](uint32_t options) {
        BarcodeInfo info = WriteRequest(ZORV_CODE39, "A", kLeft, 2, kRect, 5);
        info.Options = ZORV_OPT_FIXED_BAR_WIDTH | ZORV_OPT_ALIGN_CENTRE | options;
        info.BarWidth = 7;
        return info;
    };
    Canvas reference(kWidth, kHeight);
    BarcodeInfo ref = request(0);
    ASSERT_EQ(Zorv32(&reference.image, &ref), 0);
    ASSERT_TRUE(reference.isSpace24(kLeft + 6, 3));
    ASSERT_EQ(reference.pixel24(kLeft + 5, 3)[0], kGrey);

    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "bpp " << c.bpp << " lsb " << int(c.lsb) << " options "
                                          << c.options);
        Canvas canvas(kWidth, kHeight, c.bpp, 0xA5);
        canvas.image.LsbFirst = c.lsb;
        const Canvas original = canvas;
        BarcodeInfo info = request(c.options);
        ASSERT_EQ(Zorv32(&canvas.image, &info), 0);
        const uint32_t mask = c.bpp == 32 ? 0xFFFFFFFFu : (1u << c.bpp) - 1;
        const uint32_t bar = State.BarIndex & mask;
        const uint32_t space = c.bpp == 1 ? bar ^ 1u : State.SpaceIndex & mask;
        ASSERT_NE(bar, space);
        const bool keepSpaces = c.options == ZORV_OPT_BARS_ONLY && c.bpp > 1;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint32_t was = PixelAt(original, x, y);
                uint32_t want = was;
                if (reference.isBar24(x, y)) want = bar;
                else if (reference.isSpace24(x, y) && !keepSpaces) want = space;
                ASSERT_EQ(PixelAt(canvas, x, y), want) << x << "," << y;
            }
    }
}

TEST(WriteDriver, WriteGetSizeReportsTheScratchWidth) {
    const struct {
        uint16_t bpp;
        uint32_t left;
        uint32_t width;
    } cases[] = {
        {8, 0, 352}, {24, 3, 352}, {1, 0, 352}, {1, 7, 384}, {4, 1, 384}, {4, 2, 352}, {16, 5, 352},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bpp << " left " << c.left);
        ImageInfo image{};
        image.bmBitsPixel = c.bpp;
        BarcodeInfo info = WriteRequest(ZORV_CODE39, "CODE39", c.left, 4, 360, 50);
        info.CheckDigit = 1;  // M = 176, mw = 2, W = 352
        BarcodeInfo before = info;
        ASSERT_EQ(ZorvWriteGetSize(&image, &info), 0);
        EXPECT_EQ(info.ResultLeft, c.left);
        EXPECT_EQ(info.ResultTop, 4u);
        EXPECT_EQ(info.ResultWidth, c.width);
        EXPECT_EQ(info.ResultHeight, 50u);
        before.ResultLeft = info.ResultLeft;
        before.ResultTop = info.ResultTop;
        before.ResultWidth = info.ResultWidth;
        before.ResultHeight = info.ResultHeight;
        EXPECT_EQ(std::memcmp(&before, &info, sizeof info), 0);
    }
}

// Measuring leaves Text as it was; the size query answers 44 and 47 as the
// write would.
TEST(WriteDriver, MeasureRestoresTextAndChecksTheImageWidth) {
    ImageInfo image{};
    image.bmBitsPixel = 8;
    BarcodeInfo info = WriteRequest(ZORV_CODABAR, "1234", 0, 0, 0, 10);
    info.CheckDigit = 1;
    ASSERT_EQ(ZorvWriteGetSize(&image, &info), 0);
    EXPECT_STREQ(State.Text, "1234");
    EXPECT_EQ(info.ResultWidth, ((17 * 9 * (65535 / (17 * 9))) + 31) & ~31u);

    BarcodeInfo bad = WriteRequest(ZORV_CODE39, "lower", 0, 0, 0, 10);
    EXPECT_EQ(ZorvWriteGetSize(&image, &bad), ZORV_ERR_TEXT);

    // A fixed module width that makes the symbol wider than the rest of the image.
    BarcodeInfo wide = WriteRequest(ZORV_CODE39, "A", 65000, 0, 0, 10);
    wide.Options = ZORV_OPT_FIXED_BAR_WIDTH;
    wide.BarWidth = 100;  // 30 pixels at 300 dpi, W = 2400
    image.XDpi = 300;
    EXPECT_EQ(ZorvWriteGetSize(&image, &wide), ZORV_ERR_NO_FIT_X);
}

TEST(WriteDriver, FailuresLeaveImageAndRecordUntouched) {
    const struct {
        uint8_t symbology;
        const char* text;
        uint32_t width;
        uint32_t options;
        uint16_t code;
    } cases[] = {
        {ZORV_CODE39, "A", 79, 0, ZORV_ERR_NO_FIT_X},                         // mw 0
        {ZORV_CODE39, "A", 200, ZORV_OPT_FIXED_BAR_WIDTH, ZORV_ERR_NO_FIT_X},  // W 240 > 200
        {ZORV_CODE39, "a", 300, 0, ZORV_ERR_TEXT},
        {5, "A", 300, 0, ZORV_ERR_SYMBOLOGY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.symbology) << " " << c.width);
        Canvas canvas(320, 10);
        const std::vector<uint8_t> pixels = canvas.bits;
        BarcodeInfo info = WriteRequest(c.symbology, c.text, 0, 0, c.width, 10);
        info.Options = c.options;
        info.BarWidth = 10;
        const BarcodeInfo before = info;
        EXPECT_EQ(Zorv32(&canvas.image, &info), c.code);
        EXPECT_EQ(canvas.bits, pixels);
        EXPECT_EQ(std::memcmp(&before, &info, sizeof info), 0);
    }
    // A symbology without a renderer, past validation.
    State.Symbology = 9;
    EXPECT_EQ(RenderSymbol(1), ZORV_ERR_SYMBOLOGY);
}

TEST(WriteDriver, SuccessfulWriteChangesNothingInTheRecord) {
    Canvas canvas(300, 40);
    BarcodeInfo info = WriteRequest(ZORV_CODE39, "CODE39", 0, 0, 300, 40);
    info.CheckDigit = 1;
    info.ShowText = 1;
    const BarcodeInfo before = info;
    ASSERT_EQ(Zorv32(&canvas.image, &info), 0);
    EXPECT_EQ(std::memcmp(&before, &info, sizeof info), 0);
    EXPECT_STREQ(State.Text, "CODE39W");  // the encoded text stays inside the call
}

// ShowText with mw = 2 and a rectangle of 100 rows at the top: text cells in
// rows 80 to 99, all bars stop at row 79, glyph pixels only inside the
// group's target width.
TEST(WriteDriver, TextBandCutsTheBars) {
    const uint32_t left = 6;
    Canvas canvas(left + 176 * 2 + 6, 104);
    BarcodeInfo info = WriteRequest(ZORV_CODE39, "CODE39", left, 0, 176 * 2, 100);
    info.CheckDigit = 1;
    info.ShowText = 1;
    ASSERT_EQ(Zorv32(&canvas.image, &info), 0);
    ASSERT_EQ(State.ModulePixels, 2u);

    const auto row0 = writer_test::RowModules(canvas, left, 352, 0, 2);
    for (uint32_t y = 1; y < 80; ++y) ASSERT_EQ(writer_test::RowModules(canvas, left, 352, y, 2), row0) << y;
    EXPECT_EQ(BarExtent(canvas, 0).first, left + 15 * 2);

    // Six data characters, the check character not printed.
    const uint32_t groupLeft = left + 30 * 2, groupRight = groupLeft + 6 * 15 * 2;
    uint32_t glyphs = 0, minX = ~0u, maxX = 0;
    for (uint32_t y = 80; y < 100; ++y)
        for (uint32_t x = left; x < left + 352; ++x)
            if (canvas.isBar24(x, y)) {
                ++glyphs;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    EXPECT_GT(glyphs, 100u);
    EXPECT_GE(minX, groupLeft);
    EXPECT_LT(maxX, groupRight);
    // The group is spread over its width: the last glyph ends in the last
    // character's cell.
    EXPECT_GT(maxX, groupRight - 15 * 2);
    EXPECT_LT(minX, groupLeft + 15 * 2);
    // Below the rectangle the image is untouched.
    EXPECT_EQ(canvas.pixel24(left, 100)[0], kGrey);
}

// A rectangle lower than the text band: no bars at all, the text cut at the
// top of the surface.
TEST(WriteDriver, LowRectangleWithTextDrawsNoBars) {
    Canvas canvas(200, 12);
    BarcodeInfo info = WriteRequest(ZORV_I2OF5, "12", 0, 0, 63 * 2, 12);  // 10 x mw = 20 > 12
    info.ShowText = 1;
    ASSERT_EQ(Zorv32(&canvas.image, &info), 0);
    // Nothing reaches below the glyph cells; every bar-coloured pixel lies in
    // the text group's extent (22 modules in, 2 digits of 9 modules).
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 126; ++x)
            if (canvas.isBar24(x, y)) {
                EXPECT_GE(x, 44u);
                EXPECT_LT(x, 44u + 36u);
            }

    // EAN-13 bars end only 5 modules above the bottom: a rectangle of 9 rows
    // with mw 2 still draws none. The guards stand outside every text cell.
    Canvas ean(226, 9);
    BarcodeInfo eanInfo = WriteRequest(ZORV_EAN13, "400638133393", 0, 0, 226, 9);
    eanInfo.ShowText = 1;
    ASSERT_EQ(Zorv32(&ean.image, &eanInfo), 0);
    ASSERT_EQ(State.ModulePixels, 2u);
    for (uint32_t module : {9u, 11u, 55u, 57u, 101u, 103u})
        for (uint32_t y = 0; y < 9; ++y)
            for (uint32_t x = 2 * module; x < 2 * module + 2; ++x) EXPECT_TRUE(ean.isSpace24(x, y)) << x << "," << y;
}

// A 1-bit memory surface of one ground colour, set up as the writer sets up
// its own for text and installed as the writer's drawing context, with the
// text band along its bottom.
struct TextSurface {
    static constexpr int kWidth = 256, kHeight = 24;
    HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBitmap = nullptr;
    HBRUSH ground = nullptr;

    TextSurface(COLORREF groundColour, uint32_t mw) {
        if (!bitmap || !dc) return;
        oldBitmap = SelectObject(dc, bitmap);
        ground = CreateSolidBrush(groundColour);
        RECT all{0, 0, kWidth, kHeight};
        FillRect(dc, &all, ground);
        SetTextColor(dc, 0);
        SetBkColor(dc, 0xFFFFFF);
        SetBkMode(dc, OPAQUE);
        SetTextAlign(dc, 0);
        State.DrawingContext = dc;
        State.ModulePixels = mw;
        State.RegionLeft = 3;
        State.RegionTop = 0;
        State.RegionHeight = kHeight;
        State.ShowText = 1;
        PrepareBars(kBarsAboveBottomText);
    }
    ~TextSurface() {
        if (oldBitmap) SelectObject(dc, oldBitmap);
        if (ground) DeleteObject(ground);
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
        State.DrawingContext = nullptr;
    }
    bool Ready() const { return bitmap && dc; }
    // Every pixel row by row, true where white; empty if the bits cannot be read.
    std::vector<bool> WhitePixels() const {
        std::vector<uint8_t> bits(size_t(kWidth / 8) * kHeight);
        std::vector<bool> white(bits.size() * 8, false);
        if (GetBitmapBits(bitmap, LONG(bits.size()), bits.data()) != LONG(bits.size())) return {};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) white[size_t(y) * kWidth + x] = (bits[y * (kWidth / 8) + x / 8] >> (7 - x % 8)) & 1;
        return white;
    }
};

// The justified group covers exactly its target width: drawn on a black
// surface, the white cell of the text output is the group's extent.
TEST(TextGroups, ExtentEqualsTargetWidth) {
    const uint32_t mw = 2;
    const struct {
        const char* chars;
        uint32_t count;
        uint32_t target;  // modules
    } cases[] = {
        {"1234", 4, 60},
        {"A B", 3, 45},      // a space among the characters takes its share too
        {"WWWWW", 5, 10},    // wider than its target: spaces narrow
        {" ", 1, 15},        // one space character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chars);
        const int width = TextSurface::kWidth, height = TextSurface::kHeight;
        TextSurface surface(0, mw);  // black: the text output's white cell shows
        ASSERT_TRUE(surface.Ready());
        const TextGroup group{c.chars, c.count, 2, c.target};
        EXPECT_EQ(DrawTextGroups(&group, 1), 0);

        const std::vector<bool> white = surface.WhitePixels();
        ASSERT_FALSE(white.empty());
        int minX = width, maxX = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (white[size_t(y) * width + x]) {
                    EXPECT_GE(y, height - int(10 * mw)) << "outside the text band";
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
        EXPECT_EQ(minX, 3 + 2 * int(mw));
        EXPECT_EQ(maxX + 1, 3 + 2 * int(mw) + int(c.target * mw));
    }
}

// A group wider than its target is narrowed, not widened: its characters
// stay apart and in order, the first at the group's left edge and the last
// ending inside the target width, which is narrower than the line's own.
TEST(TextGroups, WiderGroupNarrowsItsSpaces) {
    const uint32_t mw = 2;
    const int width = TextSurface::kWidth, height = TextSurface::kHeight, x0 = 3 + 2 * int(mw);
    TextSurface surface(0xFFFFFF, mw);
    ASSERT_TRUE(surface.Ready());
    HDC dc = surface.dc;

    // The line's own width, in the font the group is drawn with.
    HFONT font = CreateFontIndirectA(reinterpret_cast<const LOGFONTA*>(&State.TextFont));
    ASSERT_NE(font, nullptr);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE natural{};
    ASSERT_TRUE(GetTextExtentPointA(dc, "1 2 3 4 5 6 7", 13, &natural));
    SelectObject(dc, oldFont);
    DeleteObject(font);
    const uint32_t target = uint32_t(natural.cx) / mw - 3;  // 3 to 4 modules short: -1 pixel a space

    const TextGroup group{"1234567", 7, 2, target};
    ASSERT_EQ(DrawTextGroups(&group, 1), 0);
    const std::vector<bool> white = surface.WhitePixels();
    ASSERT_FALSE(white.empty());
    std::vector<bool> inked(width, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!white[size_t(y) * width + x]) inked[x] = true;
    int runs = 0, minX = width, maxX = -1;
    for (int x = 0; x < width; ++x) {
        if (!inked[x]) continue;
        if (x == 0 || !inked[x - 1]) ++runs;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
    }
    EXPECT_EQ(runs, 7);
    EXPECT_GE(minX, x0);
    EXPECT_LT(minX, x0 + int(3 * mw));
    EXPECT_LT(maxX, x0 + int(target * mw));
    EXPECT_GT(maxX, x0 + int(target * mw) - int(3 * mw));
}

// Every drawing helper reports a failing drawing call as 32; the font made
// for the text is released even when it cannot be selected.
TEST(Layout, DrawingCallsOnADeadContextGive32) {
    const uint32_t live = testing::LiveGdiObjects();
    State.DrawingContext = nullptr;
    State.BarBrush = nullptr;
    State.SpaceBrush = nullptr;
    State.FontHandle = nullptr;
    State.RegionLeft = 0;
    State.RegionTop = 0;
    State.RegionWidth = 200;
    State.RegionHeight = 40;
    State.BarWidthPixels = 0;
    State.ShowText = 1;
    ASSERT_EQ(SizeSymbol(100), 0);
    PrepareBars(kBarsAboveBottomText);
    const uint8_t widths[] = {0, 2, 1};
    const TextGroup group{"12", 2, 0, 20};
#if !defined(_WIN32)
    // The system's FillRect reports success whatever the context (Wine's
    // does): only the library's own surface shows these failures.
    EXPECT_EQ(FillBackground(), ZORV_ERR_IMAGE_SOURCE);
    EXPECT_EQ(DrawBar(1), ZORV_ERR_IMAGE_SOURCE);
    EXPECT_EQ(DrawModulePattern(0b0110, 4), ZORV_ERR_IMAGE_SOURCE);
    EXPECT_EQ(DrawElementWidths(widths, 3), ZORV_ERR_IMAGE_SOURCE);
#else
    (void)widths;
#endif
    EXPECT_EQ(DrawTextGroups(&group, 1), ZORV_ERR_IMAGE_SOURCE);
    EXPECT_EQ(testing::LiveGdiObjects(), live);
    // Nothing to draw needs no context: spaces, empty groups, no ShowText.
    SkipSpace(3);
    const TextGroup empty{"", 0, 0, 0};
    EXPECT_EQ(DrawTextGroups(&empty, 1), 0);
    State.ShowText = 0;
    EXPECT_EQ(DrawTextGroups(&group, 1), 0);
}

// Module width, NaturalWidth and SymbolRect from a module count.
TEST(Layout, SizeSymbolFromModuleCount) {
    State.RegionLeft = 7;
    State.RegionTop = 3;
    State.RegionWidth = 340;
    State.RegionHeight = 50;
    State.BarWidthPixels = 0;
    ASSERT_EQ(SizeSymbol(113), 0);
    EXPECT_EQ(State.ModulePixels, 3u);
    EXPECT_EQ(State.FoundWidth, 339u);
    EXPECT_EQ(State.SymbolRect.left, 7);
    EXPECT_EQ(State.SymbolRect.top, 3);
    EXPECT_EQ(State.SymbolRect.right, 7 + 339);
    EXPECT_EQ(State.SymbolRect.bottom, 53);
    State.ShowText = 1;
    PrepareBars(kBarsAboveBottomEanUpc);
    EXPECT_EQ(State.SymbolRect.bottom, 53 - 15);
    EXPECT_EQ(State.TextFont.lfHeight, 30);
    EXPECT_EQ(State.TextFont.lfWidth, 15);
    EXPECT_EQ(State.TextFont.lfWeight, 700);
    EXPECT_STREQ(State.TextFont.lfFaceName, "Arial");
    // Every other field of the font (italic, underline, strike-out, character
    // set, escapement, orientation, precisions, quality, pitch) is 0.
    WriterFont want{};
    want.lfHeight = 30;
    want.lfWidth = 15;
    want.lfWeight = 700;
    std::memcpy(want.lfFaceName, "Arial", 6);
    std::memset(&State.TextFont, 0xEE, sizeof State.TextFont);
    PrepareBars(kBarsAboveBottomEanUpc);
    EXPECT_EQ(std::memcmp(&State.TextFont, &want, sizeof want), 0);
    EXPECT_EQ(TextBandTop(), 53 - 30);

    State.RegionWidth = 112;
    EXPECT_EQ(SizeSymbol(113), ZORV_ERR_NO_FIT_X);
    State.BarWidthPixels = 0x7FFFFFFF;  // a fixed width wider than any image
    EXPECT_EQ(SizeSymbol(113), ZORV_ERR_NO_FIT_X);
}

// A group of one character has no break to take the extra pixels: it is
// centred on its target width.
TEST(TextGroups, OneCharacterIsCentred) {
    Canvas canvas(300, 40);
    BarcodeInfo info = WriteRequest(ZORV_CODE39, "I", 0, 0, 80 * 3, 40);  // mw 3
    info.ShowText = 1;
    ASSERT_EQ(Zorv32(&canvas.image, &info), 0);
    const uint32_t cellLeft = 30 * 3, cellRight = cellLeft + 15 * 3;
    uint32_t minX = ~0u, maxX = 0;
    for (uint32_t y = 10; y < 40; ++y)
        for (uint32_t x = 0; x < 240; ++x)
            if (canvas.isBar24(x, y)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    ASSERT_LE(minX, maxX);
    EXPECT_GT(minX, cellLeft);
    EXPECT_LT(maxX, cellRight);
    const int centre2 = int(minX + maxX + 1), cellCentre2 = int(cellLeft + cellRight);
    EXPECT_LE(std::abs(centre2 - cellCentre2), 4);
}

// Every creation, selection and bits call of the drawing surface failing in
// turn: 32, the image untouched, nothing left allocated. The run ends when
// the write gets through with the failure armed beyond its last call.
TEST(WriteDriver, EveryDrawingFailureGives32AndReleasesEverything) {
    for (uint8_t showText : {0, 1}) {
        SCOPED_TRACE(int(showText));
        const uint32_t gdi = testing::LiveGdiObjects();
        const uint32_t memory = testing::LiveGlobalHandles();
        int n = 0;
        for (;; ++n) {
            ASSERT_LT(n, 100);
            Canvas canvas(300, 40);
            const std::vector<uint8_t> before = canvas.bits;
            BarcodeInfo info = WriteRequest(ZORV_CODE39, "AB", 0, 0, 300, 40);
            info.ShowText = showText;
            testing::FailGdiAfter(n);
            const uint16_t code = Zorv32(&canvas.image, &info);
            testing::FailGdiAfter(-1);
            EXPECT_EQ(testing::LiveGdiObjects(), gdi) << n;
            EXPECT_EQ(testing::LiveGlobalHandles(), memory) << n;
            if (code == 0) break;
            EXPECT_EQ(code, ZORV_ERR_IMAGE_SOURCE) << n;
            EXPECT_EQ(canvas.bits, before) << n;
        }
        // Bitmap, context, two selections, two brushes, three selections,
        // the bits; with text also the font and its two selections.
        EXPECT_GE(n, showText ? 12 : 9);
    }
}

TEST(WriteDriver, MemoryFailureGives92) {
    for (int which : {0, 1}) {
        Canvas canvas(300, 40);
        const std::vector<uint8_t> before = canvas.bits;
        const uint32_t memory = testing::LiveGlobalHandles();
        BarcodeInfo info = WriteRequest(ZORV_CODE39, "AB", 0, 0, 300, 40);
        if (which == 0)
            testing::FailAllocAfter(0);
        else
            testing::FailLockAfter(0);
        EXPECT_EQ(Zorv32(&canvas.image, &info), ZORV_ERR_MEMORY);
        testing::FailAllocAfter(-1);
        testing::FailLockAfter(-1);
        EXPECT_EQ(canvas.bits, before);
        EXPECT_EQ(testing::LiveGlobalHandles(), memory);
    }
}

}  // namespace
}  // namespace zorv
