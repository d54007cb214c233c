#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <string>
#include <vector>

#include "api/call_state.h"
#include "fixtures/edge_fixture.h"
#include "fixtures/symbol_lines.h"
#include "image/hot_paths.h"
#include "image/tiny_image.h"
#include "reader/line_cache.h"
#include "reader/sample_line.h"
#include "symbologies/catalogue.h"
#include "symbologies/decoders.h"
#include "symbologies/dispatch.h"

namespace zorv {
namespace {

using fixture::Code39CharElement;
using fixture::Code39Symbol;
using fixture::ElementLine;
using fixture::LoadEdgeList;

std::vector<uint32_t> CurrentEdges() { return std::vector<uint32_t>(State.Edges, State.Edges + State.EdgeEntries); }

TEST(Dispatch, BarRunningToTheLineEndMovesOnByOne) {
    for (bool verify : {true, false}) {
        LoadEdgeList({30}, 100);   // a bar from 30 to the end of the line
        State.SymbologyMask = 0xFFFFFFFF;
        State.Text[0] = 'x';
        State.EdgeStart = State.EdgeIndex = 1;
        EXPECT_EQ(verify ? VerifyCandidate() : DecodeNextCandidate(), 48);
        EXPECT_EQ(State.EdgeStart, 2u);
        EXPECT_EQ(State.Text[0], '\0');
    }
}

TEST(Dispatch, EmptyMaskTriesNothingAndMovesToTheNextBar) {
    ElementLine line = Code39Symbol("AB");
    for (bool verify : {true, false}) {
        line.Load();
        State.SymbologyMask = 0;
        State.EdgeStart = State.EdgeIndex = 1;
        EXPECT_EQ(verify ? VerifyCandidate() : DecodeNextCandidate(), 48);
        EXPECT_EQ(State.EdgeStart, 3u);
        EXPECT_EQ(State.CandidateStart, 30u);
        // Bit 0x020 (no symbology) enables nothing either.
        State.SymbologyMask = 0x020;
        EXPECT_EQ(verify ? VerifyCandidate() : DecodeNextCandidate(), 48);
        EXPECT_EQ(State.EdgeStart, 5u);
    }
}

// ---- The line family of the multi-line pass ----

// Lines of the family are image rows 0, 1, 2, ... (line 0 from (0, 0) to
// (width, 0), shifted downwards).
class LineFamilyTest : public ::testing::Test {
protected:
    static constexpr uint32_t kWidth = 400;

    void SetUp() override {
        State.SymbologyMask = MaskBit(kCode39);
        State.CheckDigit = 0;
        State.MinLength = 1;
        State.MaxLength = 63;
        State.OptionBit1 = 0;
        State.OptionBit2 = 1;
        State.OptionBit12 = 0;
        State.ScanStartX = 0;
        State.ScanStartY = 0;
        State.ScanEndX = int32_t(kWidth);
        State.ScanEndY = 0;
        State.StepToX = 0;
        State.StepToY = 100;
        State.LineOffset = 0;
        State.LineCount = 5;
        State.LineLength = kWidth;
    }

    void Paint(test::TinyImage& image, uint32_t y, const ElementLine& line) {
        uint32_t x = 0;
        const std::vector<uint32_t>& w = line.Widths();
        for (size_t k = 0; k < w.size(); ++k) {
            if (k % 2 == 1) image.BarRun(x, x + w[k], y);
            x += w[k];
        }
    }

    // Decodes line ScanLineIndex = reader of the group, as the reader does.
    uint16_t DecodeLine(uint32_t reader) {
        State.ScanLineIndex = reader;
        State.CurrentLine = reader;
        LoadScanLine(reader);
        State.EdgeStart = 1;
        uint16_t r = 48;
        while (r == 48 && State.Edges[State.EdgeStart] + 50 < State.LineLength) r = DecodeNextCandidate();
        return r;
    }
};

TEST_F(LineFamilyTest, LoadScanLineStepsBothEndsAlongTheFamily) {
    test::TinyImage image(kWidth + 8, 12, 8);
    for (uint32_t y = 0; y < 12; ++y) image.BarRun(10 + 3 * y, 20 + 3 * y, y);
    image.Install();
    State.LineOffset = 2;
    LoadScanLine(1);   // family line 3: row 3
    const std::vector<uint32_t> loaded = CurrentEdges();
    State.EdgeEntries = SampleLine(0, 3, int32_t(kWidth), 3);
    EXPECT_EQ(loaded, CurrentEdges());
    EXPECT_EQ(State.Edges[1], 19u);

    // Direction (2, 4): steps diagonal, straight, diagonal: (0,0) -> (2,3).
    State.LineOffset = 0;
    State.StepToX = 2;
    State.StepToY = 4;
    LoadScanLine(3);
    const std::vector<uint32_t> slanted = CurrentEdges();
    State.EdgeEntries = SampleLine(2, 3, int32_t(kWidth) + 2, 3);
    EXPECT_EQ(slanted, CurrentEdges());
    EXPECT_EQ(State.Edges[1], 17u);
}

// While a candidate's lines are decoded, a line loaded again is served from
// the line cache: the list sampling gives, for the line of that number in
// the family it was kept for. A family moved on (here by two rows) gets its
// own line, and so does the first family again. Once the cache is closed, a
// sampling writes the call's own list and leaves the cache's pool alone.
TEST_F(LineFamilyTest, KeptLinesAreServedForTheirFamilyWhileTheCacheIsOpen) {
    test::TinyImage image(kWidth + 8, 12, 8);
    for (uint32_t y = 0; y < 12; ++y) image.BarRun(10 + 3 * y, 20 + 3 * y, y);   // every row differs
    image.Install();
    std::vector<std::vector<uint32_t>> rows;
    for (int32_t y = 0; y < 12; ++y) {
        State.EdgeEntries = SampleLine(0, y, int32_t(kWidth), y);
        rows.push_back(CurrentEdges());
    }
    {
        const LineCacheScope cache;
        for (const uint32_t n : {3u, 5u, 3u, 7u, 3u}) {
            LoadScanLine(n);
            EXPECT_EQ(CurrentEdges(), rows[n]) << "line " << n;
        }
        State.ScanStartY = State.ScanEndY = 2;
        State.StepToY = 102;
        for (const uint32_t n : {3u, 5u, 3u}) {
            LoadScanLine(n);
            EXPECT_EQ(CurrentEdges(), rows[n + 2]) << "line " << n << ", family moved on";
        }
        State.ScanStartY = State.ScanEndY = 0;   // and back: line 3 is kept for the other family
        State.StepToY = 100;
        for (const uint32_t n : {3u, 5u, 3u}) {
            LoadScanLine(n);
            EXPECT_EQ(CurrentEdges(), rows[n]) << "line " << n << ", family moved back";
        }
    }
    std::fill(std::begin(State.ColumnEdgePool), std::end(State.ColumnEdgePool), 0xABCDu);
    State.EdgeEntries = SampleLine(0, 4, int32_t(kWidth), 4);
    EXPECT_EQ(CurrentEdges(), rows[4]);
    EXPECT_EQ(std::count(std::begin(State.ColumnEdgePool), std::end(State.ColumnEdgePool), 0xABCDu),
              ptrdiff_t{kColumnEdgePool});
}

// Lines of thousands of transitions fill the cache's pool: those kept near
// its end are sampled into the call's own list and copied, and once it is
// full lines are no longer kept. Every line loaded, again and again in any
// order, is the list sampling gives.
TEST_F(LineFamilyTest, LinesNearTheEndOfTheCachesPoolAreServedAsSampled) {
    constexpr uint32_t kLong = 6000, kRows = 60;
    State.ScanEndX = int32_t(kLong);
    State.LineLength = kLong;
    test::TinyImage image(kLong, kRows, 8);
    for (uint32_t y = 0; y < kRows; ++y)
        for (uint32_t x = y % 3; x + 2 < kLong; x += 4 + (x / 97 + y) % 2) image.BarRun(x, x + 2, y);
    image.Install();
    std::vector<std::vector<uint32_t>> rows;
    for (int32_t y = 0; y < int32_t(kRows); ++y) {
        State.EdgeEntries = SampleLine(0, y, int32_t(kLong), y);
        rows.push_back(CurrentEdges());
    }
    const LineCacheScope cache;
    for (const uint32_t step : {1u, kRows - 1, 7u}) {   // forwards, backwards, and out of order
        for (uint32_t k = 0, n = 0; k < kRows; ++k, n = (n + step) % kRows) {
            LoadScanLine(n);
            ASSERT_EQ(CurrentEdges(), rows[n]) << "line " << n << ", step " << step;
        }
    }
    EXPECT_GT(State.LineCacheUsed + kEdgeCapacity, kColumnEdgePool) << "the pool is full";
}

TEST_F(LineFamilyTest, RetryChoosesTheNearestTransitionOfTheWantedKind) {
    test::TinyImage image(kWidth, 5, 8);
    image.BarRun(10, 20, 1);
    image.BarRun(30, 40, 1);
    image.Install();
    struct Case {
        uint32_t resyncPos, wantBarStart, index;
    } cases[] = {
        {20, 0, 2}, {25, 0, 2}, {35, 0, 4},
        {30, 0, 4},   // bar ends 20 and 40 equally near: the higher index
        {20, 1, 3},   // bar starts 10 and 30 equally near
        {16, 1, 1}, {25, 1, 3}, {30, 1, 3},
        {0, 0, 0}, {0, 1, 1}, {5, 1, 1},   // never below index 0
        {45, 0, 4}, {45, 1, 3}, {400, 0, 6},   // past the last bar; at the end of the line
    };
    // The fast form finds the entry by halving, the plain one by walking.
    for (const PathForm form : {PathForm::Fast, PathForm::Plain}) {
        for (const Case& c : cases) {
            State.ResyncLine = 0;
            State.RetryCount = 0;
            State.ResyncPos = c.resyncPos;
            HotPathForm = form;
            const uint32_t retried = RetryNeighbourLine(c.wantBarStart);
            HotPathForm = PathForm::Fast;
            ASSERT_EQ(retried, 1u);
            EXPECT_EQ(State.CurrentLine, 1u);
            EXPECT_EQ(State.EdgeIndex, c.index) << "position " << c.resyncPos << " want " << c.wantBarStart
                                                << (form == PathForm::Fast ? ", fast" : ", plain");
        }
    }
    State.OptionBit2 = 0;
    State.RetryCount = 0;
    EXPECT_EQ(RetryNeighbourLine(0), 0u);
}

// The reader's line 3 cannot read its third character. The neighbours carry
// different third characters, so the text tells on which line the read went
// on; a broken line fails there too.
TEST_F(LineFamilyTest, FailedCharacterIsRetriedOnLines4210AndEdgesComeBack) {
    struct Case {
        std::vector<uint32_t> broken;
        uint16_t result;
        const char* text;
    } cases[] = {
        {{}, 0, "ABP"},
        {{4}, 0, "ABQ"},
        {{4, 2}, 0, "ABR"},
        {{4, 2, 1}, 0, "ABS"},
        {{4, 2, 1, 0}, 48, nullptr},   // no line left: incomplete
    };
    const char lineChar[5] = {'S', 'R', 'Q', '?', 'P'};   // third character by line
    for (const Case& c : cases) {
        test::TinyImage image(kWidth, 5, 8);
        for (uint32_t y = 0; y < 5; ++y) {
            ElementLine line = Code39Symbol(std::string("AB") + lineChar[y]);
            bool broken = y == 3;
            for (uint32_t b : c.broken) broken = broken || b == y;
            if (broken) line.Widths()[Code39CharElement(3)] = 11;   // a bar wider than BarRef
            Paint(image, y, line);
        }
        image.Install();
        State.ScanLineIndex = 3;
        LoadScanLine(3);
        const std::vector<uint32_t> own = CurrentEdges();

        EXPECT_EQ(DecodeLine(3), c.result) << c.broken.size();
        if (c.text != nullptr) {
            EXPECT_STREQ(State.Text, c.text);
        }
        EXPECT_EQ(CurrentEdges(), own) << "Edges hold line 3 again";
        EXPECT_EQ(State.CurrentLine, 3u);
    }
}

// Retries pass over a line whose pixels match the line failed before it,
// and the fast form keeps the lines found alike next to each other. Rounds
// of retries where every line fails (the position lies past the lines' end)
// turn from line 7 to the line before the reader's, here line 2: blank like
// line 7 but not next to it, so the lines between are not known alike,
// whether the lines kept so far lie elsewhere or end at line 2. A last round
// from line 3 that any bar ends goes on at line 5 (blank line 4 passed) in
// both forms.
TEST_F(LineFamilyTest, RetriesPassOverOnlyLinesKnownAlike) {
    struct Case {
        const char* name;
        std::vector<uint32_t> barred;   // the other rows are blank
        std::vector<uint32_t> failingFrom;
    } cases[] = {
        {"lines 6 and 7 kept", {0, 1, 3, 5}, {3}},
        {"lines 1 and 2 kept", {0, 3, 5, 6}, {0, 3}},
    };
    for (const Case& c : cases) {
        test::TinyImage image(kWidth, 8, 8);
        for (const uint32_t y : c.barred)
            for (uint32_t x = 20 + 5 * y; x < 200; x += 30) image.BarRun(x, x + 10, y);   // rows differ
        image.Install();
        State.LineCount = 8;
        struct End {
            uint32_t retried, line, index;
            uint64_t sampled;
            bool operator==(const End&) const = default;
        };
        End ends[2];
        for (const PathForm form : {PathForm::Fast, PathForm::Plain}) {
            HotPathForm = form;
            State.Work = {};
            State.WorkLeft = UINT64_MAX;
            State.DecodeBudget = 100;
            const LineCacheScope cache;
            const auto retry = [](uint32_t from, uint32_t position) {
                State.ResyncLine = State.CurrentLine = from;
                State.RetryCount = 0;
                State.ResyncPos = position;
                return RetryNeighbourLine(1);
            };
            for (const uint32_t from : c.failingFrom) retry(from, kWidth + 1);
            ends[form == PathForm::Fast ? 0 : 1] = {retry(3, 0), State.CurrentLine, State.EdgeIndex,
                                                    State.Work.sampledSteps};
        }
        HotPathForm = PathForm::Fast;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ends[1].retried, 1u);
        EXPECT_EQ(ends[1].line, 5u);
        EXPECT_TRUE(ends[0] == ends[1]);
    }
}

// A retry line on which a UPC/EAN centre guard is met moves the resync
// position and the wanted kind, so the next line, of the same pixels, is
// decoded from the guard's end and not passed over. Row 0, the reader: a
// UPC-A whose fifth digit is too wide. Rows 1 and 2: the left half and
// centre guard of an EAN-8 with the same first digits, then a bar to the
// end of the line (no room for a digit: the decode ends on row 2). Row 3:
// the whole EAN-8, which a retry passing over row 2 would read.
TEST_F(LineFamilyTest, ARetryAfterACentreGuardTakesTheNextAlikeLine) {
    State.SymbologyMask = 0xF;   // UPC/EAN
    State.LineCount = 4;
    fixture::ElementLine reader = fixture::UpcALine("012345678905");
    reader.Widths()[4 + 4 * 4 + 1] += 9;
    fixture::ElementLine half = fixture::Ean8Line("01234565");
    half.Widths().resize(26);   // through the centre guard, then a bar
    half.Widths()[25] = 0;   // the length without it
    half.Widths()[25] = kWidth - half.Length();
    test::TinyImage image(kWidth, 4, 8);
    Paint(image, 0, reader);
    Paint(image, 1, half);
    Paint(image, 2, half);
    Paint(image, 3, fixture::Ean8Line("01234565"));
    image.Install();
    uint16_t codes[2];
    std::string texts[2];
    for (const PathForm form : {PathForm::Fast, PathForm::Plain}) {
        HotPathForm = form;
        const LineCacheScope cache;
        const int i = form == PathForm::Fast ? 0 : 1;
        codes[i] = DecodeLine(0);
        texts[i] = State.Text;
    }
    HotPathForm = PathForm::Fast;
    EXPECT_EQ(codes[1], 48);
    EXPECT_EQ(codes[0], codes[1]);
    EXPECT_EQ(texts[0], texts[1]);
}

TEST_F(LineFamilyTest, WithoutOptionBit2NoNeighbourIsTried) {
    test::TinyImage image(kWidth, 5, 8);
    for (uint32_t y = 0; y < 5; ++y) {
        ElementLine line = Code39Symbol("ABC");
        if (y == 3) line.Widths()[Code39CharElement(3)] = 11;
        Paint(image, y, line);
    }
    image.Install();
    State.OptionBit2 = 0;
    EXPECT_EQ(DecodeLine(3), 48);
    State.OptionBit1 = 1;
    EXPECT_EQ(DecodeLine(3), 42);
    EXPECT_STREQ(State.Text, "AB");
    State.OptionBit2 = 1;
    EXPECT_EQ(DecodeLine(3), 0);
    EXPECT_STREQ(State.Text, "ABC");
}

TEST_F(LineFamilyTest, EmptyOrShortNeighbourFailsOnlyThatRetry) {
    // Line 4 lies below the image (an empty list); line 2 is blank (no
    // transition at all); line 1 continues the symbol.
    test::TinyImage image(kWidth, 4, 8);
    for (uint32_t y : {0u, 1u, 3u}) {
        ElementLine line = Code39Symbol(y == 1 ? "ABR" : "ABS");
        if (y == 3) line.Widths()[Code39CharElement(3)] = 11;
        Paint(image, y, line);
    }
    image.Install();
    LoadScanLine(4);
    ASSERT_LT(State.EdgeEntries, 6u);
    LoadScanLine(2);
    ASSERT_LT(State.EdgeEntries, 6u);
    EXPECT_EQ(DecodeLine(3), 0);
    EXPECT_STREQ(State.Text, "ABR");
}

}  // namespace
}  // namespace zorv
