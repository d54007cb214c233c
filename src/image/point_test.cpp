// Pixel sampling: the per-depth point test with its row cache, column
// extraction, and the reversal of an edge list.
#include "image/point_test.h"

#include <cstddef>
#include <cstring>

#include <emmintrin.h>

#include "api/call_state.h"
#include "image/class_plane.h"
#include "image/colour.h"
#include "image/hot_paths.h"
#include "image/row_edges.h"
#include "image/vector_bytes.h"

namespace zorv {

namespace {

constexpr uint8_t kMasksMsbFirst[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
constexpr uint8_t kMasksLsbFirst[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

// The tests read the row PointRowBits, which IsBarPixel has set for y.
uint32_t PointTest1(uint32_t x, uint32_t) {
    const uint32_t set = (State.PointRowBits[x >> 3] & State.BitMasks[x & 7]) != 0;
    return set ^ (State.ZeroIsBar != 0);
}

uint32_t PointTest4(uint32_t x, uint32_t) {
    const uint8_t b = State.PointRowBits[x >> 1];
    return (x & 1) ? State.SecondPixelClass[b] : State.FirstPixelClass[b];
}

uint32_t PointTest8(uint32_t x, uint32_t) {
    return State.PaletteClass[State.PointRowBits[x]];
}

uint32_t PointTest24(uint32_t x, uint32_t) {
    const uint8_t* px = State.PointRowBits + size_t{x} * 3;
    const uint32_t colour = uint32_t{px[2]} << 16 | uint32_t{px[1]} << 8 | px[0];
    return IsBarColour(colour, State.BarColor, State.SpaceColor);
}

// 16 and 32 bits per pixel are only written; their pixels read as space.
uint32_t PointTestNone(uint32_t, uint32_t) { return 0; }

uint8_t* RowAddress(uint32_t y) {
    return State.ImageBits + ptrdiff_t(int64_t{y} * State.ImageStride);
}

// Visits length pixels from start, stride bytes apart, classifying each
// with classify (1 = bar), into an EdgeList bounded at kEdgeMaxTransitions.
template <typename Classify>
uint32_t WalkColumn(const uint8_t* start, uint32_t* list, int32_t stride, uint32_t length,
                    Classify classify) {
    uint32_t* out = list + 1;
    uint32_t* const limit = list + 1 + kEdgeMaxTransitions;
    uint32_t s = 0;
    const uint8_t* px = start;
    list[0] = 0;
    for (uint32_t p = 0;;) {
        const uint32_t c = classify(px);
        *out = p;             // kept only when the class changes
        out += c ^ s;
        s = c;
        if (out == limit || ++p == length) break;
        px += stride;         // only towards a pixel that is read
    }
    return uint32_t(CloseEdges(out, length) - list);
}

}  // namespace

void SelectPointTest() {
    State.PointRow = UINT32_MAX;   // no row yet: the first point finds its row
    State.PointRowBits = State.ImageBits;
    switch (State.ImageBpp) {
        case 1:
            State.PointTest = PointTest1;
            std::memcpy(State.BitMasks, State.LsbFirst ? kMasksLsbFirst : kMasksMsbFirst, 8);
            break;
        case 4: State.PointTest = PointTest4; break;
        case 8: State.PointTest = PointTest8; break;
        case 24: State.PointTest = PointTest24; break;
        default: State.PointTest = PointTestNone; break;
    }
}

uint32_t IsBarPixel(uint32_t x, uint32_t y) {
    if (x >= State.ImageWidth || y >= State.ImageHeight) return 0;
    PlanePixel(x, y);
    if (y != State.PointRow) {
        State.PointRow = y;
        State.PointRowBits = RowAddress(y);
    }
    return State.PointTest(x, y);
}

uint32_t ColumnEdges(const uint8_t* start, uint32_t* list, int32_t stride, uint32_t length,
                     uint32_t x, uint16_t bitsPerPixel, uint8_t zeroIsBar, uint8_t lsbFirst) {
    if (length == 0) return EmptyEdges(list);
    switch (bitsPerPixel) {
        case 1: {
            const uint8_t mask = lsbFirst ? uint8_t(0x01 << (x & 7)) : uint8_t(0x80 >> (x & 7));
            const uint32_t clearIsBar = zeroIsBar ? 1 : 0;
            return WalkColumn(start, list, stride, length,
                              [=](const uint8_t* px) { return uint32_t((*px & mask) != 0) ^ clearIsBar; });
        }
        case 4: {
            const uint8_t* cls = (x & 1) ? State.SecondPixelClass : State.FirstPixelClass;
            return WalkColumn(start, list, stride, length, [=](const uint8_t* px) { return uint32_t{cls[*px]}; });
        }
        case 8: {
            const uint8_t* cls = State.PaletteClass;
            return WalkColumn(start, list, stride, length, [=](const uint8_t* px) { return uint32_t{cls[*px]}; });
        }
        case 24: {
            // Only colour changes are classified; a pixel of the colour of the
            // one before has its class.
            const uint32_t bar = State.BarColor, space = State.SpaceColor;
            uint32_t lastColour = 0xFFFFFFFFu, lastClass = 0;
            return WalkColumn(start, list, stride, length, [&](const uint8_t* px) {
                const uint32_t colour = uint32_t{px[2]} << 16 | uint32_t{px[1]} << 8 | px[0];
                if (colour != lastColour) {
                    lastClass = IsBarColour(colour, bar, space);
                    lastColour = colour;
                }
                return lastClass;
            });
        }
        default:
            return 0;
    }
}

namespace {

// The row loop of GatherColumnEdges: classify(row, i) gives the class of
// column i on a row; a row whose bytes from spanStart over spanBytes equal
// the row before's (the bytes holding every column of the block) changes no
// class and is passed over.
template <typename Classify>
void FindColumnTransitions(uint32_t count, uint32_t length, uint32_t spanStart, uint32_t spanBytes,
                           uint32_t* pool, uint32_t capacity, uint32_t* counts, Classify classify) {
    uint8_t current[kColumnBlock] = {};   // the pixel before a column counts as space
    for (uint32_t i = 0; i < count; ++i) counts[i] = 0;
    const uint8_t* before = nullptr;
    const uint8_t* row = State.ImageBits;
    for (uint32_t y = 0; y < length; ++y, before = row, row += State.ImageStride) {
        if (before != nullptr && std::memcmp(row + spanStart, before + spanStart, spanBytes) == 0) continue;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t c = uint8_t(classify(row, i));
            if (c == current[i]) continue;
            current[i] = c;
            if (counts[i] < capacity) pool[size_t{i} * capacity + counts[i]] = y;
            if (counts[i] <= capacity) ++counts[i];
        }
    }
}

}  // namespace

bool GatherColumnEdges(uint32_t x, uint32_t spacing, uint32_t count, uint32_t length, uint32_t* pool,
                       uint32_t capacity, uint32_t* counts) {
    if (count == 0 || count > kColumnBlock) return false;
    const uint32_t bpp = State.ImageBpp;
    uint32_t offset[kColumnBlock];
    uint8_t mask[kColumnBlock];
    const uint8_t* table[kColumnBlock];
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = x + i * spacing;
        offset[i] = static_cast<uint32_t>(uint64_t{c} * bpp / 8);
        mask[i] = State.LsbFirst ? uint8_t(0x01 << (c & 7)) : uint8_t(0x80 >> (c & 7));
        table[i] = (c & 1) ? State.SecondPixelClass : State.FirstPixelClass;
    }
    const uint32_t spanStart = offset[0];
    const uint32_t spanBytes = offset[count - 1] + (bpp == 24 ? 3 : 1) - spanStart;
    switch (bpp) {
        case 1: {
            const uint32_t clearIsBar = State.ZeroIsBar ? 1 : 0;
            FindColumnTransitions(count, length, spanStart, spanBytes, pool, capacity, counts,
                                  [&](const uint8_t* row, uint32_t i) {
                                      return uint32_t((row[offset[i]] & mask[i]) != 0) ^ clearIsBar;
                                  });
            return true;
        }
        case 4:
            FindColumnTransitions(count, length, spanStart, spanBytes, pool, capacity, counts,
                                  [&](const uint8_t* row, uint32_t i) { return table[i][row[offset[i]]]; });
            return true;
        case 8: {
            const uint8_t* cls = State.PaletteClass;
            FindColumnTransitions(count, length, spanStart, spanBytes, pool, capacity, counts,
                                  [&](const uint8_t* row, uint32_t i) { return cls[row[offset[i]]]; });
            return true;
        }
        case 24: {
            const uint32_t bar = State.BarColor, space = State.SpaceColor;
            FindColumnTransitions(count, length, spanStart, spanBytes, pool, capacity, counts,
                                  [&](const uint8_t* row, uint32_t i) {
                                      const uint8_t* px = row + offset[i];
                                      const uint32_t colour = uint32_t{px[2]} << 16 | uint32_t{px[1]} << 8 | px[0];
                                      return IsBarColour(colour, bar, space);
                                  });
            return true;
        }
        default:
            return false;
    }
}

uint32_t ListFromTransitions(const uint32_t* transitions, uint32_t n, uint32_t* list, uint32_t length) {
    if (length == 0) return EmptyEdges(list);
    list[0] = 0;
    std::memcpy(list + 1, transitions, size_t{n} * sizeof *list);
    return uint32_t(CloseEdges(list + 1 + n, length) - list);
}

namespace {

// Entries 1 .. i + 3 of the front and m - i - 3 .. m - 1 of the back, four of
// each at a time while the blocks stay apart: each block reversed, counted
// from the other end and stored in the other's place. Returns the first i
// not done.
[[gnu::target("sse2")]] uint32_t ReverseFourAtATime(uint32_t* list, uint32_t L, uint32_t m) {
    const __m128i length = _mm_set1_epi32(static_cast<int>(L));
    uint32_t i = 1;
    for (; 2 * i + 6 < m; i += 4) {
        __m128i* const front = reinterpret_cast<__m128i*>(list + i);
        __m128i* const back = reinterpret_cast<__m128i*>(list + m - i - 3);
        const __m128i a = _mm_loadu_si128(front), b = _mm_loadu_si128(back);
        _mm_storeu_si128(front, _mm_sub_epi32(length, _mm_shuffle_epi32(b, 0x1B)));
        _mm_storeu_si128(back, _mm_sub_epi32(length, _mm_shuffle_epi32(a, 0x1B)));
    }
    return i;
}

}  // namespace

void ReverseEdges(uint32_t* list, uint32_t L, uint32_t n) {
    if (n < 5) return;   // no list (0), or too short to be one
    // m is the index of the first closing entry that stays in place; with an
    // odd number of transitions the first closing entry joins the swap and
    // the reversed line starts with a bar at 0.
    const uint32_t m = (n & 1) ? n - 4 : n - 3;
    const uint32_t h = m / 2;
    if (h == 0) return;
    list[m + 3] = L;
    // The fast form swaps four pairs at a time where the processor allows.
    const uint32_t first = FastPaths() && VectorBytes() ? ReverseFourAtATime(list, L, m) : 1;
    for (uint32_t i = first; i <= h; ++i) {
        const uint32_t a = list[i], b = list[m - i];
        list[i] = L - b;
        list[m - i] = L - a;
    }
}

}  // namespace zorv
