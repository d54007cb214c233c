// Candidate confirmation and bounding box: confirm a candidate beside its
// scan line, follow its first bar across the lines to both ends, walk from
// the middle of that edge across the symbol to the quiet zones, and derive
// the box, its margin lines and its bounding rectangle.
#include "reader/box_trace.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "image/class_plane.h"
#include "image/colour.h"
#include "image/hot_paths.h"
#include "image/point_test.h"
#include "image/row_changes.h"
#include "image/row_edges.h"
#include "reader/line_step.h"
#include "reader/scan_lines.h"
#include "reader/work_meter.h"

namespace zorv {

namespace {

// ---- Bar tracing ----------------------------------------------------------

// Builds the EdgeList of one whole image row (or column) into Edges and
// returns m, the index of its first closing entry (0 for an empty list).
uint32_t LoadWholeLine(bool columns, uint32_t line) {
    uint32_t entries;
    PlaneSpan(columns, line, 0, int64_t{columns ? State.ImageHeight : State.ImageWidth} - 1);
    if (columns && FastPaths() && UseRowChanges()) {
        entries = ColumnEdgesByRowChanges(line, State.ImageHeight, State.Edges);
    } else if (columns) {
        const uint8_t* top = State.ImageBits + static_cast<size_t>(uint64_t{line} * State.ImageBpp / 8);
        entries = ColumnEdges(top, State.Edges, State.ImageStride, State.ImageHeight, line, State.ImageBpp,
                              State.ZeroIsBar, State.LsbFirst);
    } else {
        const uint8_t* row = State.ImageBits + static_cast<ptrdiff_t>(line) * State.ImageStride;
        entries = RowEdges(row, State.Edges, State.ImageWidth, State.ImageBpp, State.ZeroIsBar, State.LsbFirst);
    }
    return entries >= 5 ? entries - 4 : 0;
}

inline uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// Looks on the current list (m as LoadWholeLine returned) for a bar whose
// start lies within t of a and whose end lies within t of b.
bool FindBarNear(uint32_t m, uint32_t a, uint32_t b, uint32_t t, uint32_t& a2, uint32_t& b2) {
    const uint32_t* e = State.Edges;
    uint32_t i = 1;
    for (; i < m; i += 2) {
        if (Distance(a, e[i]) <= t) break;
        if (a < e[i]) return false;
    }
    if (i >= m) return false;
    for (uint32_t j = i + 1; j <= m; j += 2) {
        if (Distance(b, e[j]) <= t) {
            a2 = e[i];
            b2 = e[j];
            return true;
        }
        if (b < e[j]) return false;
    }
    return false;
}

// Class (1 = bar) of pixel p of a whole image row (or column) as the
// whole-line extractors classify it: rows of 4-bit images by the high
// nibble first whatever the bit order, and with an odd width their last
// pixel never examined (it continues the pixel before it).
uint32_t LinePixel(bool columns, uint32_t line, uint32_t p) {
    const uint32_t x = columns ? line : p, y = columns ? p : line;
    const uint8_t* row = State.ImageBits + static_cast<ptrdiff_t>(int64_t{y} * State.ImageStride);
    switch (State.ImageBpp) {
        case 1: {
            const uint32_t bit = State.LsbFirst ? row[x >> 3] >> (x & 7) & 1 : row[x >> 3] >> (7 - (x & 7)) & 1;
            return bit ^ (State.ZeroIsBar != 0);
        }
        case 4:
            if (columns) return ((x & 1) ? State.SecondPixelClass : State.FirstPixelClass)[row[x >> 1]];
            if ((State.ImageWidth & 1) && p + 1 == State.ImageWidth) return p == 0 ? 0 : LinePixel(false, line, p - 1);
            return State.PaletteClass[row[x >> 1]] >> ((x & 1) ? 0 : 1) & 1;
        case 8: return State.PaletteClass[row[x]];
        case 24: {
            const uint8_t* px = row + size_t{x} * 3;
            const uint32_t colour = uint32_t{px[2]} << 16 | uint32_t{px[1]} << 8 | px[0];
            return IsBarColour(colour, State.BarColor, State.SpaceColor);
        }
        default: return 0;
    }
}

// Where a line's class can change: next(p, hi) is the first position q in
// p .. hi - 1 whose pixel may differ from the one before (hi when there is
// none); every position passed over has its predecessor's class.

// Every position.
struct EveryPixel {
    uint32_t operator()(uint32_t p, uint32_t) const { return p; }
};

// The 32 pixels of a 1-bit row (or class plane row) from byte `byte` on: a
// little-endian word (pixel order from bit 0) of a row whose first pixel is
// a byte's bit 0, a big-endian one (pixel order from bit 31) otherwise.
template <bool LsbFirst>
inline uint32_t RowWord(const uint8_t* row, uint32_t byte) {
    uint32_t v;
    std::memcpy(&v, row + byte, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return LsbFirst ? v : __builtin_bswap32(v);
}

// A 1-bit row (or class plane row) searched for the ends of its runs a word
// of 32 pixels at a time (a byte at a time near the ends of the span
// searched); only bits of pixels inside the span are looked at.
template <bool LsbFirst>
struct BitRowRuns {
    const uint8_t* row;
    uint32_t spaceBit;

    explicit BitRowRuns(uint32_t line)
        : row(State.ImageBits + static_cast<ptrdiff_t>(int64_t{line} * State.ImageStride)),
          spaceBit(State.ZeroIsBar != 0 ? 1u : 0u) {}

    uint32_t Bit(uint32_t p) const {
        return LsbFirst ? row[p >> 3] >> (p & 7) & 1u : row[p >> 3] >> (7 - (p & 7)) & 1u;
    }
    // The class of pixel p (1 = bar).
    uint32_t Class(uint32_t p) const { return Bit(p) ^ spaceBit; }

    // The first position q in p .. hi - 1 whose bit is not `bit`; hi when
    // there is none.
    uint32_t FirstOther(uint32_t p, uint32_t hi, uint32_t bit) const {
        const uint32_t flip = bit != 0 ? ~0u : 0u;
        uint32_t q = p;
        // Whole words while all their pixels lie below hi: those from byte
        // `last` on do not.
        if (hi >= 32 && (q >> 3) <= (hi - 32) >> 3) {
            const uint32_t last = (hi - 32) >> 3;
            uint32_t byte = q >> 3;
            uint32_t x = RowWord<LsbFirst>(row, byte) ^ flip;
            x = LsbFirst ? x >> (q & 7) : x << (q & 7);
            if (x != 0) return q + static_cast<uint32_t>(LsbFirst ? std::countr_zero(x) : std::countl_zero(x));
            for (byte += 4; byte <= last; byte += 4) {
                x = RowWord<LsbFirst>(row, byte) ^ flip;
                if (x != 0)
                    return byte * 8 + static_cast<uint32_t>(LsbFirst ? std::countr_zero(x) : std::countl_zero(x));
            }
            q = byte * 8;
        }
        // Then byte by byte, the pixels below hi only.
        while (q < hi) {
            const uint32_t byte = q >> 3, base = byte * 8;
            const uint32_t n = std::min<uint32_t>(hi - base, 8);
            const uint32_t v = (row[byte] ^ flip) & (LsbFirst ? 0xFFu >> (8 - n) : (0xFFu >> (8 - n)) << (8 - n));
            const uint32_t x = LsbFirst ? v >> (q & 7) : (v << 24) << (q & 7);
            if (x != 0) return q + static_cast<uint32_t>(LsbFirst ? std::countr_zero(x) : std::countl_zero(x));
            q = base + 8;
        }
        return hi;
    }

    // The start of the run of `bit` that ends before p: the position after
    // the last one below p whose bit is not `bit`, 0 when there is none.
    uint32_t RunStart(uint32_t p, uint32_t bit) const {
        const uint32_t flip = bit != 0 ? ~0u : 0u;
        while (p > 0) {
            const uint32_t last = p - 1, byte = last >> 3;
            if (byte >= 3) {
                // Pixels 8 (byte - 3) .. last, with last moved to the word's end.
                const uint32_t base = (byte - 3) * 8, at = last - base;
                uint32_t x = RowWord<LsbFirst>(row, byte - 3) ^ flip;
                x = LsbFirst ? x << (31 - at) : x >> (31 - at);
                if (x != 0)
                    return last + 1 - static_cast<uint32_t>(LsbFirst ? std::countl_zero(x) : std::countr_zero(x));
                p = base;
            } else {
                const uint32_t base = byte * 8, at = last - base;
                const uint32_t v = (row[byte] ^ flip) & 0xFF;
                const uint32_t x = LsbFirst ? (v << (31 - at)) : (v << 24) >> (31 - at);
                if (x != 0)
                    return last + 1 - static_cast<uint32_t>(LsbFirst ? std::countl_zero(x) : std::countr_zero(x));
                p = base;
            }
        }
        return 0;
    }
};

// A 1-bit column (or class plane column) searched for the ends of its runs
// by a pointer moving by the stride from row to row, forwards four rows at
// a time.
struct BitColumnRuns {
    const uint8_t* bits;
    int32_t stride;
    uint32_t offset;
    uint8_t mask;
    uint32_t spaceBit;

    explicit BitColumnRuns(uint32_t line)
        : bits(State.ImageBits), stride(State.ImageStride), offset(line >> 3),
          mask(uint8_t(State.LsbFirst != 0 ? 1u << (line & 7) : 0x80u >> (line & 7))),
          spaceBit(State.ZeroIsBar != 0 ? 1u : 0u) {}

    const uint8_t* At(uint32_t p) const { return bits + static_cast<ptrdiff_t>(int64_t{p} * stride) + offset; }
    uint32_t Bit(uint32_t p) const { return (*At(p) & mask) != 0 ? 1u : 0u; }
    uint32_t Class(uint32_t p) const { return Bit(p) ^ spaceBit; }

    uint32_t FirstOther(uint32_t p, uint32_t hi, uint32_t bit) const {
        if (p >= hi) return hi;
        const uint8_t other = bit != 0 ? 0 : mask;
        const uint8_t* px = At(p);
        // Four rows at a time while four are left: all set, or all clear.
        const ptrdiff_t s = stride;
        if (bit != 0) {
            while (hi - p >= 4 && (px[0] & px[s] & px[2 * s] & px[3 * s] & mask) != 0) {
                if ((p += 4) == hi) return hi;
                px += 4 * s;
            }
        } else {
            while (hi - p >= 4 && ((px[0] | px[s] | px[2 * s] | px[3 * s]) & mask) == 0) {
                if ((p += 4) == hi) return hi;
                px += 4 * s;
            }
        }
        for (;;) {
            if ((*px & mask) == other) return p;
            if (++p == hi) return hi;
            px += stride;
        }
    }

    uint32_t RunStart(uint32_t p, uint32_t bit) const {
        if (p == 0) return 0;
        const uint8_t other = bit != 0 ? 0 : mask;
        const uint8_t* px = At(p - 1);
        for (;;) {
            if ((*px & mask) == other) return p;
            if (--p == 0) return 0;
            px -= stride;
        }
    }
};

// A column of a read with a row-change map: the rows whose bits are set in
// the column's band (row 0 always is).
struct MarkedRows {
    const uint32_t* words;

    explicit MarkedRows(uint32_t column)
        : words(State.RowChangeWords + size_t{column / kRowChangeBand} * State.RowChangeStride) {}

    uint32_t operator()(uint32_t p, uint32_t hi) const {
        if (p >= hi) return hi;
        uint32_t w = p / 32;
        uint32_t bits = words[w] & (~0u << (p % 32));
        while (bits == 0) {
            if (++w >= (hi + 31) / 32) return hi;
            bits = words[w];
        }
        return std::min(w * 32 + static_cast<uint32_t>(std::countr_zero(bits)), hi);
    }
};

// FindBarNear on a whole line (`pixel` its classes, `length` its length)
// with only the pixels from a - t to b + t classified: the first bar start
// at or after a - t must lie within t of a, the first bar end after it at or
// after b - t within t of b, and nothing outside those pixels can change
// either. A line that ends inside a bar has that bar end at the line's
// length (its first closing entry). Only the positions `next` gives are
// looked at.
template <class Pixel, class Next>
bool FindBarNearLocallyBy(Pixel pixel, Next next, uint32_t length, uint32_t a, uint32_t b, uint32_t t,
                          uint32_t& a2, uint32_t& b2) {
    const uint32_t lo = a > t ? a - t : 0;
    const uint32_t hi = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{std::max(a, b)} + t + 1, length));
    uint32_t previous = lo > 0 ? pixel(lo - 1) : 0;
    bool started = false;
    for (uint32_t p = next(lo, hi); p < hi; p = next(p + 1, hi)) {
        const uint32_t c = pixel(p);
        if (c == previous) continue;
        previous = c;
        if (c != 0) {
            if (started) continue;
            if (Distance(a, p) > t) return false;   // the first start beyond a
            a2 = p;
            started = true;
        } else if (started && uint64_t{p} + t >= b) {
            if (Distance(b, p) > t) return false;
            b2 = p;
            return true;
        }
    }
    if (started && previous != 0 && hi == length && Distance(b, length) <= t) {
        b2 = length;
        return true;
    }
    return false;
}

// Runs job(lineOf, length), where lineOf(line) gives a pixel function of
// that line: pixel(p) is LinePixel's class of pixel p of the line, with what
// stays the same along the lines worked out once: 8 and 24 bits per pixel;
// other depths pixel by pixel (1-bit lines are searched by their runs).
template <class Job>
auto WithLines(bool columns, Job job) {
    const uint32_t length = columns ? State.ImageHeight : State.ImageWidth;
    const int32_t stride = State.ImageStride;
    const uint8_t* const bits = State.ImageBits;
    const auto rowAt = [=](uint32_t y) { return bits + static_cast<ptrdiff_t>(int64_t{y} * stride); };
    const uint8_t* const classes = State.PaletteClass;
    switch (State.ImageBpp) {
        case 8: {
            if (columns) {
                return job(
                    [=](uint32_t line) { return [=](uint32_t p) { return uint32_t{classes[rowAt(p)[line]]}; }; },
                    length);
            }
            return job(
                [=](uint32_t line) {
                    const uint8_t* const row = rowAt(line);
                    return [=](uint32_t p) { return uint32_t{classes[row[p]]}; };
                },
                length);
        }
        case 24: {
            const uint32_t bar = State.BarColor, space = State.SpaceColor;
            const auto colourAt = [=](const uint8_t* px) {
                return IsBarColour(uint32_t{px[2]} << 16 | uint32_t{px[1]} << 8 | px[0], bar, space);
            };
            if (columns) {
                return job(
                    [=](uint32_t line) {
                        const size_t offset = size_t{line} * 3;
                        return [=](uint32_t p) { return colourAt(rowAt(p) + offset); };
                    },
                    length);
            }
            return job(
                [=](uint32_t line) {
                    const uint8_t* const row = rowAt(line);
                    return [=](uint32_t p) { return colourAt(row + size_t{p} * 3); };
                },
                length);
        }
        default:
            return job([=](uint32_t line) { return [=](uint32_t p) { return LinePixel(columns, line, p); }; },
                       length);
    }
}

// WithLines for the one line `line`: job(pixel, length).
template <class Job>
auto WithLinePixels(bool columns, uint32_t line, Job job) {
    return WithLines(columns, [&](auto lineOf, uint32_t length) { return job(lineOf(line), length); });
}

// The bar that the first line of a trace starts from, as TraceBar finds it
// on the line's whole list: the bar holding position `along`, else the next
// bar after it; a bar reaching the line's end ends at its length. Only the
// pixels of that bar and the space before it are classified. False when
// there is none.
template <class Pixel>
bool FirstBarLocallyBy(Pixel pixel, uint32_t length, uint32_t along, uint32_t& a, uint32_t& b) {
    if (along >= length) return false;
    uint32_t p = along;
    if (pixel(p) != 0) {
        while (p > 0 && pixel(p - 1) != 0) --p;
    } else {
        while (p < length && pixel(p) == 0) ++p;
        if (p == length) return false;
    }
    a = p;
    while (p < length && pixel(p) != 0) ++p;
    b = p;
    return true;
}

// The same on the line's whole list (m as LoadWholeLine returned).
bool FirstBarOnList(uint32_t m, uint32_t along, uint32_t& a, uint32_t& b) {
    const uint32_t* e = State.Edges;
    uint32_t k = 1;
    while (k < m && !(along < e[k])) ++k;
    if (k >= m) {
        // A line that ends in a bar has that bar's end in its first closing
        // entry (m even). A start inside such a bar, as the first bar of a
        // symbol printed without a quiet zone and met from the image's edge,
        // lies in that bar; the later lines find it the same way
        // (FindBarNear looks for bar ends up to m).
        if (m < 2 || m % 2 != 0 || !(along < e[m])) return false;
        k = m;
    }
    if (k % 2 == 0) {   // inside the bar that ends at k
        a = e[k - 1];
        b = e[k];
    } else {            // in a space: the next bar
        a = e[k];
        b = e[k + 1];
    }
    return true;
}

// The trace shared by the four directions, with first(l, a, b) finding the
// bar on the start line and near(l, a, b, t, a2, b2) the bar near [a, b) on
// a later one: lines are rows (columns when `columns`), `along` the
// position of the start along the line, `line0` the start line and `dir` -1
// or +1. The result's x is the line reached and y the bar start on it (the
// callers arrange them as points).
template <class First, class Near>
BarTrace TraceWith(bool columns, uint32_t along, int64_t line0, int32_t dir, First first, Near near) {
    const int64_t lines = columns ? State.ImageWidth : State.ImageHeight;
    const uint32_t g = uint32_t{State.TraceGapLimit} + 1;
    int64_t l = std::clamp<int64_t>(line0, 0, lines - 1);

    uint32_t a, b;
    if (!first(static_cast<uint32_t>(l), a, b)) return {static_cast<int32_t>(l), static_cast<int32_t>(along), 0};

    uint64_t sum = b - a;
    uint32_t count = 1, t = 2;
    l += dir;
    const auto stopAfterMisses = [&](uint32_t w) {
        return BarTrace{static_cast<int32_t>(l - dir * int64_t{t - 1}), static_cast<int32_t>(a), w};
    };

    // Each later line costs the pixels from a - t to b + t; a spent work
    // bound ends the trace as misses do.
    const auto charge = [&] { return ChargeWork(State.Work.tracePixels, uint64_t{b - a} + 2 * uint64_t{t} + 1); };

    // Phase one: the first four matches fix the reference width.
    while (count < 4) {
        if (l < 0 || l >= lines) break;
        if (!charge()) return stopAfterMisses(static_cast<uint32_t>(sum / count));
        uint32_t a2, b2;
        if (near(static_cast<uint32_t>(l), a, b, t, a2, b2)) {
            sum += b2 - a2;
            ++count;
            t = 2;
            a = a2;
            b = b2;
        } else {
            if (t >= g) return stopAfterMisses(static_cast<uint32_t>(sum / count));
            ++t;
        }
        l += dir;
    }
    const uint32_t w = static_cast<uint32_t>(sum / count);

    // Phase two: later matches must also keep about the reference width.
    while (l >= 0 && l < lines) {
        if (!charge()) return stopAfterMisses(w);
        uint32_t a2, b2;
        if (near(static_cast<uint32_t>(l), a, b, t, a2, b2) && Distance(b2 - a2, w) < 4) {
            t = 2;
            a = a2;
            b = b2;
        } else {
            if (t >= g) return stopAfterMisses(w);
            ++t;
        }
        l += dir;
    }
    // The image ended: the last line examined.
    return {static_cast<int32_t>(l - dir), static_cast<int32_t>(a), w};
}

// The pixels a local trace reads: lines `first` to `last` (in the order
// traced), and along them positions from `lo` to `hi` widened by the
// searches' reach: on the start line from the bar (or `along`) to its end,
// on each later line from a to max(a, b), each search reading up to t + 1
// before and t after.
struct TraceReach {
    uint32_t first = 0, last = 0;
    uint32_t lo = UINT32_MAX, hi = 0;

    void Start(uint32_t l) { first = last = l; }
    void Line(uint32_t l) { last = l; }
    void Along(uint32_t from, uint32_t to) {
        lo = std::min(lo, from);
        hi = std::max(hi, to);
    }
};

// For a trace that is not kept: nothing noted.
struct NoReach {
    void Start(uint32_t) {}
    void Line(uint32_t) {}
    void Along(uint32_t, uint32_t) {}
};

// TraceWith with first(l, a, b) and near(l, a, b, t, a2, b2) searching
// lines of `length` pixels, a class plane's tiles classified before each
// search: the whole start line (its bar may reach far), then on each later
// line the pixels from the one before a - t to b + t. `reach` receives the
// lines searched and the positions of their bars (the start line's end when
// it has none).
template <class Reach, class First, class Near>
BarTrace TraceClassifying(bool columns, uint32_t along, int64_t line0, int32_t dir, uint32_t length, Reach& reach,
                          First first, Near near) {
    const bool tiles = State.PlaneTilesLeft != 0;
    const auto classifiedFirst = [&](uint32_t l, uint32_t& a, uint32_t& b) {
        if (tiles) PlaneSpan(columns, l, 0, int64_t{length} - 1);
        reach.Start(l);
        const bool found = first(l, a, b);
        if (found) reach.Along(std::min(a, along), std::max(b, along));
        else reach.Along(along, length);
        return found;
    };
    const auto classifiedNear = [&](uint32_t l, uint32_t a, uint32_t b, uint32_t t, uint32_t& a2, uint32_t& b2) {
        if (tiles) PlaneSpan(columns, l, int64_t{a} - t - 1, int64_t{std::max(a, b)} + t);
        reach.Line(l);
        reach.Along(a, std::max(a, b));
        return near(l, a, b, t, a2, b2);
    };
    return TraceWith(columns, along, line0, dir, classifiedFirst, classifiedNear);
}

// A trace in which each line's bar is found locally, classifying only the
// pixels near it, with `next` telling where a line can change.
template <class Reach, class Next>
BarTrace TraceLocally(bool columns, uint32_t along, int64_t line0, int32_t dir, Reach& reach, Next next) {
    return WithLines(columns, [&](auto lineOf, uint32_t length) {
        return TraceClassifying(
            columns, along, line0, dir, length, reach,
            [=](uint32_t l, uint32_t& a, uint32_t& b) { return FirstBarLocallyBy(lineOf(l), length, along, a, b); },
            [=](uint32_t l, uint32_t a, uint32_t b, uint32_t t, uint32_t& a2, uint32_t& b2) {
                return FindBarNearLocallyBy(lineOf(l), next(l), length, a, b, t, a2, b2);
            });
    });
}

// FirstBarLocallyBy on a line of 1-bit runs (BitRowRuns, BitColumnRuns).
template <class Runs>
bool FirstBarByRuns(const Runs& runs, uint32_t length, uint32_t along, uint32_t& a, uint32_t& b) {
    if (along >= length) return false;
    const uint32_t barBit = runs.spaceBit ^ 1u;
    if (runs.Class(along) != 0) {
        a = runs.RunStart(along, barBit);
    } else {
        a = runs.FirstOther(along, length, barBit ^ 1u);
        if (a == length) return false;
    }
    b = runs.FirstOther(a, length, barBit);
    return true;
}

// FindBarNearLocallyBy on a line of 1-bit runs: the first bar start at or
// after lo (past the bar that pixel lo - 1 may be in), then the first bar
// end at or after b - t, each found by a run search.
template <class Runs>
bool FindBarNearByRuns(const Runs& runs, uint32_t length, uint32_t a, uint32_t b, uint32_t t, uint32_t& a2,
                       uint32_t& b2) {
    const uint32_t lo = a > t ? a - t : 0;
    const uint32_t hi = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{std::max(a, b)} + t + 1, length));
    const uint32_t spaceBit = runs.spaceBit, barBit = spaceBit ^ 1u;
    uint32_t p = lo;
    if (lo > 0 && runs.Class(lo - 1) != 0) p = runs.FirstOther(lo, hi, barBit);
    p = runs.FirstOther(p, hi, spaceBit);
    if (p >= hi) return false;
    if (Distance(a, p) > t) return false;   // the first start beyond a
    a2 = p;
    // The first bar end at or after b - t.
    p = std::max(p + 1, b > t ? b - t : 0u);
    if (p < hi) {
        if (runs.Class(p - 1) == 0) p = runs.FirstOther(p, hi, spaceBit);   // the next bar
        p = runs.FirstOther(p, hi, barBit);
        if (p < hi) {
            if (Distance(b, p) > t) return false;
            b2 = p;
            return true;
        }
    }
    if (runs.Class(hi - 1) != 0 && hi == length && Distance(b, length) <= t) {
        b2 = length;
        return true;
    }
    return false;
}

// The local trace on 1-bit lines (an image of 1 bit or a class plane),
// every line's pixels searched by their runs (Runs(line): BitRowRuns or
// BitColumnRuns).
template <class Runs, class Reach>
BarTrace TraceByRuns(bool columns, uint32_t along, int64_t line0, int32_t dir, Reach& reach) {
    const uint32_t length = columns ? State.ImageHeight : State.ImageWidth;
    return TraceClassifying(
        columns, along, line0, dir, length, reach,
        [&](uint32_t l, uint32_t& a, uint32_t& b) { return FirstBarByRuns(Runs(l), length, along, a, b); },
        [&](uint32_t l, uint32_t a, uint32_t b, uint32_t t, uint32_t& a2, uint32_t& b2) {
            return FindBarNearByRuns(Runs(l), length, a, b, t, a2, b2);
        });
}

// The trace with each line's bar found locally (lines of at most
// kEdgeMaxTransitions pixels).
template <class Reach>
BarTrace TraceBarLocally(bool columns, uint32_t along, int64_t line0, int32_t dir, Reach& reach) {
    // A 24-bit pixel's class costs a colour comparison: along a column
    // only the rows the map marks are classified. (At 1 and 8 bits a
    // class is one look-up, and finding the marks would cost more.)
    if (columns && State.ImageBpp == 24 && State.RowChanges == kRowChangesBuilt)
        return TraceLocally(columns, along, line0, dir, reach, [](uint32_t l) { return MarkedRows(l); });
    // Along 1-bit lines the runs of one bit are passed over: along rows
    // a word at a time, along columns four rows at a time (a class
    // plane's pixels are classified before the runs are looked at).
    if (State.ImageBpp == 1) {
        if (columns) return TraceByRuns<BitColumnRuns>(columns, along, line0, dir, reach);
        if (State.LsbFirst) return TraceByRuns<BitRowRuns<true>>(columns, along, line0, dir, reach);
        return TraceByRuns<BitRowRuns<false>>(columns, along, line0, dir, reach);
    }
    return TraceLocally(columns, along, line0, dir, reach, [](uint32_t) { return EveryPixel{}; });
}

// The tiles of the trace memo that rectangle x1 .. x2, y1 .. y2 (both ends
// included, clipped to the image) meets; false when it lies outside.
bool TraceTiles(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t& tx1, uint32_t& ty1, uint32_t& tx2,
                uint32_t& ty2) {
    const CallState& s = State;
    x1 = std::max<int64_t>(x1, 0);
    y1 = std::max<int64_t>(y1, 0);
    x2 = std::min<int64_t>(x2, int64_t{s.ImageWidth} - 1);
    y2 = std::min<int64_t>(y2, int64_t{s.ImageHeight} - 1);
    if (x1 > x2 || y1 > y2) return false;
    const uint32_t shift = s.TraceTileShift;
    tx1 = uint32_t(x1) >> shift;
    ty1 = uint32_t(y1) >> shift;
    tx2 = uint32_t(x2) >> shift;
    ty2 = uint32_t(y2) >> shift;
    return true;
}

TraceMemoSlot& TraceSlotFor(bool columns, uint32_t along, int32_t line0, int32_t dir) {
    const uint32_t h = (along * 0x9E3779B1u) ^ (uint32_t(line0) * 0x85EBCA77u) ^ (columns ? 0x5bd1e995u : 0u) ^
                       (dir > 0 ? 0x27d4eb2fu : 0u);
    return State.TraceMemo[(h ^ h >> 15) % kTraceMemoSlots];
}

// Whether no paint has met the slot's tiles since its trace was made.
bool TraceUnpainted(const TraceMemoSlot& slot) {
    const CallState& s = State;
    if (slot.paints == s.TracePaints) return true;   // no stamp can be newer
    for (uint32_t ty = slot.tileTop; ty <= slot.tileBottom; ++ty) {
        const uint32_t* stamps = s.TraceTileStamps + size_t{ty} * s.TraceTilesAcross;
        for (uint32_t tx = slot.tileLeft; tx <= slot.tileRight; ++tx)
            if (stamps[tx] > slot.paints) return false;
    }
    return true;
}

// TraceBarLocally through the read's memo: a trace from the same start
// whose pixels no paint has met since gives the same end and charges the
// same work, so it is served when the work left covers that charge (every
// line's charge then succeeds, as the trace's would). A trace whose charge
// failed is not kept.
BarTrace TraceBarRemembered(bool columns, uint32_t along, int64_t line0, int32_t dir) {
    CallState& s = State;
    if (line0 < INT32_MIN || line0 > INT32_MAX) {
        NoReach none;
        return TraceBarLocally(columns, along, line0, dir, none);
    }
    const uint32_t kind = (columns ? 1u : 0u) | (dir > 0 ? 2u : 0u);
    TraceMemoSlot& slot = TraceSlotFor(columns, along, int32_t(line0), dir);
    if (slot.generation == s.TraceMemoGeneration && slot.along == along && slot.line0 == line0 &&
        slot.kind == kind && s.WorkLeft >= slot.charged && TraceUnpainted(slot)) {
        s.WorkLeft -= slot.charged;
        s.Work.tracePixels += slot.charged;
        return {slot.x, slot.y, slot.width};
    }
    const uint64_t before = s.Work.tracePixels;
    TraceReach reach;
    const BarTrace r = TraceBarLocally(columns, along, line0, dir, reach);
    uint32_t tx1, ty1, tx2, ty2;
    const int64_t l1 = std::min(reach.first, reach.last), l2 = std::max(reach.first, reach.last);
    // t + 1 before, t after (t is at most 2 or the gap limit + 1).
    const int64_t widen = std::max<int64_t>(3, int64_t{s.TraceGapLimit} + 2);
    const int64_t lo = int64_t{reach.lo} - widen, hi = int64_t{reach.hi} + widen;
    const bool inside = columns ? TraceTiles(l1, lo, l2, hi, tx1, ty1, tx2, ty2) : TraceTiles(lo, l1, hi, l2, tx1, ty1, tx2, ty2);
    if (s.WorkLeft != 0 && inside) {
        slot = {s.TraceMemoGeneration, along, int32_t(line0), kind, r.x, r.y, r.width, s.TracePaints,
                s.Work.tracePixels - before, uint16_t(tx1), uint16_t(ty1), uint16_t(tx2), uint16_t(ty2)};
    }
    return r;
}

BarTrace TraceBar(bool columns, uint32_t along, int64_t line0, int32_t dir) {
    // Locally, unless the lines are long enough for their whole-line lists
    // to be cut short at the list's capacity, which only the whole-line form
    // reproduces.
    const uint32_t length = columns ? State.ImageHeight : State.ImageWidth;
    if (FastPaths() && length <= kEdgeMaxTransitions) {
        if (State.TraceMemoOpen != 0) return TraceBarRemembered(columns, along, line0, dir);
        NoReach none;
        return TraceBarLocally(columns, along, line0, dir, none);
    }
    const auto first = [&](uint32_t l, uint32_t& a, uint32_t& b) {
        return FirstBarOnList(LoadWholeLine(columns, l), along, a, b);
    };
    const auto near = [&](uint32_t l, uint32_t a, uint32_t b, uint32_t t, uint32_t& a2, uint32_t& b2) {
        return FindBarNear(LoadWholeLine(columns, l), a, b, t, a2, b2);
    };
    return TraceWith(columns, along, line0, dir, first, near);
}

// ---- Walks ----------------------------------------------------------------

// Whether a step from `before` to `after` along one axis leaves 0 .. limit-1.
inline bool Leaves(int32_t before, int32_t after, uint32_t limit) {
    return after != before && (after < 0 || static_cast<uint32_t>(after) >= limit);
}

// The quarter-turned direction of P-Q as a line step, false when P = Q.
bool AcrossStep(Point p, Point q, LineStep& step) {
    const int32_t dx = q.y - p.y, dy = p.x - q.x;
    if (dx == 0 && dy == 0) return false;
    step = LineStep::Towards(dx, dy);
    return true;
}

// ---- Box ------------------------------------------------------------------

int64_t Beyond(uint32_t e) { return int64_t{e} + State.CharWidth; }

// Both margin lines brought onto the same extent along the bars when they
// overlap well (coordinates n1, n2, f1, f2 of that axis).
void Straighten(int32_t& n1, int32_t& n2, int32_t& f1, int32_t& f2) {
    if (!(f1 < n2 && f2 > n1)) return;
    const int64_t t = std::min(std::llabs(int64_t{f2} - n1), std::llabs(int64_t{n2} - f1));
    const int64_t v = std::llabs(int64_t{n2} - n1);
    if (t < (2 * v) / 3) return;
    if (n1 > f1) {
        f1 = n1;
        n2 = f2;
    } else {
        n1 = f1;
        f2 = n2;
    }
}

void SetBoundingRectangle() {
    int32_t minX = State.BoxCorners[0].x, maxX = minX, minY = State.BoxCorners[0].y, maxY = minY;
    for (const Point& c : State.BoxCorners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    minX = std::max(minX, 0);
    minY = std::max(minY, 0);
    State.FoundLeft = static_cast<uint32_t>(minX);
    State.FoundWidth = static_cast<uint32_t>(std::max(maxX - minX, 0));
    State.FoundTop = static_cast<uint32_t>(minY);
    State.FoundHeight = static_cast<uint32_t>(std::max(maxY - minY, 0));
}

int32_t Coordinate(uint64_t v) { return static_cast<int32_t>(std::min<uint64_t>(v, INT32_MAX)); }

// The confirmation band is searched in the direction in which the candidate
// was located only (one of the pass's directions in `orientation`), and
// FoundDirection keeps that direction for the lines read across the box. A
// symbol met from its far end reads only that way; read the other way first,
// the band's lines meet its far end as fragments that a verification
// accepts, and the band search would end in a find that is not the candidate
// or turn the lines across the box the wrong way. Returns the directions to
// restore.
uint32_t UseOwnDirection(uint32_t orientation) {
    const uint32_t directions = State.Directions;
    const uint32_t own = State.FoundDirection & directions & orientation;
    if (own != 0) State.Directions = own;
    return directions;
}

// The character width for the walks across the symbol and its margin lines,
// once the band search has run: the larger of the candidate's and, when it
// confirmed the candidate, the band's find's. A walk ends at a run of that
// many equal pixels, and every run inside a symbol is narrower than its
// characters; but either width may have been measured at a start that is
// not the symbol's own (a start inside the symbol, a fragment of its text)
// and be narrower than its characters, and a walk that ended at a run of
// that width would stop inside the symbol.
void KeepWalkWidth(uint32_t candidate, bool confirmed) {
    State.CharWidth = confirmed ? std::max(candidate, State.CharWidth) : candidate;
}

}  // namespace

// The band search only confirms: the candidate keeps its found values.
bool ConfirmBelow(uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
    const uint8_t kept = State.Symbology;
    const uint32_t charWidth = State.CharWidth;
    int64_t x = left;
    if (State.FoundDirection == 0x2) x = std::max<int64_t>(int64_t{left} - width, 0);
    State.RegionLeft = x > 48 ? static_cast<uint32_t>(x - 48) : 0;
    State.RegionWidth = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{width} + 96, State.ImageWidth - State.RegionLeft));
    State.RegionTop = top + 2;
    bool confirmed = true;   // no room below: nothing to search
    if (uint64_t{top} + 2 < State.ImageHeight) {
        State.RegionHeight = std::min<uint32_t>(10, State.ImageHeight - State.RegionTop);
        const uint32_t directions = UseOwnDirection(0x3);
        confirmed = ScanLines() == 0 && State.Symbology == kept;
        State.Directions = directions;
        KeepWalkWidth(charWidth, confirmed);
    }
    State.FoundLeft = left;
    State.FoundTop = top;
    State.FoundWidth = width;
    State.FoundHeight = height;
    return confirmed;
}

bool ConfirmRight(uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
    const uint32_t charWidth = State.CharWidth;
    int64_t y = top;
    if (State.FoundDirection == 0x8) y = std::max<int64_t>(int64_t{top} - height, 0);
    State.RegionTop = y > 48 ? static_cast<uint32_t>(y - 48) : 0;
    State.RegionHeight = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{height} + 96, State.ImageHeight - State.RegionTop));
    State.RegionLeft = left + 2;
    bool confirmed = true;
    if (uint64_t{left} + 2 < State.ImageWidth) {
        State.RegionWidth = std::min<uint32_t>(10, State.ImageWidth - State.RegionLeft);
        const uint32_t directions = UseOwnDirection(0xC);
        confirmed = ScanLines() == 0;   // any symbology
        State.Directions = directions;
        KeepWalkWidth(charWidth, confirmed);
    }
    State.FoundLeft = left;
    State.FoundTop = top;
    State.FoundWidth = width;
    State.FoundHeight = height;
    return confirmed;
}

void OpenTraceMemo() {
    CallState& s = State;
    s.TraceMemoOpen = 0;
    s.TraceMemoArmed = FastPaths() ? 1 : 0;
}

namespace {

// The memo opened at the read's first paint, empty: its tiles sized to the
// image and unstamped.
void StartTraceMemo() {
    CallState& s = State;
    s.TraceMemoOpen = 1;
    if (++s.TraceMemoGeneration == 0) {   // every stamp free again
        for (TraceMemoSlot& slot : s.TraceMemo) slot.generation = 0;
        s.TraceMemoGeneration = 1;
    }
    // Tiles as small as kTraceTiles of them allow (a paint stamps every
    // tile it meets).
    uint32_t shift = 0;
    const uint32_t w = std::max(s.ImageWidth, 1u) - 1, h = std::max(s.ImageHeight, 1u) - 1;
    while (uint64_t{(w >> shift) + 1} * ((h >> shift) + 1) > kTraceTiles) ++shift;
    s.TraceTileShift = shift;
    s.TraceTilesAcross = (w >> shift) + 1;
    const uint32_t down = (h >> shift) + 1;
    s.TracePaints = 0;
    std::memset(s.TraceTileStamps, 0, size_t{s.TraceTilesAcross} * down * sizeof *s.TraceTileStamps);
}

}  // namespace

void ForgetTraces(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    CallState& s = State;
    if (s.TraceMemoOpen == 0) {   // nothing kept to forget
        if (s.TraceMemoArmed != 0) StartTraceMemo();
        return;
    }
    uint32_t tx1, ty1, tx2, ty2;
    if (!TraceTiles(x1, y1, x2 - 1, y2 - 1, tx1, ty1, tx2, ty2)) return;
    const uint32_t paint = ++s.TracePaints;
    for (uint32_t ty = ty1; ty <= ty2; ++ty) {
        uint32_t* stamps = s.TraceTileStamps + size_t{ty} * s.TraceTilesAcross;
        for (uint32_t tx = tx1; tx <= tx2; ++tx) stamps[tx] = paint;
    }
}

BarTrace TraceBarUp(uint32_t x0, int64_t y0) {
    const BarTrace r = TraceBar(false, x0, y0, -1);
    return {r.y, r.x, r.width};
}

BarTrace TraceBarDown(uint32_t x0, int64_t y0) {
    const BarTrace r = TraceBar(false, x0, y0, +1);
    return {r.y, r.x, r.width};
}

BarTrace TraceBarLeft(int64_t x0, uint32_t y0) { return TraceBar(true, y0, x0, -1); }

BarTrace TraceBarRight(int64_t x0, uint32_t y0) { return TraceBar(true, y0, x0, +1); }

namespace {

// MeasureAcross along a 1-bit row or column of n pixels from `from` (inside
// the image) in direction dir, from run to run (Runs: BitRowRuns,
// BitColumnRuns): the run that holds step `length` - 1 after its start, or
// the one the walk leaves the image in, ends it.
template <class Runs>
uint32_t MeasureByRuns(const Runs& runs, uint32_t n, uint32_t from, int32_t dir, uint32_t length) {
    const uint32_t inside = dir > 0 ? n - 1 - from : from;   // steps before one would leave
    uint32_t s = 0;   // the step at which the current run begins
    for (;;) {
        const uint32_t position = dir > 0 ? from + s : from - s;
        const uint32_t bit = runs.Bit(position);
        // The step after the run's last pixel, at most inside + 1.
        const uint32_t e =
            dir > 0 ? runs.FirstOther(position, n, bit) - from : from + 1 - runs.RunStart(position + 1, bit);
        if (e - s >= length && uint64_t{s} + length <= inside) return s;
        if (e > inside) return (bit ^ runs.spaceBit) != 0 ? inside : s;   // a bar up to the edge counts in full
        s = e;
    }
}

uint32_t MeasureAlongBitLine(bool columns, uint32_t line, uint32_t from, int32_t dir, uint32_t length) {
    const uint32_t n = columns ? State.ImageHeight : State.ImageWidth;
    PlaneSpan(columns, line, 0, int64_t{n} - 1);
    if (columns) return MeasureByRuns(BitColumnRuns(line), n, from, dir, length);
    if (State.LsbFirst) return MeasureByRuns(BitRowRuns<true>(line), n, from, dir, length);
    return MeasureByRuns(BitRowRuns<false>(line), n, from, dir, length);
}

// MeasureAcross along a row or column from `from` (inside the image) in
// direction dir: the pixels classified as the point test does, and the
// walk's end at the image edge known before it starts.
uint32_t MeasureAlongLine(bool columns, uint32_t line, uint32_t from, int32_t dir, uint32_t length) {
    PlaneSpan(columns, line, 0, int64_t{columns ? State.ImageHeight : State.ImageWidth} - 1);
    return WithLinePixels(columns, line, [&](auto pixel, uint32_t n) {
        const uint32_t inside = dir > 0 ? n - 1 - from : from;   // steps before one would leave
        uint32_t colour = 0, run = 0, steps = 0, position = from;
        for (;;) {
            const uint32_t c = pixel(position);
            if (c != colour) {
                run = 0;
                colour = c;
            }
            if (steps == inside) {
                if (colour != 0) run = 0;
                break;
            }
            position += static_cast<uint32_t>(dir);
            ++steps;
            if (++run >= length) break;
        }
        return steps - run;
    });
}

// The walk of MeasureAcross from (x, y) along `step`, pixel(x, y) the
// class of a point inside the image (those outside are spaces): a step that
// would leave the image ends the walk, and a bar running up to the edge
// counts in full.
template <class Pixel>
uint32_t WalkAcross(int32_t x, int32_t y, LineStep step, uint32_t length, Pixel pixel) {
    const uint32_t width = State.ImageWidth, height = State.ImageHeight;
    uint32_t colour = 0, run = 0, steps = 0;
    for (;;) {
        const uint32_t c = static_cast<uint32_t>(x) < width && static_cast<uint32_t>(y) < height
                               ? pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y))
                               : 0;
        if (c != colour) {
            run = 0;
            colour = c;
        }
        int32_t nx = x, ny = y;
        LineStep next = step;
        next.Step(nx, ny);
        if (Leaves(x, nx, width) || Leaves(y, ny, height)) {
            if (colour != 0) run = 0;
            break;
        }
        step = next;
        x = nx;
        y = ny;
        ++steps;
        if (++run >= length) break;
    }
    return steps - run;
}

// WalkAcross on a 1-bit image or class plane: each pixel read in place as
// the point test reads it, the plane's tiles classified as they are reached.
uint32_t WalkAcrossBits(int32_t x, int32_t y, LineStep step, uint32_t length) {
    const uint8_t* const bits = State.ImageBits;
    const int64_t stride = State.ImageStride;
    const uint32_t lsbFirst = State.LsbFirst != 0, space = State.ZeroIsBar != 0;
    return WalkAcross(x, y, step, length, [=](uint32_t px, uint32_t py) -> uint32_t {
        PlanePixel(px, py);
        const ptrdiff_t row = static_cast<ptrdiff_t>(int64_t{py} * stride);
        const uint32_t byte = bits[row + static_cast<ptrdiff_t>(px >> 3)];
        return ((lsbFirst ? byte >> (px & 7) : byte >> (7 - (px & 7))) & 1) ^ space;
    });
}

}  // namespace

uint32_t MeasureAcross(Point p, Point q) {
    int32_t x = (p.x + q.x) / 2, y = (p.y + q.y) / 2;   // halved toward zero
    SelectPointTest();
    const uint32_t length = State.CharWidth;
    LineStep step;
    if (length == 0 || !AcrossStep(p, q, step)) return 0;
    // A walk along a row or column of a depth whose whole-line classes are
    // the point test's (1, 8 and 24 bits), from inside the image.
    const uint32_t bpp = State.ImageBpp;
    if (FastPaths() && step.minor == 0 && (bpp == 1 || bpp == 8 || bpp == 24) &&
        static_cast<uint32_t>(x) < State.ImageWidth && static_cast<uint32_t>(y) < State.ImageHeight) {
        const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
        if (bpp == 1) {
            if (step.xMajor) return MeasureAlongBitLine(false, uy, ux, step.sx, length);
            return MeasureAlongBitLine(true, ux, uy, step.sy, length);
        }
        if (step.xMajor) return MeasureAlongLine(false, uy, ux, step.sx, length);
        return MeasureAlongLine(true, ux, uy, step.sy, length);
    }
    if (FastPaths() && bpp == 1) return WalkAcrossBits(x, y, step, length);
    return WalkAcross(x, y, step, length, IsBarPixel);
}

namespace {

// The moves along one axis (by s each) that both coordinates a and b can
// make before one of them lands outside 0 .. limit - 1: coordinates move
// one way only, so once a move lands inside, all moves up to the far edge do.
uint64_t MovesInside(int32_t a, int32_t b, int32_t s, uint32_t limit) {
    const auto moves = [&](int64_t c) -> uint64_t {
        const int64_t first = c + s;
        if (first < 0 || first >= int64_t{limit}) return 0;
        return static_cast<uint64_t>(s > 0 ? int64_t{limit} - 1 - c : c);
    };
    return std::min(moves(a), moves(b));
}

// The steps of ShiftSegment in one: the most steps, up to n, after which
// neither point has left the image, from the moves each axis allows. The
// major axis moves on every step, the minor one floor((2 minor k + major) /
// (2 major)) times in k steps (LineStep::Advance).
void ShiftSegmentAtOnce(Point& p, Point& q, const LineStep& step, uint64_t n) {
    const uint32_t width = State.ImageWidth, height = State.ImageHeight;
    const uint64_t alongX = MovesInside(p.x, q.x, step.sx, width), alongY = MovesInside(p.y, q.y, step.sy, height);
    const uint64_t majorMoves = step.xMajor ? alongX : alongY, minorMoves = step.xMajor ? alongY : alongX;
    uint64_t k = std::min({n, majorMoves, uint64_t{INT32_MAX}});
    if (step.minor != 0 && minorMoves < k) {
        // The largest k with floor((2 minor k + major) / (2 major)) <= minorMoves.
        const uint64_t M = uint64_t(step.major), m = uint64_t(step.minor);
        k = std::min(k, (M * (2 * minorMoves + 1) - 1) / (2 * m));
    }
    LineStep walk = step;
    walk.Advance(static_cast<uint32_t>(k), p.x, p.y, q.x, q.y);
}

}  // namespace

void ShiftSegment(Point& p, Point& q, int64_t n) {
    LineStep step;
    if (n <= 0 || !AcrossStep(p, q, step)) return;
    if (FastPaths()) return ShiftSegmentAtOnce(p, q, step, static_cast<uint64_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        Point p2 = p, q2 = q;
        LineStep next = step;
        next.Step(p2.x, p2.y, q2.x, q2.y);
        if (Leaves(p.x, p2.x, State.ImageWidth) || Leaves(p.y, p2.y, State.ImageHeight) ||
            Leaves(q.x, q2.x, State.ImageWidth) || Leaves(q.y, q2.y, State.ImageHeight))
            return;
        step = next;
        p = p2;
        q = q2;
    }
}

namespace {

// A traced box: corners C0..C3 in walking order, the near margin line N1-N2
// and the far one F1-F2.
struct Box {
    Point c0, c1, c2, c3, n1, n2, f1, f2;
};

// Walks from the middle of the traced edge p-q across the symbol (to the
// side that p-q turned by a quarter faces) and moves copies of p and q to
// where the quiet zone begins (the corners on that side) and one reference
// character further (the margin line).
void ShiftAcross(Point p, Point q, Point& pCorner, Point& qCorner, Point& pMargin, Point& qMargin) {
    const uint32_t e = MeasureAcross(p, q);
    CountWork(State.Work.walkSteps, uint64_t{e} + State.CharWidth);
    pCorner = p;
    qCorner = q;
    ShiftSegment(pCorner, qCorner, e);
    pMargin = p;
    qMargin = q;
    ShiftSegment(pMargin, qMargin, Beyond(e));
}

// The box into BoxCorners, the bounding rectangle and MarginLines, the margin
// lines straightened along the bars (y values for rows, x for columns).
void StoreBox(Box& box, bool vertical) {
    State.BoxCorners[0] = box.c0;
    State.BoxCorners[1] = box.c1;
    State.BoxCorners[2] = box.c2;
    State.BoxCorners[3] = box.c3;
    SetBoundingRectangle();
    if (vertical) Straighten(box.n1.x, box.n2.x, box.f1.x, box.f2.x);
    else Straighten(box.n1.y, box.n2.y, box.f1.y, box.f2.y);
    State.MarginLines[0] = box.n1;
    State.MarginLines[1] = box.n2;
    State.MarginLines[2] = box.f1;
    State.MarginLines[3] = box.f2;
}

// The fallback: a rectangle 4 deep at the scan line and at least 50 long,
// which the size test of the caller rejects.
void FallbackBox(bool vertical) {
    uint32_t& depth = vertical ? State.FoundWidth : State.FoundHeight;
    uint32_t& length = vertical ? State.FoundHeight : State.FoundWidth;
    depth = 4;
    length = std::max<uint32_t>(length, 50);
    const int32_t l = Coordinate(State.FoundLeft), t = Coordinate(State.FoundTop);
    const int32_t r = Coordinate(uint64_t{State.FoundLeft} + State.FoundWidth);
    const int32_t b = Coordinate(uint64_t{State.FoundTop} + State.FoundHeight);
    State.BoxCorners[0] = {l, t};
    State.BoxCorners[1] = {r, t};
    State.BoxCorners[2] = {r, b};
    State.BoxCorners[3] = {l, b};
}

}  // namespace

// Corners for rows: C0 upper left, C1 upper right, C2 lower right, C3 lower left.
void TraceBoxHorizontal() {
    const uint32_t left = State.FoundLeft, top = State.FoundTop;
    bool traced = false;
    if (ConfirmBelow(State.FoundLeft, State.FoundTop, State.FoundWidth, State.FoundHeight)) {
        // Both ends of the first bar's left edge, traced from just below the scan row.
        const BarTrace up = TraceBarUp(left, int64_t{top} + 1);
        const BarTrace down = TraceBarDown(left, int64_t{top} + 1);
        const Point u{up.x, up.y}, d{down.x, down.y};
        const int64_t minimum = std::max<uint32_t>(State.YDpi / 12, 5);
        if (int64_t{d.y} - u.y >= minimum) {
            Box box;
            ShiftAcross(u, d, box.c1, box.c2, box.f1, box.f2);   // to the right
            ShiftAcross(d, u, box.c3, box.c0, box.n2, box.n1);   // to the left
            StoreBox(box, false);
            traced = true;
        }
    }
    if (!traced) FallbackBox(false);
}

// Corners for columns: C0 upper left, C1 lower left, C2 lower right, C3 upper right.
void TraceBoxVertical() {
    const uint32_t left = State.FoundLeft, top = State.FoundTop;
    bool traced = false;
    if (ConfirmRight(State.FoundLeft, State.FoundTop, State.FoundWidth, State.FoundHeight)) {
        // Both ends of the first bar's upper edge, traced from just right of the scan column.
        const BarTrace leftEnd = TraceBarLeft(int64_t{left} + 1, top);
        const BarTrace rightEnd = TraceBarRight(int64_t{left} + 1, top);
        const Point rl{leftEnd.x, leftEnd.y}, rr{rightEnd.x, rightEnd.y};
        const int64_t minimum = std::max<uint32_t>(State.XDpi / 12, 5);
        if (int64_t{rr.x} - rl.x >= minimum) {
            Box box;
            ShiftAcross(rr, rl, box.c2, box.c1, box.f2, box.f1);   // downwards
            ShiftAcross(rl, rr, box.c0, box.c3, box.n1, box.n2);   // upwards
            StoreBox(box, true);
            traced = true;
        }
    }
    if (!traced) FallbackBox(true);
}

}  // namespace zorv
