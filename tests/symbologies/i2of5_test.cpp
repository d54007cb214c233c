#include <gtest/gtest.h>

#include <string>

#include "api/call_state.h"
#include "fixtures/symbol_lines.h"
#include "symbologies/catalogue.h"
#include "symbologies/decoders.h"

namespace zorv {
namespace {

using fixture::ElementLine;
using fixture::I2of5Line;
using fixture::LoadForDecode;

class I2of5Test : public ::testing::Test {
protected:
    void SetUp() override { fixture::ResetDecodeSettings(); }
    uint16_t Decode(const ElementLine& line) {
        LoadForDecode(line);
        return DecodeI2of5();
    }
    std::string Text() const { return std::string(State.Text); }
};

// Element indices of a line built by I2of5Line (narrow 3, wide 7): the start
// pattern is 1..4, pair p covers kPair(p)..kPair(p)+9 (bar, space, ...), the
// stop follows the last pair.
constexpr uint32_t kPair(uint32_t p) { return 5 + 10 * p; }

TEST_F(I2of5Test, VerificationReadsStartAndFirstPair) {
    LoadForDecode(I2of5Line("123457"));
    State.ScanLinePos = 3;
    ASSERT_EQ(VerifyI2of5(), 0);
    EXPECT_EQ(State.Symbology, kI2of5);
    EXPECT_EQ(State.CharValue, '1');
    EXPECT_EQ(State.CharValue2, '2');
    EXPECT_EQ(State.BarRef, 10u);   // first wide bar plus the first narrow bar
    EXPECT_EQ(State.SpaceRef, 10u);
    EXPECT_EQ(State.CharWidth, 46u);
    EXPECT_EQ(State.CharWidthMin, 40u);   // less a narrow space and a narrow bar
    EXPECT_EQ(State.CharWidthMax, 52u);
    EXPECT_EQ(State.FoundLeft, 40u);
    EXPECT_EQ(State.FoundWidth, 12u + 46u);
    EXPECT_EQ(State.FoundTop, 3u);
    EXPECT_EQ(State.EdgeIndex, kPair(1));
}

TEST_F(I2of5Test, ReadsEveryDigitPair) {
    for (uint32_t narrow : {1u, 2u, 4u}) {
        const fixture::NarrowWideGeometry g{.narrow = narrow, .wide = 3 * narrow};
        for (const char* digits : {"0123456789", "9876543210", "5555", "0000000000001234"}) {
            EXPECT_EQ(Decode(I2of5Line(digits, g)), 0) << digits << " narrow " << narrow;
            EXPECT_EQ(Text(), digits);
        }
    }
}

TEST_F(I2of5Test, CheckDigitAndLengths) {
    struct Case {
        const char* digits;
        uint8_t checkDigit;
        uint32_t keepCheck;
        uint32_t unconfirmed;
        uint16_t min, max;
        uint16_t result;
        const char* text;
    };
    const Case cases[] = {
        {"123457", 1, 0, 0, 4, 63, 0, "12345"},   // S = 33, check 7
        {"123457", 1, 1, 0, 4, 63, 0, "123457"},
        {"123458", 1, 0, 0, 4, 63, 42, "123458"},
        {"123458", 1, 0, 1, 4, 63, 42, "123458"},
        {"123457", 0, 0, 0, 4, 63, 0, "123457"},
        // The minimum counts the check digit, the maximum only when it is kept.
        {"123457", 1, 0, 0, 6, 63, 0, "12345"},
        {"123457", 1, 0, 0, 7, 63, 48, nullptr},
        {"123457", 1, 0, 0, 4, 5, 0, "12345"},
        {"123457", 1, 0, 0, 4, 4, 48, nullptr},
        {"123457", 1, 1, 0, 4, 5, 48, nullptr},
        {"12", 0, 0, 0, 4, 63, 48, nullptr},
        {"12", 0, 0, 0, 2, 63, 0, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        State.CheckDigit = c.checkDigit;
        State.OptionBit12 = c.keepCheck;
        State.OptionBit1 = c.unconfirmed;
        State.MinLength = c.min;
        State.MaxLength = c.max;
        ASSERT_EQ(Decode(I2of5Line(c.digits)), c.result);
        if (c.text != nullptr) EXPECT_EQ(Text(), c.text);
        if (c.result != 48) EXPECT_EQ(State.Symbology, kI2of5);
    }
}

TEST_F(I2of5Test, StartPatternNeedsNarrowSecondElements) {
    // More than 1.5 times the first bar (or space) of 3 samples is wide.
    for (uint32_t element : {3u, 4u}) {   // the second bar, the second space
        ElementLine line = I2of5Line("1234");
        line.Widths()[element] = 4;
        EXPECT_EQ(Decode(line), 0) << element;
        line.Widths()[element] = 5;
        EXPECT_EQ(Decode(line), 48) << element;
    }
}

TEST_F(I2of5Test, StopMustBeWideNarrowNarrow) {
    ElementLine line = I2of5Line("1234");
    const uint32_t stop = kPair(2);
    line.Widths()[stop + 2] = 7;   // wide, narrow, wide
    EXPECT_EQ(Decode(line), 48);
    State.OptionBit1 = 1;
    EXPECT_EQ(Decode(line), 42);
    EXPECT_EQ(Text(), "1234");
    State.MinLength = 6;
    EXPECT_EQ(Decode(line), 48);
}

// A symbol stands apart from other bars by at least half a pair (23 samples
// here, the pair 46 wide): a start or stop pattern nearer to another bar lies
// inside other bars, such as another symbology's characters, and reads as
// nothing. The end of the line delimits a symbol as well.
TEST_F(I2of5Test, SymbolIsDelimitedByHalfAPairOfSpace) {
    for (const uint32_t gap : {22u, 23u}) {
        SCOPED_TRACE(gap);
        ElementLine after = I2of5Line("1234");
        after.Widths().back() = gap;
        after.Widths().push_back(3);
        after.Widths().push_back(40);
        EXPECT_EQ(Decode(after), gap == 23 ? 0 : 48);

        ElementLine before;
        before.Space(40).Bar(3).Space(gap);
        const ElementLine symbol = I2of5Line("1234");
        before.Widths().insert(before.Widths().end(), symbol.Widths().begin() + 1, symbol.Widths().end());
        LoadForDecode(before);
        State.EdgeIndex = 3;
        EXPECT_EQ(DecodeI2of5(), gap == 23 ? 0 : 48);
    }
    ElementLine edges = I2of5Line("1234");
    edges.Widths().front() = 0;
    edges.Widths().back() = 0;
    EXPECT_EQ(Decode(edges), 0);
    EXPECT_EQ(Text(), "1234");
}

TEST_F(I2of5Test, PairWidthWindowIsExclusive) {
    // Pair 1 is "34": bars w w n n n, spaces n n w n w. The window after the
    // first pair (46 samples) is 40 < W < 52.
    struct Case {
        int32_t wide, narrowBar;   // change of each of the four wide elements and of bars 2 and 3
        bool lastNarrowToo;        // also change bar 3
        uint16_t result;
    };
    const Case cases[] = {
        {+1, +1, true, 48},   // 52
        {+1, +1, false, 0},   // 51
        {-1, -1, true, 48},   // 40
        {-1, -1, false, 0},   // 41
    };
    const uint32_t p = kPair(1);
    for (const Case& c : cases) {
        ElementLine line = I2of5Line("123456");
        auto& w = line.Widths();
        for (uint32_t k : {p, p + 2, p + 5, p + 9}) w[k] += c.wide;
        w[p + 4] += c.narrowBar;
        if (c.lastNarrowToo) w[p + 6] += c.narrowBar;
        EXPECT_EQ(Decode(line), c.result) << c.wide << " " << c.lastNarrowToo;
        if (c.result == 0) EXPECT_EQ(Text(), "123456");
    }
}

TEST_F(I2of5Test, PairIsInvalidWhenEitherDigitIs) {
    // Unconfirmed reads allowed and two digits enough: a failed second pair
    // must end the symbol with "12" only, never add bytes for it.
    State.OptionBit1 = 1;
    State.MinLength = 2;
    const uint32_t p = kPair(1);
    struct Case {
        const char* name;
        uint32_t element;
        uint32_t width;
    };
    const Case cases[] = {
        {"a bar wider than its reference", p, 11},
        {"three wide bars", p + 4, 7},
        {"three wide spaces", p + 1, 7},
    };
    for (const Case& c : cases) {
        ElementLine line = I2of5Line("123456");
        line.Widths()[c.element] = c.width;
        EXPECT_EQ(Decode(line), 42) << c.name;
        EXPECT_EQ(Text(), "12") << c.name;
        EXPECT_EQ(State.Text[2], '\0');
    }
}

TEST_F(I2of5Test, PairCutShortByTheLineEndIsInvalid) {
    // "36" ends in a narrow bar and a narrow space, and after "00" the ten
    // elements before its last bar fit the width window: cut there, its
    // partial masks would read as 3 and 6.
    State.OptionBit1 = 1;
    State.MinLength = 2;
    const ElementLine line = I2of5Line("003612");
    for (uint32_t cut : {kPair(1) + 2, kPair(1) + 8}) {
        LoadForDecode(line);
        State.LineLength = State.Edges[cut];
        EXPECT_EQ(DecodeI2of5(), 42) << cut;
        EXPECT_EQ(Text(), "00");
    }
    // The same for the first pair, read with the start pattern.
    LoadForDecode(I2of5Line("3612"));
    State.LineLength = State.Edges[kPair(0) + 8];
    EXPECT_EQ(VerifyI2of5(), 48);
    EXPECT_EQ(DecodeI2of5(), 48);
}

TEST_F(I2of5Test, LongSymbolWithoutStopKeeps63Digits) {
    std::string digits;
    for (int k = 0; k < 140; ++k) digits += static_cast<char>('0' + k % 10);
    // 128 digits are collected long before the stop pattern.
    EXPECT_EQ(Decode(I2of5Line(digits, {.narrow = 1, .wide = 3})), 42);
    EXPECT_EQ(State.Symbology, kI2of5);
    EXPECT_EQ(Text(), digits.substr(0, 63));
}

// The fast start reader takes its tests cheapest first, in 32 bits while
// the widths allow. Over a start pattern and first pair of any two digits
// with each of their elements one sample narrower, as wide or one wider than
// drawn (narrow 2, wide 4 or 5: on and across the thresholds), such lines
// cut short, widths about the 32-bit bound, and arbitrary widths, it must
// decide as the full reading does and, where it verifies, find the same.
TEST_F(I2of5Test, FastStartDecidesAsTheFullReading) {
    fixture::FormComparison forms{VerifyI2of5};
    uint32_t seed = 18;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 9) % n;
    };
    for (uint32_t n = 0; n < 20000; ++n) {
        const char digits[] = {static_cast<char>('0' + next(10)), static_cast<char>('0' + next(10)), '\0'};
        ElementLine line = I2of5Line(digits, {.narrow = 2, .wide = 4 + next(2)});
        for (uint32_t k = 1; k <= 14; ++k) line.Widths()[k] += next(3) - 1;
        if (next(8) == 0) line.Widths().resize(1 + next(16));   // the line ends inside
        forms.Compare(line);
    }
    for (uint32_t k = 1; k <= 14; ++k) {
        for (const uint32_t width : {(1u << 27) - 1, 1u << 27, 3u << 25}) {
            ElementLine line = I2of5Line("12", {.narrow = 2, .wide = 5});
            line.Widths()[k] = width;
            forms.Compare(line);
        }
    }
    // Whole symbols drawn with wide elements below and above the bound.
    for (const uint32_t narrow : {(1u << 25) - 1, 1u << 25, (1u << 26) + 1})
        forms.Compare(I2of5Line("12", {.narrow = narrow, .wide = 3 * narrow}));
    forms.CompareRandomLines(7, 3000, 16, 6);
    // The comparison means something only if both outcomes occur.
    EXPECT_GT(forms.verified, 1000u);
    EXPECT_GT(forms.tried - forms.verified, 1000u);
}

// The fast form tells the space before the start from the first pair's
// width before verifying: with a bar in front, spaces about half a pair
// (each geometry, the first pair's elements one sample narrower or wider,
// so the width moves on both sides of the threshold) must decide as the
// plain decode does.
TEST_F(I2of5Test, SpaceBeforeTheStartDecidesAsThePlainDecode) {
    uint32_t read = 0, tried = 0;
    for (const fixture::NarrowWideGeometry g : {fixture::NarrowWideGeometry{2, 4, 2, 20}, {2, 5, 2, 20},
                                                {3, 7, 3, 20}, {4, 9, 4, 20}}) {
        for (const int32_t change : {-1, 0, 1}) {
            ElementLine symbol = I2of5Line("1234", g);
            for (uint32_t k = kPair(0); k < kPair(1); k += 4) symbol.Widths()[k] += change;
            uint32_t pair = 0;
            for (uint32_t k = kPair(0); k < kPair(1); ++k) pair += symbol.Widths()[k];
            for (uint32_t space = pair / 2 - 4; space <= pair / 2 + 4; ++space) {
                for (const uint32_t bar : {g.narrow, g.wide}) {
                    const ElementLine line = fixture::AfterBar(symbol, bar, space);
                    SCOPED_TRACE(::testing::Message() << "narrow " << g.narrow << " wide " << g.wide << " change "
                                                      << change << " space " << space << " bar " << bar);
                    read += fixture::DecodesAlike(line, 3, DecodeI2of5);
                    ++tried;
                }
            }
        }
    }
    EXPECT_GT(read, tried / 4);
    EXPECT_LT(read, tried * 3 / 4);
}

}  // namespace
}  // namespace zorv
