// Extreme and hostile input through the public entry points: images of one
// pixel or one line, padded rows, rows wider than an edge list can hold,
// settings at the ends of their ranges, unit conversions beyond 32 bits and
// a Text field without its terminating zero. Each call ends with a defined
// result code, leaves the caller's memory as the call allows, and releases
// what it took.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "api/platform_test_hooks.h"
#include "fixtures/releases_everything.h"
#include "fixtures/painter.h"
#include "zorv32.h"

namespace {

using zorv::fixture::Code39Elements;
using zorv::fixture::PaintedImage;
using zorv::fixture::Placement;
using zorv::testing::LiveGdiObjects;
using zorv::testing::LiveGlobalHandles;

void ExpectRead(uint16_t code, const BarcodeInfo& read, uint16_t expected) {
    EXPECT_EQ(code, expected);
    if (expected == ZORV_OK) EXPECT_STREQ(read.Text, "HOSTILE");
}

class Hostile : public zorv::fixture::ReleasesEverything {};

BarcodeInfo Request(uint8_t operation) {
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Operation = operation;
    info.Units = ZORV_UNITS_PIXELS;
    return info;
}

BarcodeInfo Write(uint8_t symbology, const char* text) {
    BarcodeInfo info = Request(ZORV_OP_WRITE);
    info.Symbology = symbology;
    std::strcpy(info.Text, text);
    return info;
}

// An image whose buffer ends with its last pixel: rows of rowBytes + padding
// bytes, the last row without padding, all space.
struct ExactImage {
    std::vector<uint8_t> bits;
    ImageInfo info{};
    ExactImage(uint32_t width, uint32_t height, uint16_t bpp, uint32_t padding) {
        const uint32_t rowBytes = (width * bpp + 7) / 8;
        bits.assign(size_t{height - 1} * (rowBytes + padding) + rowBytes, bpp == 1 ? 0x00 : 0xFF);
        info.bmWidth = width;
        info.bmHeight = height;
        info.bmWidthBytes = rowBytes + padding;
        info.bmPlanes = 1;
        info.bmBitsPixel = bpp;
        info.bmBits = bits.data();
        info.XDpi = 300;
    }
};

// An 8-bit image of 420 x 300 with Code 39 "HOSTILE" across rows 20 to 79
// and, for reads of several, "SECOND" across rows 180 to 239.
PaintedImage Scene(bool second = false) {
    PaintedImage image(420, 300, 8);
    Placement at;
    at.x = 40;
    at.y = 20;
    zorv::fixture::Paint(image, Code39Elements("HOSTILE"), at);
    if (second) {
        at.y = 180;
        zorv::fixture::Paint(image, Code39Elements("SECOND"), at);
    }
    return image;
}

TEST_F(Hostile, TinyAndPaddedImages) {
    const struct {
        uint32_t width, height;
    } sizes[] = {{1, 1}, {1, 70}, {70, 1}, {9, 3}, {3, 9}};
    for (uint16_t bpp : {1, 4, 8, 16, 24, 32}) {
        for (const auto& size : sizes) {
            for (uint32_t padding : {0u, 5u}) {
                SCOPED_TRACE(testing::Message() << bpp << " bits, " << size.width << "x" << size.height
                                                << ", padding " << padding);
                ExactImage img(size.width, size.height, bpp, padding);
                const std::vector<uint8_t> original = img.bits;
                const bool readable = bpp != 16 && bpp != 32;

                BarcodeInfo read = Request(ZORV_OP_READ);
                EXPECT_EQ(Zorv32(&img.info, &read), readable ? ZORV_NOT_FOUND : ZORV_ERR_DEPTH);
                EXPECT_EQ(img.bits, original);

                ZorvResultEntry entries[2];
                BarcodeInfo many = Request(ZORV_OP_READ_MANY);
                many.ResultArray = entries;
                many.MaxCount = 2;
                EXPECT_EQ(Zorv32(&img.info, &many), readable ? ZORV_NOT_FOUND : ZORV_ERR_DEPTH);
                if (readable) EXPECT_EQ(many.ResultCount, 0u);

                // Too small for a symbol: refused, and the image untouched.
                BarcodeInfo write = Write(ZORV_CODE39, "A");
                EXPECT_EQ(Zorv32(&img.info, &write), ZORV_ERR_NO_FIT_X);
                EXPECT_EQ(img.bits, original);
            }
        }
    }
}

// Rows of alternating pixels far longer than an edge list holds: every call
// ends, finds nothing in the noise, and still finds a symbol that lies
// before the point where such a row's list is cut off.
TEST_F(Hostile, RowsWiderThanAnEdgeListWithBusyPixels) {
    constexpr uint32_t kWidth = 24000, kHeight = 90;
    for (uint16_t bpp : {1, 8, 24}) {
        SCOPED_TRACE(testing::Message() << bpp << " bits");
        PaintedImage image(kWidth, kHeight, bpp);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 2000; x < kWidth; x += 2) image.Set(x, y, true);
        ImageInfo info = image.Info();

        BarcodeInfo empty = Request(ZORV_OP_READ);
        EXPECT_EQ(Zorv32(&info, &empty), ZORV_NOT_FOUND);

        Placement at;
        at.x = 40;
        at.y = 15;
        zorv::fixture::Paint(image, Code39Elements("WIDE"), at);
        BarcodeInfo read = Request(ZORV_OP_READ);
        EXPECT_EQ(Zorv32(&info, &read), ZORV_OK);
        EXPECT_STREQ(read.Text, "WIDE");
    }
}

TEST_F(Hostile, SettingsAtTheEndsOfTheirRanges) {
    struct Case {
        const char* name;
        void (*set)(BarcodeInfo&);
        uint16_t code;
    };
    const Case cases[] = {
        // Scan lines 256 apart from the region's top: line 30 crosses the symbol.
        {"LineSkip 255", [](BarcodeInfo& i) { i.LineSkip = 255; i.Top = 30; }, ZORV_OK},
        {"LineSkip 255, no line crosses it", [](BarcodeInfo& i) { i.LineSkip = 255; i.Top = 90; }, ZORV_NOT_FOUND},
        {"Directions 0", [](BarcodeInfo& i) { i.Directions = 0; }, ZORV_NOT_FOUND},
        {"Directions 0xFF", [](BarcodeInfo& i) { i.Directions = 0xFF; }, ZORV_OK},
        {"SymbologyMask 0", [](BarcodeInfo& i) { i.SymbologyMask = 0; }, ZORV_NOT_FOUND},
        // A maximum below the minimum is taken as 63.
        {"MinLength 5 above MaxLength 2", [](BarcodeInfo& i) { i.MinLength = 5; i.MaxLength = 2; }, ZORV_OK},
        {"MinLength 9 above MaxLength 5", [](BarcodeInfo& i) { i.MinLength = 9; i.MaxLength = 5; }, ZORV_NOT_FOUND},
        {"MinLength 255", [](BarcodeInfo& i) { i.MinLength = 255; }, ZORV_NOT_FOUND},
        {"MaxLength 255", [](BarcodeInfo& i) { i.MaxLength = 255; }, ZORV_OK},
        // The trace of a bar then runs on to the image's edge with a growing
        // tolerance, and the box it gives misses the symbol.
        {"TraceGap 0xFFFF", [](BarcodeInfo& i) { i.TraceGap = 0xFFFF; }, ZORV_NOT_FOUND},
        {"Width and Height 0xFFFFFFFF", [](BarcodeInfo& i) { i.Width = i.Height = 0xFFFFFFFFu; }, ZORV_OK},
        {"every option bit", [](BarcodeInfo& i) { i.Options = 0xFFFFFFFFu & ~uint32_t{ZORV_OPT_IN_PLACE}; }, ZORV_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintedImage image = Scene();
        const std::vector<uint8_t> original = image.Pixels();
        ImageInfo info = image.Info();
        BarcodeInfo read = Request(ZORV_OP_READ);
        c.set(read);
        ExpectRead(Zorv32(&info, &read), read, c.code);
        EXPECT_EQ(image.Pixels(), original);
    }
}

// A capacity of 0xFFFFFFFF: the count runs up to what is found and no
// further, and no entry past the found ones is touched.
TEST_F(Hostile, LargestMaxCount) {
    PaintedImage image = Scene(true);
    ImageInfo info = image.Info();
    ZorvResultEntry entries[4];
    std::memset(entries, 0xA5, sizeof entries);
    BarcodeInfo many = Request(ZORV_OP_READ_MANY);
    many.ResultArray = entries;
    many.MaxCount = 0xFFFFFFFFu;
    EXPECT_EQ(Zorv32(&info, &many), ZORV_OK);
    ASSERT_EQ(many.ResultCount, 2u);
    EXPECT_STREQ(entries[0].Text, "HOSTILE");
    EXPECT_STREQ(entries[1].Text, "SECOND");
    std::vector<uint8_t> untouched(2 * sizeof(ZorvResultEntry), 0xA5);
    EXPECT_EQ(std::memcmp(&entries[2], untouched.data(), untouched.size()), 0);
}

// Conversions whose products or quotients leave 32 bits are bounded, and
// the masked bits of a resolution carry nothing.
TEST_F(Hostile, UnitConversionsBeyond32Bits) {
    struct Case {
        const char* name;
        uint8_t units;
        uint32_t xdpi, ydpi;
        uint32_t left, top, width, height;
        uint16_t code;
    };
    const Case cases[] = {
        {"hundredths, left beyond the image", 1, 0x1FFFFFFF, 0, 0xFFFFFFFF, 0, 0, 0, ZORV_ERR_NO_FIT_X},
        {"millimetres, top beyond the image", 2, 300, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0, ZORV_ERR_NO_FIT_Y},
        // At these resolutions the symbol is far shorter than the 1/12 inch a
        // traced symbol needs, and it is not found.
        {"hundredths, widest rectangle", 1, 0x1FFFFFFF, 0x1FFFFFFF, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, ZORV_NOT_FOUND},
        {"millimetres, resolution times 10 beyond 32 bits", 2, 0x9FFFFFFF, 0, 0, 0, 0, 0, ZORV_NOT_FOUND},
        {"millimetres, largest resolutions", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF,
         ZORV_NOT_FOUND},
        {"hundredths, a rectangle reaching past 32 bits", 1, 300, 300, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, ZORV_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintedImage image = Scene();
        ImageInfo info = image.Info();
        info.XDpi = c.xdpi;
        info.YDpi = c.ydpi;
        BarcodeInfo read = Request(ZORV_OP_READ);
        read.Units = c.units;
        read.Left = c.left;
        read.Top = c.top;
        read.Width = c.width;
        read.Height = c.height;
        const BarcodeInfo before = read;
        const uint16_t code = Zorv32(&info, &read);
        ExpectRead(code, read, c.code);
        if (code != ZORV_OK && code != ZORV_NOT_FOUND) EXPECT_EQ(std::memcmp(&read, &before, sizeof read), 0);
    }

    // Bits 29 and 30 of XDpi: the same results as without them.
    PaintedImage image = Scene();
    ImageInfo plain = image.Info(300);
    ImageInfo masked = plain;
    masked.XDpi = 300 | 0x60000000u;
    masked.YDpi = 0;   // takes the masked XDpi
    BarcodeInfo a = Request(ZORV_OP_READ), b = Request(ZORV_OP_READ);
    a.Units = b.Units = ZORV_UNITS_HUNDREDTHS;
    ASSERT_EQ(Zorv32(&plain, &a), ZORV_OK);
    ASSERT_EQ(Zorv32(&masked, &b), ZORV_OK);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);

    // A module width beyond any image, and the size query in the largest units.
    ExactImage target(400, 80, 8, 0);
    const std::vector<uint8_t> original = target.bits;
    BarcodeInfo wide = Write(ZORV_CODE39, "W");
    wide.Options = ZORV_OPT_FIXED_BAR_WIDTH;
    wide.BarWidth = 0xFFFFFFFFu;
    target.info.XDpi = 0x1FFFFFFF;
    EXPECT_EQ(Zorv32(&target.info, &wide), ZORV_ERR_NO_FIT_X);
    EXPECT_EQ(target.bits, original);
    BarcodeInfo size = Write(ZORV_CODE39, "W");
    size.Units = ZORV_UNITS_MM;
    size.Height = 20;
    target.info.XDpi = target.info.YDpi = 0x9FFFFFFF;
    EXPECT_EQ(ZorvWriteGetSize(&target.info, &size), ZORV_OK);
    // Every pixel is far under a thousandth of a millimetre there.
    EXPECT_EQ(size.ResultLeft, 0u);
    EXPECT_EQ(size.ResultTop, 0u);
    EXPECT_EQ(size.ResultWidth, 0u);
    EXPECT_EQ(size.ResultHeight, 0u);
}

// All 64 bytes of Text used, no terminating zero: the write takes exactly
// those 64 characters, and a read of them gives back 64 bytes, unterminated.
TEST_F(Hostile, TextWithoutTerminator) {
    ExactImage img(2400, 60, 1, 0);
    BarcodeInfo write = Request(ZORV_OP_WRITE);
    write.Symbology = ZORV_CODE39;
    std::memset(write.Text, 'Z', sizeof write.Text);
    write.Options = 0x5A5A0000u;   // the bytes after Text are not text
    ASSERT_EQ(Zorv32(&img.info, &write), ZORV_OK);

    BarcodeInfo read = Request(ZORV_OP_READ);
    read.MaxLength = 64;
    ASSERT_EQ(Zorv32(&img.info, &read), ZORV_OK);
    EXPECT_EQ(std::string(read.Text, sizeof read.Text), std::string(64, 'Z'));

    // Code 128 holds more characters than that, and they read back; UPC-A
    // cannot take 64.
    BarcodeInfo longer = write;
    longer.Symbology = ZORV_CODE128;
    EXPECT_EQ(Zorv32(&img.info, &longer), ZORV_OK);
    BarcodeInfo again = Request(ZORV_OP_READ);
    again.MaxLength = 64;
    ASSERT_EQ(Zorv32(&img.info, &again), ZORV_OK);
    EXPECT_EQ(again.ResultSymbology, ZORV_CODE128);
    EXPECT_EQ(std::string(again.Text, sizeof again.Text), std::string(64, 'Z'));
    BarcodeInfo digits = Request(ZORV_OP_WRITE);
    digits.Symbology = ZORV_UPCA;
    std::memset(digits.Text, '7', sizeof digits.Text);
    EXPECT_EQ(Zorv32(&img.info, &digits), ZORV_ERR_TEXT);
}

}  // namespace
