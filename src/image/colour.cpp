// Colour model: nearest-colour classification of pixel values into bar and
// space, the default palettes, and the per-call class tables that let the
// extractors classify a byte with one look-up.
#include "image/colour.h"

#include <array>
#include <cstring>

namespace zorv {

namespace {

// Palette colours as 0x00RRGGBB.
constexpr std::array<uint32_t, 16> kDefaultPalette16 = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// The 256-colour palette: index r * 32 + g * 4 + b with 3 bits of red and
// green and 2 bits of blue, each level spread to 0 ... 0xFF.
constexpr std::array<uint32_t, 256> MakeDefaultPalette256() {
    constexpr uint8_t kLevels8[8] = {0x00, 0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xFF};
    constexpr uint8_t kLevels4[4] = {0x00, 0x40, 0x80, 0xFF};
    std::array<uint32_t, 256> palette{};
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t r = kLevels8[i >> 5], g = kLevels8[(i >> 2) & 7], b = kLevels4[i & 3];
        palette[i] = r << 16 | g << 8 | b;
    }
    return palette;
}
constexpr std::array<uint32_t, 256> kDefaultPalette256 = MakeDefaultPalette256();
static_assert(kDefaultPalette256[0] == 0x000000 && kDefaultPalette256[255] == 0xFFFFFF);
static_assert(kDefaultPalette256[3] == 0x0000FF && kDefaultPalette256[224] == 0xFF0000);

// The 2-colour palette by ZeroIsBar: the bar value is black.
constexpr uint32_t kDefaultPalette2[2][2] = {
    {0xFFFFFF, 0x000000},   // ZeroIsBar 0: value 1 is the bar
    {0x000000, 0xFFFFFF},   // ZeroIsBar 1: value 0 is the bar
};

// Number of palette entries for a depth; 0 for depths without a palette.
constexpr uint32_t PaletteSize(uint16_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

uint32_t EntryColour(const PaletteEntry& e) {
    return uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
}

void LoadPalette(const uint32_t* colours, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        PaletteEntry& e = State.PaletteInfo.colours[i];
        e.red = uint8_t(colours[i] >> 16);
        e.green = uint8_t(colours[i] >> 8);
        e.blue = uint8_t(colours[i]);
        e.reserved = 0;
    }
}

// Index of the palette entry nearest to colour; the first of equal ones.
uint32_t NearestEntry(uint32_t colour, uint32_t n) {
    uint32_t best = 0, bestDistance = 0xFFFFFFFF;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t d = ColourDistance(EntryColour(State.PaletteInfo.colours[i]), colour);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
            if (d == 0) break;
        }
    }
    return best;
}

}  // namespace

uint32_t ToPixelOrder(uint32_t colour, uint16_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: case 4: case 8: case 24:
            return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
        default:
            return colour;
    }
}

uint32_t ColourDistance(uint32_t a, uint32_t b) {
    if (((a ^ b) & 0xFFFFFF) == 0) return 0;
    uint32_t sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t d = int32_t(a >> shift & 0xFF) - int32_t(b >> shift & 0xFF);
        sum += uint32_t(d * d);
    }
    return sum;
}

uint32_t IsBarColour(uint32_t colour, uint32_t bar, uint32_t space) {
    const uint32_t toSpace = ColourDistance(colour, space);
    if (toSpace == 0) return 0;
    return ColourDistance(colour, bar) < toSpace ? 1 : 0;
}

void MatchPalette(uint32_t bar, uint32_t space) {
    const uint32_t n = PaletteSize(State.PaletteInfo.header.biBitCount);
    if (n == 0) {
        State.BarIndex = bar;
        State.SpaceIndex = space;
        return;
    }
    State.BarIndex = NearestEntry(bar, n);
    State.SpaceIndex = NearestEntry(space, n);
}

namespace {

// The class of pixel value v (0 space, 1 bar) once the class tables are built.
uint32_t ClassOfValue(uint32_t n, uint32_t v) {
    if (n == 2) return (v == 0) == (State.ZeroIsBar != 0);
    if (n == 16) return State.FirstPixelClass[(v & 15) * 17];
    return State.PaletteClass[v & 0xFF];
}

// A read paints every candidate it has examined with SpaceIndex so that the
// search gets past it; that value must itself read as space, or a rejected
// candidate would be found again and again. The nearest palette entry to the
// space colour normally is one; when the caller's colours or the palette make
// it a bar, the lowest space-class entry is taken instead (when every entry
// is a bar, no line has a transition and nothing is ever painted). BarIndex
// is set the other way round for a 1-bit image.
void PaintSpacesWithASpaceValue(uint32_t n) {
    if (n == 2) {
        State.SpaceIndex = State.ZeroIsBar ? 1 : 0;
        State.BarIndex = State.ZeroIsBar ? 0 : 1;
        return;
    }
    if (n == 0 || ClassOfValue(n, State.SpaceIndex) == 0) return;
    for (uint32_t v = 0; v < n; ++v) {
        if (ClassOfValue(n, v) == 0) {
            State.SpaceIndex = v;
            return;
        }
    }
}

}  // namespace

void BuildPaletteClass(uint32_t bar, uint32_t space, uint8_t lsbFirst) {
    std::memset(State.PaletteClass, 0, sizeof State.PaletteClass);
    const uint16_t depth = State.PaletteInfo.header.biBitCount;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return;
    const uint32_t n = PaletteSize(depth);
    for (uint32_t v = 0; v < n; ++v)
        State.PaletteClass[v] = uint8_t(IsBarColour(EntryColour(State.PaletteInfo.colours[v]), bar, space));

    if (n == 2) {
        State.ZeroIsBar = State.PaletteClass[0];
        PaintSpacesWithASpaceValue(n);
        return;
    }
    if (n != 16) {
        PaintSpacesWithASpaceValue(n);
        return;
    }

    // Two pixels a byte: per-pixel classes by bit order, and the pair class
    // 2 * class(high) + class(low) for the row extractor.
    uint8_t cls[16];
    std::memcpy(cls, State.PaletteClass, sizeof cls);
    for (uint32_t b = 0; b < 256; ++b) {
        const uint8_t high = cls[b >> 4], low = cls[b & 15];
        State.FirstPixelClass[b] = lsbFirst ? low : high;
        State.SecondPixelClass[b] = lsbFirst ? high : low;
        State.PaletteClass[b] = uint8_t(2 * high + low);
    }
    // The per-pixel classes are back in FirstPixelClass: entry v * 17 holds
    // pixel value v in both nibbles.
    PaintSpacesWithASpaceValue(n);
}

void SetupColours(const ImageInfo* image) {
    const uint16_t depth = image->bmBitsPixel;

    std::memset(&State.PaletteInfo, 0, sizeof State.PaletteInfo);
    DibHeader& h = State.PaletteInfo.header;
    h.biSize = 40;
    h.biWidth = int32_t(image->bmWidth);
    // Line 0 is on top. The validated height is used so that a height given
    // only through Lines is not taken for a bottom-up image.
    h.biHeight = int32_t(0u - State.ImageHeight);
    h.biPlanes = image->bmPlanes;
    h.biBitCount = depth;

    State.BarColor = ToPixelOrder(State.BarColor, depth);
    State.SpaceColor = ToPixelOrder(State.SpaceColor, depth);
    const bool write = State.Operation == 1;

    switch (depth) {
        case 1:
            LoadPalette(kDefaultPalette2[State.ZeroIsBar ? 1 : 0], 2);
            State.BarIndex = State.ZeroIsBar ? 0 : 1;
            State.SpaceIndex = State.ZeroIsBar ? 1 : 0;
            return;
        case 4:
        case 8:
            if (depth == 4) LoadPalette(kDefaultPalette16.data(), 16);
            else LoadPalette(kDefaultPalette256.data(), 256);
            if (write) {
                MatchPalette(State.BarColor, State.SpaceColor);
            } else {
                State.BarIndex = 0;
                State.SpaceIndex = depth == 4 ? 15 : 255;
                BuildPaletteClass(State.BarColor, State.SpaceColor, State.LsbFirst);
            }
            return;
        default:
            if (write) {
                State.BarIndex = 0;
                State.SpaceIndex = 0xFFFFFFFF;
            } else {
                State.BarIndex = State.BarColor;
                State.SpaceIndex = State.SpaceColor;
            }
            return;
    }
}

uint8_t DibZeroIsBar() {
    if (State.PaletteInfo.header.biBitCount != 1) return 1;
    const PaletteEntry& e0 = State.PaletteInfo.colours[0];
    const PaletteEntry& e1 = State.PaletteInfo.colours[1];
    // White at 0: value 1 is the bar. Else a non-black entry 1 makes value 0
    // the bar; a palette of two blacks leaves value 1 as the bar.
    uint8_t zeroIsBar;
    if (e0.red == 255 && e0.green == 255 && e0.blue == 255) zeroIsBar = 0;
    else zeroIsBar = (e1.red | e1.green | e1.blue) != 0 ? 1 : 0;
    State.BarIndex = zeroIsBar ? 0 : 1;
    State.SpaceIndex = zeroIsBar ? 1 : 0;
    return zeroIsBar;
}

void SetupDibColours() {
    const uint16_t depth = State.PaletteInfo.header.biBitCount;
    State.BarColor = ToPixelOrder(State.BarColor, depth);
    State.SpaceColor = ToPixelOrder(State.SpaceColor, depth);
    if (depth != 1) MatchPalette(State.BarColor, State.SpaceColor);
}

}  // namespace zorv
