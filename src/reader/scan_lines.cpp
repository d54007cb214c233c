// The scan-line search: every n-th row, then every n-th column of the search
// region turned into an EdgeList once, each bar start offered to the
// verification of the decode dispatch, in both directions of the line.
#include "reader/scan_lines.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "api/call_state.h"
#include "image/class_plane.h"
#include "image/hot_paths.h"
#include "image/point_test.h"
#include "image/row_changes.h"
#include "image/row_edges.h"
#include "reader/work_meter.h"
#include "symbologies/dispatch.h"

namespace zorv {

namespace {

// Cursors stay below this index: the decoders read up to 14 entries past them.
constexpr uint32_t kCursorLimit = kEdgeCapacity - kEdgeReserve;

// The first bar start at or beyond `from`; skipping stops at a bar that
// reaches the end of the line.
void SkipToBarAtOrAfter(uint32_t from) {
    const uint32_t* e = State.Edges;
    uint32_t i = 1;
    while (e[i] < from && e[i + 1] < State.LineLength && i + 2 < kCursorLimit) i += 2;
    State.EdgeStart = i;
}

// Offers the bar starts from EdgeStart on until one is accepted; a start
// within 50 positions of the line's end is never tried.
bool TryBarStarts() {
    while (State.EdgeStart < kCursorLimit && uint64_t{State.Edges[State.EdgeStart]} + 50 < State.LineLength) {
        State.EdgeIndex = State.EdgeStart;
        if (VerifyCandidate() == 0) return true;
    }
    return false;
}

// One row: left to right from the region's left edge, then the same list
// reversed, read from the region's right edge. True when a candidate was found.
bool SearchRow(uint32_t y, uint32_t keep) {
    State.ScanLinePos = y;
    State.LineLength = State.RegionLeft + State.RegionWidth;
    if (!ChargeWork(State.Work.scanPixels, State.LineLength)) return false;
    PlaneRows(y, y);
    const uint8_t* row = State.ImageBits + static_cast<ptrdiff_t>(y) * State.ImageStride;
    // A blank row has at most one transition, too few to search: one vector
    // skip tells, where its list costs several times that (a row that is not
    // blank has its leading run skipped twice, a fraction of its list's cost).
    if (FastPaths() && RowIsOneColour(row, State.LineLength, State.ImageBpp)) return false;
    State.EdgeEntries = RowEdges(row, State.Edges, State.LineLength, State.ImageBpp, State.ZeroIsBar, State.LsbFirst);
    if (State.EdgeEntries <= 10) return false;
    if (keep & 0x1) {
        State.Directions = 0x1;
        SkipToBarAtOrAfter(State.RegionLeft);
        if (TryBarStarts()) return true;
    }
    if (keep & 0x2) {
        State.Directions = 0x2;
        ReverseEdges(State.Edges, State.LineLength, State.EdgeEntries);
        State.LineLength = State.RegionWidth;
        State.EdgeStart = 1;
        if (TryBarStarts()) {
            // Just right of the rightmost bar, less 10 pixels.
            State.FoundLeft = State.RegionLeft + State.RegionWidth - State.FoundLeft - 10;
            return true;
        }
    }
    return false;
}

// The scan columns of one search. A column read on its own touches a new
// cache line with every pixel; so columns come from the row-change map of
// the read when there is one, which visits only the rows that differ from
// the row before. Without one (a search outside a read, an image too large
// for the map) their transitions are found a block at a time, row by row,
// each row equal to the row before passed over in one comparison. Blocks
// start small (a search often ends on one of its first columns) and grow to
// what the pool holds. Nothing paints the image during a search, so a block
// stays valid for it.
struct ColumnBlocks {
    uint32_t spacing, length;   // of the search's columns
    uint64_t end;               // the region's right edge
    uint32_t capacity;          // transitions a column may have in the pool
    uint32_t most;              // columns a block may hold
    uint32_t next = 8;          // columns of the next block
    uint64_t first = 0, past = 0;   // columns first, first + spacing, ... below past are held

    ColumnBlocks(uint32_t s, uint32_t l, uint64_t e) : spacing(s), length(l), end(e) {
        // Room for every transition a column can have, within the list's bound.
        capacity = std::min(l, kEdgeMaxTransitions);
        most = std::min<uint32_t>(kColumnBlock, kColumnEdgePool / std::max(capacity, 1u));
    }

    // Builds the EdgeList of column x into Edges from its block; false when
    // the column is to be extracted on its own.
    bool Load(uint32_t x) {
        if (!FastPaths() || length == 0) return false;
        if (length <= State.ImageHeight && UseRowChanges()) {
            State.EdgeEntries = ColumnEdgesByRowChanges(x, length, State.Edges);
            return true;
        }
        if (most < 2) return false;
        if (x < first || x >= past) {
            const uint32_t left = static_cast<uint32_t>((end - x + spacing - 1) / spacing);
            const uint32_t count = std::min({next, most, left});
            if (!GatherColumnEdges(x, spacing, count, length, State.ColumnEdgePool, capacity,
                                   State.ColumnEdgeCounts)) {
                first = past = 0;
                return false;
            }
            first = x;
            past = x + uint64_t{count} * spacing;
            next = std::min(2 * next, most);
        }
        const uint32_t i = static_cast<uint32_t>((x - first) / spacing);
        const uint32_t n = State.ColumnEdgeCounts[i];
        if (n > capacity) return false;
        State.EdgeEntries = ListFromTransitions(State.ColumnEdgePool + size_t{i} * capacity, n, State.Edges, length);
        return true;
    }
};

// One column, as a row with y for x; `found` receives the located y.
bool SearchColumn(uint32_t x, uint32_t keep, uint32_t& found, ColumnBlocks& blocks) {
    State.ScanColumnPos = x;
    State.LineLength = State.RegionTop + State.RegionHeight;
    if (!ChargeWork(State.Work.scanPixels, State.LineLength)) return false;
    if (!blocks.Load(x)) {
        const uint8_t* top = State.ImageBits + static_cast<size_t>(uint64_t{x} * State.ImageBpp / 8);
        State.EdgeEntries = ColumnEdges(top, State.Edges, State.ImageStride, State.LineLength, x,
                                        State.ImageBpp, State.ZeroIsBar, State.LsbFirst);
    }
    if (State.EdgeEntries <= 10) return false;
    if (keep & 0x4) {
        State.Directions = 0x4;
        SkipToBarAtOrAfter(State.RegionTop);
        if (TryBarStarts()) {
            found = State.FoundLeft;
            return true;
        }
    }
    if (keep & 0x8) {
        State.Directions = 0x8;
        ReverseEdges(State.Edges, State.LineLength, State.EdgeEntries);
        State.LineLength = State.RegionHeight;
        State.EdgeStart = 1;
        if (TryBarStarts()) {
            found = State.RegionTop + State.RegionHeight - State.FoundLeft - 10;
            return true;
        }
    }
    return false;
}

}  // namespace

uint16_t ScanLines() {
    const uint32_t keep = State.Directions;
    const uint32_t spacing = State.ScanSpacing != 0 ? State.ScanSpacing : 1;
    bool found = false;

    if (State.RegionWidth > 50 && (keep & 0x3) != 0) {
        const uint64_t end = uint64_t{State.RegionTop} + State.RegionHeight;
        for (uint64_t y = State.RegionTop; y < end && !found && !WorkSpent(); y += spacing)
            found = SearchRow(static_cast<uint32_t>(y), keep);
    }

    if (!found && (keep & 0xC) != 0 && State.RegionHeight > 50) {
        const uint64_t end = uint64_t{State.RegionLeft} + State.RegionWidth;
        uint32_t located = 0;
        ColumnBlocks blocks(spacing, State.RegionTop + State.RegionHeight, end);
        PlaneRows(0, State.RegionTop + State.RegionHeight - 1);   // the columns run from row 0
        for (uint64_t x = State.RegionLeft; x < end && !found && !WorkSpent(); x += spacing)
            found = SearchColumn(static_cast<uint32_t>(x), keep, located, blocks);
        if (found) {
            // Along the column: the located length becomes the height.
            State.FoundTop = located;
            State.FoundLeft = State.ScanColumnPos;
            std::swap(State.FoundWidth, State.FoundHeight);
        }
    }

    State.FoundDirection = State.Directions;
    State.Directions = keep;
    return found ? 0 : 48;
}

}  // namespace zorv
