// Decoding a candidate along the family of parallel lines across it, and
// the vote on the texts read.
#pragma once

#include <cstdint>

namespace zorv {

// Decodes lines LineOffset .. LineOffset + LineCount - 1 of the line family:
// 0 at the first clean read, else 42 with the longest unconfirmed read, else 48.
uint16_t DecodeLines();

// The sweep over all lines, then up to six groups; each read of a symbology
// enabled in mask votes for its text. 0 or 42 (the winner's code, with Text
// and Symbology set), or kRejected when no read was counted.
uint16_t DecodeAndVote(uint32_t mask);

// Whether the family's lines repeat each other as the lines across a symbol
// do: at a quarter, half or three quarters of the family, a line whose bars
// the next line has, three quarters of them, within a pixel at both ends.
bool LinesRepeat();

}  // namespace zorv
