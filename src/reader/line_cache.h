// The lines of one candidate's family, kept while its lines are decoded: a
// line loaded again (to retry a character on it, the reader's own line after
// a retry, a group's line the sweep sampled, a winner's neighbour) is
// served from where it is kept instead of being sampled again. Fast form only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/call_state.h"

namespace zorv {

// SampleLine(x0, y0, x1, y1) for family line n: what a sampling leaves in
// Edges up to the farthest entry a reader of the list reaches, and its count.
uint32_t SampleCachedLine(uint32_t n, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The call's own list, where Edges points while the cache is closed.
inline uint32_t* CacheOwnEdges() { return State.EdgeStore + kEdgeGuard; }

// Kept `slot` copied into the own list as the current list, its count.
uint32_t ServeCopied(const LineCacheSlot& slot);

// Kept `slot` as the current list, its count: in place where every entry a
// reader can reach lies inside the pool, else copied into the own list.
inline uint32_t ServeKept(const LineCacheSlot& slot) {
    if (size_t{slot.at} + kEdgeCapacity > kColumnEdgePool) return ServeCopied(slot);
    State.Edges = State.ColumnEdgePool + slot.at;
    return slot.count;
}

// Family line n's slot when it holds that line, else null.
inline const LineCacheSlot* KeptLine(uint32_t n) {
    const CallState& s = State;
    const LineCacheSlot& slot = s.LineCache[n % kLineCacheSlots];
    return s.LineCacheOpen != 0 && slot.generation == s.LineCacheGeneration && slot.line == n ? &slot : nullptr;
}

// The current line family, as the cache compares it.
inline LineCacheFamily CurrentFamily() {
    const CallState& s = State;
    return {s.ScanStartX, s.ScanStartY, s.ScanEndX, s.ScanEndY, s.StepToX, s.StepToY};
}

// Serves family line n as SampleCachedLine would where it is kept and every
// kept line belongs to the current family (a line's number then gives its
// ends): true, with its count. Its steps are then State.CacheFamilySteps.
inline bool ServeKeptLine(uint32_t n, uint32_t& count) {
    const CallState& s = State;
    const LineCacheSlot* slot = KeptLine(n);
    if (slot == nullptr || s.CacheFamilies != 1 || CurrentFamily() != s.CacheFamily) return false;
    count = ServeKept(*slot);
    return true;
}

// Whether family lines a and b are both kept, with lists of different
// counts (then their pixels differ too).
inline bool CachedLinesDiffer(uint32_t a, uint32_t b) {
    const LineCacheSlot* p = KeptLine(a);
    const LineCacheSlot* q = KeptLine(b);
    return p != nullptr && q != nullptr && p->count != q->count;
}

// Whether family lines a and b are kept with the same list (found so when
// they were kept, the later next to the earlier): a reader of one finds
// every entry it can reach as on the other.
bool CachedLinesAlike(uint32_t a, uint32_t b);

// Whether family lines from, from + 1, ..., from + count - 1 are all known
// to have the same list.
bool CachedLinesAllAlike(uint32_t from, uint32_t count);

// The read's store of sampled lines (fast form; see LineStoreSlot): opened
// empty for a read, closed after it.
void OpenLineStore();
inline void CloseLineStore() { State.LineStoreOpen = 0; }

// Forgets every kept line whose pixels come near the rectangle x1 .. x2 - 1,
// y1 .. y2 - 1: they may have been painted.
void ForgetStoredLines(int64_t x1, int64_t y1, int64_t x2, int64_t y2);

// The kept list of the line (x0, y0)-(x1, y1) written into Edges as its
// sampling writes it: true, with its count; false when it is not kept.
bool ServeStoredLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t& count);

// Keeps the list of count entries just sampled into Edges for the line
// (x0, y0)-(x1, y1).
void StoreLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t count);

// Opens the cache, holding no line, for its lifetime (in the fast form).
struct LineCacheScope {
    LineCacheScope();
    ~LineCacheScope();
    LineCacheScope(const LineCacheScope&) = delete;
    LineCacheScope& operator=(const LineCacheScope&) = delete;
};

}  // namespace zorv
