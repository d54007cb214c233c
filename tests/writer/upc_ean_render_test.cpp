// EAN-13, EAN-8, UPC-A and UPC-E as written: check digits, UPC-E
// compression, the parity of every digit, each module of a written row
// against the published digit codes, and the rows where bars and text end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/call_state.h"
#include "symbologies/catalogue.h"
#include "writer/render_upc_ean.h"
#include "writer/renderers.h"
#include "writer/writer_support.h"

namespace zorv {
namespace {

using writer_test::Canvas;
using writer_test::RowModules;
using writer_test::Runs;
using writer_test::WriteRequest;

// ---- CompressUpcA and UpcECheckDigit ----

TEST(UpcECompression, FollowsTheZeroSuppressionRules) {
    const struct {
        const char* upcA;
        const char* upcE;   // nullptr: refused
    } cases[] = {
        {"04210000526", "425261"},   // s3 = 1: manufacturer digits, d6 = s3
        {"01200000789", "127890"},   // s3 = 0
        {"01230000045", "123453"},   // s3 = 3..9: d6 = 3
        {"01234000005", "123454"},   // s4 = 1..9: d6 = 4
        {"01234500006", "123456"},   // s5 = 1..9 and s10 = 5..9
        {"01234500009", "123459"},
        {"01234500004", nullptr},    // s10 below 5
        {"12345000006", nullptr},    // number system 1
        {"04210010526", nullptr},    // rule 1 opens, s6 is not 0
        {"01230000145", nullptr},    // rule 2 opens, s8 is not 0
        {"01234000015", nullptr},    // rule 3 opens, s9 is not 0
        {"01234510006", nullptr},    // rule 4: s6 is not 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.upcA);
        char out[16];
        std::memset(out, 'x', sizeof out);
        const uint32_t n = CompressUpcA(out, c.upcA);
        if (c.upcE == nullptr) {
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(out[0], 'x');
            continue;
        }
        EXPECT_EQ(n, 6u);
        EXPECT_STREQ(out, c.upcE);
        // In place, as the renderer uses it, with the check position copied.
        char buf[16] = {};
        std::strcpy(buf, c.upcA);
        buf[11] = '7';
        ASSERT_EQ(CompressUpcA(buf, buf), 6u);
        EXPECT_EQ(std::string(buf, 7), std::string(c.upcE) + "7");
        EXPECT_EQ(buf[7], '\0');
    }
}

// The shortcut weights agree with the check digit of the full expansion for
// every last digit and a spread of other digits.
TEST(UpcECompression, CheckDigitMatchesTheExpansion) {
    EXPECT_EQ(UpcECheckDigit("425261"), '4');
    EXPECT_EQ(UpcECheckDigit("123456"), '5');
    EXPECT_EQ(UpcECheckDigit("12345x"), -1);
    for (uint32_t n = 0; n < 1000000; n += 7919) {
        char d[8];
        for (int i = 5, v = int(n); i >= 0; --i, v /= 10) d[i] = char('0' + v % 10);
        for (char last = '0'; last <= '9'; ++last) {
            d[5] = last;
            d[6] = '0';
            d[7] = '\0';
            SCOPED_TRACE(d);
            EXPECT_EQ(UpcECheckDigit(d), UpcCheckDigit(d, 7, nullptr));
        }
    }
}

// ---- Encoding ----

// Renders with measureOnly and a 1-pixel module, so FoundWidth is M.
uint16_t Measure(uint8_t symbology, const char* text) {
    std::memset(State.Text, 0, kTextSize);
    std::strcpy(State.Text, text);
    State.Symbology = symbology;
    State.BarWidthPixels = 1;
    State.RegionLeft = 0;
    State.RegionTop = 0;
    State.RegionWidth = 1000;
    State.RegionHeight = 50;
    State.FoundWidth = 0;
    switch (symbology) {
        case ZORV_EAN13: return RenderEan13(1);
        case ZORV_EAN8: return RenderEan8(1);
        case ZORV_UPCA: return RenderUpcA(1);
        default: return RenderUpcE(1);
    }
}

// The set of each stored digit pattern: 'A', 'B', 'C', or '?'.
std::string Sets(uint32_t from, uint32_t count, const char* digits) {
    std::string sets;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t d = uint32_t(digits[i] - '0');
        const uint16_t p = State.SymbolPatterns[from + i];
        sets += p == kEanSetAModules[d] ? 'A' : p == kEanSetBModules[d] ? 'B' : p == kEanSetCModules[d] ? 'C' : '?';
    }
    return sets;
}

TEST(UpcEanRenderers, AppendTheCheckDigitAndChooseTheParity) {
    const struct {
        uint8_t symbology;
        const char* text;
        const char* encoded;
        uint32_t modules;
        const char* sets;   // of the drawn digits, left to right
    } cases[] = {
        {ZORV_EAN13, "400638133393", "4006381333931", 113, "ABAABBCCCCCC"},
        {ZORV_EAN13, "000000000000", "0000000000000", 113, "AAAAAACCCCCC"},
        {ZORV_EAN13, "912345678901", "9123456789013", 113, "ABBABACCCCCC"},
        {ZORV_EAN8, "9638507", "96385074", 85, "AAAACCCC"},
        {ZORV_UPCA, "03600029145", "036000291452", 113, "AAAAAACCCCCC"},
        {ZORV_UPCE, "04210000526", "4252614", 68, "BABBAA"},
        {ZORV_UPCE, "01234500006", "1234565", 68, "BAABBA"},
        {ZORV_UPCE, "425261", "4252614", 68, "BABBAA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Measure(c.symbology, c.text), 0);
        EXPECT_STREQ(State.Text, c.encoded);
        EXPECT_EQ(State.FoundWidth, c.modules);
        const uint32_t n = uint32_t(std::strlen(c.sets));
        ASSERT_EQ(State.SymbolPatternCount, n);
        // EAN-13 draws the digits after the leading one.
        const char* drawn = c.symbology == ZORV_EAN13 ? c.encoded + 1 : c.encoded;
        EXPECT_EQ(Sets(0, n, drawn), c.sets);
    }
}

TEST(UpcEanRenderers, RefuseWrongLengthsAndCharacters) {
    const struct {
        uint8_t symbology;
        const char* text;
    } cases[] = {
        {ZORV_EAN13, "4006381333931"},  // check digit included
        {ZORV_EAN13, "40063813339"},     {ZORV_EAN13, "40063813339A"},
        {ZORV_EAN13, ""},                {ZORV_EAN8, "963850"},
        {ZORV_EAN8, "96385074"},         {ZORV_EAN8, "9638 07"},
        {ZORV_UPCA, "0360002914"},       {ZORV_UPCA, "036000291452"},
        {ZORV_UPCA, "0360002914-"},      {ZORV_UPCE, "01234500004"},
        {ZORV_UPCE, "12345000006"},      {ZORV_UPCE, "42526"},
        {ZORV_UPCE, "4252614"},          {ZORV_UPCE, "42526x"},
        {ZORV_UPCE, "4x5261"},           {ZORV_UPCE, "0421000052"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Measure(c.symbology, c.text), ZORV_ERR_TEXT);
    }
}

// ---- Rows of a written symbol ----

// The published digit codes, written out independently of the catalogue:
// L (set A), G (set B), R (set C).
const char* const kL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                            "0110001", "0101111", "0111011", "0110111", "0001011"};
const char* const kG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                            "0111001", "0000101", "0010001", "0001001", "0010111"};
const char* const kR[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                            "1001110", "1010000", "1000100", "1001000", "1110100"};

// The module string of a symbol: left quiet zone, start guard, left digits
// in the given sets, then centre guard, right digits and end guard (or the
// UPC-E end guard), padded with space to M.
std::string ModuleString(const std::string& left, const std::string& sets, const std::string& right,
                         bool upcE, uint32_t modules) {
    std::string m = std::string(9, '0') + "101";
    for (size_t i = 0; i < left.size(); ++i) m += (sets[i] == 'A' ? kL : kG)[left[i] - '0'];
    if (upcE) {
        m += "010101";
    } else {
        m += "01010";
        for (char d : right) m += kR[d - '0'];
        m += "101";
    }
    m.resize(modules, '0');
    return m;
}

Runs RunsOf(const std::string& modules) {
    Runs r;
    for (char c : modules) r.push(c == '1', 1);
    return r;
}

struct RowCase {
    uint8_t symbology;
    const char* text;
    uint32_t modules;
    std::string row;
};

const RowCase kRows[] = {
    {ZORV_EAN13, "400638133393", 113, ModuleString("006381", "ABAABB", "333931", false, 113)},
    {ZORV_EAN8, "9638507", 85, ModuleString("9638", "AAAA", "5074", false, 85)},
    {ZORV_UPCA, "03600029145", 113, ModuleString("036000", "AAAAAA", "291452", false, 113)},
    {ZORV_UPCE, "04210000526", 68, ModuleString("425261", "BABBAA", "", true, 68)},
};

TEST(UpcEanRenderers, RowsCarryThePublishedCodes) {
    for (const RowCase& c : kRows) {
        for (uint32_t mw : {1u, 3u}) {
            SCOPED_TRACE(::testing::Message() << c.text << " mw " << mw);
            const uint32_t left = 7;
            Canvas canvas(left + c.modules * mw + 5, 30);
            // Automatic module width: the rectangle is a little wider than M x mw.
            BarcodeInfo info = WriteRequest(c.symbology, c.text, left, 2, c.modules * mw + mw - 1, 26);
            ASSERT_EQ(Zorv32(&canvas.image, &info), 0);
            EXPECT_EQ(State.ModulePixels, mw);
            const Runs want = RunsOf(c.row);
            for (uint32_t y : {2u, 27u})
                EXPECT_EQ(RowModules(canvas, left, c.modules * mw, y, mw), want.modules) << y;
            EXPECT_EQ(canvas.pixel24(left + c.modules * mw, 10)[0], writer_test::kGrey);
        }
    }
}

// With text, mw = 2 and a rectangle of 100 rows from row 0: the text cells
// fill rows 80 to 99 and the bars reach row 89. Every bar under a digit group
// is cut by the group's cell at row 80; every other bar (the guards, and the
// outer UPC-A digits) keeps its full length.
struct Span {
    uint32_t from, to;   // modules from <= m < to
};
struct TextCase {
    const RowCase* symbol;
    std::vector<Span> groups;     // justified digit groups
    std::vector<uint32_t> singles;  // modules where a single digit starts
};

const TextCase kTextCases[] = {
    {&kRows[0], {{13, 55}, {59, 101}}, {2}},
    {&kRows[1], {{13, 41}, {45, 73}}, {}},
    {&kRows[2], {{20, 55}, {59, 94}}, {2, 106}},
    {&kRows[3], {{13, 55}}, {2, 60}},
};

uint32_t InkIn(const Canvas& canvas, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    uint32_t ink = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) ink += canvas.isBar24(x, y);
    return ink;
}

TEST(UpcEanRenderers, TextCutsDataBarsButNotGuards) {
    constexpr uint32_t mw = 2, height = 100;
    for (const TextCase& c : kTextCases) {
        const RowCase& s = *c.symbol;
        SCOPED_TRACE(s.text);
        Canvas canvas(s.modules * mw, height);
        BarcodeInfo info = WriteRequest(s.symbology, s.text, 0, 0, s.modules * mw, height);
        info.ShowText = 1;
        ASSERT_EQ(Zorv32(&canvas.image, &info), 0);

        uint32_t longBars = 0;
        for (uint32_t m = 0; m < s.modules; ++m) {
            if (s.row[m] != '1') continue;
            bool underText = false;
            for (const Span& g : c.groups) underText = underText || (m >= g.from && m < g.to);
            longBars += !underText;
            SCOPED_TRACE(::testing::Message() << "bar module " << m << (underText ? " (cut)" : " (long)"));
            for (uint32_t x = m * mw; x < (m + 1) * mw; ++x) {
                EXPECT_TRUE(canvas.isBar24(x, 0));
                if (underText) {
                    EXPECT_TRUE(canvas.isBar24(x, 79));
                    EXPECT_TRUE(canvas.isSpace24(x, 80));   // the top row of the text cell
                } else {
                    EXPECT_TRUE(canvas.isBar24(x, 89));
                    EXPECT_TRUE(canvas.isSpace24(x, 90));
                    EXPECT_TRUE(canvas.isSpace24(x, 99));
                }
            }
        }
        EXPECT_GE(longBars, 5u);
        // The digits are printed where the groups and single digits stand.
        for (const Span& g : c.groups) EXPECT_GT(InkIn(canvas, g.from * mw, g.to * mw, 80, height), 20u);
        for (uint32_t m : c.singles) EXPECT_GT(InkIn(canvas, m * mw, (m + 6) * mw, 80, height), 10u) << m;
        // Every pixel of the symbol is a bar or a space.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < s.modules * mw; ++x)
                ASSERT_TRUE(canvas.isBar24(x, y) || canvas.isSpace24(x, y)) << x << "," << y;
    }
}

TEST(UpcEanRenderers, WithoutTextBarsRunTheFullHeight) {
    Canvas canvas(113 * 2, 40);
    BarcodeInfo info = WriteRequest(ZORV_EAN13, "400638133393", 0, 0, 113 * 2, 40);
    ASSERT_EQ(Zorv32(&canvas.image, &info), 0);
    const Runs want = RunsOf(kRows[0].row);
    EXPECT_EQ(RowModules(canvas, 0, 113 * 2, 39, 2), want.modules);
}

}  // namespace
}  // namespace zorv
