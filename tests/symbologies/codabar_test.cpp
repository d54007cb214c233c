#include <gtest/gtest.h>

#include <string>

#include "api/call_state.h"
#include "fixtures/symbol_lines.h"
#include "symbologies/catalogue.h"
#include "symbologies/decoders.h"

namespace zorv {
namespace {

using fixture::CodabarLine;
using fixture::ElementLine;
using fixture::LoadForDecode;

class CodabarTest : public ::testing::Test {
protected:
    void SetUp() override { fixture::ResetDecodeSettings(); }
    uint16_t Decode(const ElementLine& line) {
        LoadForDecode(line);
        return DecodeCodabar();
    }
    std::string Text() const { return std::string(State.Text); }
};

// Index in the element list (and in Edges) of the first bar of character c
// of a line built by CodabarLine; its gap follows at First(c) + 7.
uint32_t First(uint32_t c) { return 1 + 8 * c; }

TEST_F(CodabarTest, VerificationTakesItsReferencesFromTheStart) {
    LoadForDecode(CodabarLine("a1234b"));
    State.ScanLinePos = 5;
    ASSERT_EQ(VerifyCodabar(), 0);
    EXPECT_EQ(State.Symbology, kCodabar);
    EXPECT_EQ(State.CharValue, 16);
    EXPECT_EQ(State.CharValue2, 1);
    EXPECT_EQ(State.BarRef, 10u);
    EXPECT_EQ(State.SpaceRef, 10u);
    EXPECT_EQ(State.CharWidth, 33u);               // n n w w n w n
    EXPECT_EQ(State.FoundWidth, 33u + 3u + 29u);   // start, gap, '1' (n n n n w w n)
    EXPECT_EQ(State.FoundLeft, 40u);
    EXPECT_EQ(State.FoundTop, 5u);
}

TEST_F(CodabarTest, ReadsEveryCharacter) {
    for (char c : std::string(kCodabarChars)) {
        // Data characters twice between a and d; a start/stop letter as
        // both start and stop.
        std::string symbol = c < 'a' ? std::string("a") + c + c + "d" : std::string(1, c) + "12" + c;
        for (uint32_t narrow : {1u, 2u, 4u}) {
            EXPECT_EQ(Decode(CodabarLine(symbol, {.narrow = narrow, .wide = 3 * narrow, .gap = narrow})), 0)
                << symbol << " narrow " << narrow;
            EXPECT_EQ(Text(), symbol);
        }
    }
}

TEST_F(CodabarTest, CheckDigitAndLengths) {
    struct Case {
        const char* symbol;
        uint8_t checkDigit;
        uint32_t keepCheck;
        uint32_t unconfirmed;
        uint16_t min, max;
        uint16_t result;
        const char* text;
    };
    const Case cases[] = {
        {"a12345b", 1, 0, 0, 4, 63, 0, "a1234b"},     // 1234 mod 7 = 2, check 5
        {"a12345b", 1, 1, 0, 4, 63, 0, "a12345b"},
        {"a12-345b", 1, 0, 0, 4, 63, 0, "a12-34b"},   // '-' counts nothing
        {"a12346b", 1, 0, 0, 4, 63, 42, "a12346b"},   // wrong check, kept
        {"a12346b", 1, 0, 1, 4, 63, 42, "a12346b"},
        {"a12345b", 0, 0, 0, 4, 63, 0, "a12345b"},    // no check digit: all data
        {"c12d", 0, 0, 0, 4, 63, 0, "c12d"},          // start and stop letters differ
        {"a1b", 0, 0, 0, 1, 63, 48, nullptr},         // three characters are too few
        // The minimum counts the check digit, the maximum only when it is kept.
        {"a12345b", 1, 0, 0, 7, 63, 0, "a1234b"},
        {"a12345b", 1, 0, 0, 8, 63, 48, nullptr},
        {"a12345b", 1, 0, 0, 4, 6, 0, "a1234b"},
        {"a12345b", 1, 0, 0, 4, 5, 48, nullptr},
        {"a12345b", 1, 1, 0, 4, 6, 48, nullptr},
        // Exact remainders of numbers beyond 64 bits: check 7 - 2 and 7 - 3.
        {"a12345678901234567890123455b", 1, 0, 0, 4, 63, 0, "a1234567890123456789012345b"},
        {"a987654321098765432104b", 1, 0, 0, 4, 63, 0, "a98765432109876543210b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        State.CheckDigit = c.checkDigit;
        State.OptionBit12 = c.keepCheck;
        State.OptionBit1 = c.unconfirmed;
        State.MinLength = c.min;
        State.MaxLength = c.max;
        ASSERT_EQ(Decode(CodabarLine(c.symbol)), c.result);
        if (c.text != nullptr) EXPECT_EQ(Text(), c.text);
        if (c.result != 48) EXPECT_EQ(State.Symbology, kCodabar);
    }
}

TEST_F(CodabarTest, GapLimitEndsTheSymbol) {
    // Two thirds of the start character's 33 samples: 22.
    ElementLine line = CodabarLine("a123456b");
    line.Widths()[First(3) + 7] = 22;
    EXPECT_EQ(Decode(line), 0);
    EXPECT_EQ(Text(), "a123456b");

    line.Widths()[First(3) + 7] = 23;
    EXPECT_EQ(Decode(line), 48);
    State.OptionBit1 = 1;
    EXPECT_EQ(Decode(line), 42);
    EXPECT_EQ(Text(), "a123");
    State.MinLength = 5;
    EXPECT_EQ(Decode(line), 48);
}

TEST_F(CodabarTest, GapAfterTheStartIsVerified) {
    ElementLine line = CodabarLine("a1234b");
    line.Widths()[First(0) + 7] = 22;
    LoadForDecode(line);
    EXPECT_EQ(VerifyCodabar(), 0);
    line.Widths()[First(0) + 7] = 23;
    LoadForDecode(line);
    EXPECT_EQ(VerifyCodabar(), 48);
}

// A start character after a bar within a gap, or a stop character followed
// by one, lies inside a longer run of characters (another symbol's bars, or
// a Codabar symbol read backwards): that is no symbol. A space wider than
// the gap limit (22 samples here) or the end of the line delimits the run.
TEST_F(CodabarTest, OnlyAWholeRunOfCharactersIsASymbol) {
    ElementLine before = CodabarLine("1a12b");
    LoadForDecode(before);
    State.EdgeIndex = First(1);
    EXPECT_EQ(DecodeCodabar(), 48);
    before.Widths()[First(0) + 7] = 23;
    LoadForDecode(before);
    State.EdgeIndex = First(1);
    EXPECT_EQ(DecodeCodabar(), 0);
    EXPECT_EQ(Text(), "a12b");

    ElementLine after = CodabarLine("a12b3");
    EXPECT_EQ(Decode(after), 48);
    after.Widths()[First(3) + 7] = 23;
    EXPECT_EQ(Decode(after), 0);
    EXPECT_EQ(Text(), "a12b");

    // A symbol whose first and last bars lie on the line's ends.
    ElementLine edges = CodabarLine("a12b");
    edges.Widths().front() = 0;
    edges.Widths().back() = 0;
    EXPECT_EQ(Decode(edges), 0);
    EXPECT_EQ(Text(), "a12b");
}

TEST_F(CodabarTest, CharacterCutShortByTheLineEndIsNoCharacter) {
    // The stop D (n n n w w w n) loses its last, narrow bar to the end of the
    // line: what is left must not be taken for a D.
    State.OptionBit1 = 1;
    const ElementLine line = CodabarLine("a1234d");
    LoadForDecode(line);
    State.LineLength = State.Edges[First(5) + 6];
    EXPECT_EQ(DecodeCodabar(), 42);
    EXPECT_EQ(Text(), "a1234");

    State.OptionBit1 = 0;
    LoadForDecode(line);
    State.LineLength = State.Edges[First(5) + 6];
    EXPECT_EQ(DecodeCodabar(), 48);
}

TEST_F(CodabarTest, ThresholdElementsAreTriedNarrowThenWide) {
    // In '5' (w n n n n w n) the first bar exactly half of BarRef: taken as
    // narrow the mask has no character, so it is taken as wide.
    ElementLine line = CodabarLine("a55b");
    line.Widths()[First(1)] = 5;
    EXPECT_EQ(Decode(line), 0);
    EXPECT_EQ(Text(), "a55b");
    // An element wider than its reference is no character.
    line.Widths()[First(1)] = 11;
    EXPECT_EQ(Decode(line), 48);
}

TEST_F(CodabarTest, LongSymbolWithoutStopKeeps63Characters) {
    std::string symbol = "a";
    for (int k = 0; k < 140; ++k) symbol += static_cast<char>('0' + k % 10);
    ElementLine line = CodabarLine(symbol, {.narrow = 1, .wide = 3, .gap = 1});
    EXPECT_EQ(Decode(line), 42);
    EXPECT_EQ(State.Symbology, kCodabar);
    EXPECT_EQ(Text(), symbol.substr(0, 63));
}

// The fast start reader passes over bars that cannot begin a start/stop
// character (a wide first bar, a narrow second space) without reading
// them. Over the four start characters with every element one sample
// narrower, as wide or one wider (narrow 2, wide 4: elements on, beside and
// across the half reference), and over arbitrary element widths, it must
// decide as the full reading does and, where it verifies, find the same.
TEST_F(CodabarTest, EarlyEndOfTheStartDecidesAsTheFullReading) {
    fixture::FormComparison forms{VerifyCodabar};
    for (const char* symbol : {"a12b", "b34c", "c56d", "d78a"}) {
        for (uint32_t combination = 0; combination < 2187; ++combination) {
            ElementLine line = CodabarLine(symbol, {2, 4, 2, 20});
            for (uint32_t k = 0, c = combination; k < 7; ++k, c /= 3) line.Widths()[First(0) + k] += c % 3 - 1;
            forms.Compare(line);
        }
    }
    // Lines ending inside the start character.
    for (uint32_t kept = 1; kept <= 8; ++kept) {
        ElementLine line = CodabarLine("d78a", {2, 4, 2, 20});
        line.Widths().resize(First(0) + kept);
        forms.Compare(line);
    }
    // Widths about the bound of the 32-bit tests.
    for (uint32_t k = 0; k < 7; ++k) {
        for (const uint32_t width : {(1u << 30) - 1, 1u << 30, 1u << 29}) {
            ElementLine line = CodabarLine("a12b", {2, 4, 2, 20});
            line.Widths()[First(0) + k] = width;
            forms.Compare(line);
        }
    }
    forms.CompareRandomLines(11, 3000, 15, 8);
    // The comparison means something only if both outcomes occur.
    EXPECT_GT(forms.verified, 100u);
    EXPECT_GT(forms.tried - forms.verified, 1000u);
}

// The fast form tells the space before the start from the start
// character's width before verifying: with a bar in front, spaces about two
// thirds of that width (each start character and geometry, its elements one
// sample narrower or wider) must decide as the plain decode does.
TEST_F(CodabarTest, SpaceBeforeTheStartDecidesAsThePlainDecode) {
    uint32_t read = 0, tried = 0;
    for (const char* symbol : {"a12b", "b34c", "c56d", "d78a"}) {
        for (const fixture::NarrowWideGeometry g : {fixture::NarrowWideGeometry{2, 4, 2, 20}, {2, 5, 2, 20},
                                                    {3, 7, 3, 20}, {4, 9, 4, 20}}) {
            for (const int32_t change : {-1, 0, 1}) {
                ElementLine start = CodabarLine(symbol, g);
                for (uint32_t k = First(0); k < First(0) + 7; k += 3) start.Widths()[k] += change;
                uint32_t width = 0;
                for (uint32_t k = First(0); k < First(0) + 7; ++k) width += start.Widths()[k];
                for (uint32_t space = width * 2 / 3 - 3; space <= width * 2 / 3 + 3; ++space) {
                    for (const uint32_t bar : {g.narrow, g.wide}) {
                        const ElementLine line = fixture::AfterBar(start, bar, space);
                        SCOPED_TRACE(::testing::Message() << symbol << " narrow " << g.narrow << " wide " << g.wide
                                                          << " change " << change << " space " << space);
                        read += fixture::DecodesAlike(line, 3, DecodeCodabar);
                        ++tried;
                    }
                }
            }
        }
    }
    EXPECT_GT(read, tried / 4);
    EXPECT_LT(read, tried * 3 / 4);
}

}  // namespace
}  // namespace zorv
