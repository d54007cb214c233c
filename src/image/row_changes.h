// The row-change map of the image being read: which rows differ from the
// row before, per band of 64 columns. A column's EdgeList then needs only
// the pixels of those rows, since every transition along a column lies on a
// row whose bytes changed. Built at most once per read, when the first
// column is searched, and kept up to date by the masking.
#pragma once

#include <cstdint>

namespace zorv {

inline constexpr uint8_t kRowChangesNone = 0, kRowChangesAllowed = 1, kRowChangesBuilt = 2;

// Builds the map when it is allowed and not yet built; true when a map is there.
bool UseRowChanges();
// Copies the `used` bytes of the image (rows at a positive stride) to `copy`,
// which becomes the image read. When the read will want the map and `mapRows`
// allows it (the rows are read in their stored order), the map of the copy is
// built on the way; otherwise none is there.
void CopyImage(uint8_t* copy, uint64_t used, bool mapRows);
// After pixels in columns x1 .. x2 - 1 of rows y1 .. y2 - 1 (clipped to the
// image) were changed: the bits of those rows and of row y2.
void UpdateRowChanges(int64_t x1, int64_t y1, int64_t x2, int64_t y2);
// The EdgeList of column x over rows 0 .. length - 1 (length at most the
// image height) from the map: the list ColumnEdges makes.
uint32_t ColumnEdgesByRowChanges(uint32_t x, uint32_t length, uint32_t* list);
// The same for `length` pixels of column x from row y downwards, or upwards
// when `up` (length at most y + 1 then, else at most the height - y): the
// list ColumnEdges makes from that pixel at the image's stride, or at its
// negative.
uint32_t ColumnStretchByRowChanges(uint32_t x, uint32_t y, uint32_t length, bool up, uint32_t* list);

}  // namespace zorv
