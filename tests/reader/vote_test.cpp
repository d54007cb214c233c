// The multi-line decoding of one candidate: the first group begins with the
// sweep's lines, and where it would only repeat the sweep's decodes the fast
// form takes the sweep's outcome instead. Both forms must end alike: the
// code, the text, the family and what is left of the decode budget, whatever
// budget the candidate starts with; and with the whole budget the plain form
// must read what the lines hold.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/call_state.h"
#include "fixtures/symbol_lines.h"
#include "image/hot_paths.h"
#include "image/tiny_image.h"
#include "reader/line_cache.h"
#include "reader/vote.h"
#include "symbologies/catalogue.h"

namespace zorv {
namespace {

struct Ending {
    uint16_t code;
    std::string text;
    uint8_t symbology;
    uint32_t budget;

    bool operator==(const Ending&) const = default;
};

// Rows of a family of lines: `striped` rows of narrow stripes (a bar start
// every 4 pixels, each one decode spent in vain), then the symbol on every
// row after them, its fourth character blotted out on the rows before
// `damagedTo` (read on by retrying the lines after them).
class VoteTest : public ::testing::Test {
protected:
    void TearDown() override { State.DecodeBudget = kDecodeBudget; }   // whole between candidates

    void Paint(uint32_t rows, uint32_t striped, uint32_t damagedTo, const std::vector<uint32_t>& symbol) {
        uint32_t width = 0;
        for (uint32_t w : symbol) width += w;
        image_ = std::make_unique<test::TinyImage>(width, rows, 8);
        for (uint32_t y = 0; y < rows; ++y) {
            if (y < striped) {
                for (uint32_t x = 8; x + 2 < width - 8; x += 4) image_->BarRun(x, x + 2, y);
                continue;
            }
            uint32_t x = 0, blotFrom = 0;
            for (size_t k = 0; k < symbol.size(); ++k) {
                if (k % 2 == 1) image_->BarRun(x, x + symbol[k], y);
                if (k == 1 + 6 * 3) blotFrom = x;
                x += symbol[k];
                if (k == 6 * 4 && y < damagedTo) image_->BarRun(blotFrom, x, y);
            }
        }
        rows_ = rows;
        width_ = width;
    }

    void Prepare(uint32_t budget, uint32_t retries, uint32_t unconfirmed) {
        fixture::ResetDecodeSettings();
        image_->Install();
        State.OptionBit1 = unconfirmed;
        State.OptionBit2 = retries;
        State.ScanStartX = State.ScanStartY = State.ScanEndY = State.StepToX = 0;
        State.ScanEndX = static_cast<int32_t>(width_);
        State.StepToY = static_cast<int32_t>(rows_ - 1);
        State.DecodeBudget = budget;
    }

    // The decodes of the sweep over all lines alone.
    uint32_t SweepSpends(uint32_t retries, uint32_t unconfirmed) {
        Prepare(kDecodeBudget, retries, unconfirmed);
        State.LineOffset = 0;
        State.LineCount = rows_;
        DecodeLines();
        return kDecodeBudget - State.DecodeBudget;
    }

    Ending Decode(PathForm form, uint32_t budget, uint32_t retries, uint32_t unconfirmed) {
        HotPathForm = form;
        Prepare(budget, retries, unconfirmed);
        const uint16_t code = DecodeAndVote(State.SymbologyMask);
        HotPathForm = PathForm::Fast;
        // Text and family are a result only of a read; after a rejection
        // they hold whatever the last decode tried, and no caller sees them.
        if (code != ZORV_OK && code != ZORV_UNCONFIRMED) return {code, "", 0, State.DecodeBudget};
        return {code, std::string(State.Text), State.Symbology, State.DecodeBudget};
    }

    std::unique_ptr<test::TinyImage> image_;
    uint32_t rows_ = 0, width_ = 0;
};

TEST_F(VoteTest, TheFirstGroupEndsAsItsRepeatWouldAtEveryBudget) {
    using fixture::Code128WithCheck;
    const std::vector<uint16_t> good = Code128WithCheck({kCode128StartB, 33, 34, 35, 36, 37});
    std::vector<uint16_t> badCheck = good;
    badCheck[badCheck.size() - 2] ^= 1;   // read, but unconfirmed
    // What the plain form reads with the whole budget, without and with
    // unconfirmed reads accepted (the budget left aside).
    struct Outcome {
        uint16_t code;
        const char* text;
        uint8_t symbology;
    };
    const Outcome read = {ZORV_OK, "ABCDE", kCode128};
    const Outcome wrongCheck = {ZORV_UNCONFIRMED, "ABCDE4", kCode128};   // 4 in place of the check 5
    // Five striped rows: an EAN-8 of eight 1s with a wrong check digit, taken
    // when unconfirmed reads are accepted, before the symbol's rows.
    const Outcome stripes = {ZORV_UNCONFIRMED, "11111111", kEan8};
    // A text only one line yields, and that its neighbours do not repeat, is
    // no read (what the vote leaves in Text and Symbology then is not asked).
    const Outcome oneLine = {kRejected, nullptr, 0};
    struct Case {
        const char* name;
        uint32_t rows, striped, damagedTo;
        const std::vector<uint16_t>& values;
        Outcome outcome, unconfirmedOutcome;
    };
    // Six groups of 48 lines have 8 lines each.
    const Case cases[] = {
        {"one group, clean read after stripes", 12, 5, 0, good, read, read},
        {"one group, read on its last line only", 12, 5, 11, good, oneLine, oneLine},
        {"one group, unconfirmed", 12, 5, 0, badCheck, wrongCheck, stripes},
        {"six groups, clean read inside the first", 48, 4, 0, good, read, read},
        {"six groups, retried inside the first", 48, 4, 6, good, read, read},
        {"six groups, retried beyond the first", 48, 4, 8, good, read, read},
        {"six groups, clean read beyond the first", 48, 9, 0, good, read, read},
        {"six groups, unconfirmed", 48, 4, 0, badCheck, wrongCheck, wrongCheck},
    };
    for (const Case& c : cases) {
        Paint(c.rows, c.striped, c.damagedTo, fixture::Code128Line(c.values, 2, 30).Widths());
        for (uint32_t retries = 0; retries < 2; ++retries) {
            for (uint32_t unconfirmed = 0; unconfirmed < 2; ++unconfirmed) {
                SCOPED_TRACE(::testing::Message() << c.name << ", retries " << retries << ", unconfirmed "
                                                  << unconfirmed);
                // Budgets that end the sweep or its repeat one decode early, just
                // in time or with one to spare, and a spread up to the whole.
                const uint32_t sweep = SweepSpends(retries, unconfirmed);
                const Ending full = Decode(PathForm::Plain, kDecodeBudget, retries, unconfirmed);
                const uint32_t spent = kDecodeBudget - full.budget;
                const Outcome& truth = unconfirmed ? c.unconfirmedOutcome : c.outcome;
                EXPECT_EQ(full.code, truth.code);
                if (truth.text != nullptr) {
                    EXPECT_EQ(full.text, truth.text);
                    EXPECT_EQ(full.symbology, truth.symbology);
                }
                ASSERT_GT(sweep, 20u);
                std::vector<uint32_t> budgets = {sweep - 1, sweep, sweep + 1, 2 * sweep - 1, 2 * sweep, 2 * sweep + 1,
                                                 kDecodeBudget};
                for (uint32_t b = 0; b <= spent + 1; b += spent / 16 + 1) budgets.push_back(b);
                for (uint32_t budget : budgets) {
                    SCOPED_TRACE(budget);
                    EXPECT_EQ(Decode(PathForm::Fast, budget, retries, unconfirmed),
                              Decode(PathForm::Plain, budget, retries, unconfirmed));
                }
            }
        }
    }
}

// A line whose list repeats the line before is passed over only where it
// starts on the image's border as that one did: a line from the border needs
// no quiet zone before its first bar. Rows 1 to 3 hold an EAN-13 two pixels
// after the lines' start; only row 3, the image's last, starts on the border
// and reads it. Without and with retries, both forms must end alike.
TEST_F(VoteTest, ARepeatedLineIsDecodedAgainWhereItStartsOnTheBorder) {
    fixture::ElementLine symbol = fixture::Ean13Line("4006381333931");
    symbol.Widths()[0] = 2;
    rows_ = 4;
    width_ = symbol.Length();
    image_ = std::make_unique<test::TinyImage>(width_ + 2, rows_, 8);
    for (uint32_t y = 1; y < rows_; ++y) {
        uint32_t x = 1;   // the lines start at column 1, inside the image
        for (size_t k = 0; k < symbol.Widths().size(); ++k) {
            if (k % 2 == 1) image_->BarRun(x, x + symbol.Widths()[k], y);
            x += symbol.Widths()[k];
        }
    }
    struct End {
        uint16_t code;
        std::string text;
        uint32_t line, budget;
        uint64_t sampled, decodes;
        bool operator==(const End&) const = default;
    };
    for (const uint32_t retries : {0u, 1u}) {
        End ends[2];
        for (const PathForm form : {PathForm::Fast, PathForm::Plain}) {
            HotPathForm = form;
            Prepare(kDecodeBudget, retries, 0);
            State.ScanStartX = State.StepToX = 1;
            State.ScanEndX = static_cast<int32_t>(width_ + 1);
            State.LineOffset = 0;
            State.LineCount = rows_;
            State.Work = {};
            State.WorkLeft = UINT64_MAX;
            const LineCacheScope cache;
            const uint16_t code = DecodeLines();
            ends[form == PathForm::Fast ? 0 : 1] = {code, std::string(State.Text), State.ReadLine,
                                                    State.DecodeBudget, State.Work.sampledSteps,
                                                    State.Work.lineDecodes};
        }
        HotPathForm = PathForm::Fast;
        SCOPED_TRACE(retries);
        EXPECT_EQ(ends[1].code, ZORV_OK);
        EXPECT_EQ(ends[1].text, "400638133393");
        EXPECT_EQ(ends[1].line, 3u);
        EXPECT_TRUE(ends[0] == ends[1]);
    }
}

}  // namespace
}  // namespace zorv
