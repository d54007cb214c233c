// The bound of every extractor: however long or busy a line, the list stays
// inside kEdgeCapacity entries and is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "api/call_state.h"
#include "image/point_test.h"
#include "image/row_edges.h"
#include "image/tiny_image.h"

namespace zorv {
namespace {

using test::TinyImage;

constexpr uint32_t kWide = 20011;   // far more transitions than the list holds
constexpr uint32_t kCanary = 0xC0FFEE11;
constexpr uint32_t kCappedCount = 1 + kEdgeMaxTransitions + 4;

// A list of kEdgeCapacity entries followed by a canary zone.
struct GuardedList {
    std::vector<uint32_t> store = std::vector<uint32_t>(kEdgeCapacity + 256, kCanary);
    uint32_t* data() { return store.data(); }
    bool CanaryIntact() const {
        for (uint32_t i = kEdgeCapacity; i < store.size(); ++i)
            if (store[i] != kCanary) return false;
        return true;
    }
};

// Alternating pixels from a bar at 0: transition i is at position i - 1.
void ExpectCappedAlternating(const uint32_t* list, uint32_t n, uint32_t length) {
    ASSERT_EQ(n, kCappedCount);
    EXPECT_EQ(list[0], 0u);
    for (uint32_t i = 1; i <= kEdgeMaxTransitions; ++i) ASSERT_EQ(list[i], i - 1) << i;
    for (uint32_t i = n - 4; i < n - 4 + kEdgeTail; ++i) EXPECT_EQ(list[i], length) << i;
    // Room is left for the decoders' reading ahead past the closing entries.
    EXPECT_LE(n + 15, kEdgeCapacity);
}

TEST(EdgeBoundTest, AlternatingRowsStopAtTheBoundAndStayClosed) {
    struct Setup {
        uint16_t bpp;
        uint8_t zeroIsBar, lsbFirst;
    } const setups[] = {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}, {4, 0, 0}, {8, 0, 0}, {24, 0, 0}};
    for (const Setup& s : setups) {
        SCOPED_TRACE(::testing::Message() << s.bpp << " zeroIsBar " << int(s.zeroIsBar) << " lsbFirst "
                                          << int(s.lsbFirst));
        TinyImage image(kWide, 1, s.bpp, s.zeroIsBar, s.lsbFirst);
        for (uint32_t x = 0; x < kWide; x += 2) image.Bar(x, 0);
        image.Install();
        GuardedList list;
        const uint32_t n = RowEdges(image.Row(0), list.data(), kWide, s.bpp, s.zeroIsBar, s.lsbFirst);
        ExpectCappedAlternating(list.data(), n, kWide);
        EXPECT_TRUE(list.CanaryIntact());
    }
}

TEST(EdgeBoundTest, AlternatingColumnsStopAtTheBoundAndStayClosed) {
    for (uint16_t bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE(bpp);
        TinyImage image(3, kWide, bpp);
        for (uint32_t y = 0; y < kWide; y += 2) image.Bar(1, y);
        image.Install();
        GuardedList list;
        const uint32_t n = ColumnEdges(image.Row(0) + (bpp * 1) / 8, list.data(), int32_t(image.Stride()),
                                       kWide, 1, bpp, 0, 0);
        ExpectCappedAlternating(list.data(), n, kWide);
        EXPECT_TRUE(list.CanaryIntact());
    }
}

TEST(EdgeBoundTest, BusyRowOfOneBitBytesIsCutInsideAByte) {
    // Bars of two pixels: four transitions a byte, and a cut inside a bar.
    TinyImage image(kWide, 1, 1);
    for (uint32_t x = 0; x < kWide; x += 4) image.BarRun(x, std::min(x + 2, kWide), 0);
    image.Install();
    GuardedList list;
    const uint32_t n = RowEdges(image.Row(0), list.data(), kWide, 1, 0, 0);
    ASSERT_EQ(n, kCappedCount);
    for (uint32_t i = 1; i <= kEdgeMaxTransitions; ++i)
        ASSERT_EQ(list.data()[i], 2 * (i - 1)) << i;
    EXPECT_EQ(kEdgeMaxTransitions % 2, 1u);   // the list ends inside a bar ...
    EXPECT_EQ(list.data()[n - 4], kWide);     // ... which the closing entries end
    EXPECT_TRUE(list.CanaryIntact());
}

TEST(EdgeBoundTest, NoListIsClosedBehindItsSixteenZeros) {
    std::vector<uint8_t> bytes(8, 0);
    for (uint16_t bpp : {1, 4, 8, 24}) {
        GuardedList list;
        EXPECT_EQ(RowEdges(bytes.data(), list.data(), 0, bpp, 0, 0), 0u);
        for (uint32_t i = 0; i < 16 + kEdgeTail; ++i) EXPECT_EQ(list.data()[i], 0u) << i;
        EXPECT_EQ(list.data()[16 + kEdgeTail], kCanary);
    }
}

TEST(EdgeBoundTest, EdgesHasItsZeroGuard) {
    EXPECT_EQ(State.Edges, State.EdgeStore + kEdgeGuard);
    EXPECT_GE(kEdgeGuard, 16u);   // decoders look up to 13 entries back
    for (uint32_t i = 0; i < kEdgeGuard; ++i) EXPECT_EQ(State.EdgeStore[i], 0u) << i;
}

}  // namespace
}  // namespace zorv
