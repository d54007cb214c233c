// Binary PNM files (P4 bitmaps, P5 greymaps, P6 pixmaps, maxval 255) loaded
// into the benchmark's images with the header a host would give ZorvDIB32.
#pragma once

#include <string>

#include "bench.h"

namespace bench {

// Loads path into out: 1 bit (a set bit is black, as in the file), 8 bits
// with a grey colour table, or 24 bits (blue, green, red). False, and why,
// when the file is not such a PNM.
bool LoadPnm(const std::string& path, uint32_t dpi, Image& out, std::string& why);

}  // namespace bench
