#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/call_state.h"
#include "fixtures/symbol_lines.h"
#include "image/hot_paths.h"
#include "symbologies/catalogue.h"
#include "symbologies/decoders.h"
#include "symbologies/start_tests.h"

namespace zorv {
namespace {

using fixture::ElementLine;

struct Family {
    const char* name;
    uint32_t mask;    // its bits of the symbology mask
    uint32_t number;  // as FirstFamilyThatMayStart names it
    bool (*cannotVerify)();
    bool (*cannotDecode)();
    uint16_t (*verify)();
    uint16_t (*decode)();
};

const Family kFamilies[] = {
    {"Code 39", MaskBit(kCode39), kFirstCode39, Code39CannotStart, Code39CannotStart, VerifyCode39,
     DecodeCode39},
    {"Code 128", MaskBit(kCode128), kFirstCode128, Code128CannotStart, Code128CannotStart, VerifyCode128,
     DecodeCode128},
    {"I2of5", MaskBit(kI2of5), kFirstI2of5, I2of5CannotStart<false>, I2of5CannotStart<true>, VerifyI2of5,
     DecodeI2of5},
    {"EAN/UPC", kUpcEanMask, kFirstUpcEan, UpcEanCannotStart<false>, UpcEanCannotStart<true>, VerifyUpcEan,
     DecodeUpcEan},
    {"Codabar", MaskBit(kCodabar), kFirstCodabar, CodabarCannotStart<false>, CodabarCannotStart<true>,
     VerifyCodabar, DecodeCodabar},
};

// Lines of every family, each also with its elements moved by a sample at
// random, read backwards, and behind a bar with spaces about the quiet
// zones the decodes want; and random lines.
std::vector<ElementLine> Lines() {
    std::vector<ElementLine> symbols = {
        fixture::Code39Symbol("AB12"),
        fixture::Code39Symbol("Z9", {2, 5, 2, 20}),
        fixture::Code128Line(fixture::Code128WithCheck({kCode128StartB, 33, 34, 35})),
        fixture::Code128Line(fixture::Code128WithCheck({kCode128StartC, 12, 34}), 4),
        fixture::Ean13Line("4006381333931"),
        fixture::UpcALine("036000291452"),
        fixture::Ean8Line("96385074"),
        fixture::UpcELine("042100", "ABBAAB"),
        fixture::CodabarLine("a12b"),
        fixture::CodabarLine("c3456d", {2, 5, 2, 20}),
        fixture::CodabarLine("b34c"),
        fixture::CodabarLine("d78a", {2, 5, 2, 20}),
        fixture::I2of5Line("1234"),
        fixture::I2of5Line("567890", {2, 5, 2, 20}),
    };
    std::vector<ElementLine> out;
    uint32_t seed = 7;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 9; };
    for (const ElementLine& symbol : symbols) {
        out.push_back(symbol);
        out.push_back(fixture::Reversed(symbol));
        for (uint32_t n = 0; n < 10; ++n) {
            ElementLine moved = symbol;
            for (size_t k = 1; k + 1 < moved.Widths().size(); ++k) {
                const uint32_t r = next() % 4;
                if (r == 0 && moved.Widths()[k] > 1) moved.Widths()[k] -= 1;
                if (r == 1) moved.Widths()[k] += 1;
            }
            out.push_back(moved);
        }
        for (uint32_t space = 4; space <= 40; space += 2) out.push_back(fixture::AfterBar(symbol, 3, space));
        // Width traded between neighbours of the first character, and the
        // first bar at the line's start.
        for (uint32_t k = 1; k < 10; ++k) {
            for (uint32_t d = 1; d <= 4; ++d) {
                for (const bool right : {true, false}) {
                    ElementLine traded = symbol;
                    std::vector<uint32_t>& w = traded.Widths();
                    uint32_t& from = right ? w[k] : w[k + 1];
                    uint32_t& to = right ? w[k + 1] : w[k];
                    if (from <= d) continue;
                    from -= d;
                    to += d;
                    out.push_back(traded);
                }
            }
        }
        // An element of the first character at half the sum of its two
        // neighbours of its kind, where the references put thresholds.
        for (uint32_t k = 3; k < 10; ++k) {
            for (const uint32_t up : {0u, 1u}) {
                ElementLine half = symbol;
                std::vector<uint32_t>& w = half.Widths();
                w[k] = (w[k - 2] + w[k + 2]) / 2 + up;
                out.push_back(half);
            }
        }
        // An element of the first character at about half a narrow plus a
        // wide one of the default geometry (3 and 7), where a reader may take
        // it either way.
        for (uint32_t k = 1; k < 9; ++k) {
            for (const uint32_t w : {4u, 5u, 6u}) {
                ElementLine between = symbol;
                between.Widths()[k] = w;
                out.push_back(between);
            }
        }
        ElementLine first = symbol;
        first.Widths()[0] = 2;
        out.push_back(first);
    }
    for (uint32_t n = 0; n < 400; ++n) {
        ElementLine line;
        line.Space(1 + next() % 30);
        const uint32_t elements = 8 + next() % 40;
        for (uint32_t k = 0; k < elements; ++k) {
            const uint32_t w = 1 + next() % (n % 2 == 0 ? 4 : 12);
            k % 2 == 0 ? line.Bar(w) : line.Space(w);
        }
        line.Space(next() % 2 == 0 ? 0 : 1 + next() % 30);
        out.push_back(line);
    }
    return out;
}

// Where a start test passes a family over, its reading in the plain form
// finds nothing at that bar start: its verification for the test the scan
// uses, its full decode for the one the line decodes use. Every bar start of
// the lines (for EAN/UPC, on lines from the image's border and from inside it).
TEST(StartTests, PassOverOnlyWhereTheReadingFails) {
    fixture::ResetDecodeSettings();
    const std::vector<ElementLine> lines = Lines();
    for (const Family& f : kFamilies) {
        uint32_t passedOver = 0, verified = 0, decoded = 0, starts = 0;
        for (size_t n = 0; n < lines.size(); ++n) {
            const ElementLine& line = lines[n];
            for (const bool border : {true, false}) {
                if (!border && f.decode != DecodeUpcEan) continue;   // only EAN/UPC tells the border
                for (uint32_t i = 1; i < line.Widths().size(); i += 2) {
                    SCOPED_TRACE(::testing::Message() << f.name << ", line " << n << ", bar start " << i
                                                      << (border ? ", from the border" : ""));
                    const auto place = [&] {
                        fixture::LoadForDecode(line);
                        State.EdgeStart = State.EdgeIndex = i;
                        State.CandidateStart = State.Edges[i];
                        State.LineStartsAtBorder = border;
                    };
                    const auto plain = [&](uint16_t (*read)()) {
                        place();
                        HotPathForm = PathForm::Plain;
                        const uint16_t code = read();
                        HotPathForm = PathForm::Fast;
                        return code;
                    };
                    place();
                    const bool cannotVerify = f.cannotVerify();
                    place();
                    const bool cannotDecode = f.cannotDecode();
                    const uint16_t verify = plain(f.verify), decode = plain(f.decode);
                    if (cannotVerify) EXPECT_EQ(verify, 48);
                    if (cannotDecode) EXPECT_EQ(decode, 48);
                    passedOver += cannotDecode;
                    verified += verify == 0;
                    decoded += decode == 0;
                    ++starts;
                }
            }
        }
        // The tests mean something only where the readings succeed and the
        // start tests pass many bar starts over.
        EXPECT_GT(verified, 20u) << f.name;
        EXPECT_GT(decoded, 10u) << f.name;
        EXPECT_GT(passedOver, starts / 3) << f.name;
    }
    fixture::ResetDecodeSettings();
    State.LineStartsAtBorder = true;
}

// Codabar's second-space test is told before the bound on the references,
// so it passes bar starts over at any width: there the start reader finds no
// start in either form, and neither reading finds a symbol. At 2^31 and
// above the doubled space no longer fits 32 bits and passes nothing over.
TEST(StartTests, CodabarSecondSpacePassesOverAtAnyWidth) {
    constexpr uint32_t G = 1u << 30;
    struct Case {
        uint32_t e[7];      // the start character's elements, bar first
        bool cannotStart;   // as both of Codabar's tests must tell it
    };
    const Case cases[] = {
        {{1, G, 1, 4, 1, G, 1}, true},                // the spaces above the bound
        {{1, 3, G, 1, 1, 3, 1}, true},                // a bar above it
        {{1, G, 1, G, 1, G + 2, 1}, true},            // 2·e3 = 2^31 just below the spaces
        {{1, G, 1, G + 1, 1, G, 1}, false},           // 2·e3 just above them
        {{1, 3, 1, 2 * G, 1, 3, 1}, false},           // 2·e3 beyond 32 bits
        {{1, 3, 2, 2, 1, 3, 2}, true},                // at ordinary widths
    };
    fixture::ResetDecodeSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "e3 " << c.e[3] << ", spaces " << c.e[1] << " + " << c.e[5]);
        ElementLine line;
        line.Space(20);
        for (uint32_t k = 0; k < 7; ++k) k % 2 == 0 ? line.Bar(c.e[k]) : line.Space(c.e[k]);
        for (uint32_t k = 0; k < 9; ++k) k % 2 == 0 ? line.Space(1) : line.Bar(1);
        line.Space(20);
        const auto read = [&](PathForm form, uint16_t (*reading)()) {
            fixture::LoadForDecode(line);
            HotPathForm = form;
            const uint16_t code = reading();
            HotPathForm = PathForm::Fast;
            return code;
        };
        fixture::LoadForDecode(line);
        EXPECT_EQ(CodabarCannotStart<false>(), c.cannotStart);
        fixture::LoadForDecode(line);
        EXPECT_EQ(CodabarCannotStart<true>(), c.cannotStart);
        if (!c.cannotStart) continue;
        EXPECT_EQ(read(PathForm::Fast, ReadCodabarStart), InvalidChar);
        EXPECT_EQ(read(PathForm::Plain, ReadCodabarStart), InvalidChar);
        EXPECT_EQ(read(PathForm::Plain, VerifyCodabar), 48);
        EXPECT_EQ(read(PathForm::Plain, DecodeCodabar), 48);
    }
    fixture::ResetDecodeSettings();
}

// The dispatch's one test of all families at a bar start names the first
// family of the mask, in the dispatch's order, whose own test passes (none
// where every one fails), for every set of families, at every bar start of
// the lines, from the border and from inside the image.
TEST(StartTests, AllFamiliesAtOnceAgreeWithEachFamilysTest) {
    fixture::ResetDecodeSettings();
    const std::vector<ElementLine> lines = Lines();
    uint32_t starts = 0, noneMay = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        const ElementLine& line = lines[n];
        for (uint32_t i = 1; i < line.Widths().size(); i += 2) {
            for (const bool border : {true, false}) {
                fixture::LoadForDecode(line);
                State.LineStartsAtBorder = border;
                State.EdgeIndex = i;
                bool mayVerify[5], mayDecode[5];
                for (size_t k = 0; k < 5; ++k) {
                    mayVerify[k] = !kFamilies[k].cannotVerify();
                    mayDecode[k] = !kFamilies[k].cannotDecode();
                }
                for (uint32_t set = 0; set < 32; ++set) {
                    uint32_t mask = 0, firstVerify = 0, firstDecode = 0;
                    for (size_t k = 0; k < 5; ++k) {
                        if (!(set >> k & 1)) continue;
                        // EAN/UPC enabled by all its bits or one of them, in turn.
                        const uint32_t one = (n + i + set) % 5;
                        const bool upcEan = kFamilies[k].mask == kUpcEanMask;
                        mask |= upcEan && one < 4 ? 1u << one : kFamilies[k].mask;
                        if (firstVerify == 0 && mayVerify[k]) firstVerify = kFamilies[k].number;
                        if (firstDecode == 0 && mayDecode[k]) firstDecode = kFamilies[k].number;
                    }
                    SCOPED_TRACE(::testing::Message() << "line " << n << ", bar start " << i << ", families "
                                                      << set << (border ? ", from the border" : ""));
                    EXPECT_EQ(FirstFamilyThatMayStart<false>(i, mask), firstVerify);
                    EXPECT_EQ(FirstFamilyThatMayStart<true>(i, mask), firstDecode);
                }
                noneMay += !mayDecode[0] && !mayDecode[1] && !mayDecode[2] && !mayDecode[3] && !mayDecode[4];
                ++starts;
            }
        }
    }
    EXPECT_GT(noneMay, starts / 3);
    EXPECT_LT(noneMay, starts);
    fixture::ResetDecodeSettings();
    State.LineStartsAtBorder = true;
}

}  // namespace
}  // namespace zorv
