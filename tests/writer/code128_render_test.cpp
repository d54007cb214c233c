// Code 128 as written: the greedy code-set choice, the check value, the
// limits of one symbol, the bytes no set would hold, and the modules and
// text of a written row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/call_state.h"
#include "symbologies/catalogue.h"
#include "writer/renderers.h"
#include "writer/writer_support.h"

namespace zorv {
namespace {

using writer_test::Canvas;
using writer_test::RowModules;
using writer_test::Runs;
using writer_test::WriteRequest;

uint16_t Measure(const std::string& text) {
    std::memset(State.Text, 0, kTextSize);
    std::memcpy(State.Text, text.data(), text.size());
    State.Symbology = ZORV_CODE128;
    State.BarWidthPixels = 1;
    State.RegionLeft = 0;
    State.RegionTop = 0;
    State.RegionWidth = 5000;
    State.RegionHeight = 50;
    State.FoundWidth = 0;
    State.SymbolPatternCount = 0;
    return RenderCode128(1);
}

// The symbol values from the start to the check, read back from the stored
// 11-module patterns; the entries around them must be the quiet zone, the
// stop's first 11 modules and the closing bar.
std::vector<uint16_t> StoredValues() {
    const uint32_t n = State.SymbolPatternCount;
    EXPECT_GE(n, 5u);
    EXPECT_EQ(State.SymbolPatterns[0], 0);
    EXPECT_EQ(State.SymbolPatterns[n - 2], 0b11000111010);
    EXPECT_EQ(State.SymbolPatterns[n - 1], 0b11000000000);
    std::vector<uint16_t> values;
    for (uint32_t e = 1; e + 2 < n; ++e) {
        uint16_t v = 0;
        while (v < kCode128Stop && kCode128Modules[v] != State.SymbolPatterns[e]) ++v;
        values.push_back(v);
    }
    return values;
}

struct EncodeCase {
    std::string text;
    std::vector<uint16_t> values;   // start ... check
};

const EncodeCase kEncodeCases[] = {
    {"A", {104, 33, 34}},
    {"123456", {105, 12, 34, 56, 44}},
    {"12345", {105, 12, 34, 100, 21, 54}},      // a last single digit: CODE B
    {"AB12", {104, 33, 34, 17, 18, 19}},        // digits stay in code set B
    {"12ab34", {105, 12, 100, 65, 66, 19, 20, 64}},
    {"\x09" "a", {103, 73, 100, 65, 56}},       // control first: Start A, then CODE B
    {"12\x88" "34", {105, 12, 102, 34, 11}},    // FNC1 inside code set C
    {"\x88", {105, 102, 1}},
    {"1\x88", {104, 17, 99, 102, 7}},
    // Bytes that only one code set holds get that set.
    {"\x7f", {104, 95, 96}},                    // 127 is in code set B only
    {"\x09\x7f", {103, 73, 100, 95, 43}},
    {"\x80", {103, 102, 102}},                  // FNC1 of code set A
    {"\x83", {103, 101, 101}},                  // FNC4 of code set A
    {"a\x81", {104, 65, 101, 97, 44}},          // FNC2 of code set A after set B
    {"\x84", {104, 102, 0}},                    // FNC1 of code set B
    {"\x09\x87", {103, 73, 100, 100, 58}},      // FNC4 of code set B after set A
};

TEST(Code128Renderer, ChoosesCodeSetsGreedily) {
    for (const EncodeCase& c : kEncodeCases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        ASSERT_EQ(Measure(c.text), 0);
        EXPECT_EQ(StoredValues(), c.values);
        EXPECT_EQ(State.FoundWidth, 11 * (c.values.size() + 3));   // M = 11 (k + 3)
        EXPECT_EQ(std::string(State.Text), c.text);                // Text is not changed
    }
}

TEST(Code128Renderer, RefusesTextsItCannotEncode) {
    const std::string cases[] = {
        "",             // an empty symbol would never read back
        "\x89",         // no code set holds a byte above 136
        "A\xff",        // ... also not after a set is in force
        "12\xe9",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(Measure(text), ZORV_ERR_TEXT);
    }
}

// A symbol takes at most 65 bytes and 97 symbol characters before the check;
// a text beyond either is refused, never cut.
TEST(Code128Renderer, RefusesTextsThatDoNotFit) {
    // Control characters and lower case in turn: a code change before each.
    std::string alternating;
    for (int i = 0; i < 47; ++i) alternating += i % 2 == 0 ? "\x01" : "a";
    const struct {
        std::string text;
        uint16_t code;
        uint32_t k;   // symbol characters, start to check
    } cases[] = {
        {std::string(65, 'A'), 0, 67},
        {std::string(66, 'A'), ZORV_ERR_TEXT, 0},
        {std::string(65, '1'), 0, 36},   // 32 pairs, CODE B, one digit
        {std::string(66, '1'), 0, 35},   // 33 pairs: the last pair passes the 65th byte
        {std::string(67, '1'), ZORV_ERR_TEXT, 0},
        {"AB" + alternating, 0, 98},             // exactly 97 before the check
        {"AB" + alternating + "a", ZORV_ERR_TEXT, 0},
        {"A" + alternating, 0, 97},
        {"A" + alternating + "a", ZORV_ERR_TEXT, 0},   // the 97th would be a dangling CODE B
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text.size() << " bytes");
        ASSERT_EQ(Measure(c.text), c.code);
        if (c.code == 0) {
            EXPECT_EQ(StoredValues().size(), c.k);
            EXPECT_EQ(State.FoundWidth, 11 * (c.k + 3));
        }
    }
}

Runs RunsOf(const std::string& modules) {
    Runs r;
    for (char c : modules) r.push(c == '1', 1);
    return r;
}

// The module string of a symbol from its values, by the catalogue's widths.
std::string ModulesOf(const std::vector<uint16_t>& values) {
    std::string m(11, '0');
    std::vector<uint16_t> all = values;
    all.push_back(kCode128Stop);
    for (uint16_t v : all) {
        bool bar = true;
        for (const char* w = kCode128Widths[v]; *w; ++w, bar = !bar) m.append(size_t(*w - '0'), bar ? '1' : '0');
    }
    return m + std::string(9, '0');
}

TEST(Code128Renderer, RowsCarryThePatterns) {
    // "A", written out from the published patterns: quiet zone, Start B,
    // A, check 34, stop, quiet zone.
    EXPECT_EQ(ModulesOf({104, 33, 34}), std::string(11, '0') + "11010010000" "10100011000" "10001011000" +
                                            "1100011101011" + std::string(9, '0'));
    for (const EncodeCase& c : kEncodeCases) {
        for (uint32_t mw : {1u, 2u}) {
            SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(c.text) << " mw " << mw);
            const std::string row = ModulesOf(c.values);
            const uint32_t width = uint32_t(row.size()) * mw, left = 3;
            ASSERT_EQ(row.size(), 11 * (c.values.size() + 3));
            Canvas canvas(left + width + 4, 12);
            BarcodeInfo info = WriteRequest(ZORV_CODE128, c.text.c_str(), left, 1, width, 10);
            ASSERT_EQ(Zorv32(&canvas.image, &info), 0);
            for (uint32_t y : {1u, 10u})
                EXPECT_EQ(RowModules(canvas, left, width, y, mw), RunsOf(row).modules) << y;
            EXPECT_EQ(canvas.pixel24(left + width, 5)[0], writer_test::kGrey);
        }
    }
}

// With text every bar ends at the text band, and the text spreads over the
// start-to-check width.
TEST(Code128Renderer, BarsEndAtTheTextBand) {
    constexpr uint32_t mw = 2, height = 100;
    const std::string row = ModulesOf({104, 33, 34, 17, 18, 19});   // AB12
    const uint32_t width = uint32_t(row.size()) * mw;
    Canvas canvas(width, height);
    BarcodeInfo info = WriteRequest(ZORV_CODE128, "AB12", 0, 0, width, height);
    info.ShowText = 1;
    ASSERT_EQ(Zorv32(&canvas.image, &info), 0);
    for (uint32_t m = 0; m < row.size(); ++m) {
        if (row[m] != '1') continue;
        SCOPED_TRACE(::testing::Message() << "bar module " << m);
        for (uint32_t x = m * mw; x < (m + 1) * mw; ++x) {
            EXPECT_TRUE(canvas.isBar24(x, 0));
            EXPECT_TRUE(canvas.isBar24(x, 79));
            EXPECT_TRUE(canvas.isSpace24(x, 80));
        }
    }
    // Ink in the band from the start character (module 11) to the check
    // (module 11 + 11 k = 77), and none beyond.
    uint32_t inside = 0, outside = 0;
    for (uint32_t y = 80; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const bool in = x >= 11 * mw && x < 77 * mw;
            (in ? inside : outside) += canvas.isBar24(x, y);
        }
    EXPECT_GT(inside, 40u);
    EXPECT_EQ(outside, 0u);
}

}  // namespace
}  // namespace zorv
