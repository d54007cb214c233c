// Helpers of the EAN/UPC renderers, shared with their tests.
#pragma once

#include <cstdint>

namespace zorv {

// Draws one module of ModulePixels for every mask from firstMask down to 1,
// halving each time: a bar where pattern has that bit, else a space. The
// cursor (SymbolRect.left) advances by one module each. 0, or 32 when a fill
// fails.
uint16_t DrawModules(uint32_t pattern, uint32_t firstMask);

// Zero-suppresses the eleven UPC-A digits of in (number system 0 only) into
// six UPC-E digits. The character in[11] (the check position) is copied to
// out[6] and out[7] becomes NUL; out may be in. 6 on success, 0 when the
// number cannot be compressed (out unchanged).
uint32_t CompressUpcA(char* out, const char* in);

// The ASCII check digit of the UPC-A number that the six UPC-E digits
// d[0..5] stand for, or -1 when d[5] is not a digit.
int32_t UpcECheckDigit(const char* d);

}  // namespace zorv
