#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/call_state.h"
#include "fixtures/symbol_lines.h"
#include "image/hot_paths.h"
#include "symbologies/catalogue.h"
#include "symbologies/decoders.h"

namespace zorv {
namespace {

using fixture::ElementLine;
using fixture::LoadForDecode;
using fixture::Reversed;
using fixture::UpcGeometry;

class UpcEanTest : public ::testing::Test {
protected:
    void SetUp() override { fixture::ResetDecodeSettings(); }
    std::string Text() const { return std::string(State.Text); }
};

// A digit's four elements between two bars, the cursor on its first element.
void LoadDigit(const std::vector<uint32_t>& elements, bool firstIsBar) {
    ElementLine line;
    line.Space(20);
    if (!firstIsBar) line.Bar(3);
    for (size_t k = 0; k < elements.size(); ++k) {
        const bool bar = (k % 2 == 0) == firstIsBar;
        bar ? line.Bar(elements[k]) : line.Space(elements[k]);
    }
    if (firstIsBar) line.Bar(3);
    line.Space(20);
    line.Load();
    State.EdgeIndex = firstIsBar ? 1 : 2;
}

std::vector<uint32_t> Scaled(const char* widths, uint32_t module) {
    std::vector<uint32_t> out;
    for (const char* w = widths; *w != '\0'; ++w) out.push_back(static_cast<uint32_t>(*w - '0') * module);
    return out;
}

TEST_F(UpcEanTest, ReadsEveryDigitOfEverySet) {
    for (uint32_t module : {1u, 2u, 3u, 4u}) {
        for (int32_t v = 0; v < 30; ++v) {
            // 0..9 set A, 10..19 set B (space first), then set C (bar first)
            // which reads as 0..9 again.
            const uint32_t d = static_cast<uint32_t>(v % 10);
            const char* widths = v < 10 ? kEanSetAWidths[d] : v < 20 ? EanSetBWidths(d) : EanSetCWidths(d);
            LoadDigit(Scaled(widths, module), v >= 20);
            const uint32_t start = State.EdgeIndex;
            EXPECT_EQ(ReadUpcDigit(0), v < 20 ? v : v - 20) << "value " << v << " module " << module;
            EXPECT_EQ(State.EdgeIndex, start + 4);
            EXPECT_EQ(State.ResyncPos, State.Edges[start + 4]);
        }
    }
}

TEST_F(UpcEanTest, WidthTestComparesWithTheDigitsOwnWidth) {
    // Digit 0 (3 2 1 1) at 78, 80 and 62 samples, after a first digit of 70.
    struct Case {
        std::vector<uint32_t> elements;
        int32_t expected;
    };
    const Case cases[] = {
        {{33, 22, 12, 11}, 0},    // 78: 8 * 8 = 64 < 78
        {{33, 23, 12, 12}, -1},   // 80: 8 * 10 = 80, not below 80
        {{27, 18, 9, 8}, -1},     // 62: 8 * 8 = 64, not below 62
    };
    for (const Case& c : cases) {
        LoadDigit(c.elements, false);
        EXPECT_EQ(ReadUpcDigit(0), 0);
        LoadDigit(c.elements, false);
        State.ResyncPos = 0;
        EXPECT_EQ(ReadUpcDigit(70), c.expected);
        EXPECT_EQ(State.EdgeIndex, 6u);   // moved by 4 also on failure
        if (c.expected < 0) EXPECT_EQ(State.ResyncPos, 0u);
    }
}

TEST_F(UpcEanTest, GuardLimits) {
    EXPECT_TRUE(SetGuardLimits(4, 16));
    EXPECT_EQ(State.GuardBarMax, 12u);
    EXPECT_EQ(State.GuardSpaceMax, 48u);
    EXPECT_FALSE(SetGuardLimits(4, 17));
    EXPECT_FALSE(SetGuardLimits(17, 4));
}

TEST_F(UpcEanTest, VerificationReadsTwoDigits) {
    LoadForDecode(fixture::Ean13Line("5901234123457", {.module = 2, .quiet = 40}));
    State.ScanLinePos = 9;
    ASSERT_EQ(VerifyUpcEan(), 0);
    EXPECT_EQ(State.Symbology, UpcEanFamily);
    EXPECT_EQ(State.CharValue, 9);    // set A
    EXPECT_EQ(State.CharValue2, 10);  // set B
    EXPECT_EQ(State.CharWidth, 14u);
    EXPECT_EQ(State.FoundLeft, 40u);
    EXPECT_EQ(State.FoundWidth, 17u * 2);   // guard and two digits
    EXPECT_EQ(State.FoundTop, 9u);
}

struct DecodeCase {
    const char* name;
    ElementLine line;
    uint32_t mask;
    uint16_t result;
    uint8_t symbology;
    const char* text;        // without OptionBit12
    const char* fullText;    // with OptionBit12
};

TEST_F(UpcEanTest, MembersAndMaskRules) {
    const ElementLine ean13 = fixture::Ean13Line("5901234123457");
    const ElementLine upcA = fixture::UpcALine("036000291452");
    const ElementLine ean8 = fixture::Ean8Line("96385074");
    // 0 425261, check digit 4 in the parity pattern.
    const ElementLine upcE = fixture::UpcELine("425261", kUpcEParity[4]);
    const DecodeCase cases[] = {
        {"EAN-13", ean13, 0xFFFFFFFF, 0, kEan13, "590123412345", "5901234123457"},
        {"EAN-13 backwards", Reversed(ean13), 0xFFFFFFFF, 0, kEan13, "590123412345", "5901234123457"},
        {"EAN-13, UPC-A only", ean13, 0x004, 48, 0, nullptr, nullptr},
        {"EAN-13, EAN-13 and UPC-A", ean13, 0x005, 0, kEan13, "590123412345", "5901234123457"},
        {"EAN-13, EAN-8 and UPC-E", ean13, 0x00A, 48, 0, nullptr, nullptr},
        {"UPC-A", upcA, 0xFFFFFFFF, 0, kUpcA, "003600029145", "0036000291452"},
        {"UPC-A backwards", Reversed(upcA), 0x004, 0, kUpcA, "003600029145", "0036000291452"},
        {"UPC-A, EAN-13 only", upcA, 0x001, 0, kEan13, "003600029145", "0036000291452"},
        {"UPC-A, EAN-13 and UPC-A", upcA, 0x005, 0, kUpcA, "003600029145", "0036000291452"},
        {"EAN-8", ean8, 0x002, 0, kEan8, "9638507", "96385074"},
        {"EAN-8 backwards", Reversed(ean8), 0xFFFFFFFF, 0, kEan8, "9638507", "96385074"},
        {"EAN-8, others only", ean8, 0x00D, 48, 0, nullptr, nullptr},
        {"UPC-E", upcE, 0x008, 0, kUpcE, "04210000526", "042100005264"},
        {"UPC-E, others only", upcE, 0x007, 48, 0, nullptr, nullptr},
        {"UPC-E number system 1", fixture::UpcELine("425261", "ABAABB"), 0xFFFFFFFF, 48, 0, nullptr, nullptr},
    };
    for (const DecodeCase& c : cases) {
        for (uint32_t module : {1u, 2u, 4u}) {
            for (uint32_t keep : {0u, 1u}) {
                SCOPED_TRACE(std::string(c.name) + " module " + std::to_string(module) + " keep " +
                             std::to_string(keep));
                // Rebuild the line at this module width by scaling it.
                ElementLine line = c.line;
                for (size_t k = 1; k + 1 < line.Widths().size(); ++k) line.Widths()[k] = line.Widths()[k] / 3 * module;
                State.SymbologyMask = c.mask;
                State.OptionBit12 = keep;
                LoadForDecode(line);
                ASSERT_EQ(DecodeUpcEan(), c.result);
                if (c.result != 0) continue;
                EXPECT_EQ(State.Symbology, c.symbology);
                EXPECT_EQ(Text(), keep ? c.fullText : c.text);
            }
        }
    }
}

TEST_F(UpcEanTest, WrongCheckDigitIsReportedOnlyWhenUnconfirmedReadsAreAccepted) {
    struct Case {
        const char* name;
        ElementLine line;
        uint8_t symbology;
        const char* text;
    };
    const Case cases[] = {
        {"EAN-13", fixture::Ean13Line("5901234123458"), kEan13, "5901234123458"},
        {"UPC-A", fixture::UpcALine("036000291453"), kUpcA, "0036000291453"},
        {"EAN-8", fixture::Ean8Line("96385075"), kEan8, "96385075"},
        // The parity pattern of check digit 5 on digits whose check is 4.
        {"UPC-E", fixture::UpcELine("425261", kUpcEParity[5]), kUpcE, "042100005265"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State.OptionBit1 = 0;
        LoadForDecode(c.line);
        EXPECT_EQ(DecodeUpcEan(), 48);
        State.OptionBit1 = 1;
        LoadForDecode(c.line);
        EXPECT_EQ(DecodeUpcEan(), 42);
        EXPECT_EQ(State.Symbology, c.symbology);
        EXPECT_EQ(Text(), c.text);
    }
}

// Eight digits with a centre guard after the fourth are an EAN-8 only when an
// end guard follows: not when a ninth digit does (part of a longer symbol),
// nor when the line ends. All-zero digits always have a matching check digit.
TEST_F(UpcEanTest, EightDigitsWithoutAnEndGuardAreNoEan8) {
    LoadForDecode(fixture::Ean8Line("00000000"));
    ASSERT_EQ(DecodeUpcEan(), 0);
    EXPECT_EQ(State.Symbology, kEan8);
    EXPECT_EQ(Text(), "0000000");

    LoadForDecode(fixture::UpcEanLine("0000", "AAAA", "00000"));
    EXPECT_EQ(DecodeUpcEan(), 48);

    ElementLine cut = fixture::Ean8Line("00000000");
    cut.Widths().resize(cut.Widths().size() - 4);   // no end guard, no quiet zone
    LoadForDecode(cut);
    EXPECT_EQ(DecodeUpcEan(), 48);
}

// A symbol is read after a quiet zone of five modules (of a seventh of the
// first digit) before its first guard, or the start of a line from the
// image's border (a line decoded on its own is one); six digits are a UPC-E
// symbol only before five modules after its end guard's last bar, or the
// line's end.
TEST_F(UpcEanTest, QuietZonesOfFiveModules) {
    constexpr uint32_t kModule = 3;
    const ElementLine upcE = fixture::UpcELine("425261", kUpcEParity[4], {kModule, 0});
    const ElementLine ean13 = fixture::Ean13Line("4006381333931", {kModule, 0});
    const struct {
        const char* name;
        const ElementLine& symbol;
        uint32_t before, after;
        bool barsAround;   // a bar before the symbol and one after it
        uint16_t result;
        const char* text;
    } cases[] = {
        {"UPC-E, five modules each side, between bars", upcE, 5 * kModule, 5 * kModule, true, 0, "04210000526"},
        {"UPC-E, four modules before, after a bar", upcE, 4 * kModule, 5 * kModule, true, 48, nullptr},
        {"UPC-E, four modules after, then a bar", upcE, 5 * kModule, 4 * kModule, true, 48, nullptr},
        {"UPC-E, the line starts at the start guard", upcE, 0, 40, false, 0, "04210000526"},
        {"UPC-E, the line ends after the end guard", upcE, 40, 0, false, 0, "04210000526"},
        {"EAN-13, five modules before, after a bar", ean13, 5 * kModule, 2 * kModule, true, 0, "400638133393"},
        {"EAN-13, four modules before, after a bar", ean13, 4 * kModule, 40, true, 48, nullptr},
        {"EAN-13, a pixel short of five modules", ean13, 5 * kModule - 1, 40, true, 48, nullptr},
    };
    // The fast form tells a missing quiet zone before verifying the start;
    // both forms must draw the line at the same pixel.
    for (const auto& c : cases) {
        for (const PathForm form : {PathForm::Fast, PathForm::Plain}) {
            SCOPED_TRACE(::testing::Message() << c.name << (form == PathForm::Fast ? ", fast" : ", plain"));
            ElementLine symbol = c.symbol;
            symbol.Widths().front() = c.before;
            symbol.Widths().back() = c.after;
            ElementLine line;
            if (c.barsAround) line.Space(40).Bar(kModule);
            for (size_t k = 0; k < symbol.Widths().size(); ++k)
                k % 2 == 0 ? line.Space(symbol.Widths()[k]) : line.Bar(symbol.Widths()[k]);
            if (c.barsAround) line.Bar(kModule).Space(40);
            LoadForDecode(line);
            if (c.barsAround) {   // the first guard's first bar, after the bar before it
                State.EdgeStart = State.EdgeIndex = 3;
                State.CandidateStart = State.Edges[3];
            }
            HotPathForm = form;
            const uint16_t result = DecodeUpcEan();
            HotPathForm = PathForm::Fast;
            EXPECT_EQ(result, c.result);
            if (c.text != nullptr) EXPECT_EQ(Text(), c.text);
        }
    }
}

TEST_F(UpcEanTest, LengthSettingsDoNotApply) {
    State.MinLength = 20;
    State.MaxLength = 20;
    LoadForDecode(fixture::Ean8Line("96385074"));
    EXPECT_EQ(DecodeUpcEan(), 0);
    EXPECT_EQ(Text(), "9638507");
}

TEST_F(UpcEanTest, ArrangeRejectsMixedDirectionsAndWrongCounts) {
    struct Case {
        std::vector<uint8_t> raw;
        int32_t mask;
        const char* text;
    };
    const Case cases[] = {
        // Forward EAN-8: left set A, right digits 20..29.
        {{1, 2, 3, 4, 25, 26, 27, 28}, 0xF0, "12345678"},
        // Backward EAN-8: right half first (read as set B), left half reversed (30..39).
        {{18, 17, 16, 15, 34, 33, 32, 31}, 0xF0, "12345678"},
        // A backward left digit of set B reads as set A plus 20.
        {{18, 17, 16, 15, 34, 33, 22, 31}, 0xB0, "12345678"},
        {{1, 2, 3, 4, 35, 26, 27, 28}, -1, nullptr},        // odd and reversed digits at once
        {{11, 12, 13, 14, 25, 26, 27, 28}, -1, nullptr},    // neither
        {{1, 2, 3, 4, 5, 26, 27, 28}, -1, nullptr},         // five digits left of the centre
        {{1, 12, 3, 4, 5, 6}, 0x2F, "123456"},              // UPC-E
        {{1, 12, 3, 4, 5, 26}, -1, nullptr},
    };
    for (const Case& c : cases) {
        char buffer[16] = {};
        for (size_t k = 0; k < c.raw.size(); ++k) buffer[k] = static_cast<char>(c.raw[k]);
        EXPECT_EQ(ArrangeUpcDigits(buffer, static_cast<uint32_t>(c.raw.size())), c.mask);
        if (c.text != nullptr) EXPECT_EQ(std::string(buffer), c.text);
    }
    char buffer[16] = {};
    EXPECT_EQ(ArrangeUpcDigits(buffer, 7), -1);
}

}  // namespace
}  // namespace zorv
