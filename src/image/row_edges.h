// Row edge extraction: one image row into an EdgeList.
#pragma once

#include <cstdint>
#include <cstring>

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

// The set bits of v, counted in registers: i386 has no count instruction the
// compiler may assume, and std::popcount there is a library call.
inline uint32_t BitCount(uint32_t v) {
    v = v - (v >> 1 & 0x55555555u);
    v = (v & 0x33333333u) + (v >> 2 & 0x33333333u);
    return ((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u >> 24;
}

// Pixels of a 1-bit row as the bits of a word, in pixel order: bit u holds
// pixel 8 * b + u, b the byte index along the row (each byte's bits taken
// from bit 0 on when lsbFirst, else from bit 7); bytes outside the row's
// rowBytes read 0 and are not touched.
inline uint32_t BitRowWord(const uint8_t* row, int64_t b, int64_t rowBytes, bool lsbFirst) {
    uint32_t v = 0;
    if (b >= 0 && b + 4 <= rowBytes) {
        std::memcpy(&v, row + b, sizeof v);
    } else {
        for (int64_t k = 0; k < 4; ++k)
            if (b + k >= 0 && b + k < rowBytes) v |= uint32_t{row[b + k]} << (8 * k);
    }
    if (!lsbFirst) {
        v = (v >> 1 & 0x55555555u) | (v & 0x55555555u) << 1;
        v = (v >> 2 & 0x33333333u) | (v & 0x33333333u) << 2;
        v = (v >> 4 & 0x0F0F0F0Fu) | (v & 0x0F0F0F0Fu) << 4;
    }
    return v;
}

// Whether the first `length` pixels of a row are one colour by its bytes (a
// page's blank rows, whose lists hold at most one transition): 1-bit rows of
// all-clear or all-set bytes, 8- and 24-bit rows of one byte value. False
// for other rows, other depths, a 1-bit row ending inside a byte and length 0.
bool RowIsOneColour(const uint8_t* start, uint32_t length, uint16_t bitsPerPixel);

}  // namespace zorv
