// The layout every renderer shares: module width and symbol size, the
// background, bars drawn from module counts or module patterns, the text
// band and the justified text groups.
//
// A renderer, after encoding its text:
//   1. SizeSymbol(M)            -> ModulePixels, FoundWidth, SymbolRect (or 44)
//   2. measuring only: return 0
//   3. FillBackground()
//   4. PrepareBars(kBarsAboveBottom...)  font size fields, bar bottom
//   5. DrawBar / SkipSpace / DrawModulePattern / DrawElementWidths, left to right
//   6. DrawTextGroups(...)      (does nothing unless ShowText)
//
// The renderer always draws with the symbol's left edge at RegionLeft and its
// top at RegionTop. Every routine that draws returns 0, or 32 when a drawing
// call of the platform failed; a renderer returns that code at once (what is
// drawn is discarded by the driver, and DrawTextGroups releases its font on
// every path).
#pragma once

#include <cstdint>

namespace zorv {

// Height of the text band in modules: text cells fill the last 10 x mw rows.
inline constexpr uint32_t kTextBandModules = 10;
// How far above the rectangle's bottom the bars end when ShowText is set:
// at the text band, or (EAN/UPC family) 5 modules into it.
inline constexpr uint32_t kBarsAboveBottomText = 10;
inline constexpr uint32_t kBarsAboveBottomEanUpc = 5;

// The module width for a symbol of moduleCount modules: BarWidthPixels when
// the caller fixed it, else RegionWidth / moduleCount (the largest whole width
// that fits). 0 means the symbol cannot be drawn.
uint32_t ChooseModulePixels(uint32_t moduleCount);

// Sizes the symbol: ModulePixels = mw, FoundWidth = the NaturalWidth
// W = moduleCount x mw, SymbolRect = (RegionLeft, RegionTop, RegionLeft + W,
// RegionTop + RegionHeight). Returns 44 when mw is 0 or W exceeds any image
// width, else 0.
uint16_t SizeSymbol(uint32_t moduleCount);

// Fills the whole SymbolRect (quiet zones and text band included) with
// SpaceBrush. 0 or 32.
uint16_t FillBackground();

// Sets the size fields of TextFont for mw (cell height 10 x mw, average width
// 5 x mw, bold, "Arial") and, when ShowText is set, moves the bottom of
// SymbolRect up to modulesAboveBottom x mw rows above the rectangle's bottom
// (kBarsAboveBottomText or kBarsAboveBottomEanUpc). With a rectangle lower
// than that the bar rectangles come out empty and no bar is drawn.
void PrepareBars(uint32_t modulesAboveBottom);

// Element drawing. The cursor is SymbolRect.left: it starts at the symbol's
// left edge (the start of the left quiet zone) and advances by k x mw for an
// element of k modules. A bar fills SymbolRect from the cursor with BarBrush
// (SymbolRect.right follows); a space only advances (the background is
// already white).
uint16_t DrawBar(uint32_t modules);
void SkipSpace(uint32_t modules);

// modules modules (1 to 32) from a bit pattern, first module in bit
// modules - 1, a set bit a bar module; runs of bar modules are drawn as one
// fill. Pattern 0 is a quiet zone of that many modules.
uint16_t DrawModulePattern(uint32_t pattern, uint32_t modules);

// count elements alternating bar and space, starting with a bar, widths[i]
// modules each (a width of 0 draws nothing).
uint16_t DrawElementWidths(const uint8_t* widths, uint32_t count);

// One human-readable group under the bars.
//   Chars, Count  the n characters (not necessarily NUL-terminated)
//   Offset        left edge in modules from the symbol's left edge
//   Target        width in modules the group is spread over; 0 draws the
//                 characters at Offset as they are, without justification
//                 (the single digits of the EAN/UPC family)
// A group is drawn as TextLine (the characters separated by single spaces),
// justified so that its extent is Target x mw pixels: the difference to its
// measured width, negative when it is wider, is spread over every space
// character of TextLine (the separators and any spaces among the characters
// themselves). A group without any space (one character) cannot be
// justified: it is centred on its target width.
struct TextGroup {
    const char* Chars;
    uint32_t Count;
    uint32_t Offset;
    uint32_t Target;
};

// Draws the groups in order at the text band (top y = TextBandTop()), black on
// an opaque white cell. Does nothing and returns 0 when ShowText is 0 or no
// group holds a character; otherwise creates TextFont, selects it, draws,
// and on every path selects the previous font back and deletes the font (a
// font that cannot be deleted because the restore failed is left in
// FontHandle; DrawOnScratch deletes it once the context is gone).
// Groups longer than TextLine can hold are cut. 0 or 32.
uint16_t DrawTextGroups(const TextGroup* groups, uint32_t count);

// Top row of the text band: RegionTop + RegionHeight - 10 x mw (may lie above
// the surface when the rectangle is low; the text is then cut at its top).
int32_t TextBandTop();

}  // namespace zorv
