// The EdgeList of a line between two points, into Edges.
#pragma once

#include <cstdint>

namespace zorv {

// Rows and columns run through the extractors; a row or column cut at the
// image edge reads as space beyond it and closes with its full length. A
// start point outside the image (or a row of length 0) gives count 0:
// sixteen zeros, then four entries holding the line's length. During a
// read, a line sampled before with nothing painted near it since is served
// from the read's line store (fast form).
uint32_t SampleLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Point by point through IsBarPixel; points outside the image are space.
uint32_t SampleSlantedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

}  // namespace zorv
