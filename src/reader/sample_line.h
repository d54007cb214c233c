// The EdgeList of a line between two points, into Edges.
#pragma once

#include <cstdint>

namespace zorv {

uint32_t SampleLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
uint32_t SampleSlantedLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

}  // namespace zorv
