// The call frame: validation of the caller's records, unit conversion and
// the return of results.
#pragma once

#include <cstdint>

#include "zorv32.h"

namespace zorv {

// Fills CallState from the two records; 0 when the call may proceed.
// standInImage: the record stands for an image whose pixels are never
// touched (the size query), so its stride is not checked against its width.
uint16_t ValidateCall(const ImageInfo* image, const BarcodeInfo* info, bool standInImage = false);

// Copies the results of the operation (code) into the caller's record.
void WriteBackResults(BarcodeInfo* info, uint16_t code);

// floor(a * b / c), the product formed in 64 bits, all unsigned. A quotient
// above 32 bits (c 0 included, unless a * b is 0) saturates at 0xFFFFFFFF.
uint32_t ScaleValue(uint32_t a, uint32_t b, uint32_t c);

// A pixel value converted back into the caller's Units with the given
// resolution, as WriteBackResults and the result entries do. dpi * 10 is
// formed in 64 bits; a result above 32 bits saturates at 0xFFFFFFFF.
uint32_t PixelsToUnits(uint32_t value, uint32_t dpi);

}  // namespace zorv
