// The library's own movable global memory: handles, lock counts, and
// Win32's answers for handles that are 0, freed or unknown.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "api/platform.h"
#include "api/platform_test_hooks.h"

namespace {

using zorv::testing::FailAllocAfter;
using zorv::testing::FailLockAfter;
using zorv::testing::LiveGlobalHandles;

// Going through uintptr_t widens the number without a sign, so 0xFFFFFFFC keeps its upper half
// zero where pointers have 64 bits.
HGLOBAL HandleOf(uint32_t value) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(value)); }

// SetUp notes how many handles are alive and TearDown expects the same number, so each test must
// free what it allocates. A failed ASSERT leaves the test body early and skips its frees, so the
// handle count can then fail as a consequence.
class GlobalMemory : public ::testing::Test {
protected:
    void SetUp() override { live_ = LiveGlobalHandles(); }
    void TearDown() override {
        // Both hooks are disarmed here so that one left armed by a test that ended early cannot
        // fail a call in the next test.
        FailAllocAfter(-1);
        FailLockAfter(-1);
        EXPECT_EQ(LiveGlobalHandles(), live_);
    }
    uint32_t live_ = 0;
};

TEST_F(GlobalMemory, MovableBlockIsZeroFilledAndCountsLocks) {
    HGLOBAL mem = GlobalAlloc(GHND, 1000);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(LiveGlobalHandles(), live_ + 1);
    EXPECT_EQ(GlobalSize(mem), 1000u);
    EXPECT_EQ(GlobalFlags(mem), 0u);

    auto* first = static_cast<uint8_t*>(GlobalLock(mem));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(static_cast<void*>(first), mem) << "a movable handle is not the block's address";
    // ASSERT stops at the first nonzero byte instead of reporting up to 1000 of them.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(first[i], 0) << i;
    std::memset(first, 0xA5, 1000);

    EXPECT_EQ(GlobalLock(mem), first) << "a second lock gives the same block";
    EXPECT_EQ(GlobalFlags(mem) & GMEM_LOCKCOUNT, 2u);
    EXPECT_EQ(GlobalUnlock(mem), TRUE) << "still locked once";
    EXPECT_EQ(GlobalFlags(mem) & GMEM_LOCKCOUNT, 1u);
    EXPECT_EQ(GlobalUnlock(mem), FALSE) << "now unlocked";
    EXPECT_EQ(GlobalFlags(mem) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(GlobalUnlock(mem), FALSE) << "unlocking an unlocked block";
    EXPECT_EQ(GlobalFlags(mem) & GMEM_LOCKCOUNT, 0u) << "the count does not go below 0";

    EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(mem))[999], 0xA5) << "the contents stay";
    GlobalUnlock(mem);
    EXPECT_EQ(GlobalFree(mem), nullptr);
}

TEST_F(GlobalMemory, LargeBlockAllocatedAgainIsZeroFilledAgain) {
    // A large freed block may be handed out again for the same size: its
    // old contents must not show through a zero-filled request.
    const SIZE_T size = 1u << 20;
    // Round 0 leaves the block full of 0xA5, so rounds 1 and 2 would find that pattern if reused
    // memory were not cleared.
    for (int round = 0; round < 3; ++round) {
        HGLOBAL h = GlobalAlloc(GHND, size);
        ASSERT_NE(h, nullptr);
        auto* p = static_cast<uint8_t*>(GlobalLock(h));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(GlobalSize(h), size);
        // A step just under 4096 puts at least one probe in every 4096-byte stretch without
        // testing each byte. The last probe is at 256 * 4093 = 1047808, so the final byte is
        // checked on its own below.
        for (SIZE_T i = 0; i < size; i += 4093) ASSERT_EQ(p[i], 0) << "round " << round << " byte " << i;
        EXPECT_EQ(p[size - 1], 0);
        std::memset(p, 0xA5, size);
        GlobalUnlock(h);
        EXPECT_EQ(GlobalFree(h), nullptr);
    }
}

TEST_F(GlobalMemory, LockCountReportsAtMost255) {
    HGLOBAL mem = GlobalAlloc(GHND, 4);
    for (int i = 0; i < 300; ++i) GlobalLock(mem);
    EXPECT_EQ(GlobalFlags(mem), static_cast<UINT>(GMEM_LOCKCOUNT));
    // Only the reported count stops at 255. After 300 locks, 299 unlocks must leave 1; a count
    // that had itself stopped at 255 would already be down to 0.
    for (int i = 0; i < 299; ++i) GlobalUnlock(mem);
    EXPECT_EQ(GlobalFlags(mem), 1u);
    EXPECT_EQ(GlobalFree(mem), nullptr) << "a locked block can be freed, as on Windows";
}

TEST_F(GlobalMemory, FixedBlockIsItsOwnHandle) {
    HGLOBAL mem = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 64);
    ASSERT_NE(mem, nullptr);
    // The handle is the address, so the bytes are used here without a lock.
    auto* bytes = static_cast<uint8_t*>(mem);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(bytes[i], 0);
    bytes[63] = 7;
    EXPECT_EQ(GlobalLock(mem), mem);
    EXPECT_EQ(GlobalFlags(mem), 0u) << "fixed blocks keep a lock count of 0";
    EXPECT_EQ(GlobalSize(mem), 64u);
    // A fixed block answers TRUE with no lock outstanding, where an unlocked movable block answers
    // FALSE.
    EXPECT_EQ(GlobalUnlock(mem), TRUE);
    EXPECT_EQ(GlobalFree(mem), nullptr);
    EXPECT_EQ(GlobalFlags(mem), static_cast<UINT>(GMEM_INVALID_HANDLE));
}

TEST_F(GlobalMemory, ZeroSizedMovableBlockIsDiscarded) {
    HGLOBAL mem = GlobalAlloc(GHND, 0);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(GlobalLock(mem), nullptr);
    // Comparing the whole value also shows that the failed lock above left the count at 0.
    EXPECT_EQ(GlobalFlags(mem), static_cast<UINT>(GMEM_DISCARDED));
    EXPECT_EQ(GlobalSize(mem), 0u);
    EXPECT_EQ(GlobalFree(mem), nullptr);
}

TEST_F(GlobalMemory, BadHandlesGetWin32FailureAnswers) {
    HGLOBAL freed = GlobalAlloc(GHND, 16);
    ASSERT_EQ(GlobalFree(freed), nullptr);
    // A new block may take the freed one's place; the old handle stays dead.
    HGLOBAL reused = GlobalAlloc(GHND, 16);
    ASSERT_NE(reused, freed);

    int onStack = 0;
    // Besides the freed handle and the made-up numbers, the list holds the address of a live
    // local: readable memory that no allocation returned.
    const HGLOBAL bad[] = {freed, HandleOf(0x12345674u), HandleOf(0xFFFFFFFCu), HandleOf(4u),
                           HandleOf(0x00000001u), &onStack};
    for (HGLOBAL mem : bad) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(mem));
        EXPECT_EQ(GlobalLock(mem), nullptr);
        EXPECT_EQ(GlobalUnlock(mem), FALSE);
        EXPECT_EQ(GlobalFlags(mem), static_cast<UINT>(GMEM_INVALID_HANDLE));
        EXPECT_EQ(GlobalSize(mem), 0u);
        EXPECT_EQ(GlobalFree(mem), mem) << "a failed free hands the handle back";
    }
    // Handle 0 is no block either; freeing it is no failure.
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GlobalUnlock(nullptr), FALSE);
    EXPECT_EQ(GlobalFlags(nullptr), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);

    // This block was alive while the stale handle went through every call, so a successful free
    // shows that none of them released it by mistake.
    EXPECT_EQ(GlobalFree(reused), nullptr);
}

TEST_F(GlobalMemory, ManyHandlesStayDistinct) {
    constexpr int kCount = 300;   // more than the registry starts with
    HGLOBAL handles[kCount];
    for (int i = 0; i < kCount; ++i) {
        handles[i] = GlobalAlloc(GHND, 8);
        ASSERT_NE(handles[i], nullptr);
        *static_cast<int*>(GlobalLock(handles[i])) = i;
        GlobalUnlock(handles[i]);
    }
    EXPECT_EQ(LiveGlobalHandles(), live_ + kCount);
    // Checking starts only once all 300 blocks exist, so a block that overlapped another, or a
    // handle that led to the wrong one, would show a different number.
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(*static_cast<int*>(GlobalLock(handles[i])), i);
        GlobalUnlock(handles[i]);
    }
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(GlobalFree(handles[i]), nullptr);
}

TEST_F(GlobalMemory, RefusesBlocksNoProcessCanHold) {
    // If either request did succeed, its handle would be lost here and the count in TearDown would
    // fail too.
    EXPECT_EQ(GlobalAlloc(GHND, 0xFFFFFFF0u), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 0x80000000u), nullptr);
}

TEST_F(GlobalMemory, HooksFailTheChosenCallOnce) {
    // The argument is the number of calls to let through first: with 1, the first allocation
    // succeeds, the second fails and the third succeeds again.
    FailAllocAfter(1);
    HGLOBAL a = GlobalAlloc(GHND, 8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(GlobalAlloc(GHND, 8), nullptr);
    HGLOBAL b = GlobalAlloc(GHND, 8);
    EXPECT_NE(b, nullptr) << "the hook fires once";

    FailLockAfter(0);
    EXPECT_EQ(GlobalLock(a), nullptr);
    EXPECT_EQ(GlobalFlags(a), 0u) << "a failed lock counts nothing";
    EXPECT_NE(GlobalLock(a), nullptr);
    GlobalUnlock(a);

    // No allocation comes between arming and disarming, so the one below would fail if -1 left the
    // hook armed.
    FailAllocAfter(0);
    FailAllocAfter(-1);
    HGLOBAL c = GlobalAlloc(GHND, 8);
    EXPECT_NE(c, nullptr) << "-1 disarms";
    GlobalFree(a);
    GlobalFree(b);
    GlobalFree(c);
}

}  // namespace
