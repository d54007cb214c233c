// Write, then read back, through the exported entry points: every
// symbology at several module widths and image depths reads back as the text
// the reader reports for it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zorv32.h"
#include "writer/writer_support.h"

namespace zorv {
namespace {

using writer_test::Canvas;
using writer_test::WriteRequest;

struct RoundTrip {
    uint8_t symbology;
    const char* text;
    uint8_t checkDigit;
    uint32_t options;      // of the read
    uint32_t modules;      // M of the written symbol
    const char* read;      // the text the reader reports
};

const RoundTrip kTrips[] = {
    {ZORV_EAN13, "400638133393", 0, 0, 113, "400638133393"},
    {ZORV_EAN13, "400638133393", 0, ZORV_OPT_KEEP_CHECK, 113, "4006381333931"},
    {ZORV_EAN8, "9638507", 0, 0, 85, "9638507"},
    {ZORV_EAN8, "9638507", 0, ZORV_OPT_KEEP_CHECK, 85, "96385074"},
    // UPC-A reads in the EAN-13 form: "0", then the UPC-A digits.
    {ZORV_UPCA, "03600029145", 0, 0, 113, "003600029145"},
    {ZORV_UPCA, "03600029145", 0, ZORV_OPT_KEEP_CHECK, 113, "0036000291452"},
    // UPC-E reads as its UPC-A expansion.
    {ZORV_UPCE, "04210000526", 0, 0, 68, "04210000526"},
    {ZORV_UPCE, "425261", 0, ZORV_OPT_KEEP_CHECK, 68, "042100005264"},
    {ZORV_CODE39, "CODE39", 1, 0, 176, "CODE39"},
    {ZORV_CODE39, "CODE39", 1, ZORV_OPT_KEEP_CHECK, 176, "CODE39W"},
    {ZORV_CODE128, "Zorv-128 ok", 0, 0, 176, "Zorv-128 ok"},
    {ZORV_CODE128, "12345678", 0, 0, 99, "12345678"},
    // Start B, A B C 1..7 in code set B, CODE A, tab, CODE B, x.
    {ZORV_CODE128, "ABC1234567\tx", 0, 0, 209, "ABC1234567\tx"},
    {ZORV_I2OF5, "123456", 0, 0, 99, "123456"},
    {ZORV_I2OF5, "12345", 1, 0, 99, "12345"},
    {ZORV_CODABAR, "a1234b", 0, 0, 136, "a1234b"},
};

TEST(WriteReadRoundTrip, EverySymbologyReadsBack) {
    for (const RoundTrip& t : kTrips) {
        for (uint16_t bpp : {1, 8, 24}) {
            for (uint32_t mw : {1u, 2u, 3u}) {
                SCOPED_TRACE(::testing::Message() << int(t.symbology) << " \"" << t.text << "\" "
                                                  << bpp << " bpp, mw " << mw);
                constexpr uint32_t margin = 16, barHeight = 40;
                const uint32_t width = t.modules * mw;
                const uint32_t height = barHeight + 10 * mw;
                Canvas canvas(width + 2 * margin, height + 2 * margin, bpp, 0xFF);

                BarcodeInfo write = WriteRequest(t.symbology, t.text, margin, margin, width, height);
                write.CheckDigit = t.checkDigit;
                write.ShowText = mw != 1;
                ASSERT_EQ(Zorv32(&canvas.image, &write), 0);

                BarcodeInfo read;
                ZorvInit32(&read, sizeof read);
                read.Operation = ZORV_OP_READ;
                read.Units = ZORV_UNITS_PIXELS;
                read.CheckDigit = t.checkDigit;
                read.MinLength = 1;
                read.Options = t.options;
                const uint16_t code = Zorv32(&canvas.image, &read);
                EXPECT_EQ(code, 0);
                EXPECT_EQ(read.ResultSymbology, t.symbology);
                EXPECT_EQ(std::string(read.Text, strnlen(read.Text, sizeof read.Text)), t.read);
            }
        }
    }
}

}  // namespace
}  // namespace zorv
