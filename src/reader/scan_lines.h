// The scan-line search for the next candidate in the search region.
#pragma once

#include <cstdint>

namespace zorv {

// Searches every ScanSpacing-th row of the region (left to right, then right
// to left) and then every ScanSpacing-th column (top to bottom, then bottom
// to top), as Directions allows, for a bar start that VerifyCandidate
// accepts. 0 with the found values describing the candidate, else 48.
uint16_t ScanLines();

}  // namespace zorv
