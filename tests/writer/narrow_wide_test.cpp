// Code 39, Codabar and Interleaved 2 of 5 as written: the encoded text, the
// module count, and every element of a written row against the published
// patterns of the three symbologies.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "api/call_state.h"
#include "api/platform.h"
#include "writer/renderers.h"
#include "writer/writer_support.h"

namespace zorv {
namespace {

using writer_test::Canvas;
using writer_test::Runs;
using writer_test::RowModules;
using writer_test::WriteRequest;

// The published patterns, written out here rather than taken from the
// library's tables: narrow (n) and wide (w) elements from the first bar,
// bars and spaces alternating.
struct Pattern {
    char c;
    const char* elements;
};
constexpr Pattern kCode39[] = {
    {'0', "nnnwwnwnn"}, {'1', "wnnwnnnnw"}, {'2', "nnwwnnnnw"}, {'3', "wnwwnnnnn"}, {'4', "nnnwwnnnw"},
    {'5', "wnnwwnnnn"}, {'6', "nnwwwnnnn"}, {'7', "nnnwnnwnw"}, {'8', "wnnwnnwnn"}, {'9', "nnwwnnwnn"},
    {'A', "wnnnnwnnw"}, {'B', "nnwnnwnnw"}, {'C', "wnwnnwnnn"}, {'D', "nnnnwwnnw"}, {'E', "wnnnwwnnn"},
    {'F', "nnwnwwnnn"}, {'G', "nnnnnwwnw"}, {'H', "wnnnnwwnn"}, {'I', "nnwnnwwnn"}, {'J', "nnnnwwwnn"},
    {'K', "wnnnnnnww"}, {'L', "nnwnnnnww"}, {'M', "wnwnnnnwn"}, {'N', "nnnnwnnww"}, {'O', "wnnnwnnwn"},
    {'P', "nnwnwnnwn"}, {'Q', "nnnnnnwww"}, {'R', "wnnnnnwwn"}, {'S', "nnwnnnwwn"}, {'T', "nnnnwnwwn"},
    {'U', "wwnnnnnnw"}, {'V', "nwwnnnnnw"}, {'W', "wwwnnnnnn"}, {'X', "nwnnwnnnw"}, {'Y', "wwnnwnnnn"},
    {'Z', "nwwnwnnnn"}, {'-', "nwnnnnwnw"}, {'.', "wwnnnnwnn"}, {' ', "nwwnnnwnn"}, {'*', "nwnnwnwnn"},
    {'$', "nwnwnwnnn"}, {'/', "nwnwnnnwn"}, {'+', "nwnnnwnwn"}, {'%', "nnnwnwnwn"},
};
constexpr Pattern kCodabar[] = {
    {'0', "nnnnnww"}, {'1', "nnnnwwn"}, {'2', "nnnwnnw"}, {'3', "wwnnnnn"}, {'4', "nnwnnwn"}, {'5', "wnnnnwn"},
    {'6', "nwnnnnw"}, {'7', "nwnnwnn"}, {'8', "nwwnnnn"}, {'9', "wnnwnnn"}, {'-', "nnnwwnn"}, {'$', "nnwwnnn"},
    {':', "wnnnwnw"}, {'/', "wnwnnnw"}, {'.', "wnwnwnn"}, {'+', "nnwnwnw"}, {'a', "nnwwnwn"}, {'b', "nwnwnnw"},
    {'c', "nnnwnww"}, {'d', "nnnwwwn"},
};
// Interleaved 2 of 5: a digit's five elements, as bars for the first digit of
// a pair and as spaces for the second; start four narrow, stop wide, narrow, narrow.
constexpr const char* kI2of5Digits[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                         "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};

const char* Elements(const Pattern* table, size_t count, char c) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].c == c) return table[i].elements;
    ADD_FAILURE() << "no pattern for '" << c << "'";
    return "";
}

// The expected element runs of a symbol whose encoded text is `text`.
Runs Expected(uint8_t symbology, const std::string& text, uint32_t moduleCount) {
    Runs r;
    if (symbology == ZORV_CODE39) {
        r.push(false, 15);
        const std::string all = "*" + text + "*";
        for (char c : all) {
            r.pushNarrowWide(Elements(kCode39, std::size(kCode39), c));
            r.push(false, 1);
        }
    } else if (symbology == ZORV_CODABAR) {
        r.push(false, 17);
        for (char c : text) {
            r.pushNarrowWide(Elements(kCodabar, std::size(kCodabar), c));
            r.push(false, 4);
        }
    } else {
        r.push(false, 18);
        r.pushNarrowWide("nnnn");
        for (size_t i = 0; i + 1 < text.size(); i += 2) {
            const char* bars = kI2of5Digits[text[i] - '0'];
            const char* spaces = kI2of5Digits[text[i + 1] - '0'];
            for (int k = 0; k < 5; ++k) {
                r.push(true, bars[k] == 'w' ? 3 : 1);
                r.push(false, spaces[k] == 'w' ? 3 : 1);
            }
        }
        r.pushNarrowWide("wnn");
    }
    r.finish(moduleCount);
    return r;
}

struct SymbolCase {
    uint8_t symbology;
    const char* text;
    uint8_t checkDigit;
    const char* encoded;   // Text as the renderer leaves it
    uint32_t modules;      // M
};

const SymbolCase kSymbols[] = {
    {ZORV_CODE39, "CODE39", 1, "CODE39W", 176},
    {ZORV_CODE39, "CODE39", 0, "CODE39", 160},
    {ZORV_CODE39, "", 0, "", 64},
    {ZORV_CODE39, "", 1, "", 64},
    {ZORV_CODE39, "A-B. $/+%", 0, "A-B. $/+%", 16 * 13},
    // Every character of each symbology at least once.
    {ZORV_CODE39, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", 0, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%",
     16 * 47},
    {ZORV_CODABAR, "a0123456789b", 0, "a0123456789b", 17 * 14},
    {ZORV_CODABAR, "c-$:/.+d", 0, "c-$:/.+d", 17 * 10},
    {ZORV_I2OF5, "0123456789", 0, "0123456789", 135},
    {ZORV_CODABAR, "1234", 0, "a1234a", 17 * 8},
    {ZORV_CODABAR, "1234", 1, "a12345a", 17 * 9},
    {ZORV_CODABAR, "B12C", 0, "b12c", 17 * 6},
    {ZORV_CODABAR, "a12b34", 0, "a12b", 17 * 6},
    {ZORV_CODABAR, "-$:/.+", 0, "a-$:/.+a", 17 * 10},
    // 98765432109876543210 mod 7 = 3 (a 64-bit sum would wrap), check 7 - 3 = 4.
    {ZORV_CODABAR, "98765432109876543210", 1, "a987654321098765432104a", 17 * 25},
    {ZORV_CODABAR, "d7", 1, "d70a", 17 * 6},  // 7 mod 7 = 0: check 0
    {ZORV_I2OF5, "123", 0, "0123", 81},
    {ZORV_I2OF5, "123", 1, "1236", 81},
    {ZORV_I2OF5, "", 0, "", 45},
    {ZORV_I2OF5, "", 1, "00", 63},
    {ZORV_I2OF5, "9876543210", 0, "9876543210", 135},
};

TEST(NarrowWideRenderers, RowsCarryThePublishedPatterns) {
    for (const SymbolCase& c : kSymbols) {
        SCOPED_TRACE(::testing::Message() << int(c.symbology) << " \"" << c.text << "\" check "
                                          << int(c.checkDigit));
        const uint32_t mw = 2, left = 5;
        Canvas canvas(left + c.modules * mw + 9, 12);
        BarcodeInfo info = WriteRequest(c.symbology, c.text, left, 1, c.modules * mw, 10);
        info.CheckDigit = c.checkDigit;
        ASSERT_EQ(Zorv32(&canvas.image, &info), 0);
        EXPECT_STREQ(State.Text, c.encoded);
        EXPECT_EQ(State.ModulePixels, mw);
        EXPECT_EQ(State.FoundWidth, c.modules * mw);

        const Runs want = Expected(c.symbology, c.encoded, c.modules);
        for (uint32_t y : {1u, 10u})
            EXPECT_EQ(RowModules(canvas, left, c.modules * mw, y, mw), want.modules) << y;
        // Outside the symbol the image keeps its own pixels.
        EXPECT_EQ(canvas.pixel24(left - 1, 5)[0], writer_test::kGrey);
        EXPECT_EQ(canvas.pixel24(left + c.modules * mw, 5)[0], writer_test::kGrey);
        EXPECT_EQ(canvas.pixel24(left, 0)[0], writer_test::kGrey);
        EXPECT_EQ(canvas.pixel24(left, 11)[0], writer_test::kGrey);
    }
}

TEST(NarrowWideRenderers, RefusedTextsLeaveTheImageUntouched) {
    const struct {
        uint8_t symbology;
        const char* text;
    } cases[] = {
        {ZORV_CODE39, "abc"},   {ZORV_CODE39, "A*B"},  {ZORV_CODE39, "A_B"},
        {ZORV_CODABAR, ""},     {ZORV_CODABAR, "a"},   {ZORV_CODABAR, "C"},
        {ZORV_CODABAR, "12x"},  {ZORV_CODABAR, "1 2"}, {ZORV_I2OF5, "12a4"},
        {ZORV_I2OF5, "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Canvas canvas(400, 20);
        const std::vector<uint8_t> before = canvas.bits;
        BarcodeInfo info = WriteRequest(c.symbology, c.text, 0, 0, 400, 20);
        EXPECT_EQ(Zorv32(&canvas.image, &info), ZORV_ERR_TEXT);
        EXPECT_EQ(canvas.bits, before);
    }
}

// The 80-character bound: longer texts are cut, the check character counts
// towards it, and Interleaved 2 of 5 keeps an even number of digits.
TEST(NarrowWideRenderers, EncodeAtMostEightyCharacters) {
    const struct {
        uint8_t symbology;
        std::string text;
        uint8_t checkDigit;
        uint32_t encodedLength;
    } cases[] = {
        {ZORV_CODE39, std::string(100, 'A'), 0, 80},
        {ZORV_CODE39, std::string(79, 'A'), 1, 80},   // 79 data + check
        {ZORV_CODE39, std::string(80, 'A'), 1, 80},   // no room for the check
        {ZORV_I2OF5, std::string(101, '1'), 0, 80},   // inserted zero, then cut
        {ZORV_I2OF5, std::string(79, '1'), 1, 80},
        {ZORV_CODABAR, std::string(100, '1'), 0, 82},  // positions 0..80 and the stop
        {ZORV_CODABAR, std::string(100, '1'), 1, 83},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.symbology) << " length " << c.text.size());
        std::memset(State.Text, 0, kTextSize);
        std::memcpy(State.Text, c.text.data(), c.text.size());
        State.Symbology = c.symbology;
        State.CheckDigit = c.checkDigit;
        State.BarWidthPixels = 0;
        State.RegionLeft = 0;
        State.RegionTop = 0;
        State.RegionWidth = 60000;
        State.RegionHeight = 10;
        const uint16_t code = c.symbology == ZORV_CODE39  ? RenderCode39(1)
                              : c.symbology == ZORV_I2OF5 ? RenderI2of5(1)
                                                          : RenderCodabar(1);
        ASSERT_EQ(code, 0);
        EXPECT_EQ(std::strlen(State.Text), c.encodedLength);
        const uint32_t n = c.encodedLength;
        const uint32_t modules = c.symbology == ZORV_CODE39  ? 16 * (n + 4)
                                 : c.symbology == ZORV_I2OF5 ? 9 * n + 45
                                                             : 17 * (n + 2);
        EXPECT_EQ(State.FoundWidth, modules * (60000 / modules));
        if (c.symbology == ZORV_CODABAR) {
            EXPECT_EQ(State.Text[0], 'a');
            EXPECT_EQ(State.Text[n - 1], 'a');
        }
    }
}

// What the renderers add (check characters, start and stop, the inserted
// zero) reads back, also through the less common layouts: 4 bits with an odd
// left edge, 1 bit in LSB-first order at a left edge inside a byte, and a
// bottom-up device-independent bitmap.
TEST(NarrowWideRenderers, RoundTripThroughOddLayouts) {
    const struct {
        uint8_t symbology;
        const char* text;
        uint8_t checkDigit;
        const char* read;
    } trips[] = {
        {ZORV_CODE39, "A B-C", 1, "A B-C"},
        {ZORV_CODABAR, "1234", 1, "a1234a"},
        {ZORV_CODABAR, "c98765432109876543210d", 1, "c98765432109876543210d"},
        {ZORV_I2OF5, "123", 0, "0123"},
        {ZORV_I2OF5, "12345", 1, "12345"},
    };
    enum Layout { kFourBitOdd, kOneBitLsb, kBottomUpDib };
    for (const auto& t : trips) {
        for (Layout layout : {kFourBitOdd, kOneBitLsb, kBottomUpDib}) {
            SCOPED_TRACE(::testing::Message() << t.text << " layout " << layout);
            const uint16_t bpp = layout == kFourBitOdd ? 4 : layout == kOneBitLsb ? 1 : 24;
            const uint32_t left = layout == kFourBitOdd ? 7 : 13;
            Canvas canvas(900, 80, bpp, 0xFF);
            canvas.image.LsbFirst = layout == kOneBitLsb;
            BITMAPINFOHEADER header{};
            header.biSize = 40;
            header.biWidth = 900;
            header.biHeight = 80;
            header.biPlanes = 1;
            header.biBitCount = 24;

            BarcodeInfo write = WriteRequest(t.symbology, t.text, left, 10, 860, 60);
            write.CheckDigit = t.checkDigit;
            write.ShowText = 1;
            write.Options = ZORV_OPT_FIXED_BAR_WIDTH;
            write.BarWidth = 7;  // 2 pixels at 300 dpi: bars 40 rows, text band 20
            BarcodeInfo read;
            ZorvInit32(&read, sizeof read);
            read.Operation = ZORV_OP_READ;
            read.Units = ZORV_UNITS_PIXELS;
            read.CheckDigit = t.checkDigit;
            read.MinLength = 1;
            if (layout == kBottomUpDib) {
                ASSERT_EQ(ZorvDIB32(&canvas.image, &write, &header), 0);
                EXPECT_EQ(ZorvDIB32(&canvas.image, &read, &header), 0);
            } else {
                ASSERT_EQ(Zorv32(&canvas.image, &write), 0);
                EXPECT_EQ(Zorv32(&canvas.image, &read), 0);
            }
            EXPECT_EQ(read.ResultSymbology, t.symbology);
            EXPECT_EQ(std::string(read.Text, strnlen(read.Text, sizeof read.Text)), t.read);
            // Found where it was written: the first bar follows the quiet zone.
            EXPECT_GE(read.ResultLeft, left);
            EXPECT_LE(read.ResultLeft, left + 18 * 2 + 2);
        }
    }
}

}  // namespace
}  // namespace zorv
