// Row edge extraction: one image row into an EdgeList.
#pragma once

#include <cstdint>

#include "api/call_state.h"

namespace zorv {

// Writes the closing entries at out (kEdgeTail entries equal to length, of
// which four are counted) and returns the end of the counted list.
inline uint32_t* CloseEdges(uint32_t* out, uint32_t length) {
    for (uint32_t i = 0; i < kEdgeTail; ++i) out[i] = length;
    return out + 4;
}

// The list of an empty line: count 0, sixteen zero entries, then closing
// entries holding `length` (0, or the length of a line that cannot be read,
// so that a search for a position within it stops there).
inline uint32_t EmptyEdges(uint32_t* list, uint32_t length = 0) {
    for (uint32_t i = 0; i < 16; ++i) list[i] = 0;
    CloseEdges(list + 16, length);
    return 0;
}

// The list must hold kEdgeCapacity entries: at most kEdgeMaxTransitions
// transitions are recorded (a longer line ends there, its closing entries
// still written). Length 0 gives count 0: sixteen zero entries followed by
// the closing entries of 0.
uint32_t RowEdges(const uint8_t* start, uint32_t* list, uint32_t length, uint16_t bitsPerPixel,
                  uint8_t zeroIsBar, uint8_t lsbFirst);
// A 1-bit row from pixel `skip` (0 to 7) of the byte at start on: the
// list RowEdges makes of a row of `length` pixels starting at that pixel,
// its positions (and closing entries) counted from `origin` there.
uint32_t BitRowEdges(const uint8_t* start, uint32_t skip, uint32_t* list, uint32_t length, uint8_t zeroIsBar,
                     uint8_t lsbFirst, uint32_t origin = 0);

// Whether the first `length` pixels of a row are one colour by its bytes (a
// page's blank rows, whose lists hold at most one transition): 1-bit rows of
// all-clear or all-set bytes, 8- and 24-bit rows of one byte value. False
// for other rows, other depths, a 1-bit row ending inside a byte and length 0.
bool RowIsOneColour(const uint8_t* start, uint32_t length, uint16_t bitsPerPixel);

}  // namespace zorv
