// Byte comparisons sixteen bytes at a time, on processors with SSE2 (the
// library is built for any i686, so the vector forms are chosen at run
// time). Every routine has a portable form with the same results.
#pragma once

#include <cstdint>

namespace zorv {

// Whether the vector forms run: the processor has SSE2 and `VectorsAllowed`
// is set (only tests clear it, to compare the two forms).
bool VectorBytes();
inline bool VectorsAllowed = true;

// Sets `bit` in the map word of every band of `bandBytes` bytes (8, 32, 64
// or 192) in which the rowBytes bytes at `row` differ from those at `above`;
// band b's word is words[b * stride].
void MarkChangedBands(const uint8_t* row, const uint8_t* above, uint32_t rowBytes, uint32_t bandBytes,
                      uint32_t* words, uint32_t stride, uint32_t bit);
// The same for the row at `from`, copied to `to` on the way (`above` is the
// row copied before; from and to do not overlap).
void CopyMarkingChangedBands(uint8_t* to, const uint8_t* from, const uint8_t* above, uint32_t rowBytes,
                             uint32_t bandBytes, uint32_t* words, uint32_t stride, uint32_t bit);

// The first byte in [p, end) other than u, or end.
const uint8_t* SkipBytesEqualTo(const uint8_t* p, const uint8_t* end, uint8_t u);

}  // namespace zorv
