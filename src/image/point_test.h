// Pixel sampling: the per-depth point test, column extraction and the
// reversal of an edge list.
#pragma once

#include <cstdint>

#include "api/call_state.h"

namespace zorv {

// Chooses PointTest for ImageBpp and resets the row cache.
void SelectPointTest();
// 1 for a bar pixel; 0 for a space pixel or a point outside the image.
uint32_t IsBarPixel(uint32_t x, uint32_t y);

// A column into an EdgeList, bounded as RowEdges is; the list must hold
// kEdgeCapacity entries. start is the byte holding the column's first pixel,
// stride is added per pixel, x picks the bit or nibble within the byte.
uint32_t ColumnEdges(const uint8_t* start, uint32_t* list, int32_t stride, uint32_t length,
                     uint32_t x, uint16_t bitsPerPixel, uint8_t zeroIsBar, uint8_t lsbFirst);

// The transitions of the count columns x, x + spacing, ... over rows
// 0 .. length - 1, found row by row into pool (column i at pool + i *
// capacity, at most capacity each) with their numbers in counts; a column
// with more than capacity transitions gets the count capacity + 1 and is to
// be extracted on its own. False (nothing found) when count exceeds
// kColumnBlock or the depth is not read.
bool GatherColumnEdges(uint32_t x, uint32_t spacing, uint32_t count, uint32_t length, uint32_t* pool,
                       uint32_t capacity, uint32_t* counts);
// The EdgeList of a column of length pixels from its n transitions: the
// list ColumnEdges makes of that column.
uint32_t ListFromTransitions(const uint32_t* transitions, uint32_t n, uint32_t* list, uint32_t length);

// Positions of an n-entry list of a line of L samples, counted from the
// other end. A list ending inside a bar gains one entry (it then starts with
// a bar at 0), written at index n and not counted.
void ReverseEdges(uint32_t* list, uint32_t L, uint32_t n);

}  // namespace zorv
