#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "api/call_state.h"
#include "fixtures/symbol_lines.h"
#include "symbologies/catalogue.h"
#include "symbologies/decoders.h"

namespace zorv {
namespace {

using fixture::Code128Line;
using fixture::Code128WithCheck;
using fixture::LoadForDecode;

class Code128Test : public ::testing::Test {
protected:
    void SetUp() override { fixture::ResetDecodeSettings(); }

    uint16_t Decode(const std::vector<uint16_t>& values, uint32_t module = 2) {
        LoadForDecode(Code128Line(values, module));
        return DecodeCode128();
    }
    std::string Text() const { return std::string(State.Text); }
};

// The values given followed by two more data values (of 0..95, characters
// in code sets A and B, digit pairs in C) chosen so that the check value
// comes out as wanted.
std::vector<uint16_t> WithCheckValue(const std::vector<uint16_t>& values, uint16_t check) {
    for (uint16_t a = 0; a < 96; ++a) {
        for (uint16_t b = 0; b < 96; ++b) {
            std::vector<uint16_t> v = values;
            v.push_back(a);
            v.push_back(b);
            if (Code128CheckValue(v.data(), static_cast<uint32_t>(v.size())) == check) return v;
        }
    }
    ADD_FAILURE() << "no data values give check " << check;
    return values;
}

TEST_F(Code128Test, ReadsEveryValueAtSeveralModuleWidths) {
    for (uint32_t module : {1u, 2u, 3u, 5u}) {
        for (uint16_t v = 0; v < kCode128Count; ++v) {
            LoadForDecode(Code128Line({v, kCode128Stop}, module));
            EXPECT_EQ(ReadCode128Char(), v) << "value " << v << " module " << module;
            EXPECT_EQ(State.EdgeIndex, 7u);
        }
    }
}

TEST_F(Code128Test, SimilarEdgeDistancesIgnoreBarGrowth) {
    // Every bar two samples wider and every space two narrower at 4 samples
    // a module: bar-to-bar and space-to-space distances are unchanged.
    for (uint16_t v : {0, 17, 64, 101, 105}) {
        fixture::ElementLine line = Code128Line({v, kCode128Stop}, 4);
        auto& w = line.Widths();
        for (size_t k = 1; k + 1 < w.size(); ++k) w[k] += (k % 2 == 1) ? 2 : -2;
        w[0] += 2;   // keep the bar starts where they were
        LoadForDecode(line);
        EXPECT_EQ(ReadCode128Char(), v) << v;
    }
}

TEST_F(Code128Test, DistanceRoundingOutsideTwoToSevenIsNoCharacter) {
    struct Case {
        std::vector<uint32_t> elements;   // bar space bar space bar space, in samples
        uint16_t expected;
        uint32_t cursorAfter;
    };
    const Case cases[] = {
        // p = 22: 15 samples are 7.5 modules, rounded up to 8.
        {{8, 7, 1, 2, 2, 2}, InvalidChar, 1},
        // 2 samples of 22 are exactly 1 module.
        {{1, 1, 6, 6, 4, 4}, InvalidChar, 1},
        // 3 samples of 22 are 1.5 modules, rounded up to 2: 'A' (1 1 1 3 2 3)
        // with its second distance measured as 3 samples.
        {{3, 1, 2, 6, 4, 6}, 33, 7},
        // Distances of 2, 2, 2, 2 and 7 modules, all in range, are no
        // character's: the element is passed over, and nothing is found.
        {{2, 2, 2, 2, 2, 12}, InvalidChar, 7},
    };
    for (const Case& c : cases) {
        fixture::ElementLine line;
        line.Space(20);
        for (size_t k = 0; k < c.elements.size(); ++k) (k % 2 == 0) ? line.Bar(c.elements[k]) : line.Space(c.elements[k]);
        line.Bar(4).Space(20);
        LoadForDecode(line);
        EXPECT_EQ(ReadCode128Char(), c.expected);
        EXPECT_EQ(State.EdgeIndex, c.cursorAfter);
    }
}

TEST_F(Code128Test, CodeSetCWithFnc1) {
    const std::vector<uint16_t> v = Code128WithCheck({kCode128StartC, 12, 34, kCode128Fnc1, 56});
    EXPECT_EQ(Decode(v), 0);
    EXPECT_EQ(State.Symbology, kCode128);
    EXPECT_EQ(Text(), "1234\x88" "56");
    // The check value (97) stays as two digits when asked for.
    State.OptionBit12 = 1;
    EXPECT_EQ(Decode(v), 0);
    EXPECT_EQ(Text(), "1234\x88" "5697");
}

TEST_F(Code128Test, CodeChangesShiftAndFunctionCodes) {
    struct Case {
        std::vector<uint16_t> values;
        std::string text;
    };
    const Case cases[] = {
        // Start B "Ab", Code C 12 34, Code A, control character 0x01 (value 65).
        {{kCode128StartB, 33, 66, kCode128CodeC, 12, 34, kCode128CodeA, 65}, "Ab1234\x01"},
        // Start A "A", Shift to B for one 'a', then set A again: 0x01.
        {{kCode128StartA, 33, kCode128Shift, 65, 65}, "Aa\x01"},
        // Start B, Shift to A for one control character, then 'a'.
        {{kCode128StartB, 33, kCode128Shift, 65, 65}, "A\x01" "a"},
        // Function codes in sets A and B, FNC4 of each set.
        {{kCode128StartA, kCode128Fnc1, kCode128Fnc2, kCode128Fnc3, kCode128CodeA}, "\x80\x81\x82\x83"},
        {{kCode128StartB, kCode128Fnc1, kCode128Fnc2, kCode128Fnc3, kCode128CodeB}, "\x84\x85\x86\x87"},
        // A start value met as data has no character.
        {{kCode128StartB, 33, kCode128StartA, 34, 35}, "A\xff" "BC"},
    };
    State.MinLength = 1;
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(Code128WithCheck(c.values)), 0) << c.text;
        EXPECT_EQ(Text(), c.text);
    }
}

TEST_F(Code128Test, CheckValueIsTranslatedAsDataAndRemoved) {
    struct Case {
        std::vector<uint16_t> data;   // start and data before the chosen last value
        uint16_t check;
        std::string checkBytes;       // the check value's translation
    };
    const Case cases[] = {
        {{kCode128StartB, 33, 34, 35}, kCode128CodeB, "\x87"},      // FNC4 in set B
        {{kCode128StartB, 33, 34, 35}, kCode128CodeC, "\xff"},      // a code change
        {{kCode128StartA, 33, 34, 35}, kCode128Shift, "\xff"},      // Shift
        {{kCode128StartA, 33, 34, 35}, kCode128CodeA, "\x83"},      // FNC4 in set A
        {{kCode128StartB, 33, 34, kCode128CodeC, 10, 20}, kCode128CodeB, "\xff\xff"},
        {{kCode128StartC, 10, 20, 30}, 42, "42"},
        {{kCode128StartC, 10, 20, 30}, kCode128Fnc1, "\x88"},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> values = WithCheckValue(c.data, c.check);
        values.push_back(c.check);
        values.push_back(kCode128Stop);
        ASSERT_EQ(Code128CheckValue(values.data(), static_cast<uint32_t>(values.size() - 2)), c.check);

        State.OptionBit12 = 0;
        ASSERT_EQ(Decode(values), 0);
        const std::string data = Text();
        State.OptionBit12 = 1;
        ASSERT_EQ(Decode(values), 0);
        EXPECT_EQ(Text(), data + c.checkBytes) << "check " << c.check;
    }
}

TEST_F(Code128Test, WrongCheckIsUnconfirmedWithTheCheckInTheText) {
    std::vector<uint16_t> v = Code128WithCheck({kCode128StartB, 33, 34, 35, 36});
    v[v.size() - 2] = static_cast<uint16_t>((v[v.size() - 2] + 1) % 96);
    for (uint32_t bit1 : {0u, 1u}) {
        State.OptionBit1 = bit1;
        EXPECT_EQ(Decode(v), 42);
        EXPECT_EQ(Text().substr(0, 4), "ABCD");
        EXPECT_EQ(Text().size(), 5u);
    }
}

TEST_F(Code128Test, LengthRulesCountDataBytes) {
    // Start C 12 34: four data bytes, and a check value of two more.
    const std::vector<uint16_t> v = Code128WithCheck({kCode128StartC, 12, 34});
    struct Case {
        uint16_t min, max;
        uint32_t keepCheck;
        uint16_t result;
    };
    const Case cases[] = {
        {4, 63, 0, 0}, {5, 63, 0, 48},   // the check's two digits do not count
        {5, 63, 1, 48},                  // not even when kept
        {1, 4, 0, 0},  {1, 3, 0, 48},
        {1, 4, 1, 0},                    // a kept check does not count for the maximum either
    };
    for (const Case& c : cases) {
        State.MinLength = c.min;
        State.MaxLength = c.max;
        State.OptionBit12 = c.keepCheck;
        EXPECT_EQ(Decode(v), c.result) << c.min << ".." << c.max;
        if (c.result != 0) EXPECT_EQ(Text(), "");
    }
}

TEST_F(Code128Test, CheckAloneAfterTheStartIsTooShort) {
    State.MinLength = 1;
    EXPECT_EQ(Decode(Code128WithCheck({kCode128StartB})), 48);
}

TEST_F(Code128Test, FirstCharacterMustBeData) {
    // The stop or a start value right after the start character.
    for (uint16_t second : {kCode128Stop, kCode128StartA, kCode128StartC}) {
        LoadForDecode(Code128Line({kCode128StartB, second, 33, 34, 35, kCode128Stop}));
        EXPECT_EQ(VerifyCode128(), 48) << second;
        EXPECT_EQ(DecodeCode128(), 48) << second;
    }
}

TEST_F(Code128Test, VerificationSetsTheFoundValues) {
    LoadForDecode(Code128Line(Code128WithCheck({kCode128StartB, 33, 34}), 3));
    State.ScanLinePos = 17;
    ASSERT_EQ(VerifyCode128(), 0);
    EXPECT_EQ(State.Symbology, kCode128);
    EXPECT_EQ(State.CharValue, kCode128StartB);
    EXPECT_EQ(State.CharValue2, 33);
    EXPECT_EQ(State.CharWidth, 33u);
    EXPECT_EQ(State.FoundLeft, 40u);
    // Two characters less the last space of the second ('A' is 1 1 1 3 2 3).
    EXPECT_EQ(State.FoundWidth, 66u - 9u);
    EXPECT_EQ(State.FoundTop, 17u);
    EXPECT_EQ(State.FoundHeight, 0u);
    EXPECT_EQ(State.EdgeIndex, 13u);
}

TEST_F(Code128Test, NoStopIsUnconfirmedOnlyWhenAllowed) {
    // The stop's bars broken: the last value read is the check value, which
    // without a stop counts as data.
    std::vector<uint16_t> v = Code128WithCheck({kCode128StartB, 33, 34, 35, 36});
    v.pop_back();
    fixture::ElementLine line = Code128Line(v);
    line.Widths().back() -= 40;     // no quiet zone after the check character
    line.Bar(2).Space(18).Bar(2);   // but no character
    line.Space(40);
    LoadForDecode(line);
    EXPECT_EQ(DecodeCode128(), 48);

    State.OptionBit1 = 1;
    LoadForDecode(line);
    EXPECT_EQ(DecodeCode128(), 42);
    std::string expected = "ABCD";
    expected += static_cast<char>(kCode128SetB[v.back()]);
    EXPECT_EQ(Text(), expected);

    State.MaxLength = 4;
    LoadForDecode(line);
    EXPECT_EQ(DecodeCode128(), 48);
}

TEST_F(Code128Test, FullTextWithoutStopKeeps63Bytes) {
    // 127 data values and no stop: Text is full of values.
    std::vector<uint16_t> v{kCode128StartB};
    for (int k = 0; k < 140; ++k) v.push_back(static_cast<uint16_t>(16 + k % 10));   // '0'..'9'
    State.MaxLength = 20;
    EXPECT_EQ(Decode(v, 1), 42);
    EXPECT_EQ(State.Symbology, kCode128);
    std::string expected;
    for (int k = 0; k < 63; ++k) expected += static_cast<char>('0' + k % 10);
    EXPECT_EQ(Text(), expected);
}

TEST_F(Code128Test, TranslationRejectsAValueListWithoutStart) {
    std::memset(State.Text, 0, sizeof State.Text);
    const uint16_t values[] = {33, 34, kCode128Stop};
    std::memcpy(State.Text, values, sizeof values);
    EXPECT_EQ(TranslateCode128(3), 48);
    EXPECT_EQ(Text(), "");
}

// The division-free range test against the rounding it stands for, for the
// character widths of Code 128 and EAN/UPC: every small width pair, up to
// twice the character's width (so that quotients above each upper bound of
// its 32-bit form are met for both), and widths near 2^32 where ToModules
// takes its 64-bit path.
TEST(ModuleRounding, RangeTestAgreesWithTheRoundedQuotient) {
    const auto check = [](auto modules, uint32_t t, uint32_t p) {
        constexpr uint32_t M = decltype(modules)::value;
        const uint64_t n = ToModules<M>(t, p);
        for (uint32_t lo = 1; lo <= 8; ++lo)
            for (uint32_t hi = lo; hi <= 8; ++hi)
                ASSERT_EQ(RoundsWithin<M>(t, p, lo, hi), lo <= n && n <= hi)
                    << M << " modules, t " << t << ", p " << p << ", " << lo << ".." << hi;
    };
    for (uint32_t p = 1; p <= 120; ++p)
        for (uint32_t t = 0; t <= 2 * p; ++t) {
            check(std::integral_constant<uint32_t, 11>{}, t, p);
            check(std::integral_constant<uint32_t, 7>{}, t, p);
        }
    for (const uint32_t p : {0xFFFFFFFFu, 0x80000001u, 0x12345679u, 0x04000000u, 0x03FFFFFFu})
        for (const uint32_t t : {p / 11 * 3, p / 7 * 2, p / 2, p - 1, p})
            check(std::integral_constant<uint32_t, 11>{}, t, p);
}

// The fast verification passes over characters whose first two edge
// distances do not round to a start's 3 and 2 modules without reading them.
// Over start characters stretched element by element onto and across every
// rounding threshold, and over arbitrary element widths, it must decide as
// the full reading does and, where it verifies, find the same.
TEST_F(Code128Test, EarlyEndOfTheVerificationDecidesAsTheFullReading) {
    fixture::FormComparison forms{VerifyCode128};
    for (uint16_t start : {kCode128StartA, kCode128StartB, kCode128StartC}) {
        // Module 2 samples, every element of the start one sample narrower,
        // as wide or one wider: distances on, beside and across the half
        // modules where the rounding turns (2.5 modules: 5 samples of 22).
        for (uint32_t combination = 0; combination < 729; ++combination) {
            fixture::ElementLine line = Code128Line({start, 33, 34, kCode128Stop}, 2);
            for (uint32_t k = 0, c = combination; k < 6; ++k, c /= 3) line.Widths()[1 + k] += c % 3 - 1;
            forms.Compare(line);
        }
    }
    // Widths about the bound of the 32-bit ratio test.
    for (uint32_t k = 1; k <= 6; ++k) {
        for (const uint32_t width : {(1u << 30) - 1, 1u << 30, 1u << 28}) {
            fixture::ElementLine line = Code128Line({kCode128StartB, 33, 34, kCode128Stop}, 2);
            line.Widths()[k] = width;
            forms.Compare(line);
        }
    }
    forms.CompareRandomLines(5, 3000, 12, 14);
    // The comparison means something only if both outcomes occur.
    EXPECT_GT(forms.verified, 20u);
    EXPECT_GT(forms.tried - forms.verified, 1000u);
}

}  // namespace
}  // namespace zorv
