// The scan-line search for the next candidate in the search region.
#pragma once

#include <cstdint>

namespace zorv {

// Searches every ScanSpacing-th row of the region (left to right, then right
// to left) and then every ScanSpacing-th column (top to bottom, then bottom
// to top), as Directions allows, for a bar start that VerifyCandidate
// accepts. 0 with the found values describing the candidate, else 48.
uint16_t ScanLines();

// The list of a 1-bit row (ZeroIsBar, LsbFirst of the image read) from pixel
// 0 to `length`, in Edges, for a rightwards search of the region from pixel
// `left` on: the entries from the first bar start at or after `left` on are
// the whole row's, their indices moved by an even count. Returns its count;
// wholeCount receives the whole row's count, or any count above 10 when that
// is above 10.
uint32_t RegionRowEdges(const uint8_t* row, uint32_t left, uint32_t length, uint32_t& wholeCount);

// The whole lists of 1-bit rows searched during a read are kept (fast form)
// and taken again while nothing paints their rows: a candidate's
// confirmation band crosses the rows of the bands before it. Opened empty
// at the start of a read, closed at its end; a paint forgets the rows from
// y1 up to y2 (exclusive).
void OpenRowLists();
void CloseRowLists();
void ForgetRowLists(int64_t y1, int64_t y2);

// The whole list of row y (at `row`, `length` pixels) in Edges, as RowEdges
// makes it of the image read: while the lists are open, a 1-bit row's kept
// list when it was extracted with that length and not painted since, every
// entry the extraction writes copied back.
uint32_t WholeRowEdges(const uint8_t* row, uint32_t y, uint32_t length);

}  // namespace zorv
