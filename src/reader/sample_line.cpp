// Line sampling: the EdgeList of the line between two points, into Edges.
//
// Rows and columns go through the per-depth extractors; any other line is
// walked point by point through the point test. Positions count from the
// first point towards the second.
#include "reader/sample_line.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "api/call_state.h"
#include "image/class_plane.h"
#include "image/hot_paths.h"
#include "image/point_test.h"
#include "image/row_changes.h"
#include "image/row_edges.h"
#include "reader/line_cache.h"
#include "reader/line_step.h"

namespace zorv {

namespace {

// |b - a| of two coordinates, exact in 32 bits unsigned.
uint32_t Distance(int32_t a, int32_t b) {
    return a < b ? uint32_t(b) - uint32_t(a) : uint32_t(a) - uint32_t(b);
}

// The list of a line that cannot be sampled.
uint32_t EmptyLine(uint32_t length) { return EmptyEdges(State.Edges, length); }

const uint8_t* PixelAddress(uint32_t x, uint32_t y) {
    return State.ImageBits + ptrdiff_t(int64_t{y} * State.ImageStride) +
           ptrdiff_t(uint64_t{x} * State.ImageBpp / 8);
}

// The pixel at or below x where a 1- or 4-bit extraction has to start; a
// class plane is read from any pixel, as the image it stands for is.
uint32_t ByteBoundary(uint32_t x) {
    if (State.PlaneOf != 0) return x;
    switch (State.ImageBpp) {
        case 1: return x & ~7u;
        case 4: return x & ~1u;
        default: return x;
    }
}

// The list of `length` pixels of row y from pixel `from` (as ByteBoundary gives it) on.
uint32_t RowFrom(uint32_t from, uint32_t y, uint32_t* list, uint32_t length) {
    if (State.PlaneOf != 0)
        return BitRowEdges(PixelAddress(from & ~7u, y), from % 8, list, length, State.ZeroIsBar, State.LsbFirst);
    return RowEdges(PixelAddress(from, y), list, length, State.ImageBpp, State.ZeroIsBar, State.LsbFirst);
}

// Removes the first skip pixels from a list extracted with n entries: every
// position up to skip becomes 0, the rest are reduced by skip, then leading
// pairs of zeros from entry 1 on are taken out. Returns the new entry count;
// the entries freed at the end are closed again by Finish.
uint32_t DropLeading(uint32_t* list, uint32_t n, uint32_t skip) {
    uint32_t i = 1;
    while (list[i] <= skip) list[i++] = 0;     // the closing entries exceed skip
    for (uint32_t j = i; j < n; ++j) list[j] -= skip;
    const uint32_t pairs = (i - 1) & ~1u;
    if (pairs != 0) std::memmove(list + 1, list + 1 + pairs, (n - 1 - pairs) * sizeof *list);
    return n - pairs;
}

// Closes a row or column list of count entries whose caller reports
// reported. A line cut at the image edge after cut positions of its full
// length reads as space beyond the edge: a bar running into the edge ends
// there, and the closing entries hold the full length. Every entry from the
// first closing one to the end of the tail gets the closing value. Returns
// the count to report.
uint32_t Finish(uint32_t count, uint32_t reported, uint32_t cut, uint32_t full) {
    uint32_t* list = State.Edges;
    const bool isCut = full > cut;
    if (isCut && ((count - 5) & 1)) {
        list[count - 4] = cut;
        ++count;
        ++reported;
    }
    const uint32_t closing = isCut ? full : list[count - 1];
    std::fill(list + count - 4, list + std::max(count, reported) - 4 + kEdgeTail, closing);
    return reported;
}

uint32_t SampleRow(int32_t x0, int32_t y0, int32_t x1) {
    const uint32_t width = State.ImageWidth;
    const uint32_t full = Distance(x0, x1);
    if (uint32_t(x0) >= width || uint32_t(y0) >= State.ImageHeight || full == 0) return EmptyLine(full);
    const uint32_t x = uint32_t(x0), y = uint32_t(y0);
    uint32_t* list = State.Edges;
    // The pixels from x0 to x1, both ends included (a comparison of lines
    // alike reads the whole bytes between them).
    PlaneSpan(false, y, x0, x1);

    if (x0 < x1) {
        const uint32_t end = std::min(uint32_t(x1), width);
        const uint32_t from = ByteBoundary(x);
        const uint32_t n = RowFrom(from, y, list, end - from);
        if (n == 0) return EmptyLine(full);
        const uint32_t count = from < x ? DropLeading(list, n, x - from) : n;
        return Finish(count, n, end - x, full);
    }

    // Right to left: the pixels from x1 (or the image's left edge) up to
    // x0 - 1, reversed so that positions count from x0 leftwards.
    const uint32_t from = ByteBoundary(x1 < 0 ? 0 : uint32_t(x1));
    const uint32_t L = x - from;
    const uint32_t n = RowFrom(from, y, list, L);
    if (n == 0) return EmptyLine(full);
    ReverseEdges(list, L, n);
    // A line ending inside a bar gained a bar at 0 and one entry. That entry
    // is counted unless the last transition is L itself (the line also
    // started inside a bar), which then serves as the first closing entry;
    // otherwise the last bar's end would pass for a closing entry.
    const uint32_t count = ((n & 1) == 0 && list[n - 4] < L) ? n + 1 : n;
    return Finish(count, count, L, x1 < 0 ? full : L);
}

uint32_t SampleColumn(int32_t x0, int32_t y0, int32_t y1) {
    const uint32_t height = State.ImageHeight;
    const uint32_t full = Distance(y0, y1);
    if (uint32_t(x0) >= State.ImageWidth || uint32_t(y0) >= height || full == 0) return EmptyLine(full);
    const uint32_t x = uint32_t(x0), y = uint32_t(y0);

    // Downwards to the bottom edge, or upwards to row 0 at most.
    const uint32_t cut = y0 < y1 ? std::min(uint32_t(y1), height) - y : std::min(full, y + 1);
    PlaneSpan(true, x, y0, y1);
    // With the read's row-change map, only the rows where the column can
    // change are visited instead of every pixel a stride apart.
    uint32_t n;
    if (FastPaths() && State.RowChanges == kRowChangesBuilt) {
        n = ColumnStretchByRowChanges(x, y, cut, y0 > y1, State.Edges);
    } else {
        const int32_t stride = y0 < y1 ? State.ImageStride : -State.ImageStride;
        n = ColumnEdges(PixelAddress(x, y), State.Edges, stride, cut, x, State.ImageBpp, State.ZeroIsBar,
                        State.LsbFirst);
    }
    if (n == 0) return EmptyLine(full);
    return Finish(n, n, cut, full);
}

}  // namespace

uint32_t SampleLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const auto sample = [&] {
        if (y0 == y1) return SampleRow(x0, y0, x1);
        if (x0 == x1) return SampleColumn(x0, y0, y1);
        return SampleSlantedLine(x0, y0, x1, y1);
    };
    if (!FastPaths()) return sample();
    // The same line sampled earlier in the read, with nothing painted near
    // its pixels since, has the same list.
    uint32_t count;
    if (ServeStoredLine(x0, y0, x1, y1, count)) return count;
    count = sample();
    StoreLine(x0, y0, x1, y1, count);
    return count;
}

namespace {

// Whether a coordinate c, moving by sign s, has reached the range 0 .. limit - 1
// (or passed it): the walk can only enter the image once both have.
bool Reached(int64_t c, int32_t s, int64_t limit) { return s > 0 ? c >= 0 : c < limit; }

// The number of steps a walk from (x, y) takes before both coordinates have
// reached the image (major + 1 when they never do within the line). Points
// before that lie outside and read as space, so the walk may start there.
int64_t StepsToImage(const LineStep& step, int32_t x, int32_t y, int64_t width, int64_t height) {
    const auto reachedAfter = [&](int64_t n) {
        LineStep probe = step;
        int32_t px = x, py = y;
        probe.Advance(px, py, n);
        return Reached(px, step.sx, width) && Reached(py, step.sy, height);
    };
    int64_t lo = 0, hi = int64_t{step.major} + 1;   // reachedAfter(hi) taken as true
    if (reachedAfter(0)) return 0;
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (reachedAfter(mid)) hi = mid;
        else lo = mid;
    }
    return hi;
}

}  // namespace

namespace {

// LineStep::Step with the error term in 32 bits, for lines whose major
// length is below 2^29 (the term stays within twice that).
struct NarrowStep {
    int32_t sx, sy, e, up, down;
    bool xMajor;

    explicit NarrowStep(const LineStep& s)
        : sx(s.sx), sy(s.sy), e(int32_t(s.e)), up(2 * s.minor), down(2 * s.minor - 2 * s.major), xMajor(s.xMajor) {}

    void Step(int32_t& x, int32_t& y) {
        if (e < 0) {
            if (xMajor) x += sx; else y += sy;
            e += up;
        } else {
            x += sx;
            y += sy;
            e += down;
        }
    }
};

// The walk of SampleSlantedLine from step i on, pixel(x, y) giving the
// class of a point inside the image; `Stepper` is LineStep or NarrowStep.
template <class Stepper, class Pixel>
uint32_t WalkSlanted(const LineStep& line, Stepper step, int32_t x, int32_t y, uint32_t i, int64_t dx, int64_t dy,
                     Pixel pixel) {
    const uint32_t major = uint32_t(line.major);
    const int64_t width = State.ImageWidth, height = State.ImageHeight;
    uint32_t* list = State.Edges;
    uint32_t* out = list + 1;
    uint32_t* const limit = list + 1 + kEdgeMaxTransitions;
    uint32_t colour = 0;
    list[0] = 0;
    for (; i < major; ++i) {
        uint32_t bar = 0;
        if (uint32_t(x) < width && uint32_t(y) < height) {
            bar = pixel(uint32_t(x), uint32_t(y));
        } else if ((x < 0 && dx <= 0) || (x >= width && dx >= 0) || (y < 0 && dy <= 0) ||
                   (y >= height && dy >= 0)) {
            // Outside, and the line never comes back: the rest is space.
            if (colour) *out++ = i;
            break;
        }
        if (bar != colour) {
            *out++ = i;
            colour = bar;
            if (out == limit) break;
        }
        step.Step(x, y);
    }
    return uint32_t(CloseEdges(out, major) - list);
}

// Reverses the 32 bits of v.
uint32_t ReverseWord(uint32_t v) {
    v = (v >> 1 & 0x55555555u) | (v & 0x55555555u) << 1;
    v = (v >> 2 & 0x33333333u) | (v & 0x33333333u) << 2;
    v = (v >> 4 & 0x0F0F0F0Fu) | (v & 0x0F0F0F0Fu) << 4;
    return __builtin_bswap32(v);
}

// WalkSlanted over the bits of a 1-bit image (or a class plane), with the
// same list: the walk goes from one stretch of points on one row (column)
// to the next, where the error term next lets the minor axis move. A
// stretch along a row is read a word of pixels at a time and its
// transitions found by bit scans; one along a column a byte a row.
template <bool kLsbFirst>
uint32_t WalkSlantedBits(const LineStep& line, NarrowStep step, int32_t x, int32_t y, uint32_t i, int64_t dx,
                         int64_t dy) {
    const uint32_t major = uint32_t(line.major);
    const int64_t width = State.ImageWidth, height = State.ImageHeight;
    const int64_t rowBytes = (width + 7) / 8;
    const uint8_t* const bits = State.ImageBits;
    const int32_t stride = State.ImageStride;
    const uint32_t flip = State.ZeroIsBar != 0 ? 1u : 0u;
    uint32_t* list = State.Edges;
    uint32_t* out = list + 1;
    uint32_t* const limit = list + 1 + kEdgeMaxTransitions;
    uint32_t colour = 0;
    list[0] = 0;
    // Straight steps of a run: after a step that moves the minor axis, -e
    // lies in (gap - up, gap], so the count is `most` or one fewer; other
    // runs (the first, one after the line comes into the image) divide.
    const uint32_t up = uint32_t(step.up), gap = uint32_t(-step.down);
    const uint32_t most = up == 0 ? 0 : (gap + up - 1) / up;
    const uint32_t fewerUpTo = most == 0 ? 0 : (most - 1) * up;   // -e up to this: most - 1
    while (i < major) {
        if (uint32_t(x) >= width || uint32_t(y) >= height) {
            // Outside: space, and the rest is space once the line never comes back.
            if ((x < 0 && dx <= 0) || (x >= width && dx >= 0) || (y < 0 && dy <= 0) || (y >= height && dy >= 0)) {
                if (colour) *out++ = i;
                break;
            }
            if (colour != 0) {
                *out++ = i;
                colour = 0;
                if (out == limit) break;
            }
            step.Step(x, y);
            ++i;
            continue;
        }
        // The points from here on with this row (column): before every
        // step that moves the minor axis, the error term is not negative.
        uint32_t straight = 0;
        if (step.e < 0) {
            const uint32_t ne = uint32_t(-step.e);
            if (up == 0) straight = major;
            else if (ne <= gap && ne + up > gap) straight = ne > fewerUpTo ? most : most - 1;
            else straight = (ne + up - 1) / up;
        }
        // At most to the line's end and the image's edge (x, y lie inside).
        const int32_t along = step.xMajor ? step.sx : step.sy;
        const uint32_t room = step.xMajor ? (along > 0 ? uint32_t(width) - uint32_t(x) : uint32_t(x) + 1)
                                          : (along > 0 ? uint32_t(height) - uint32_t(y) : uint32_t(y) + 1);
        const uint32_t run = std::min(std::min(straight, major - i - 1) + 1, room);
        const uint8_t* const rowStart = bits + ptrdiff_t(y) * stride;
        if (step.xMajor && run >= 8) {
            uint32_t done = 0;
            while (done < run) {
                const uint32_t n = std::min(run - done, 25u);
                const int32_t px = along > 0 ? x + int32_t(done) : x - int32_t(done);   // inside the row
                uint32_t w;
                if (along > 0) {
                    w = BitRowWord(rowStart, px >> 3, rowBytes, kLsbFirst) >> (px & 7);
                } else {
                    const int32_t b = (px >> 3) - 3;
                    const uint32_t u = 24 + uint32_t(px & 7);   // pixel px's bit in the word at b
                    const uint32_t v = BitRowWord(rowStart, b, rowBytes, true);
                    // Reversed: pixel px - t at bit t (a byte's bits reversed twice on MSB-first rows).
                    w = (kLsbFirst ? ReverseWord(v) : __builtin_bswap32(v)) >> (31 - u);
                }
                const uint32_t mask = (1u << n) - 1;   // n is at most 25
                w = (flip ? ~w : w) & mask;
                uint32_t t = (w ^ (w << 1 | colour)) & mask;
                while (t != 0) {
                    *out++ = i + done + uint32_t(__builtin_ctz(t));
                    if (out == limit) return uint32_t(CloseEdges(out, major) - list);
                    t &= t - 1;
                }
                colour = w >> (n - 1) & 1;
                done += n;
            }
        } else if (!step.xMajor) {
            // Down (or up) a column: one bit of a byte a row, compared as it is
            // stored with the bit the current class has.
            const uint8_t* p = rowStart + (x >> 3);
            const ptrdiff_t next = ptrdiff_t(along) * stride;
            const uint32_t shift = kLsbFirst ? uint32_t(x & 7) : 7 - uint32_t(x & 7);
            uint32_t stored = colour ^ flip;
            for (uint32_t k = 0; k < run; ++k, p += next) {
                if ((uint32_t{*p} >> shift & 1) == stored) continue;
                *out++ = i + k;
                stored ^= 1;
                if (out == limit) return uint32_t(CloseEdges(out, major) - list);
            }
            colour = stored ^ flip;
        } else {
            int32_t px = x;
            for (uint32_t k = 0; k < run; ++k, px += along) {
                const uint32_t shift = kLsbFirst ? uint32_t(px & 7) : 7 - uint32_t(px & 7);
                const uint32_t bar = (uint32_t{rowStart[px >> 3]} >> shift & 1) ^ flip;
                if (bar != colour) {
                    *out++ = i + k;
                    colour = bar;
                    if (out == limit) return uint32_t(CloseEdges(out, major) - list);
                }
            }
        }
        // The run's steps: straight ones while the error term is negative,
        // then (when the run reached it) the one that moves both axes.
        const uint32_t flat = std::min(run, straight);
        if (step.xMajor) x += along * int32_t(run);
        else y += along * int32_t(run);
        step.e += int32_t(flat) * step.up;
        if (run > flat) {
            if (step.xMajor) y += step.sy;
            else x += step.sx;
            step.e += step.down;
        }
        i += run;
    }
    return uint32_t(CloseEdges(out, major) - list);
}

// The fast form of SampleSlantedLine for a line of dx, dy within range.
uint32_t SampleSlantedFast(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int64_t dx, int64_t dy) {
    LineStep step = LineStep::Towards(int32_t(dx), int32_t(dy));
    const int64_t width = State.ImageWidth, height = State.ImageHeight;
    int32_t x = x0, y = y0;
    uint32_t i = 0;
    if (uint32_t(x) >= width || uint32_t(y) >= height) {
        // A start outside the image: go straight to where the line comes in.
        const int64_t skip = std::min<int64_t>(StepsToImage(step, x, y, width, height), step.major);
        step.Advance(x, y, skip);
        i = static_cast<uint32_t>(skip);
    }
    if (State.ImageBpp != 1 || step.major >= (1 << 29)) return WalkSlanted(step, step, x, y, i, dx, dy, IsBarPixel);
    // 1 bit (an image's own or a class plane): the bit itself, on the rows
    // the line crosses.
    if (State.PlaneTilesLeft != 0) {
        const int64_t top = std::min(y0, y1), bottom = std::max(y0, y1);
        const int64_t left = std::min(x0, x1), right = std::max(x0, x1);
        if (bottom >= 0 && top < height && right >= 0 && left < width)
            ClassifyPlaneTiles(uint32_t(std::max<int64_t>(top, 0)), uint32_t(std::min<int64_t>(bottom, height - 1)),
                               uint32_t(std::max<int64_t>(left, 0)), uint32_t(std::min<int64_t>(right, width - 1)));
    }
    const NarrowStep narrow(step);
    // Lines near a row or a column go a stretch at a time; steeper ones
    // (stretches of a few points) a point at a time.
    if (int64_t{step.major} >= 8 * int64_t{step.minor})
        return State.LsbFirst ? WalkSlantedBits<true>(step, narrow, x, y, i, dx, dy)
                              : WalkSlantedBits<false>(step, narrow, x, y, i, dx, dy);
    const uint8_t* const bits = State.ImageBits;
    const int32_t stride = State.ImageStride;
    const uint32_t flip = State.ZeroIsBar != 0 ? 1u : 0u;
    if (State.LsbFirst) {
        return WalkSlanted(step, narrow, x, y, i, dx, dy, [=](uint32_t px, uint32_t py) {
            return (uint32_t{bits[ptrdiff_t(py) * stride + ptrdiff_t(px >> 3)]} >> (px & 7) & 1) ^ flip;
        });
    }
    return WalkSlanted(step, narrow, x, y, i, dx, dy, [=](uint32_t px, uint32_t py) {
        return (uint32_t{bits[ptrdiff_t(py) * stride + ptrdiff_t(px >> 3)]} >> (7 - (px & 7)) & 1) ^ flip;
    });
}

}  // namespace

uint32_t SampleSlantedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
    if (dx > INT32_MAX || dx < -INT32_MAX || dy > INT32_MAX || dy < -INT32_MAX)
        return EmptyLine(uint32_t(INT32_MAX));   // no such line inside any image

    SelectPointTest();
    if (FastPaths()) return SampleSlantedFast(x0, y0, x1, y1, dx, dy);
    const LineStep step = LineStep::Towards(int32_t(dx), int32_t(dy));
    return WalkSlanted(step, step, x0, y0, 0, dx, dy, IsBarPixel);
}

}  // namespace zorv
