// The read driver's passes and searches (ReadBarcodes itself is in reader.h).
#pragma once

#include <cstdint>

namespace zorv {

// One orientation pass (vertical: false for rows, true for columns): finds
// barcode after barcode, narrowing the region after each, while the result
// array has room. 0, 42 or 48; the region is restored.
uint16_t ReadPass(bool vertical);

// One search in the orientation Directions allows: 0, 42, 48 or kRejected.
uint16_t FindBarcode();
uint16_t FindHorizontal();
uint16_t FindVertical();

// Writes the found barcode (code 0 or 42) into the next result entry, with
// its duplicate group; true while the array has room for another entry.
bool StoreResult(uint16_t code);

// Forgets the family read in vain the other way when the rectangle painted
// comes near its lines.
void ForgetRepeat(int64_t x1, int64_t y1, int64_t x2, int64_t y2);

}  // namespace zorv
