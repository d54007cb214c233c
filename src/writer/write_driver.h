// Internals of the write driver, shared with its tests.
#pragma once

#include <cstdint>

namespace zorv {

// Dispatch on Symbology to its renderer (41 for an id without one).
uint16_t RenderSymbol(uint32_t measureOnly);

// Offset of the symbol's left edge from RegionLeft for a symbol W pixels
// wide, by Alignment; 44 when W is wider than RegionWidth.
uint16_t PlaceSymbol(uint32_t width, uint32_t* offset);

// Bit offset b of the symbol on the scratch image for a left edge x0 at the
// image depth, so that scratch column b + i shares its position in a byte with
// image column x0 + i. kNoScratchOffset for an unsupported depth.
inline constexpr uint32_t kNoScratchOffset = 0xFFFFFFFFu;
uint32_t ScratchOffset(uint32_t x0, uint16_t bitsPerPixel);

// Scratch width Ws: the smallest multiple of 32 holding width + b columns.
inline uint32_t ScratchWidth(uint32_t width, uint32_t b) { return (width + b + 31) & ~31u; }

// Opens the drawing context on the scratch bitmap, sets the drawing state,
// runs RenderSymbol(0), and restores and releases everything. 32 when any
// drawing call fails, else the renderer's result.
uint16_t DrawOnScratch(void* scratchBitmap);

}  // namespace zorv
