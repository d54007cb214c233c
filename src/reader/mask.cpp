// Painting over examined candidates so that a later search of the same call
// gets past them: rectangle fills per depth, the quadrilateral fill built on
// them, and the two masks of the read driver.
#include "reader/mask.h"
#include "image/class_plane.h"
#include "image/hot_paths.h"
#include "image/row_changes.h"
#include "reader/scan_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "reader/box_trace.h"
#include "reader/line_cache.h"
#include "reader/line_step.h"
#include "reader/read_driver.h"

namespace zorv {

namespace {

// Sets pixels [x1, x2) of `rows` rows from `row` on, `stride` bytes apart;
// x1 < x2, both inside the rows.
using RectFill = void (*)(uint8_t* row, int32_t stride, uint32_t rows, uint32_t x1, uint32_t x2, uint32_t value,
                          uint8_t lsbFirst);

// Bit mask of pixels lo .. hi-1 of one byte (0 <= lo < hi <= 8).
constexpr uint8_t SpanMask(uint32_t lo, uint32_t hi, uint8_t lsbFirst) {
    const uint32_t m = lsbFirst ? ((0xFFu << lo) & (0xFFu >> (8 - hi))) : ((0xFFu >> lo) & (0xFFu << (8 - hi)));
    return static_cast<uint8_t>(m);
}

inline void MergeBits(uint8_t* byte, uint8_t mask, bool set) {
    *byte = set ? static_cast<uint8_t>(*byte | mask) : static_cast<uint8_t>(*byte & ~mask);
}

// Pixels [x1, x2) of a 1-bit row as bytes: a partly covered first byte, the
// wholly covered bytes, a partly covered last byte (a mask of 0: none).
struct BitSpan {
    uint32_t firstByte, whole, end;   // bytes whole .. end - 1 are wholly covered
    uint8_t head, tail;               // the masks of bytes firstByte and end

    BitSpan(uint32_t x1, uint32_t x2, uint8_t lsbFirst) {
        firstByte = x1 / 8;
        const uint32_t lastByte = (x2 - 1) / 8;
        if (firstByte == lastByte) {
            head = SpanMask(x1 % 8, x2 - firstByte * 8, lsbFirst);
            whole = end = firstByte + 1;
            tail = 0;
            return;
        }
        head = x1 % 8 != 0 ? SpanMask(x1 % 8, 8, lsbFirst) : 0;
        whole = firstByte + (x1 % 8 != 0 ? 1 : 0);
        end = x2 / 8;   // first byte not wholly covered
        tail = x2 % 8 != 0 ? SpanMask(0, x2 % 8, lsbFirst) : 0;
    }

    void Fill(uint8_t* row, bool set) const {
        if (head != 0) MergeBits(row + firstByte, head, set);
        if (end > whole) std::memset(row + whole, set ? 0xFF : 0x00, end - whole);
        if (tail != 0) MergeBits(row + end, tail, set);
    }
};

// 1 bit: every row gets the same bytes, their masks worked out once.
void FillRect1(uint8_t* row, int32_t stride, uint32_t rows, uint32_t x1, uint32_t x2, uint32_t value,
               uint8_t lsbFirst) {
    const BitSpan span(x1, x2, lsbFirst);
    for (; rows != 0; --rows, row += stride) span.Fill(row, value != 0);
}

void SetNibble(uint8_t* row, uint32_t x, uint8_t v, uint8_t lsbFirst) {
    uint8_t& b = row[x / 2];
    const bool high = ((x & 1) == 0) != (lsbFirst != 0);   // the even pixel is high unless lsbFirst
    b = high ? static_cast<uint8_t>((b & 0x0F) | (v << 4)) : static_cast<uint8_t>((b & 0xF0) | v);
}

void FillRow4(uint8_t* row, uint32_t x1, uint32_t x2, uint32_t value, uint8_t lsbFirst) {
    const uint8_t v = static_cast<uint8_t>(value & 0x0F);
    if (x1 & 1) SetNibble(row, x1++, v, lsbFirst);
    if (x1 >= x2) return;
    if (x2 & 1) SetNibble(row, --x2, v, lsbFirst);
    if (x2 > x1) std::memset(row + x1 / 2, v * 0x11, (x2 - x1) / 2);
}

void FillRow8(uint8_t* row, uint32_t x1, uint32_t x2, uint32_t value, uint8_t) {
    std::memset(row + x1, static_cast<uint8_t>(value), x2 - x1);
}

template <uint32_t Bytes>
void FillRowWide(uint8_t* row, uint32_t x1, uint32_t x2, uint32_t value, uint8_t) {
    uint8_t pixel[Bytes];
    for (uint32_t i = 0; i < Bytes; ++i) pixel[i] = static_cast<uint8_t>(value >> (8 * i));
    for (uint8_t* p = row + size_t{x1} * Bytes, *end = row + size_t{x2} * Bytes; p != end; p += Bytes)
        std::memcpy(p, pixel, Bytes);
}

// The other depths row by row.
template <void (*FillRow)(uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t)>
void FillRows(uint8_t* row, int32_t stride, uint32_t rows, uint32_t x1, uint32_t x2, uint32_t value,
              uint8_t lsbFirst) {
    for (; rows != 0; --rows, row += stride) FillRow(row, x1, x2, value, lsbFirst);
}

RectFill RectFillFor(uint16_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return FillRect1;
        case 4: return FillRows<FillRow4>;
        case 8: return FillRows<FillRow8>;
        case 16: return FillRows<FillRowWide<2>>;
        case 24: return FillRows<FillRowWide<3>>;
        case 32: return FillRows<FillRowWide<4>>;
        default: return nullptr;
    }
}

// Corners are kept within this distance of the image (and within a range in
// which every difference and error term of the edge stepping is defined), so
// that the rows and steps a fill walks through are bounded for any input.
constexpr int64_t kFarMargin = int64_t{1} << 20;
constexpr int64_t kFarLimit = int64_t{1} << 29;

int32_t Bounded(int32_t v, int64_t extent) {
    const int64_t hi = std::min(extent + kFarMargin, kFarLimit);
    return static_cast<int32_t>(std::clamp<int64_t>(v, -kFarMargin, hi));
}

// One edge of the quadrilateral, walked row by row with the integer line
// stepping; x is where the edge entered the current row. An edge that does
// not lead downwards (possible only for quadrilaterals that are not
// parallelograms) cannot be walked by rows and holds its x, and an edge
// that has reached its end row holds the end's x: so every row advance ends.
struct QuadEdge {
    int32_t x;
    int32_t y;
    Point end;
    LineStep step;

    void Start(Point from, Point to) {
        x = from.x;
        y = from.y;
        end = to;
        step = LineStep::Towards(to.x - from.x, to.y - from.y);
    }

    void NextRow() {
        if (end.y <= y) {
            if (end.y == y) x = end.x;
            return;
        }
        const int32_t row = y;
        while (y == row) step.Step(x, y);
    }
};

// The rectangles of a quadrilateral fill, as FillPixelRect takes them:
// span(x1, y1, x2, y2) for the whole box when it is axis-aligned (or has a
// horizontal first or second edge), else for one row at a time. Corners are
// bounded for an image of width x height.
template <class Span>
void QuadSpans(const Point p[4], int64_t width, uint32_t height, Span span) {
    Point c[4];
    for (int i = 0; i < 4; ++i) c[i] = {Bounded(p[i].x, width), Bounded(p[i].y, height)};
    if (c[0].y == c[1].y || c[1].y == c[2].y) {
        const int32_t x2 = c[2].x == c[0].x ? c[0].x + 10 : c[2].x;
        const int32_t y2 = c[2].y == c[0].y ? c[0].y + 10 : c[2].y;
        span(c[0].x, c[0].y, x2, y2);
        return;
    }

    // T: the topmost corner (the first on a tie); A before it, B after it, O opposite.
    uint32_t t = 0;
    for (uint32_t i = 1; i < 4; ++i)
        if (c[i].y < c[t].y) t = i;
    const Point T = c[t], A = c[(t + 3) % 4], B = c[(t + 1) % 4], O = c[(t + 2) % 4];

    // Rows y .. until-1 between the two edges, stepping both after each row.
    // False once the rows have gone below the image (nothing more to fill).
    const auto rows = [&](int32_t& y, int32_t until, QuadEdge& one, QuadEdge& two) {
        for (; y < until; ++y) {
            if (y >= static_cast<int64_t>(height)) return false;
            if (y >= 0) span(one.x, y, two.x, y + 1);
            one.NextRow();
            two.NextRow();
        }
        return true;
    };
    QuadEdge one, two;
    one.Start(T, A);
    two.Start(T, B);
    int32_t y = T.y;
    if (!rows(y, std::min(A.y, B.y), one, two)) return;
    if (A.y < B.y) {
        one.Start(A, O);
        if (!rows(y, B.y, one, two)) return;
        two.Start(B, O);
    } else {
        two.Start(B, O);
        if (!rows(y, A.y, one, two)) return;
        one.Start(A, O);
    }
    rows(y, O.y, one, two);
}

// The line width the caller's stride implies while a class plane is read
// in its image's stead, else 0.
int64_t CallerLineWidth() {
    if (State.PlaneOf == 0) return 0;
    const int64_t stride = State.CallerStride;
    return (stride < 0 ? -stride : stride) * 8 / State.PlaneOf;
}

// A mask's rectangle x1, y1, x2, y2 (as FillPixelRect takes them, before
// it paints) on a class plane not yet classified throughout: the pixels it
// covers, as FillPixelRect bounds them at the image's width.
void PaintingPlaneRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int64_t width = State.ImageWidth, height = State.ImageHeight;
    const int64_t left = std::max(x1, 0), top = std::max(y1, 0);
    const int64_t right = std::min<int64_t>(x2, width), bottom = std::min<int64_t>(y2, height);
    if (left >= right || top >= bottom) return;
    PaintingPlaneTiles(uint32_t(left), uint32_t(top), uint32_t(right), uint32_t(bottom));
}

// FillPixelRect of one image and value: what stays the same from rectangle
// to rectangle worked out once.
struct PixelRects {
    uint8_t* bits;
    int32_t stride;
    uint32_t height;
    uint32_t value;
    uint8_t lsbFirst;
    RectFill fill;
    int64_t width;   // padding pixels count as part of the line

    PixelRects(uint8_t* b, int32_t s, uint32_t h, uint32_t v, uint16_t bitsPerPixel, uint8_t lsb, uint32_t lineWidth)
        : bits(b), stride(s), height(h), value(v), lsbFirst(lsb), fill(RectFillFor(bitsPerPixel)), width(0) {
        if (fill == nullptr || bits == nullptr) {
            fill = nullptr;
            return;
        }
        const int64_t magnitude = stride < 0 ? -int64_t{stride} : int64_t{stride};
        width = magnitude * 8 / bitsPerPixel;
        if (lineWidth != 0) width = std::min<int64_t>(width, lineWidth);
    }

    void operator()(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
        if (fill == nullptr) return;
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
        if (x1 < 0) x1 = 0;
        if (y1 < 0) y1 = 0;
        if (x1 > width || y1 > static_cast<int64_t>(height) || x2 < 0 || y2 < 0) return;
        const int64_t right = std::min<int64_t>(x2, width);
        const int64_t bottom = std::min<int64_t>(y2, height);
        if (x1 == right || y1 == bottom) return;
        fill(bits + static_cast<ptrdiff_t>(y1) * stride, stride, static_cast<uint32_t>(bottom - y1),
             static_cast<uint32_t>(x1), static_cast<uint32_t>(right), value, lsbFirst);
    }
};

// Forgets what the read keeps of the pixels in [x1, x2) x [y1, y2), which a
// paint has just changed: stored lines, bar traces and the family read in
// vain the other way.
void ForgetPainted(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    ForgetStoredLines(x1, y1, x2, y2);
    ForgetTraces(x1, y1, x2, y2);
    ForgetRepeat(x1, y1, x2, y2);
}

}  // namespace

void FillPixelRect(uint8_t* bits, int32_t stride, uint32_t height, int32_t x1, int32_t y1,
                   int32_t x2, int32_t y2, uint32_t value, uint16_t bitsPerPixel, uint8_t lsbFirst,
                   uint32_t lineWidth) {
    PixelRects(bits, stride, height, value, bitsPerPixel, lsbFirst, lineWidth)(x1, y1, x2, y2);
}

// The fast form works out the rectangles' bounds once for all the rows of
// the quadrilateral.
void FillQuad(uint8_t* bits, int32_t stride, uint32_t height, const Point p[4], uint32_t value,
              uint16_t bitsPerPixel, uint8_t lsbFirst, uint32_t lineWidth, int64_t cornerWidth) {
    if (RectFillFor(bitsPerPixel) == nullptr) return;
    const int64_t width =
        cornerWidth != 0 ? cornerWidth : (stride < 0 ? -int64_t{stride} : int64_t{stride}) * 8 / bitsPerPixel;
    if (FastPaths()) {
        const PixelRects rects(bits, stride, height, value, bitsPerPixel, lsbFirst, lineWidth);
        QuadSpans(p, width, height, rects);
        return;
    }
    QuadSpans(p, width, height, [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        FillPixelRect(bits, stride, height, x1, y1, x2, y2, value, bitsPerPixel, lsbFirst, lineWidth);
    });
}

// The masks stop at the image's own width: the reader never looks at the
// padding at the end of a line, and the last line of a caller's pixels need
// not be padded at all (an in-place read paints on the caller's buffer).
// On a class plane the corners are bounded as on the caller's image, so
// that both are filled alike.
void MaskBox() {
    const int64_t callerWidth = CallerLineWidth();
    if (State.PlaneTilesLeft != 0) QuadSpans(State.BoxCorners, callerWidth, State.ImageHeight, PaintingPlaneRect);
    FillQuad(State.ImageBits, State.ImageStride, State.ImageHeight, State.BoxCorners, State.SpaceIndex,
             State.ImageBpp, State.LsbFirst, State.ImageWidth, callerWidth);
    if (State.PaintCaller)
        FillQuad(State.CallerBits, State.CallerStride, State.ImageHeight, State.BoxCorners, State.CallerSpaceIndex,
                 State.PlaneOf, State.CallerLsbFirst, State.ImageWidth, callerWidth);
    // The corners' bounding box, and the 10 pixels a flat box is widened to.
    int64_t x1 = State.BoxCorners[0].x, x2 = x1, y1 = State.BoxCorners[0].y, y2 = y1;
    for (const Point& c : State.BoxCorners) {
        x1 = std::min<int64_t>(x1, c.x);
        x2 = std::max<int64_t>(x2, c.x);
        y1 = std::min<int64_t>(y1, c.y);
        y2 = std::max<int64_t>(y2, c.y);
    }
    UpdateRowChanges(x1, y1, x2 + 11, y2 + 11);
    ForgetRowLists(y1, y2 + 11);
    ForgetPainted(x1 - 11, y1 - 11, x2 + 11, y2 + 11);
}

void MaskStrip(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (State.PlaneTilesLeft != 0) PaintingPlaneRect(x1, y1, x2, y2);
    FillPixelRect(State.ImageBits, State.ImageStride, State.ImageHeight, x1, y1, x2, y2, State.SpaceIndex,
                  State.ImageBpp, State.LsbFirst, State.ImageWidth);
    if (State.PaintCaller)
        FillPixelRect(State.CallerBits, State.CallerStride, State.ImageHeight, x1, y1, x2, y2, State.CallerSpaceIndex,
                      State.PlaneOf, State.CallerLsbFirst, State.ImageWidth);
    const int64_t left = std::min(x1, x2), top = std::min(y1, y2);
    const int64_t right = int64_t{std::max(x1, x2)} + 1, bottom = int64_t{std::max(y1, y2)} + 1;
    UpdateRowChanges(left, top, right, bottom);
    ForgetRowLists(top, bottom);
    ForgetPainted(left, top, right, bottom);
}

}  // namespace zorv
