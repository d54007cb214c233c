// The read driver and its searches.
#pragma once

#include <cstdint>

namespace zorv {

// Runs the read for Operation 0 and 2: 0, 42 or 48.
uint16_t ReadBarcodes();

}  // namespace zorv
