// Composition of the one-bit scratch image into the caller's image.
#pragma once

#include <cstdint>

namespace zorv {

// Writes one row of count pixels. src is the scratch row (its first pixel at
// bit 7 - b of src[0]); dst is the image byte that holds the row's first
// pixel, at the same position b within its byte (1 and 4 bits per pixel; b is
// 0 for deeper images). A 0 source bit writes bar, a 1 writes space (or
// nothing, for the bars-only writers).
using RowWriter = void (*)(const uint8_t* src, uint8_t* dst, uint32_t count, uint32_t b,
                           uint32_t bar, uint32_t space);

// The writer for a depth, bit order and OptionBit10; nullptr for a depth
// that cannot be written.
RowWriter SelectRowWriter(uint16_t bitsPerPixel, uint8_t lsbFirst, uint32_t barsOnly);

// Copies width x height scratch pixels, from column b of rows rowLength bytes
// apart, into the image of CallState at (x0, y0) with BarIndex and
// SpaceIndex. Rows of a device-independent bitmap with a positive height in
// PaletteInfo are stored bottom-up. Pixels outside the span keep their values.
void ComposeRows(uint32_t x0, uint32_t y0, uint32_t width, uint32_t height,
                 const uint8_t* rows, uint32_t rowLength, uint32_t b);

}  // namespace zorv
