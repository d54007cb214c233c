// Text for the library's own drawing surface: fonts found through fontconfig,
// rendered by FreeType in monochrome with hinting, measured and drawn with
// Win32's meaning of the LOGFONT fields and of text justification.
//
// Internal to the own platform layer (platform_own_gdi.cpp); nothing else of
// the library includes it.
#pragma once

#include <cstdint>

#include "zorv32_platform.h"

namespace zorv {

// One face opened at one size.
struct RasterFont;

// A 1-bit raster: `height` rows `stride` bytes apart, pixel (x, y) in bit
// 7 - x % 8 of byte x / 8 of row y.
struct MonoRaster {
    uint8_t* bits;
    int32_t width;
    int32_t height;
    int32_t stride;
};

// Opens the face that fontconfig matches for the LOGFONT's face name, weight
// and slant, sized to its height and average width. nullptr when no usable
// scalable face is found or FreeType cannot size it.
RasterFont* OpenRasterFont(const LOGFONTA& request);
void CloseRasterFont(RasterFont* font);

// Ascent + descent in pixels: the cell height.
int32_t FontCellHeight(const RasterFont* font);
int32_t FontAscent(const RasterFont* font);

// Width of `length` characters (ANSI code page) in whole pixels: the sum of
// their hinted advances plus the `extra` pixels of justification, which go
// to the spaces, else to the gaps between characters, else after a lone one.
int64_t TextWidth(RasterFont* font, const uint8_t* text, int32_t length, int32_t extra);

// Draws `length` characters with the top-left corner of the text cell at
// (x, y) and `extra` pixels of justification. With `opaque` the whole extent
// (width as TextWidth, height the cell height) is first set to `background`
// (1 white, 0 black); glyph pixels are set to `ink` and never leave the extent.
// Everything is clipped to the raster.
void DrawText(RasterFont* font, const uint8_t* text, int32_t length, int32_t extra,
              int64_t x, int64_t y, const MonoRaster& raster, bool opaque,
              uint8_t background, uint8_t ink);

// Sets the pixels left <= x < right, top <= y < bottom (clipped) to `value`.
void FillMono(const MonoRaster& raster, int64_t left, int64_t top, int64_t right,
              int64_t bottom, uint8_t value);

// Later font lookups use this fontconfig file instead of the system
// configuration (nullptr: the system configuration again), and match every
// request afresh. For tests.
void UseFontConfigFile(const char* path);

// Releases the cached fontconfig configuration, the faces resolved through
// it and the FreeType library. Fonts still open must have been closed first.
void ReleaseTextRaster();

}  // namespace zorv
