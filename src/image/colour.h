// Colour model: which pixel values count as bar or space, and which values
// paint bars and spaces.
#pragma once

#include <cstdint>

#include "api/call_state.h"

namespace zorv {

uint32_t ToPixelOrder(uint32_t colour, uint16_t bitsPerPixel);
uint32_t ColourDistance(uint32_t a, uint32_t b);
uint32_t IsBarColour(uint32_t colour, uint32_t bar, uint32_t space);

// Nearest palette entries of PaletteInfo to bar and space -> BarIndex, SpaceIndex.
void MatchPalette(uint32_t bar, uint32_t space);
// Fills PaletteClass, FirstPixelClass, SecondPixelClass (and ZeroIsBar for 1 bit).
void BuildPaletteClass(uint32_t bar, uint32_t space, uint8_t lsbFirst);

// Set-up for images given by an ImageInfo alone (no palette).
void SetupColours(const ImageInfo* image);
// Device-independent bitmaps, whose header and palette are in PaletteInfo:
// step 1, before validation: ZeroIsBar/BarIndex/SpaceIndex of a 1-bit palette.
// Returns the ZeroIsBar value for the ImageInfo being built.
uint8_t DibZeroIsBar();
// Steps 2 and 3, after validation.
void SetupDibColours();

}  // namespace zorv
