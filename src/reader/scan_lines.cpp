// The scan-line search: every n-th row, then every n-th column of the search
// region turned into an EdgeList once, each bar start offered to the
// verification of the decode dispatch, in both directions of the line.
#include "reader/scan_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "api/call_state.h"
#include "image/class_plane.h"
#include "image/hot_paths.h"
#include "image/point_test.h"
#include "image/row_changes.h"
#include "image/row_edges.h"
#include "image/vector_bytes.h"
#include "reader/work_meter.h"
#include "symbologies/dispatch.h"

namespace zorv {

namespace {

// Cursors stay below this index: the decoders read up to 14 entries past them.
constexpr uint32_t kCursorLimit = kEdgeCapacity - kEdgeReserve;

// A region's row extracted from a bar start stays this many entries below
// the bound on transitions, so that its entries are far from every index
// bound in the whole row's list too.
constexpr uint32_t kIndexMargin = 64;
// The most pixels walked back to the start of a bar at a region's edge.
constexpr uint32_t kLongestWalk = 512;

// The transitions of a 1-bit row of the image read (of rowBytes bytes) at
// the positions from + 1 to to - 1 (between pixels from and to - 1),
// counted until they exceed `enough`.
uint32_t TransitionsBetween(const uint8_t* row, int64_t rowBytes, uint32_t from, uint32_t to, uint32_t enough) {
    const CallState& s = State;
    const uint32_t space = s.ZeroIsBar ? ~0u : 0u;
    uint32_t count = 0;
    uint32_t carry = ((BitRowWord(row, from >> 3, rowBytes, s.LsbFirst) ^ space) >> (from & 7)) & 1;
    for (uint32_t x = from + 1; x < to && count <= enough;) {
        if ((x & 7) == 0 && x + 8 <= to) {
            // Bytes of eight pixels of the current class hold no transition.
            const uint8_t same = (carry != 0) != (s.ZeroIsBar != 0) ? 0xFF : 0x00;
            x = uint32_t(SkipBytesEqualTo(row + x / 8, row + to / 8, same) - row) * 8;
            if (x >= to) break;
        }
        // To the end of the word's fourth byte: the next stretch begins on a byte
        // boundary, where blank bytes are skipped.
        const uint32_t n = std::min(to - x, 32 - (x & 7));
        const uint32_t mask = n == 32 ? ~0u : (1u << n) - 1;
        const uint32_t c = ((BitRowWord(row, x >> 3, rowBytes, s.LsbFirst) ^ space) >> (x & 7)) & mask;
        count += BitCount((c ^ (c << 1 | carry)) & mask);
        carry = c >> (n - 1) & 1;
        x += n;
    }
    return count;
}

}  // namespace

// Entries from a bar start x0 on (pixel x0 - 1 is space) are the whole row's
// entries at positions x0 and beyond, at indices moved by the even count of
// transitions before x0: the same bars and spaces. A rightwards search reads
// entries from the first bar start at or after `left` on, and the whole
// row's count only to tell whether it exceeds 10.
uint32_t RegionRowEdges(const uint8_t* row, uint32_t left, uint32_t length, uint32_t& wholeCount) {
    const CallState& s = State;
    const auto whole = [&] { return wholeCount = RowEdges(row, s.Edges, length, 1, s.ZeroIsBar, s.LsbFirst); };
    if (left == 0 || left >= length) return whole();
    const auto bar = [&](uint32_t x) {
        const uint32_t shift = s.LsbFirst ? x & 7 : 7 - (x & 7);
        return ((row[x >> 3] >> shift) & 1) != s.ZeroIsBar;
    };
    uint32_t x0 = left;   // back to the start of a bar across the region's edge
    for (uint32_t walked = 0; x0 > 0 && bar(x0 - 1); ++walked) {
        if (walked == kLongestWalk) return whole();
        --x0;
    }
    if (x0 == 0) return whole();
    const uint32_t n = BitRowEdges(row + x0 / 8, x0 % 8, s.Edges, length - x0, s.ZeroIsBar, s.LsbFirst, x0);
    if (uint64_t{n} + x0 + kIndexMargin >= kEdgeMaxTransitions) return whole();   // x0 bounds the count before it
    const int64_t rowBytes = (int64_t{length} + 7) / 8;
    wholeCount = n > 10 ? n : n + TransitionsBetween(row, rowBytes, 0, x0, 10 - n) + (bar(0) ? 1 : 0);
    return n;
}

void OpenRowLists() {
    for (RowListSlot& slot : State.RowLists) slot.y = UINT32_MAX;
    State.RowListsOpen = FastPaths() ? 1 : 0;
}

void CloseRowLists() { State.RowListsOpen = 0; }

void ForgetRowLists(int64_t y1, int64_t y2) {
    for (RowListSlot& slot : State.RowLists)
        if (slot.y != UINT32_MAX && int64_t{slot.y} >= y1 && int64_t{slot.y} < y2) slot.y = UINT32_MAX;
}

uint32_t WholeRowEdges(const uint8_t* row, uint32_t y, uint32_t length) {
    CallState& s = State;
    if (s.RowListsOpen == 0 || s.ImageBpp != 1 || length == 0)
        return RowEdges(row, s.Edges, length, s.ImageBpp, s.ZeroIsBar, s.LsbFirst);
    RowListSlot& slot = s.RowLists[y % kRowListSlots];
    if (slot.y == y && slot.length == length) {
        std::memcpy(s.Edges, slot.entries, size_t{slot.stored} * sizeof(uint32_t));
        return slot.count;
    }
    const uint32_t n = RowEdges(row, s.Edges, length, 1, s.ZeroIsBar, s.LsbFirst);
    const uint32_t stored = n + kEdgeTail - 4;   // the counted list and the rest of its closing entries
    if (stored > kRowListEntries) {
        slot.y = UINT32_MAX;
        return n;
    }
    slot.y = y;
    slot.length = length;
    slot.count = n;
    slot.stored = stored;
    std::memcpy(slot.entries, s.Edges, size_t{stored} * sizeof(uint32_t));
    return n;
}

namespace {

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
    PlaneTiles(y, y, 0, State.LineLength - 1);
    const uint8_t* row = State.ImageBits + static_cast<ptrdiff_t>(y) * State.ImageStride;
    // A blank row has at most one transition, too few to search: one vector
    // skip tells, where its list costs several times that (a row that is not
    // blank has its leading run skipped twice, a fraction of its list's cost).
    if (FastPaths() && RowIsOneColour(row, State.LineLength, State.ImageBpp)) return false;
    // A search from the region's left edge rightwards only (the
    // confirmation band of a candidate met that way) reads a 1-bit row from
    // about there. (Leftwards, a verification near the region's edge reads
    // entries beyond it: those searches take the whole row.)
    uint32_t wholeCount;
    if (FastPaths() && State.ImageBpp == 1 && (keep & 0x3) == 0x1) {
        State.EdgeEntries = RegionRowEdges(row, State.RegionLeft, State.LineLength, wholeCount);
    } else {
        State.EdgeEntries = wholeCount = WholeRowEdges(row, y, State.LineLength);
    }
    if (wholeCount <= 10) return false;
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
        PlaneTiles(0, State.RegionTop + State.RegionHeight - 1, State.RegionLeft,
                   uint32_t(end - 1));   // the columns run from row 0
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
