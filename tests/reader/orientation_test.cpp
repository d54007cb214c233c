// Symbols printed the other way round, read with every symbology and all four
// directions enabled. The first lines of a pass meet such a symbol from its
// far end, where the start tests of other families accept fragments of it;
// the symbol must still read as it does upright. Written symbols with their
// human-readable text, and painted symbols without any quiet zone, each
// upright and turned by a quarter, a half and three quarters.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fixtures/painter.h"
#include "fixtures/symbol_lines.h"
#include "zorv32.h"

namespace {

using zorv::fixture::PaintedImage;

constexpr uint32_t kDpi = 300;

// The image turned clockwise by 90, 180 or 270 degrees.
PaintedImage Turned(const PaintedImage& image, int degrees) {
    const uint32_t w = image.Width(), h = image.Height();
    const bool quarter = degrees == 90 || degrees == 270;
    PaintedImage out(quarter ? h : w, quarter ? w : h, image.Bpp());
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            if (!image.IsBar(x, y)) continue;
            switch (degrees) {
                case 90: out.Set(h - 1 - y, x, true); break;
                case 180: out.Set(w - 1 - x, h - 1 - y, true); break;
                case 270: out.Set(y, w - 1 - x, true); break;
                default: out.Set(x, y, true); break;
            }
        }
    }
    return out;
}

BarcodeInfo WriteInfo(uint8_t symbology, const char* text, uint32_t width, uint32_t height, bool showText) {
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Operation = ZORV_OP_WRITE;
    info.Symbology = symbology;
    info.Units = ZORV_UNITS_PIXELS;
    info.CheckDigit = 0;
    info.ShowText = showText ? 1 : 0;
    info.Left = 10;
    info.Top = 10;
    info.Width = width;
    info.Height = height;
    std::strncpy(info.Text, text, sizeof info.Text - 1);
    return info;
}

// The symbol as the library's writer draws it at `module` pixels a module,
// bars and text `height` pixels high, with 10 pixels of space all round, in
// a 1-bit image (the layout `zorv write` uses).
PaintedImage Written(uint8_t symbology, const char* text, uint32_t module, uint32_t height, bool showText) {
    // The module count: the narrowest width the symbol fits at one pixel a module.
    ImageInfo query{};
    query.bmBitsPixel = 1;
    uint32_t lo = 0, hi = 4096;
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        BarcodeInfo probe = WriteInfo(symbology, text, mid, height, showText);
        (ZorvWriteGetSize(&query, &probe) == ZORV_OK ? hi : lo) = mid;
    }
    PaintedImage image(hi * module + 20, height + 20, 1);
    ImageInfo ii = image.Info(kDpi);
    BarcodeInfo info = WriteInfo(symbology, text, hi * module, height, showText);
    EXPECT_EQ(Zorv32(&ii, &info), ZORV_OK) << text;
    return image;
}

struct Read {
    uint16_t code;
    uint8_t symbology;
    std::string text;
};

Read ReadAll(PaintedImage& image) {
    ImageInfo ii = image.Info(kDpi);
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Units = ZORV_UNITS_PIXELS;
    info.Directions = 0x0F;
    info.SymbologyMask = ZORV_MASK_ALL;
    const uint16_t code = Zorv32(&ii, &info);
    return {code, info.ResultSymbology, std::string(info.Text, strnlen(info.Text, sizeof info.Text))};
}

void ExpectReadsInEveryDirection(const PaintedImage& upright, uint8_t symbology, const std::string& text) {
    for (const int degrees : {0, 90, 180, 270}) {
        SCOPED_TRACE(testing::Message() << "turned by " << degrees);
        PaintedImage image = Turned(upright, degrees);
        const Read r = ReadAll(image);
        EXPECT_EQ(r.code, ZORV_OK);
        EXPECT_EQ(r.symbology, symbology);
        EXPECT_EQ(r.text, text);
    }
}

// Turned by a half, the human-readable text lies above the bars. The lines of
// the pass's first direction meet the symbol's end guard or stop pattern and
// the text first; the candidate they locate is traced to the whole symbol and
// fails the vote. The other direction is searched across its box before it is
// painted over, and there the first scan lines cross the text again and
// locate fragments that are rejected: the search must go on to the lines
// through the bars. (UPC-E "123456", whose candidate is confirmed on rows
// where a fragment reads in the other direction, needs the confirmation to
// keep the candidate's own direction. The EAN-13 "679247082276", turned by a
// quarter, is confirmed by a find inside it whose character width is smaller
// than its digits; the UPC-E symbols "645074" and "173754", turned by a half,
// are located inside and confirmed at their start: the walks across each
// symbol must take the larger width.) An all-zero EAN-13 is also a valid
// all-zero EAN-8 in any part of it: it must not be reported as one.
TEST(ReaderOrientation, WrittenSymbolsWithTextReadInEveryDirection) {
    struct Case {
        uint8_t symbology;
        const char* text;
        uint32_t module;
        uint8_t readSymbology;
        const char* read;
    };
    const Case cases[] = {
        {ZORV_EAN13, "000000000000", 2, ZORV_UPCA, "000000000000"},
        {ZORV_EAN13, "000000000000", 3, ZORV_UPCA, "000000000000"},
        {ZORV_UPCE, "425261", 2, ZORV_UPCE, "04210000526"},
        {ZORV_UPCE, "654321", 2, ZORV_UPCE, "06510000432"},
        {ZORV_UPCE, "123456", 2, ZORV_UPCE, "01234500006"},
        {ZORV_UPCE, "123456", 4, ZORV_UPCE, "01234500006"},
        {ZORV_CODE128, "abc1234567890XYZ", 1, ZORV_CODE128, "abc1234567890XYZ"},
        {ZORV_EAN13, "679247082276", 3, ZORV_EAN13, "679247082276"},
        {ZORV_UPCE, "645074", 3, ZORV_UPCE, "06450000007"},
        {ZORV_UPCE, "173754", 3, ZORV_UPCE, "01737000005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at module " << c.module);
        const PaintedImage image = Written(c.symbology, c.text, c.module, 60 + 10 * c.module, true);
        ExpectReadsInEveryDirection(image, c.readSymbology, c.read);
    }
}

// A symbol without any quiet zone, its first and last bars on the image's
// edges. Turned, the symbol's start is met from the image's far edge; a find
// in that direction is reported 10 pixels inside the symbol's end, which at
// 6 pixels a module lies in its first bar, running along the edge: the bar
// trace must follow a bar that ends where the line ends.
TEST(ReaderOrientation, SymbolWithoutQuietZoneReadsInEveryDirection) {
    using namespace zorv::fixture;
    const Elements elements = Code128Elements(Code128WithCheck({105, 12, 34, 56}));   // Start C, 123456
    Placement at;
    at.module = 6;
    at.height = 100;
    at.quiet = 0;
    PaintedImage image(ModuleCount(elements) * at.module, at.height, 1);
    Paint(image, elements, at);
    ExpectReadsInEveryDirection(image, ZORV_CODE128, "123456");
}

// Read from its far end, a symbol's bars can hold a whole symbol of another
// family, or of its own: these symbols, read backwards, contain runs that a
// Codabar or an Interleaved 2 of 5 read would take for symbols, with start
// and stop patterns, read cleanly on every line of the box. Only a run that
// stands apart from other bars is such a symbol.
TEST(ReaderOrientation, NoSymbolIsReadFromTheBarsOfAnotherReadBackwards) {
    struct Case {
        uint8_t symbology;
        const char* text;
        uint32_t module;
        bool showText;
        const char* read;
    };
    const Case cases[] = {
        {ZORV_CODE128, "g=t}Uu?nT>", 2, false, "g=t}Uu?nT>"},           // Codabar "d/2c"
        {ZORV_CODE128, "2+mb(\\P5}MO,", 3, false, "2+mb(\\P5}MO,"},   // Codabar "d1/c"
        {ZORV_CODABAR, "d8543d", 1, false, "d8543d"},                   // Codabar "d41a"
        {ZORV_CODABAR, "c2/78188/b", 3, false, "c2/78188/b"},           // Codabar "aa5a"
        {ZORV_UPCE, "332659", 4, true, "03326500009"},                  // Interleaved 2 of 5 "2050"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at module " << c.module);
        const PaintedImage image = Written(c.symbology, c.text, c.module, 60 + 10 * c.module, c.showText);
        ExpectReadsInEveryDirection(image, c.symbology, c.read);
    }
}

// At one pixel a module the text of a UPC-A symbol lies a row away from its
// long guard bars: a turned symbol's bar trace can run into the text, and
// the slanted lines across the resulting box leave the bars before they have
// crossed the symbol. Eight all-zero digits from such a line are a valid
// EAN-8 but for its end guard; the symbol reads as itself or not at all:
// as itself upright and turned by a quarter, not at all turned by three
// quarters. Turned by a half the text's digits lie above the bars, and
// whether it reads depends on their glyphs: it does with this system's
// FreeType text, not with the Windows build's GDI text.
TEST(ReaderOrientation, PartOfAnAllZeroUpcAIsNoEan8) {
    const PaintedImage upright = Written(ZORV_UPCA, "00000000000", 1, 30, true);
    enum Outcome { kRead, kNothing, kReadByGlyphs };
    const struct {
        int degrees;
        Outcome outcome;
    } turns[] = {{0, kRead}, {90, kRead}, {180, kReadByGlyphs}, {270, kNothing}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(testing::Message() << "turned by " << turn.degrees);
        PaintedImage image = Turned(upright, turn.degrees);
        const Read r = ReadAll(image);
        if (turn.outcome == kNothing || (turn.outcome == kReadByGlyphs && r.code == ZORV_NOT_FOUND)) {
            EXPECT_EQ(r.code, ZORV_NOT_FOUND);
            continue;
        }
        EXPECT_EQ(r.code, ZORV_OK);
        EXPECT_EQ(r.symbology, ZORV_UPCA);
        EXPECT_EQ(r.text, "000000000000");
    }
}

}  // namespace
