// The line cache of a candidate's family (see line_cache.h).
//
// A sampling writes the list from entry 0 through its closing entries and
// kEdgeTail - 4 entries more, all of them from the line's pixels alone, and
// a reader of a list never goes past them, nor more than kEdgeGuard entries
// before entry 0, where the call's own list has zeros. A kept list is
// stored in the pool behind kEdgeGuard zeros of its own, and Edges is
// pointed at it: a reader finds every entry it can reach as sampling again
// would. Only a sampling writes Edges while the cache is open, into the
// pool's free part or the call's own list. Nothing paints the image while a
// candidate's lines are decoded, so a kept line stays valid until the cache
// is closed; Edges is the call's own list again then.
#include "reader/line_cache.h"

#include <algorithm>
#include <cstring>

#include "api/call_state.h"
#include "image/hot_paths.h"
#include "reader/sample_line.h"
#include "reader/work_meter.h"

namespace zorv {

namespace {

// The entries a sampled list of `count` transitions is kept with: its
// transitions and tail, an empty line's sixteen zeros before its tail.
constexpr uint32_t KeptEntries(uint32_t count) { return count >= 4 ? count - 4 + kEdgeTail : 16 + kEdgeTail; }

void OpenLineCache() {
    CallState& s = State;
    if (++s.LineCacheGeneration == 0) {   // every stamp free again
        for (LineCacheSlot& slot : s.LineCache) slot.generation = 0;
        s.AlikeGeneration = 0;
        s.LineCacheGeneration = 1;
    }
    s.LineCacheUsed = 0;
    s.LineCacheOpen = 1;
    s.CacheFamilies = 0;
}

void CloseLineCache() {
    State.LineCacheOpen = 0;
    State.Edges = CacheOwnEdges();
}


// Notes the family of a line being kept: the first, or whether another
// joins it (the cache then holds lines of more than one family).
void NoteFamily() {
    CallState& s = State;
    const LineCacheFamily family = CurrentFamily();
    if (s.CacheFamilies == 0) {
        s.CacheFamily = family;
        s.CacheFamilies = 1;
        s.CacheFamilySteps = LineSteps(family.startX, family.startY, family.endX, family.endY);
    } else if (s.CacheFamilies == 1 && family != s.CacheFamily) {
        s.CacheFamilies = 2;
    }
}



bool SameList(const LineCacheSlot& p, const LineCacheSlot& q) {
    const uint32_t* pool = State.ColumnEdgePool;
    return p.count == q.count && p.stored == q.stored &&
           std::memcmp(pool + p.at, pool + q.at, size_t{p.stored} * sizeof *pool) == 0;
}

// Line n just kept in `slot` joins the run of line n - 1 when that is kept
// with the same list.
void JoinRun(LineCacheSlot& slot, uint32_t n) {
    const LineCacheSlot* before = n > 0 ? KeptLine(n - 1) : nullptr;
    if (before == nullptr || !SameList(*before, slot)) return;
    slot.first = before->first;
    LineCacheSlot& head = State.LineCache[slot.first % kLineCacheSlots];
    if (&head != &slot && head.generation == slot.generation && head.line == slot.first) head.last = n;
}

}  // namespace

uint32_t ServeCopied(const LineCacheSlot& slot) {
    CallState& s = State;
    s.Edges = CacheOwnEdges();
    std::memcpy(s.Edges, s.ColumnEdgePool + slot.at, size_t{slot.stored} * sizeof *s.Edges);
    return slot.count;
}

uint32_t SampleCachedLine(uint32_t n, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    CallState& s = State;
    if (s.LineCacheOpen == 0) return SampleLine(x0, y0, x1, y1);
    LineCacheSlot& slot = s.LineCache[n % kLineCacheSlots];
    if (slot.generation == s.LineCacheGeneration && slot.line == n && slot.x0 == x0 && slot.y0 == y0 &&
        slot.x1 == x1 && slot.y1 == y1)
        return ServeKept(slot);
    // Sampled straight into the pool, behind zeros, where a whole list fits
    // there; else into the call's own list, and copied.
    const uint32_t used = s.LineCacheUsed;
    const bool inPool = size_t{used} + kEdgeGuard + kEdgeCapacity <= kColumnEdgePool;
    uint32_t* const guard = s.ColumnEdgePool + used;
    if (inPool) std::fill(guard, guard + kEdgeGuard, 0u);
    s.Edges = inPool ? guard + kEdgeGuard : CacheOwnEdges();
    const uint32_t count = SampleLine(x0, y0, x1, y1);
    const uint32_t stored = std::min(KeptEntries(count), kEdgeCapacity);
    if (!inPool) {
        if (kEdgeGuard + stored > kColumnEdgePool - used) return count;   // the pool is full: not kept
        std::fill(guard, guard + kEdgeGuard, 0u);
        std::memcpy(guard + kEdgeGuard, s.Edges, size_t{stored} * sizeof *s.Edges);
    }
    slot = {s.LineCacheGeneration, used + kEdgeGuard, count, stored, x0, y0, x1, y1, n, n, n};
    s.LineCacheUsed = used + kEdgeGuard + stored;
    NoteFamily();
    JoinRun(slot, n);
    return count;
}



bool CachedLinesAlike(uint32_t a, uint32_t b) {
    const LineCacheSlot* p = KeptLine(a);
    const LineCacheSlot* q = KeptLine(b);
    return p != nullptr && q != nullptr && p->first == q->first;
}

bool CachedLinesAllAlike(uint32_t from, uint32_t count) {
    const LineCacheSlot* p = KeptLine(from);
    if (p == nullptr) return false;
    const LineCacheSlot* head = KeptLine(p->first);
    return head != nullptr && uint64_t{head->last} + 1 >= uint64_t{from} + count;
}

namespace {

// The store's slot for a line's ends.
LineStoreSlot& StoreSlotFor(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const uint32_t h = uint32_t(x0) * 0x9E3779B1u + uint32_t(y0) * 0x85EBCA77u + uint32_t(x1) * 0xC2B2AE3Du +
                       uint32_t(y1) * 0x27D4EB2Fu;
    return State.LineStore[(h ^ h >> 15) % kLineStoreSlots];
}

// Frees a slot in use, taking it off the live list.
void FreeStoreSlot(LineStoreSlot& slot) {
    CallState& s = State;
    slot.generation = 0;
    const uint16_t moved = s.LineStoreLive[--s.LineStoreLiveCount];
    s.LineStoreLive[slot.place] = moved;
    s.LineStore[moved].place = slot.place;
}

// Frees every slot and the whole pool.
void EmptyLineStore() {
    CallState& s = State;
    for (uint32_t i = 0; i < s.LineStoreLiveCount; ++i) s.LineStore[s.LineStoreLive[i]].generation = 0;
    s.LineStoreLiveCount = 0;
    s.LineStoreUsed = 0;
}

}  // namespace

void OpenLineStore() {
    CallState& s = State;
    s.LineStoreOpen = FastPaths() ? 1 : 0;
    s.LineStoreLiveCount = 0;
    s.LineStoreUsed = 0;
    if (++s.LineStoreGeneration == 0) {   // every stamp free again
        for (LineStoreSlot& slot : s.LineStore) slot.generation = 0;
        s.LineStoreGeneration = 1;
    }
}

void ForgetStoredLines(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    CallState& s = State;
    for (uint32_t i = 0; i < s.LineStoreLiveCount;) {
        LineStoreSlot& slot = s.LineStore[s.LineStoreLive[i]];
        if (slot.left < x2 && slot.right >= x1 && slot.top < y2 && slot.bottom >= y1) FreeStoreSlot(slot);
        else ++i;
    }
}

bool ServeStoredLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t& count) {
    CallState& s = State;
    if (s.LineStoreOpen == 0) return false;
    const LineStoreSlot& slot = StoreSlotFor(x0, y0, x1, y1);
    if (slot.generation != s.LineStoreGeneration || slot.x0 != x0 || slot.y0 != y0 || slot.x1 != x1 ||
        slot.y1 != y1)
        return false;
    std::memcpy(s.Edges, s.LineStorePool + slot.at, size_t{slot.stored} * sizeof *s.Edges);
    count = slot.count;
    return true;
}

void StoreLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t count) {
    CallState& s = State;
    if (s.LineStoreOpen == 0) return;
    const uint32_t stored = KeptEntries(count);
    if (stored > kLineStoreLongest) return;
    if (stored > kLineStorePool - s.LineStoreUsed) EmptyLineStore();
    LineStoreSlot& slot = StoreSlotFor(x0, y0, x1, y1);
    if (slot.generation == s.LineStoreGeneration) FreeStoreSlot(slot);
    const uint32_t place = s.LineStoreLiveCount++;
    s.LineStoreLive[place] = uint16_t(&slot - s.LineStore);
    // The box of the pixels the sampling reads, with the whole bytes a row
    // is extracted from, and a margin.
    slot = {s.LineStoreGeneration, x0, y0, x1, y1, int64_t{std::min(x0, x1)} - 8, int64_t{std::min(y0, y1)} - 1,
            int64_t{std::max(x0, x1)} + 8, int64_t{std::max(y0, y1)} + 1, s.LineStoreUsed, count, stored, place};
    std::memcpy(s.LineStorePool + s.LineStoreUsed, s.Edges, size_t{stored} * sizeof *s.Edges);
    s.LineStoreUsed += stored;
}

LineCacheScope::LineCacheScope() {
    if (FastPaths()) OpenLineCache();
}

LineCacheScope::~LineCacheScope() { CloseLineCache(); }

}  // namespace zorv
