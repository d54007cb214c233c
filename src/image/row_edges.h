// Row edge extraction: one image row into an EdgeList.
#pragma once

#include <cstdint>

namespace zorv {

uint32_t RowEdges(const uint8_t* start, uint32_t* list, uint32_t length, uint16_t bitsPerPixel,
                  uint8_t zeroIsBar, uint8_t lsbFirst);

}  // namespace zorv
