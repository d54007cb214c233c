// RowEdges: the EdgeList contract on 1-, 4-, 8- and 24-bit rows.
#include "image/row_edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "api/call_state.h"
#include "image/hot_paths.h"
#include "image/tiny_image.h"

namespace zorv {
namespace {

using test::Entries;
using test::TinyImage;

std::vector<uint32_t> Extract(const std::vector<uint8_t>& bytes, uint32_t length, uint16_t bpp,
                              uint8_t zeroIsBar = 0, uint8_t lsbFirst = 0) {
    std::vector<uint32_t> list(kEdgeCapacity, 0xAAAAAAAA);
    const uint32_t n = RowEdges(bytes.data(), list.data(), length, bpp, zeroIsBar, lsbFirst);
    return Entries(list.data(), n);
}

struct OneBitCase {
    std::vector<uint8_t> bytes;
    uint32_t length;
    uint8_t zeroIsBar, lsbFirst;
    std::vector<uint32_t> expected;
};

TEST(RowEdgesTest, OneBitBytesInBothBitOrdersAndPolarities) {
    const OneBitCase cases[] = {
        {{0x3C}, 8, 0, 0, {0, 2, 6, 8, 8, 8, 8}},
        {{0xE0}, 8, 0, 0, {0, 0, 3, 8, 8, 8, 8}},
        {{0xE0}, 8, 0, 1, {0, 5, 8, 8, 8, 8}},
        {{0x3C}, 8, 1, 0, {0, 0, 2, 6, 8, 8, 8, 8}},
        {{0xE0}, 8, 1, 0, {0, 3, 8, 8, 8, 8}},
        {{0xE0}, 8, 1, 1, {0, 0, 5, 8, 8, 8, 8}},
        {{0x01}, 8, 0, 0, {0, 7, 8, 8, 8, 8}},
        {{0x01}, 8, 0, 1, {0, 0, 1, 8, 8, 8, 8}},
        {{0x55}, 8, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8}},
        // A bar running through uniform bytes, in both polarities.
        {{0x00, 0x0F, 0xFF, 0xFF, 0xF0}, 40, 0, 0, {0, 12, 36, 40, 40, 40, 40}},
        {{0xFF, 0xF0, 0x00, 0x00, 0x0F}, 40, 1, 0, {0, 12, 36, 40, 40, 40, 40}},
        {{0x00, 0xF0, 0xFF, 0xFF, 0x0F}, 40, 0, 1, {0, 12, 36, 40, 40, 40, 40}},
        // Padding bits of the last byte: a transition at or beyond length is dropped.
        {{0x00, 0x7F}, 10, 0, 0, {0, 9, 10, 10, 10, 10}},
        {{0x00, 0x3F}, 10, 0, 0, {0, 10, 10, 10, 10}},
        {{0x00, 0xFE}, 10, 0, 1, {0, 9, 10, 10, 10, 10}},
        {{0x00, 0xFC}, 10, 0, 1, {0, 10, 10, 10, 10}},
        {{0x00, 0xC0}, 10, 0, 0, {0, 8, 10, 10, 10, 10}},      // bar into the padding
        {{0x00, 0xA0}, 10, 0, 0, {0, 8, 9, 10, 10, 10, 10}},   // bar end at 9, next bar at 10 dropped
        // All space.
        {std::vector<uint8_t>(9, 0x00), 72, 0, 0, {0, 72, 72, 72, 72}},
        {std::vector<uint8_t>(9, 0xFF), 72, 1, 1, {0, 72, 72, 72, 72}},
    };
    for (const OneBitCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first byte 0x" << std::hex << int(c.bytes[0])
                                          << " zeroIsBar " << int(c.zeroIsBar) << " lsbFirst "
                                          << int(c.lsbFirst));
        EXPECT_EQ(Extract(c.bytes, c.length, 1, c.zeroIsBar, c.lsbFirst), c.expected);
    }
}

// The contract written pixel by pixel, for comparison with the extractors.
std::vector<uint32_t> ReferenceList(const std::vector<uint8_t>& classes) {
    std::vector<uint32_t> list{0};
    uint8_t previous = 0;
    for (uint32_t p = 0; p < classes.size(); ++p) {
        if (classes[p] != previous) list.push_back(p);
        previous = classes[p];
    }
    list.insert(list.end(), 4, uint32_t(classes.size()));
    return list;
}

TEST(RowEdgesTest, OneBitRowsAgreeWithPixelByPixelContract) {
    // Runs of random length (1 to 60 pixels) exercise both the per-byte
    // dispatch and the skipping of uniform bytes, at every alignment.
    std::mt19937 random(12345);
    for (int trial = 0; trial < 400; ++trial) {
        const uint8_t zeroIsBar = trial & 1, lsbFirst = (trial >> 1) & 1;
        const uint32_t length = 1 + random() % 700;
        std::vector<uint8_t> classes(length);
        for (uint32_t p = 0, cls = random() & 1; p < length; cls ^= 1) {
            const uint32_t run = 1 + random() % (trial % 3 == 0 ? 4 : 60);
            for (uint32_t i = 0; i < run && p < length; ++i) classes[p++] = uint8_t(cls);
        }
        // Pack, with random padding bits; exactly the bytes of the line.
        std::vector<uint8_t> bytes((length + 7) / 8, 0);
        for (uint32_t p = 0; p < bytes.size() * 8; ++p) {
            const uint32_t value = p < length ? (classes[p] ^ zeroIsBar) : random() & 1;
            if (value) bytes[p / 8] |= lsbFirst ? 1 << (p % 8) : 0x80 >> (p % 8);
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " length " << length);
        ASSERT_EQ(Extract(bytes, length, 1, zeroIsBar, lsbFirst), ReferenceList(classes));
    }
}

// The 1-bit fast form against the plain one: the same count and the same
// entries, closing entries included, from any first pixel and origin. Rows
// exactly their bytes long (so a read past them shows under the sanitizers),
// of short and long runs, blank or with one long bar, and rows with more
// transitions than a list holds, the list filling at every offset of a word.
TEST(RowEdgesTest, OneBitFastFormMatchesPlainForm) {
    std::mt19937 random(4242);
    struct Row {
        std::vector<uint8_t> bytes;
        uint32_t length;
    };
    const auto runs = [&](uint32_t length, uint32_t longest) {
        std::vector<uint8_t> bytes((length + 7) / 8);
        uint32_t bit = random() & 1, left = 0;
        for (uint32_t p = 0; p < bytes.size() * 8; ++p, --left) {
            if (left == 0) bit ^= 1, left = 1 + random() % longest;
            if (bit) bytes[p / 8] |= uint8_t(1 << (p % 8));
        }
        return Row{bytes, length};
    };
    std::vector<Row> rows;
    for (uint32_t longest : {3u, 12u, 70u, 400u})
        for (int i = 0; i < 60; ++i) rows.push_back(runs(1 + random() % 1200, longest));
    for (uint32_t length : {1u, 7u, 31u, 32u, 33u, 64u, 95u, 300u}) {
        rows.push_back({std::vector<uint8_t>((length + 7) / 8, 0x00), length});
        rows.push_back({std::vector<uint8_t>((length + 7) / 8, 0xFF), length});
    }
    std::vector<uint8_t> bar(160, 0x00);   // one bar of 5 bytes among long runs
    for (int i = 70; i < 75; ++i) bar[i] = 0xFF;
    rows.push_back({bar, 1280});
    // Stripes one pixel wide: the list fills at transition kEdgeMaxTransitions.
    for (uint32_t extra = 0; extra < 40; ++extra)
        rows.push_back({std::vector<uint8_t>((kEdgeMaxTransitions + 1 + extra + 7) / 8, 0x55),
                        kEdgeMaxTransitions + 1 + extra});
    rows.push_back(runs(40000, 5));

    std::vector<uint32_t> plain(kEdgeCapacity), fast(kEdgeCapacity);
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        for (uint32_t form = 0; form < 8; ++form) {
            const uint8_t zeroIsBar = form & 1, lsbFirst = form >> 1 & 1;
            const uint32_t skip = form & 4 ? uint32_t(r % 8) : 0;   // every skip over the rows
            if (row.length <= skip) continue;
            const uint32_t length = row.length - skip - (form & 4 ? uint32_t(r % 3) : 0);
            if (length == 0) continue;
            const uint32_t origin = form & 4 ? uint32_t(random() % 5000) : 0;
            SCOPED_TRACE(::testing::Message() << "row " << r << " length " << length << " skip " << skip
                                              << " zeroIsBar " << int(zeroIsBar) << " lsbFirst " << int(lsbFirst));
            std::fill(plain.begin(), plain.end(), 0xAAAAAAAA);
            std::fill(fast.begin(), fast.end(), 0x55555555);
            HotPathForm = PathForm::Plain;
            const uint32_t n = BitRowEdges(row.bytes.data(), skip, plain.data(), length, zeroIsBar, lsbFirst, origin);
            HotPathForm = PathForm::Fast;
            ASSERT_EQ(BitRowEdges(row.bytes.data(), skip, fast.data(), length, zeroIsBar, lsbFirst, origin), n);
            const size_t used = n - 4 + kEdgeTail;
            ASSERT_TRUE(std::equal(plain.begin(), plain.begin() + used, fast.begin()));
        }
    }
}

TEST(RowEdgesTest, FourBitsHighNibbleFirstAndWholeBytesOnly) {
    TinyImage image(1, 1, 4);
    image.Install();   // default 16-colour palette: 0 is bar, 15 space
    // Pixels B S | S B | B S | B B | S S: every pair class change appears.
    const std::vector<uint8_t> bytes = {0x0F, 0xF0, 0x0F, 0x00, 0xFF};
    const std::vector<uint32_t> expected = {0, 0, 1, 3, 5, 6, 8, 10, 10, 10, 10};
    EXPECT_EQ(Extract(bytes, 10, 4, 0, 0), expected);
    EXPECT_EQ(Extract(bytes, 10, 4, 0, 1), expected);   // bit order does not apply to rows

    // An odd length leaves the last pixel unexamined.
    const std::vector<uint8_t> odd = {0xFF, 0xFF, 0x0F};
    EXPECT_EQ(Extract(odd, 5, 4), (std::vector<uint32_t>{0, 5, 5, 5, 5}));
    EXPECT_EQ(Extract(odd, 6, 4), (std::vector<uint32_t>{0, 4, 5, 6, 6, 6, 6}));
}

TEST(RowEdgesTest, EightAndTwentyFourBitsClassifyEveryPixel) {
    TinyImage eight(1, 1, 8);
    eight.Install();
    // Index 146 of the default palette is mid-grey 0x808080: space.
    EXPECT_EQ(Extract({255, 146, 0, 146, 0}, 5, 8), (std::vector<uint32_t>{0, 2, 3, 4, 5, 5, 5, 5}));
    EXPECT_EQ(Extract({0, 0, 255}, 3, 8), (std::vector<uint32_t>{0, 0, 2, 3, 3, 3, 3}));

    TinyImage rgb(1, 1, 24);
    rgb.Install();
    // white, black, mid-grey (space), 0x7F7F7F (bar), white; blue first in memory.
    const std::vector<uint8_t> pixels = {0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x80, 0x80,
                                         0x7F, 0x7F, 0x7F, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Extract(pixels, 5, 24), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 5, 5, 5}));
    // A colour off the grey axis: 0x0000FF red as bytes blue 0, green 0, red 0xFF
    // is nearer black (65025) than white (130050).
    EXPECT_EQ(Extract({0, 0, 0xFF}, 1, 24), (std::vector<uint32_t>{0, 0, 1, 1, 1, 1}));
}

TEST(RowEdgesTest, EightAndTwentyFourBitRunsAgreeWithPixelByPixelContract) {
    // Runs of equal pixel values are skipped in blocks: runs of random length
    // and values (several values of each class, so that a class continues
    // across a change of value) at every alignment, against the contract.
    TinyImage eight(1, 1, 8);
    eight.Install();
    const uint8_t values8[] = {0, 1, 32, 255, 254, 146};   // bar, bar, bar, space, space, space
    std::mt19937 random(777);
    for (int trial = 0; trial < 300; ++trial) {
        const uint32_t length = 1 + random() % 500;
        std::vector<uint8_t> classes(length), bytes(length);
        for (uint32_t p = 0; p < length;) {
            const uint32_t v = random() % 6;
            const uint32_t run = 1 + random() % (trial % 2 ? 3 : 40);
            for (uint32_t i = 0; i < run && p < length; ++i, ++p) {
                bytes[p] = values8[v];
                classes[p] = v < 3;
            }
        }
        SCOPED_TRACE(::testing::Message() << "8-bit trial " << trial);
        ASSERT_EQ(Extract(bytes, length, 8), ReferenceList(classes));
    }

    TinyImage rgb(1, 1, 24);
    rgb.Install();
    const uint32_t colours[] = {0x000000, 0x102030, 0x7F7F7F, 0xFFFFFF, 0x808080, 0xF0E0D0};
    for (int trial = 0; trial < 300; ++trial) {
        const uint32_t length = 1 + random() % 500;
        std::vector<uint8_t> classes(length), bytes(3 * length);
        for (uint32_t p = 0; p < length;) {
            const uint32_t v = random() % 6;
            const uint32_t run = 1 + random() % (trial % 2 ? 3 : 40);
            for (uint32_t i = 0; i < run && p < length; ++i, ++p) {
                bytes[3 * p] = colours[v] & 0xFF;
                bytes[3 * p + 1] = (colours[v] >> 8) & 0xFF;
                bytes[3 * p + 2] = colours[v] >> 16;
                classes[p] = v < 3;
            }
        }
        SCOPED_TRACE(::testing::Message() << "24-bit trial " << trial);
        ASSERT_EQ(Extract(bytes, length, 24), ReferenceList(classes));
    }
}

TEST(RowEdgesTest, UnsupportedDepthWritesNothing) {
    const std::vector<uint8_t> bytes(8, 0x00);
    std::vector<uint32_t> list(kEdgeCapacity, 0xAAAAAAAA);
    EXPECT_EQ(RowEdges(bytes.data(), list.data(), 4, 16, 0, 0), 0u);
    EXPECT_EQ(list[0], 0xAAAAAAAAu);
}

// Rows passed over as blank: only those whose pixels are one colour, and
// their lists then hold at most one transition (a bar over the whole row).
TEST(RowEdgesTest, OneColourRowsAreKnownByTheirBytes) {
    const auto row = [](uint32_t n, uint8_t fill, uint32_t at = ~0u, uint8_t other = 0) {
        std::vector<uint8_t> bytes(n, fill);
        if (at < n) bytes[at] = other;
        return bytes;
    };
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t length;
        uint16_t bpp;
        bool oneColour;
    };
    const Case cases[] = {
        {row(40, 0x00), 320, 1, true},
        {row(40, 0xFF), 320, 1, true},
        {row(40, 0xFF), 312, 1, true},             // the first 39 bytes
        {row(40, 0x55), 320, 1, false},            // one byte value, but stripes
        {row(40, 0x0F), 320, 1, false},
        {row(40, 0x00, 39, 0x01), 320, 1, false},  // a pixel at the very end
        {row(40, 0x00, 39, 0x01), 312, 1, true},   // ... beyond the length
        {row(40, 0x00), 317, 1, false},            // ends inside a byte: looked at
        {row(40, 0xC8), 40, 8, true},
        {row(40, 0xC8, 20, 0xC9), 40, 8, false},
        {row(40, 0xC8, 0, 0x00), 40, 8, false},
        {row(120, 0x80), 40, 24, true},
        {{0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30}, 3, 24, false},   // one colour, not grey
        {row(40, 0x11), 80, 4, false},             // 4 bits: always looked at
        {row(40, 0x00), 0, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bpp << " bpp, " << c.length << " pixels, byte " << int(c.bytes[0]));
        EXPECT_EQ(RowIsOneColour(c.bytes.data(), c.length, c.bpp), c.oneColour);
        // The leading 0, at most one transition, the four closing entries.
        if (c.oneColour) EXPECT_LE(Extract(c.bytes, c.length, c.bpp).size(), 6u);
    }
}

}  // namespace
}  // namespace zorv
