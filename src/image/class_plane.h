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

// A row of the plane of a read of one barcode is classified the first time
// a stage reaches it (a read of all classifies the whole plane at once):
// every stage makes sure of the rows it is about to read (a row, the rows
// a column stretch or line spans, the rows a mask paints) before it reads
// them, once per line, never per pixel.
// PaintingPlaneRows also marks the rows as about to be painted: a row
// classified later is not compared with them.
inline constexpr uint8_t kRowClassified = 1, kRowPainted = 2;
void ClassifyPlaneRows(uint32_t first, uint32_t last);
void PaintingPlaneRows(uint32_t first, uint32_t last);
inline void PlaneRows(uint32_t first, uint32_t last) {
    if (State.PlaneRowsLeft != 0) ClassifyPlaneRows(first, last);
}
inline void WholePlane() {
    if (State.PlaneRowsLeft != 0) ClassifyPlaneRows(0, UINT32_MAX);
}

// The class of one 24-bit pixel (bytes b0, b1, b2 as stored) by the linear
// test the plane uses; the same as IsBarColour of that pixel's colour.
uint32_t IsBarByLinearTest(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t bar, uint32_t space);

// For tests: classifies `rows` rows of `width` pixels of the current image
// into plane rows `planeStride` apart, by the portable form or the vector one.
void ClassifyRows(uint8_t* plane, uint32_t planeStride, uint32_t width, uint32_t rows, bool vectors);

}  // namespace zorv
