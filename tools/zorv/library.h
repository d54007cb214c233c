// The one place where the tool hands an image to the library: as a
// device-independent bitmap, so that its palette and row order go with it.
#ifndef ZORV_TOOL_LIBRARY_H
#define ZORV_TOOL_LIBRARY_H

#include "image.h"
#include "zorv32.h"

namespace zorvtool {

// Runs the operation of `info` on the image through ZorvDIB32, with the
// given resolution.
uint16_t CallLibrary(Image& image, BarcodeInfo& info, uint32_t xDpi, uint32_t yDpi);

// The header (and colour table) that describes the image to the library.
std::vector<uint8_t> DibHeaderOf(const Image& image);

}  // namespace zorvtool

#endif
