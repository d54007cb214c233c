// Colour model: nearest-colour classification, palette matching, the class
// tables and the two set-ups.
#include "image/colour.h"

#include <gtest/gtest.h>

#include <cstring>

#include "api/call_state.h"

namespace zorv {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

void SetEntry(uint32_t i, uint32_t rgb) {
    State.PaletteInfo.colours[i] = {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0};
}

uint32_t EntryColour(uint32_t i) {
    const PaletteEntry& e = State.PaletteInfo.colours[i];
    return uint32_t{e.red} << 16 | uint32_t{e.green} << 8 | e.blue;
}

// A palette of n entries, all white, for depth bpp.
void WhitePalette(uint16_t bpp, uint32_t n) {
    std::memset(&State.PaletteInfo, 0, sizeof State.PaletteInfo);
    State.PaletteInfo.header.biBitCount = bpp;
    for (uint32_t i = 0; i < n; ++i) SetEntry(i, kWhite);
}

ImageInfo Image(uint16_t bpp, uint32_t width = 10, uint32_t height = 7) {
    ImageInfo image{};
    image.bmWidth = width;
    image.bmHeight = height;
    image.bmPlanes = 1;
    image.bmBitsPixel = bpp;
    return image;
}

// The state a validated call with the default colours leaves.
void Validated(uint8_t operation, uint16_t bpp, uint32_t bar = 0, uint32_t space = 0xFFFFFFFF) {
    State.Operation = operation;
    State.ImageBpp = bpp;
    State.ImageHeight = 7;
    State.BarColor = bar;
    State.SpaceColor = space;
    State.ZeroIsBar = 1;
    State.LsbFirst = 0;
}

TEST(ColourTest, PixelOrderSwapsRedAndBlueForPaletteAndRgbDepths) {
    for (uint16_t bpp : {1, 4, 8, 24}) EXPECT_EQ(ToPixelOrder(0x11223344, bpp), 0x00443322u) << bpp;
    for (uint16_t bpp : {16, 32}) EXPECT_EQ(ToPixelOrder(0x11223344, bpp), 0x11223344u) << bpp;
    EXPECT_EQ(ToPixelOrder(0xFFFFFFFF, 24), 0x00FFFFFFu);
}

TEST(ColourTest, DistanceIsSquaredRgbOfTheLow24Bits) {
    EXPECT_EQ(ColourDistance(0xAA123456, 0x00123456), 0u);
    EXPECT_EQ(ColourDistance(0x000000, kWhite), 3u * 255 * 255);
    EXPECT_EQ(ColourDistance(0x010203, 0x030201), 8u);
    EXPECT_EQ(ColourDistance(0x808080, 0x000000), 3u * 128 * 128);
}

TEST(ColourTest, BarWhenStrictlyNearerBarTiesAndSpaceItselfGoToSpace) {
    struct Case {
        uint32_t colour, bar, space, expected;
    } const cases[] = {
        {0x808080, 0, kWhite, 0},          // mid-grey: 3 x 128^2 to black, 3 x 127^2 to white
        {0x7F7F7F, 0, kWhite, 1},
        {0x000000, 0, kWhite, 1},
        {0xFF000000, 0, kWhite, 1},        // the top byte is not colour
        {kWhite, 0, kWhite, 0},
        {0x123456, 0x123456, 0x123456, 0}, // equal to the space colour, even when bar equals it
        {0x000000, 0x123456, 0x123456, 0}, // equal distances
        {0x654321, 0x654321, 0x000000, 1},
        {0x0000FF, 0xFF0000, 0x0000FF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBarColour(c.colour, c.bar, c.space), c.expected)
            << std::hex << c.colour << " bar " << c.bar << " space " << c.space;
}

TEST(ColourTest, MatchPaletteTakesTheFirstNearestEntry) {
    WhitePalette(4, 16);
    SetEntry(2, 0x000010);
    SetEntry(5, 0x001000);   // as far from black as entry 2
    SetEntry(9, 0x000000);   // an exact match beats the nearer-than-white entries before it
    MatchPalette(0x000000, kWhite);
    EXPECT_EQ(State.BarIndex, 9u);
    EXPECT_EQ(State.SpaceIndex, 0u);

    SetEntry(9, kWhite);
    MatchPalette(0x000000, 0x101010);
    EXPECT_EQ(State.BarIndex, 2u);      // tie between 2 and 5
    EXPECT_EQ(State.SpaceIndex, 2u);    // both may come out the same

    // Depths without a palette keep the colours themselves.
    State.PaletteInfo.header.biBitCount = 24;
    MatchPalette(0x123456, 0x654321);
    EXPECT_EQ(State.BarIndex, 0x123456u);
    EXPECT_EQ(State.SpaceIndex, 0x654321u);
}

TEST(ColourTest, FourBitClassTablesFollowTheBitOrder) {
    for (uint8_t lsbFirst : {0, 1}) {
        SCOPED_TRACE(int(lsbFirst));
        WhitePalette(4, 16);
        SetEntry(0, 0x000000);
        SetEntry(3, 0x202020);
        BuildPaletteClass(0x000000, kWhite, lsbFirst);
        // Byte 0x0F: high nibble black (bar), low nibble white (space).
        EXPECT_EQ(State.FirstPixelClass[0x0F], lsbFirst ? 0 : 1);
        EXPECT_EQ(State.SecondPixelClass[0x0F], lsbFirst ? 1 : 0);
        EXPECT_EQ(State.PaletteClass[0x0F], 2);   // high nibble in the upper bit either way
        EXPECT_EQ(State.PaletteClass[0xF0], 1);
        EXPECT_EQ(State.PaletteClass[0x30], 3);
        EXPECT_EQ(State.PaletteClass[0xFF], 0);
        EXPECT_EQ(State.FirstPixelClass[0xF3], lsbFirst ? 1 : 0);
        EXPECT_EQ(State.SecondPixelClass[0xF3], lsbFirst ? 0 : 1);
    }
}

TEST(ColourTest, EightAndOneBitClassTables) {
    WhitePalette(8, 256);
    SetEntry(7, 0x202020);
    SetEntry(200, 0x808080);
    BuildPaletteClass(0, kWhite, 0);
    EXPECT_EQ(State.PaletteClass[7], 1);
    EXPECT_EQ(State.PaletteClass[200], 0);
    EXPECT_EQ(State.PaletteClass[0], 0);

    // 1 bit: the class of entry 0 becomes ZeroIsBar.
    WhitePalette(1, 2);
    SetEntry(1, 0x000000);
    State.ZeroIsBar = 1;
    BuildPaletteClass(0, kWhite, 0);
    EXPECT_EQ(State.ZeroIsBar, 0);
    EXPECT_EQ(State.PaletteClass[1], 1);
    SetEntry(0, 0x000000);
    SetEntry(1, kWhite);
    BuildPaletteClass(0, kWhite, 0);
    EXPECT_EQ(State.ZeroIsBar, 1);

    // An unknown depth leaves the table cleared and nothing else done.
    State.PaletteClass[5] = 1;
    State.PaletteInfo.header.biBitCount = 2;
    BuildPaletteClass(0, kWhite, 0);
    EXPECT_EQ(State.PaletteClass[5], 0);
}

TEST(ColourTest, SetupColoursHeaderAndOneBitPalette) {
    for (uint8_t zeroIsBar : {0, 1}) {
        Validated(0, 1);
        State.ZeroIsBar = zeroIsBar;
        const ImageInfo image = Image(1);
        SetupColours(&image);
        const DibHeader& h = State.PaletteInfo.header;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, 10);
        EXPECT_EQ(h.biHeight, -7);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, 1);
        EXPECT_EQ(h.biCompression, 0u);
        EXPECT_EQ(EntryColour(0), zeroIsBar ? 0x000000u : kWhite);
        EXPECT_EQ(EntryColour(1), zeroIsBar ? kWhite : 0x000000u);
        EXPECT_EQ(State.BarIndex, zeroIsBar ? 0u : 1u);
        EXPECT_EQ(State.SpaceIndex, zeroIsBar ? 1u : 0u);
        EXPECT_EQ(State.ZeroIsBar, zeroIsBar);
    }
}

TEST(ColourTest, SetupColoursHeightGivenByLinesIsTopDown) {
    Validated(1, 8);
    ImageInfo image = Image(8, 10, 0);
    image.Lines = 7;
    SetupColours(&image);
    EXPECT_EQ(State.PaletteInfo.header.biHeight, -7);
}

TEST(ColourTest, SetupColoursWriteMatchesTheDefaultPalettes) {
    // Pure red given as 0x00BBGGRR.
    Validated(1, 8, 0x000000FF);
    ImageInfo image = Image(8);
    SetupColours(&image);
    EXPECT_EQ(State.BarColor, 0xFF0000u);
    EXPECT_EQ(State.BarIndex, 224u);
    EXPECT_EQ(State.SpaceIndex, 255u);
    EXPECT_EQ(EntryColour(3), 0x0000FFu);
    EXPECT_EQ(EntryColour(146), 0x808080u);

    Validated(1, 4, 0x000000FF, 0x00808080);
    image = Image(4);
    SetupColours(&image);
    EXPECT_EQ(State.BarIndex, 9u);      // 0xFF0000
    EXPECT_EQ(State.SpaceIndex, 8u);    // 0x808080
    EXPECT_EQ(EntryColour(7), 0xC0C0C0u);

    // RGB depths paint black and white whatever the colours say.
    for (uint16_t bpp : {16, 24, 32}) {
        Validated(1, bpp, 0x123456, 0x654321);
        image = Image(bpp);
        SetupColours(&image);
        EXPECT_EQ(State.BarIndex, 0u) << bpp;
        EXPECT_EQ(State.SpaceIndex, 0xFFFFFFFFu) << bpp;
    }
}

TEST(ColourTest, SetupColoursReadBuildsTheClassTables) {
    Validated(0, 8);
    ImageInfo image = Image(8);
    SetupColours(&image);
    EXPECT_EQ(State.BarIndex, 0u);
    EXPECT_EQ(State.SpaceIndex, 255u);
    EXPECT_EQ(State.PaletteClass[0], 1);
    EXPECT_EQ(State.PaletteClass[3], 1);     // 0x0000FF is nearer black
    EXPECT_EQ(State.PaletteClass[146], 0);   // mid-grey is space
    EXPECT_EQ(State.PaletteClass[255], 0);

    Validated(0, 4);
    State.LsbFirst = 1;
    image = Image(4);
    SetupColours(&image);
    EXPECT_EQ(State.SpaceIndex, 15u);
    EXPECT_EQ(State.PaletteClass[0x08], 2);  // black, then grey 0x808080 (space)
    EXPECT_EQ(State.FirstPixelClass[0x08], 0);
    EXPECT_EQ(State.SecondPixelClass[0x08], 1);

    Validated(2, 24, 0x000000FF, 0x00FFFFFF);
    image = Image(24);
    SetupColours(&image);
    EXPECT_EQ(State.BarIndex, 0xFF0000u);
    EXPECT_EQ(State.SpaceIndex, 0xFFFFFFu);
}

TEST(ColourTest, DibOneBitPaletteDecidesWhichValueIsTheBar) {
    struct Case {
        uint32_t entry0, entry1;
        uint8_t zeroIsBar;
    } const cases[] = {
        {kWhite, 0x000000, 0},
        {0x000000, kWhite, 1},
        {0x000000, 0x000000, 0},   // two blacks: value 1 is the bar
        {0xFF0000, 0x0000FF, 1},   // entry 1 not black
        {kWhite, kWhite, 0},
    };
    for (const Case& c : cases) {
        WhitePalette(1, 2);
        SetEntry(0, c.entry0);
        SetEntry(1, c.entry1);
        EXPECT_EQ(DibZeroIsBar(), c.zeroIsBar) << std::hex << c.entry0 << " " << c.entry1;
        EXPECT_EQ(State.BarIndex, c.zeroIsBar ? 0u : 1u);
        EXPECT_EQ(State.SpaceIndex, c.zeroIsBar ? 1u : 0u);
    }
    WhitePalette(8, 256);
    EXPECT_EQ(DibZeroIsBar(), 1);
}

// A read paints examined candidates with SpaceIndex; it must read as space,
// or a rejected candidate is found again after every painting, for ever.
TEST(ColourTest, ReadsPaintWithAValueThatReadsAsSpace) {
    // Caller colours that make white a bar (both dark, the bar nearer white).
    Validated(ZORV_OP_READ, 8, 0x0B0703, 0x03030B);
    ImageInfo eight = Image(8);
    SetupColours(&eight);
    EXPECT_EQ(State.PaletteClass[255], 1);   // white is a bar with these colours
    EXPECT_EQ(State.PaletteClass[State.SpaceIndex], 0);

    Validated(ZORV_OP_READ, 4, 0x0B0703, 0x03030B);
    ImageInfo four = Image(4);
    SetupColours(&four);
    EXPECT_EQ(State.FirstPixelClass[State.SpaceIndex * 17], 0);

    // A 1-bit palette whose value 0 reads as bar although the palette rule
    // chose value 0 for the spaces: the paint values follow the classes.
    WhitePalette(1, 2);
    SetEntry(0, 0x202020);
    SetEntry(1, 0x000000);
    EXPECT_EQ(DibZeroIsBar(), 0);
    EXPECT_EQ(State.SpaceIndex, 0u);
    BuildPaletteClass(0, kWhite, 0);
    EXPECT_EQ(State.ZeroIsBar, 1);
    EXPECT_EQ(State.SpaceIndex, 1u);
    EXPECT_EQ(State.BarIndex, 0u);

    // Ordinary colours keep the nearest entry to white.
    Validated(ZORV_OP_READ, 8);
    SetupColours(&eight);
    EXPECT_EQ(State.SpaceIndex, 255u);
}

TEST(ColourTest, DibSetupMatchesItsOwnPaletteAndKeepsRgbColours) {
    WhitePalette(8, 256);
    SetEntry(17, 0x101010);
    SetEntry(40, 0xF0F0F0);
    Validated(1, 8, 0x000000, 0x00FFFFFF);
    SetEntry(0, 0xF0F0F0);   // entry 0 is not white: nearest white is the first white entry
    SetupDibColours();
    EXPECT_EQ(State.BarIndex, 17u);
    EXPECT_EQ(State.SpaceIndex, 1u);

    // A 24-bit DIB writes with the caller's colours.
    WhitePalette(24, 0);
    Validated(1, 24, 0x000000FF, 0x00FFFFFF);
    SetupDibColours();
    EXPECT_EQ(State.BarIndex, 0xFF0000u);
    EXPECT_EQ(State.SpaceIndex, 0xFFFFFFu);

    // 1 bit: the indices decided before validation stay.
    WhitePalette(1, 2);
    SetEntry(1, 0x000000);
    DibZeroIsBar();
    Validated(1, 1);
    SetupDibColours();
    EXPECT_EQ(State.BarIndex, 1u);
    EXPECT_EQ(State.SpaceIndex, 0u);
}

// The caller's colours in a DIB set-up at every depth: palette depths paint
// with the nearest entries of the bitmap's own palette, RGB depths with the
// colours in pixel order, 16 and 32 bits with the values as given.
TEST(ColourTest, DibSetupAtEveryDepth) {
    struct Case {
        uint16_t bpp;
        uint32_t barIndex, spaceIndex;
    } const cases[] = {
        {4, 6, 11},                    // entries 6 and 11 hold the two colours
        {8, 6, 11},
        {24, 0xFF0000u, 0x00FF00u},    // 0x00BBGGRR swapped
        {16, 0x000000FFu, 0x0000FF00u},
        {32, 0x000000FFu, 0x0000FF00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        WhitePalette(c.bpp, c.bpp == 4 ? 16 : c.bpp == 8 ? 256 : 0);
        if (c.bpp <= 8) {
            SetEntry(6, 0xFF0000);
            SetEntry(11, 0x00FF00);
        }
        Validated(1, c.bpp, 0x000000FF, 0x0000FF00);   // red bars on green
        SetupDibColours();
        EXPECT_EQ(State.BarIndex, c.barIndex);
        EXPECT_EQ(State.SpaceIndex, c.spaceIndex);
    }
}

}  // namespace
}  // namespace zorv
