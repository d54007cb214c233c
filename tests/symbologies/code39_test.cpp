#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/call_state.h"
#include "fixtures/edge_fixture.h"
#include "symbologies/catalogue.h"
#include "symbologies/decoders.h"
#include "symbologies/dispatch.h"

namespace zorv {
namespace {

using fixture::Code39CharElement;
using fixture::Code39Line;
using fixture::Code39Symbol;
using fixture::ElementLine;

// Default geometry: narrow 3, wide 7, so BarRef = SpaceRef = 10, the start
// character is 39 wide (window 33 < W < 45) and the gap limit is 19.
class Code39Test : public ::testing::Test {
protected:
    void SetUp() override {
        State.SymbologyMask = MaskBit(kCode39);
        State.CheckDigit = 0;
        State.MinLength = 1;
        State.MaxLength = 63;
        State.OptionBit1 = 0;
        State.OptionBit2 = 0;
        State.OptionBit12 = 0;
        State.ScanLineIndex = State.CurrentLine = 0;
        State.LineCount = 1;
        State.ScanLinePos = 7;
    }

    // Full decode at the first bar of the line.
    static uint16_t Decode(const ElementLine& line) {
        line.Load();
        State.EdgeStart = 1;
        return DecodeNextCandidate();
    }

    // Sets the nine element widths of character c of a Code39Line.
    static void SetChar(ElementLine& line, uint32_t c, const std::vector<uint32_t>& widths) {
        for (uint32_t k = 0; k < 9; ++k) line.Widths()[Code39CharElement(c) + k] = widths[k];
    }
};

TEST_F(Code39Test, CleanSymbolAndItsVerification) {
    ElementLine line = Code39Symbol("CODE-39 $/+%.");
    ASSERT_EQ(Decode(line), 0);
    EXPECT_STREQ(State.Text, "CODE-39 $/+%.");
    EXPECT_EQ(State.Symbology, kCode39);
    EXPECT_EQ(State.EdgeStart, 3u);

    line.Load();
    State.EdgeStart = State.EdgeIndex = 1;
    ASSERT_EQ(VerifyCandidate(), 0);
    EXPECT_EQ(State.CandidateStart, 30u);
    EXPECT_EQ(State.FoundLeft, 30u);
    EXPECT_EQ(State.FoundTop, 7u);
    EXPECT_EQ(State.FoundHeight, 0u);
    EXPECT_EQ(State.CharWidth, 39u);
    // Up to the start of the last bar of the first data character.
    EXPECT_EQ(State.FoundWidth, 39u + 3u + 39u - 3u);
    EXPECT_EQ(State.Symbology, kCode39);
}

// The start character's elements against their references (10 and 10).
TEST_F(Code39Test, StartElementThresholds) {
    struct Case {
        uint32_t element, width;
        bool accepted;
    } cases[] = {
        {0, 5, true},  {0, 6, false},    // narrow bar: at most half
        {8, 5, true},  {8, 6, false},
        {5, 5, true},  {5, 6, false},    // narrow space
        {6, 10, true}, {6, 11, false},   // wide bar: at most the reference ...
        {6, 5, true},  {6, 4, false},    // ... and at least half
        {1, 3, true},  {1, 2, false},    // the wide space against SpaceRef = e1 + e3
        {4, 4, true},  {4, 3, false},    // BarRef = e2 + e4 falls below the other wide bar
    };
    for (const Case& c : cases) {
        ElementLine line = Code39Symbol("A");
        line.Widths()[Code39CharElement(0) + c.element] = c.width;
        line.Load();
        State.EdgeIndex = 1;
        EXPECT_EQ(ReadCode39Start(), c.accepted ? kCode39Star : InvalidChar)
            << "element " << c.element << " width " << c.width;
        EXPECT_EQ(State.EdgeIndex, c.accepted ? 10u : 1u);
    }
}

TEST_F(Code39Test, StartReferencesMustBeWithinFactorFour) {
    // Bars 1 and 4 (BarRef 5), spaces 5 and 15 (SpaceRef 20 = 4 x 5): the
    // limit; one sample more on the wide space is beyond it.
    for (auto [space, accepted] : {std::pair{15u, true}, std::pair{16u, false}}) {
        ElementLine line;
        line.Space(30).NarrowWide("nwnnwnwnn", 1, 4);
        line.Widths()[2] = space;                          // e1
        line.Widths()[4] = line.Widths()[6] = line.Widths()[8] = 5;   // e3, e5, e7
        line.Space(30);
        line.Load();
        State.EdgeIndex = 1;
        EXPECT_EQ(ReadCode39Start(), accepted ? kCode39Star : InvalidChar) << space;
    }
}

TEST_F(Code39Test, CharacterElementsAtHalfAndAtTheReference) {
    // A = w n n n n w n n w; all rows stay inside the width window.
    struct Case {
        std::vector<uint32_t> widths;
        uint16_t value;
    } cases[] = {
        {{7, 3, 3, 3, 3, 7, 3, 3, 7}, 10},
        {{7, 3, 5, 3, 3, 7, 3, 3, 7}, 10},            // narrow bar at exactly half: narrow first
        {{5, 3, 3, 3, 3, 7, 3, 3, 7}, 10},            // wide bar at exactly half: wide on retry
        {{5, 3, 3, 3, 3, 5, 3, 3, 7}, 10},            // two at half
        {{10, 3, 3, 3, 3, 7, 3, 3, 7}, 10},           // a wide element at the reference
        {{11, 3, 3, 3, 3, 7, 3, 3, 7}, InvalidChar},  // above the reference
        {{7, 3, 3, 3, 3, 11, 3, 3, 7}, InvalidChar},
        {{7, 3, 3, 3, 3, 4, 3, 3, 7}, InvalidChar},   // the wide space reads narrow: no character
    };
    for (const Case& c : cases) {
        ElementLine line = Code39Symbol("A");
        SetChar(line, 1, c.widths);
        line.Load();
        State.EdgeIndex = 1;
        ASSERT_EQ(ReadCode39Start(), kCode39Star);
        State.EdgeIndex += 1;
        EXPECT_EQ(ReadCode39Char(), c.value) << ::testing::PrintToString(c.widths);
    }
}

TEST_F(Code39Test, CharacterWidthWindowIsExclusive) {
    // The start is 39 wide and d = 6: only 33 < W < 45 is a character.
    struct Case {
        std::vector<uint32_t> widths;
        uint32_t total;
        bool accepted;
    } cases[] = {
        {{7, 2, 2, 2, 2, 7, 2, 3, 7}, 34, true},
        {{7, 2, 2, 2, 2, 7, 2, 2, 7}, 33, false},
        {{8, 4, 3, 4, 3, 8, 3, 4, 7}, 44, true},
        {{8, 4, 3, 4, 3, 8, 3, 4, 8}, 45, false},
    };
    for (const Case& c : cases) {
        uint32_t sum = 0;
        for (uint32_t w : c.widths) sum += w;
        ASSERT_EQ(sum, c.total);
        ElementLine line = Code39Symbol("A");
        SetChar(line, 1, c.widths);
        line.Load();
        State.EdgeIndex = 1;
        ASSERT_EQ(ReadCode39Start(), kCode39Star);
        State.EdgeIndex += 1;
        EXPECT_EQ(ReadCode39Char(), c.accepted ? 10 : InvalidChar) << c.total;
    }
}

TEST_F(Code39Test, GapOfHalfTheStartWidthIsStillInsideTheSymbol) {
    // Gap limit 39 / 2 = 19, after the start and between data characters.
    for (uint32_t gap : {19u, 20u}) {
        ElementLine line = Code39Symbol("AB");
        line.Widths()[10] = gap;   // after the start
        EXPECT_EQ(Decode(line), gap == 19 ? 0 : 48) << gap;
    }
    State.OptionBit1 = 1;
    for (uint32_t gap : {19u, 20u}) {
        ElementLine line = Code39Symbol("AB");
        line.Widths()[20] = gap;   // between A and B
        EXPECT_EQ(Decode(line), gap == 19 ? 0 : 42) << gap;
        EXPECT_STREQ(State.Text, gap == 19 ? "AB" : "A");
    }
}

TEST_F(Code39Test, CheckCharacterAndLengths) {
    struct Case {
        const char* data;
        uint8_t checkDigit;
        uint32_t keepCheck, minLength, maxLength;
        uint16_t result;
        const char* text;
    } cases[] = {
        {"ABCD3", 1, 0, 4, 63, 0, "ABCD"},
        {"ABCD3", 1, 1, 4, 63, 0, "ABCD3"},
        {"ABCD4", 1, 0, 4, 63, 42, "ABCD4"},   // a wrong check stays, whatever OptionBit1
        {"ABCD3", 0, 0, 4, 63, 0, "ABCD3"},    // no check character: all data
        {"ABC", 0, 0, 4, 63, 48, nullptr},     // MinLength counts data characters
        {"ABCD", 0, 0, 4, 63, 0, "ABCD"},
        {"ABCX", 1, 0, 4, 63, 0, "ABC"},       // ... the check character included (33 = X)
        {"ABCX", 1, 0, 5, 63, 48, nullptr},
        {"ABCD3", 1, 0, 4, 4, 0, "ABCD"},      // MaxLength after the check is removed
        {"ABCD3", 1, 1, 4, 4, 48, nullptr},
        {"ABCDE", 0, 0, 4, 4, 48, nullptr},
    };
    for (const Case& c : cases) {
        State.CheckDigit = c.checkDigit;
        State.OptionBit12 = c.keepCheck;
        State.MinLength = uint16_t(c.minLength);
        State.MaxLength = uint16_t(c.maxLength);
        const uint16_t r = Decode(Code39Symbol(c.data));
        EXPECT_EQ(r, c.result) << c.data << " min " << c.minLength << " max " << c.maxLength;
        if (c.text != nullptr && r == c.result) {
            EXPECT_STREQ(State.Text, c.text) << c.data;
            EXPECT_EQ(State.Symbology, kCode39);
        }
    }
}

TEST_F(Code39Test, SymbolWithoutStop) {
    // Without a stop the symbol is incomplete: 48, or 42 with OptionBit1
    // when the length rules hold.
    ElementLine line = Code39Line("*ABCDE");
    EXPECT_EQ(Decode(line), 48);
    State.OptionBit1 = 1;
    EXPECT_EQ(Decode(line), 42);
    EXPECT_STREQ(State.Text, "ABCDE");
    EXPECT_EQ(State.Symbology, kCode39);
    State.MaxLength = 4;
    EXPECT_EQ(Decode(line), 48);
    State.MaxLength = 63;
    State.MinLength = 6;
    EXPECT_EQ(Decode(line), 48);
}

TEST_F(Code39Test, OneHundredTwentyEightCharactersWithoutStop) {
    fixture::Code39Geometry g{2, 5, 2, 20};
    std::string data;
    for (int i = 0; i < 130; ++i) data += kCode39Mod43Chars[i % 43];   // no '*'
    // 128 characters end the read, stop or not, with 63 characters kept.
    ElementLine line = Code39Line("*" + data, g);
    ASSERT_EQ(Decode(line), 42);
    EXPECT_EQ(std::string(State.Text), data.substr(0, 63));
    EXPECT_EQ(State.Symbology, kCode39);
    // 127 characters and the quiet zone: an ordinary incomplete symbol.
    EXPECT_EQ(Decode(Code39Line("*" + data.substr(0, 127), g)), 48);
}

TEST_F(Code39Test, StartFollowedByStartIsNoCandidate) {
    ElementLine line = Code39Symbol("*AB");
    line.Load();
    State.EdgeIndex = 1;
    EXPECT_EQ(VerifyCode39(), 48);
    EXPECT_EQ(Decode(line), 48);
    // The scan moves on; the second '*' starts the symbol "AB".
    State.EdgeStart = 3;
    uint16_t r = 48;
    while (r == 48 && State.Edges[State.EdgeStart] + 50 < State.LineLength) r = DecodeNextCandidate();
    EXPECT_EQ(r, 0);
    EXPECT_STREQ(State.Text, "AB");
}

TEST_F(Code39Test, CharacterCutShortByTheLineEndIsNotRead) {
    // W = w w w n n n n n n: its first four elements alone form W's mask.
    // Cutting the line before W's fifth element must not read a W.
    State.OptionBit1 = 1;
    ElementLine line = Code39Symbol("0W");
    line.Load();
    State.LineLength = State.Edges[Code39CharElement(2) + 4];
    State.EdgeStart = 1;
    ASSERT_EQ(DecodeNextCandidate(), 42);
    EXPECT_STREQ(State.Text, "0");
}

TEST_F(Code39Test, UnconfirmedReadEndsTheTrialAtThatCandidate) {
    // All families enabled: the Code 39 42 is the answer at this candidate.
    State.SymbologyMask = 0x1FF;
    State.CheckDigit = 1;
    ASSERT_EQ(Decode(Code39Symbol("ABCD4")), 42);
    EXPECT_STREQ(State.Text, "ABCD4");
    EXPECT_EQ(State.Symbology, kCode39);
    EXPECT_EQ(State.EdgeStart, 3u);
}

}  // namespace
}  // namespace zorv
