// The class plane of a read: every pixel of the caller's image classified
// once, as bar or space, into a one-bit image that the reader then searches
// with its 1-bit routines (bit 1 = bar, pixel 0 of a byte in bit 0). The
// caller's pixels are never copied; an in-place read paints them as well
// as the plane.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/call_state.h"

namespace zorv {

// Whether a read of the current image goes through a class plane: 8- and
// 24-bit images in the fast form, but for reads of one barcode in place or
// of a small 8-bit image. (At 1 bit the image is its own plane; at 4 bits rows and columns
// order a byte's two pixels differently, which one plane cannot hold.)
bool ReadsOnClassPlane();
// Bytes between the plane's rows, and the plane's size, for the current image.
uint32_t ClassPlaneStride();
uint64_t ClassPlaneSize();

// Makes `plane` (ClassPlaneSize bytes) the image read, the class plane of
// the current image; `paintCaller`: masks paint the caller's pixels too.
// LeaveClassPlane makes the caller's image current again.
void ReadOnClassPlane(uint8_t* plane, bool paintCaller);
void LeaveClassPlane();

// The plane of a read of one barcode is classified a tile at a time (a
// stretch of kPlaneTile pixels of a row, a multiple of 8), the first time a
// stage reaches it (a read of all classifies the whole plane at once):
// every stage makes sure of the tiles it is about to read (the pixels of a
// row, a column stretch or a line span, the pixels a mask paints) before it
// reads them, once per line or span, and per pixel only in the point test.
// PaintingPlaneTiles marks the tiles as about to be painted: a tile
// classified later is not compared with them.
inline constexpr uint32_t kPlaneTile = 128;
inline constexpr uint8_t kTileClassified = 1, kTilePainted = 2;
// The tiles holding pixels x0 .. x1 of rows y0 .. y1 (clipped to the image).
void ClassifyPlaneTiles(uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1);
// Pixels x1 .. x2 - 1 of rows y1 .. y2 - 1 (inside the image) are about to
// be painted space: the tiles they cover in part are classified first, those
// they cover wholly made space, and all marked painted.
void PaintingPlaneTiles(uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2);
inline void PlaneTiles(uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1) {
    if (State.PlaneTilesLeft != 0) ClassifyPlaneTiles(y0, y1, x0, x1);
}
inline void WholePlane() { PlaneTiles(0, UINT32_MAX, 0, UINT32_MAX); }
// Pixel (x, y), inside the image.
inline void PlanePixel(uint32_t x, uint32_t y) {
    if (State.PlaneTilesLeft != 0 &&
        State.PlaneTileDone[size_t{y} * State.PlaneTilesPerRow + x / kPlaneTile] == 0)
        ClassifyPlaneTiles(y, y, x, x);
}
// The span of pixels from..to (in either order, clipped to the line) of row
// or column `line`.
inline void PlaneSpan(bool columns, uint32_t line, int64_t from, int64_t to) {
    if (State.PlaneTilesLeft == 0) return;
    const int64_t lo = from < to ? from : to, hi = from < to ? to : from;
    if (hi < 0) return;
    const uint32_t a = lo < 0 ? 0u : uint32_t(lo < int64_t{UINT32_MAX} ? lo : UINT32_MAX);
    const uint32_t b = uint32_t(hi < int64_t{UINT32_MAX} ? hi : UINT32_MAX);
    if (columns) ClassifyPlaneTiles(a, b, line, line);
    else ClassifyPlaneTiles(line, line, a, b);
}

// The class of one 24-bit pixel (bytes b0, b1, b2 as stored) by the linear
// test the plane uses; the same as IsBarColour of that pixel's colour.
uint32_t IsBarByLinearTest(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t bar, uint32_t space);

// The instructions the classifying pass uses: the best the processor has
// (portable ones when VectorsAllowed is cleared), taken once per call.
enum class ClassForm : uint8_t { Portable, Sse2, Ssse3, Avx2 };
ClassForm BestClassForm();

// For tests: classifies `rows` rows of `width` pixels of the current image
// into plane rows `planeStride` apart, by the given form.
void ClassifyRows(uint8_t* plane, uint32_t planeStride, uint32_t width, uint32_t rows, ClassForm form);

}  // namespace zorv
