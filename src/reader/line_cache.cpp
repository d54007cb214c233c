// The line cache of a candidate's family (see line_cache.h).
//
// A sampling writes the list from entry 0 through its closing entries and
// kEdgeTail - 4 entries more, all of them from the line's pixels alone, and
// a reader of a list never goes past them. Copying those entries back leaves
// every entry a reader can reach as sampling again would. Nothing paints the
// image while a candidate's lines are decoded, so a kept line stays valid
// until the cache is closed.
#include "reader/line_cache.h"

#include <algorithm>
#include <cstring>

#include "api/call_state.h"
#include "image/hot_paths.h"
#include "reader/sample_line.h"

namespace zorv {

namespace {

void OpenLineCache() {
    CallState& s = State;
    if (++s.LineCacheGeneration == 0) {   // every stamp free again
        for (LineCacheSlot& slot : s.LineCache) slot.generation = 0;
        s.LineCacheGeneration = 1;
    }
    s.LineCacheUsed = 0;
    s.LineCacheOpen = 1;
}

void CloseLineCache() { State.LineCacheOpen = 0; }

}  // namespace

uint32_t SampleCachedLine(uint32_t n, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    CallState& s = State;
    if (s.LineCacheOpen == 0) return SampleLine(x0, y0, x1, y1);
    LineCacheSlot& slot = s.LineCache[n % kLineCacheSlots];
    if (slot.generation == s.LineCacheGeneration && slot.x0 == x0 && slot.y0 == y0 && slot.x1 == x1 &&
        slot.y1 == y1) {
        std::memcpy(s.Edges, s.ColumnEdgePool + slot.at, size_t{slot.stored} * sizeof *s.Edges);
        return slot.count;
    }
    const uint32_t count = SampleLine(x0, y0, x1, y1);
    // An empty line's list is sixteen zeros before its tail.
    const uint32_t stored = std::min(count >= 4 ? count - 4 + kEdgeTail : 16 + kEdgeTail, kEdgeCapacity);
    if (stored > kColumnEdgePool - s.LineCacheUsed) return count;   // the pool is full: not kept
    slot = {s.LineCacheGeneration, s.LineCacheUsed, count, stored, x0, y0, x1, y1};
    std::memcpy(s.ColumnEdgePool + slot.at, s.Edges, size_t{stored} * sizeof *s.Edges);
    s.LineCacheUsed += stored;
    return count;
}

LineCacheScope::LineCacheScope() {
    if (FastPaths()) OpenLineCache();
}

LineCacheScope::~LineCacheScope() { CloseLineCache(); }

}  // namespace zorv
