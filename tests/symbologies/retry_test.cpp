// Resuming a decode on a neighbouring line: each family asks for the kind of
// transition at which its last good character ended (Code 128, Interleaved
// 2 of 5 and the right half of EAN/UPC a bar start; Codabar and the left
// half of EAN/UPC a bar end), so that reading goes on exactly where it broke.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/call_state.h"
#include "fixtures/symbol_lines.h"
#include "image/tiny_image.h"
#include "symbologies/catalogue.h"
#include "symbologies/decoders.h"
#include "symbologies/dispatch.h"

namespace zorv {
namespace {

using fixture::ElementLine;

// The family's lines are image rows 0 to 4; the reader decodes row 3, which
// is broken at one character, and row 4 differs from it in that character,
// so the text tells that reading went on there.
class RetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::ResetDecodeSettings();
        State.MinLength = 1;
        State.OptionBit2 = 1;
        State.LineCount = 5;
        State.ScanLineIndex = 3;
    }

    // Rows 0..2 and 4 show `other`, row 3 shows `own`.
    uint16_t DecodeRow3(const ElementLine& own, const ElementLine& other, uint16_t (*decode)()) {
        const uint32_t width = own.Length() > other.Length() ? own.Length() : other.Length();
        test::TinyImage image(width, 5, 8);
        for (uint32_t y = 0; y < 5; ++y) {
            const std::vector<uint32_t>& w = (y == 3 ? own : other).Widths();
            uint32_t x = 0;
            for (size_t k = 0; k < w.size(); ++k) {
                if (k % 2 == 1) image.BarRun(x, x + w[k], y);
                x += w[k];
            }
        }
        image.Install();
        State.ScanStartX = State.ScanStartY = State.ScanEndY = 0;
        State.ScanEndX = static_cast<int32_t>(width);
        State.StepToX = 0;
        State.StepToY = 100;
        State.LineOffset = 0;
        State.LineLength = width;
        State.CurrentLine = 3;
        LoadScanLine(3);
        own_ = std::vector<uint32_t>(State.Edges, State.Edges + State.EdgeEntries);
        State.EdgeStart = State.EdgeIndex = 1;
        State.CandidateStart = State.Edges[1];
        return decode();
    }

    // Edges hold row 3 again after the decode.
    void ExpectOwnLine() const {
        EXPECT_EQ(std::vector<uint32_t>(State.Edges, State.Edges + State.EdgeEntries), own_);
        EXPECT_EQ(State.CurrentLine, 3u);
    }

    std::string Text() const { return std::string(State.Text); }

private:
    std::vector<uint32_t> own_;
};

TEST_F(RetryTest, Code128ResumesAtABarStart) {
    using fixture::Code128WithCheck;
    const ElementLine other = fixture::Code128Line(Code128WithCheck({kCode128StartB, 33, 34, 56, 36, 37}), 3, 20);
    ElementLine own = fixture::Code128Line(Code128WithCheck({kCode128StartB, 33, 34, 35, 36, 37}), 3, 20);
    own.Widths()[1 + 6 * 3] += 60;   // the first bar of the third data character: no value
    EXPECT_EQ(DecodeRow3(own, other, DecodeCode128), 0);
    EXPECT_EQ(Text(), "ABXDE");
    ExpectOwnLine();

    State.OptionBit2 = 0;
    EXPECT_EQ(DecodeRow3(own, other, DecodeCode128), 48);
}

TEST_F(RetryTest, CodabarResumesAtABarEnd) {
    const ElementLine other = fixture::CodabarLine("a12945b", {.quiet = 20});
    ElementLine own = fixture::CodabarLine("a12345b", {.quiet = 20});
    own.Widths()[1 + 8 * 3] = 11;   // a bar wider than BarRef in '3'
    EXPECT_EQ(DecodeRow3(own, other, DecodeCodabar), 0);
    EXPECT_EQ(Text(), "a12945b");
    ExpectOwnLine();
}

TEST_F(RetryTest, I2of5ResumesAtABarStart) {
    const ElementLine other = fixture::I2of5Line("129956", {.quiet = 20});
    ElementLine own = fixture::I2of5Line("123456", {.quiet = 20});
    own.Widths()[5 + 10] = 11;   // a bar wider than BarRef in the second pair
    EXPECT_EQ(DecodeRow3(own, other, DecodeI2of5), 0);
    EXPECT_EQ(Text(), "129956");
    ExpectOwnLine();
}

// digits with their EAN-13 check digit appended.
std::string WithEanCheck(std::string digits) {
    digits += '0';
    digits.back() = EanCheckDigit(digits.c_str(), 13);
    return digits;
}

TEST_F(RetryTest, UpcEanResumesAtABarEndLeftAndABarStartRight) {
    struct Case {
        const char* name;
        std::string own, other;
        uint32_t brokenBar;   // element index of a bar in the broken digit
    };
    // Elements: quiet 0, guard 1..3, left digit d at 4 + 4d (space first),
    // centre guard 28..32, right digit d at 33 + 4d (bar first).
    const Case cases[] = {
        {"left half", WithEanCheck("590123412345"), WithEanCheck("590173412345"), 4 + 4 * 3 + 1},
        {"right half", WithEanCheck("590123412345"), WithEanCheck("590123418345"), 33 + 4 * 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ElementLine other = fixture::Ean13Line(c.other, {.module = 3, .quiet = 20});
        ElementLine own = fixture::Ean13Line(c.own, {.module = 3, .quiet = 20});
        own.Widths()[c.brokenBar] += 6;
        State.OptionBit2 = 1;
        EXPECT_EQ(DecodeRow3(own, other, DecodeUpcEan), 0);
        EXPECT_EQ(Text(), c.other.substr(0, 12));
        ExpectOwnLine();
        State.OptionBit2 = 0;
        EXPECT_EQ(DecodeRow3(own, other, DecodeUpcEan), 48);
    }
}

}  // namespace
}  // namespace zorv
