// Pixel sampling: the per-depth point test, column extraction and the
// reversal of an edge list.
#pragma once

#include <cstdint>

namespace zorv {

// Chooses PointTest for ImageBpp and resets the row cache.
void SelectPointTest();
// 1 for a bar pixel; 0 for a space pixel or a point outside the image.
uint32_t IsBarPixel(uint32_t x, uint32_t y);

uint32_t ColumnEdges(const uint8_t* start, uint32_t* list, int32_t stride, uint32_t length,
                     uint32_t x, uint16_t bitsPerPixel, uint8_t zeroIsBar, uint8_t lsbFirst);

void ReverseEdges(uint32_t* list, uint32_t L, uint32_t n);

}  // namespace zorv
