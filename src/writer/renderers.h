// The renderers of the eight symbologies, dispatched by RenderSymbol.
//
// Contract: with measureOnly 1 a renderer validates and encodes Text and sets
// FoundWidth to the symbol's NaturalWidth; with 0 it also draws the symbol on
// the drawing context with its top-left corner at (RegionLeft, RegionTop) and
// may rewrite Text. Results: 0, 44 (does not fit) or 47 (text not encodable).
#pragma once

#include <cstdint>

namespace zorv {

uint16_t RenderEan13(uint32_t measureOnly);
uint16_t RenderEan8(uint32_t measureOnly);
uint16_t RenderUpcA(uint32_t measureOnly);
uint16_t RenderUpcE(uint32_t measureOnly);
uint16_t RenderCode39(uint32_t measureOnly);
uint16_t RenderCode128(uint32_t measureOnly);
uint16_t RenderI2of5(uint32_t measureOnly);
uint16_t RenderCodabar(uint32_t measureOnly);

}  // namespace zorv
