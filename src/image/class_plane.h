// The class plane of a read: every pixel of the caller's image classified
// once, as bar or space, into a one-bit image that the reader then searches
// with its 1-bit routines (bit 1 = bar, pixel 0 of a byte in bit 0). The
// caller's pixels are never copied; an in-place read paints them as well
// as the plane.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorv {

// Whether a read of the current image goes through a class plane: 8- and
// 24-bit images in the fast form, but for reads of one barcode at 8 bits or
// in place. (At 1 bit the image is its own plane; at 4 bits rows and columns
// order a byte's two pixels differently, which one plane cannot hold.)
bool ReadsOnClassPlane();
// Bytes between the plane's rows, and the plane's size, for the current image.
uint32_t ClassPlaneStride();
uint64_t ClassPlaneSize();

// Classifies the current image into `plane` (ClassPlaneSize bytes) and
// makes it the image read; `paintCaller`: masks paint the caller's pixels
// too. LeaveClassPlane makes the caller's image current again.
void ReadOnClassPlane(uint8_t* plane, bool paintCaller);
void LeaveClassPlane();

// The class of one 24-bit pixel (bytes b0, b1, b2 as stored) by the linear
// test the plane uses; the same as IsBarColour of that pixel's colour.
uint32_t IsBarByLinearTest(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t bar, uint32_t space);

// For tests: classifies `rows` rows of `width` pixels of the current image
// into plane rows `planeStride` apart, by the portable form or the vector one.
void ClassifyRows(uint8_t* plane, uint32_t planeStride, uint32_t width, uint32_t rows, bool vectors);

}  // namespace zorv
