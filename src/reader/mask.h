// Painting over examined candidates: the rectangle and quadrilateral fills
// for every pixel depth, and the two masks the reader applies after each
// located candidate.
#pragma once

#include <cstdint>

#include "api/call_state.h"

namespace zorv {

// Sets the pixels of the half-open rectangle (x1, y1)-(x2, y2) to value. The
// corners may come in any order and may lie outside the image: the rectangle
// is clipped to the line width implied by the stride (padding included), or
// to lineWidth pixels when that is given and smaller, and to height rows.
// Depths 1, 4, 8, 16, 24 and 32; any other fills nothing.
void FillPixelRect(uint8_t* bits, int32_t stride, uint32_t height, int32_t x1, int32_t y1,
                   int32_t x2, int32_t y2, uint32_t value, uint16_t bitsPerPixel, uint8_t lsbFirst,
                   uint32_t lineWidth = 0);

// Fills the quadrilateral p[0], p[1], p[2], p[3] (given in order around it)
// row by row between its edges; O's row is not filled. A quadrilateral with
// a horizontal first or second edge is filled as the rectangle p[0]-p[2]
// (a zero width or height becoming 10). Ends for any four points. Corners
// are first brought near the image, whose line width is cornerWidth for
// that when given, else the width the stride implies.
void FillQuad(uint8_t* bits, int32_t stride, uint32_t height, const Point p[4], uint32_t value,
              uint16_t bitsPerPixel, uint8_t lsbFirst, uint32_t lineWidth = 0, int64_t cornerWidth = 0);

// BoxCorners filled with SpaceIndex in the image being read (and in the
// caller's pixels, while a class plane is read for an in-place read).
void MaskBox();
// The rectangle (x1, y1)-(x2, y2) filled with SpaceIndex.
void MaskStrip(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

}  // namespace zorv
