// The write driver.
#pragma once

#include <cstdint>

namespace zorv {

// Draws the symbol of CallState into the caller's image; 0 on success.
uint16_t WriteBarcode();
// The rectangle a write would cover, into FoundLeft..FoundHeight; 0 on success.
uint16_t MeasureBarcode();

}  // namespace zorv
