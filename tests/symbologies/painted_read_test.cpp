// Reading painted Code 128, EAN/UPC, Codabar and Interleaved 2 of 5 symbols
// through Zorv32: both reading directions, several module widths, 1 and 8
// bits per pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/painter.h"
#include "fixtures/symbol_lines.h"
#include "symbologies/catalogue.h"
#include "zorv32.h"

namespace zorv {
namespace {

using fixture::Elements;
using fixture::Paint;
using fixture::PaintedImage;
using fixture::Placement;

struct Symbol {
    const char* name;
    Elements elements;
    uint8_t symbology;   // also says which family's mask bits to set
    const char* text;
    uint8_t checkDigit = 0;
    uint32_t options = 0;
};

std::vector<Symbol> Symbols() {
    return {
        {"Code 128 B", fixture::Code128Elements(fixture::Code128WithCheck({kCode128StartB, 58, 79, 82, 86, 13, 17, 18, 24})),
         kCode128, "Zorv-128"},
        {"Code 128 C", fixture::Code128Elements(fixture::Code128WithCheck({kCode128StartC, 12, 34, kCode128Fnc1, 56})),
         kCode128, "1234\x88" "56"},
        {"EAN-13", fixture::Ean13Elements("5901234123457"), kEan13, "590123412345"},
        {"EAN-13 with check", fixture::Ean13Elements("5901234123457"), kEan13, "5901234123457", 0, ZORV_OPT_KEEP_CHECK},
        {"UPC-A", fixture::UpcAElements("036000291452"), kUpcA, "003600029145"},
        {"EAN-8", fixture::Ean8Elements("96385074"), kEan8, "9638507"},
        {"UPC-E", fixture::UpcEElements("425261", kUpcEParity[4]), kUpcE, "04210000526"},
        {"Codabar", fixture::CodabarElements("a12345b"), kCodabar, "a1234b", 1},
        {"Codabar, no check", fixture::CodabarElements("c40156d"), kCodabar, "c40156d"},
        {"Interleaved 2 of 5", fixture::I2of5Elements("123457"), kI2of5, "12345", 1},
        {"Interleaved 2 of 5 with check", fixture::I2of5Elements("00123457"), kI2of5, "00123457", 1, ZORV_OPT_KEEP_CHECK},
    };
}

uint32_t FamilyMask(uint8_t symbology) { return symbology <= kUpcE ? kUpcEanMask : MaskBit(symbology); }

BarcodeInfo Request(const Symbol& s, uint8_t directions, uint32_t mask) {
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Units = ZORV_UNITS_PIXELS;
    info.Operation = ZORV_OP_READ;
    info.Directions = directions;
    info.SymbologyMask = mask;
    info.CheckDigit = s.checkDigit;
    info.Options = s.options;
    return info;
}

TEST(PaintedRead, ReadsEverySymbologyBothWays) {
    for (const Symbol& s : Symbols()) {
        for (uint16_t bpp : {1, 8}) {
            for (uint32_t module : {1u, 2u, 3u, 5u}) {
                for (double angle : {0.0, 180.0, 90.0, 270.0}) {
                    SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(bpp) + " bits, module " +
                                 std::to_string(module) + ", angle " + std::to_string(angle));
                    const bool vertical = angle == 90.0 || angle == 270.0;
                    const uint32_t length = (fixture::ModuleCount(s.elements) + 20) * module + 60;
                    PaintedImage image(vertical ? 160 : length, vertical ? length : 160, bpp);
                    Placement at;
                    at.x = vertical ? 40 : 30 + 10 * static_cast<int32_t>(module);
                    at.y = vertical ? 30 + 10 * static_cast<int32_t>(module) : 40;
                    at.module = module;
                    at.height = 70;
                    at.angle = angle;
                    Paint(image, s.elements, at);
                    ImageInfo ii = image.Info();
                    // Upright and top-down symbols are met first in their own
                    // direction, and read with every symbology enabled. The
                    // others are met against their direction first, where
                    // another family's verification may take a fragment for
                    // a symbol, and the reader masks what it has examined.
                    const bool metForwards = angle == 0.0 || angle == 90.0;
                    BarcodeInfo info = Request(s, 0x0F, metForwards ? ZORV_MASK_ALL : FamilyMask(s.symbology));
                    ASSERT_EQ(Zorv32(&ii, &info), ZORV_OK);
                    EXPECT_EQ(info.ResultSymbology, s.symbology);
                    EXPECT_EQ(std::string(info.Text), s.text);
                }
            }
        }
    }
}

TEST(PaintedRead, EanAndUpcAreReadBackwardsInOneDirection) {
    // Scanning left to right only, a symbol upside down is read from its end
    // guard and gives the same text; UPC-E is read only from its start guard.
    for (const Symbol& s : Symbols()) {
        const bool upcEan = s.symbology <= kUpcE;
        if (!upcEan) continue;
        SCOPED_TRACE(s.name);
        PaintedImage image((fixture::ModuleCount(s.elements) + 20) * 2 + 60, 120, 1);
        Placement at;
        at.x = 50;
        at.y = 20;
        at.angle = 180;
        Paint(image, s.elements, at);
        ImageInfo ii = image.Info();
        BarcodeInfo info = Request(s, ZORV_DIR_LEFT_TO_RIGHT, kUpcEanMask);
        const uint16_t code = Zorv32(&ii, &info);
        if (s.symbology == kUpcE) {
            EXPECT_EQ(code, ZORV_NOT_FOUND);
            continue;
        }
        ASSERT_EQ(code, ZORV_OK);
        EXPECT_EQ(info.ResultSymbology, s.symbology);
        EXPECT_EQ(std::string(info.Text), s.text);
    }
}

}  // namespace
}  // namespace zorv
