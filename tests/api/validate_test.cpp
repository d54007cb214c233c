// The call frame: validation order and codes, the settings it derives, unit
// conversion both ways with its overflow bounds, and the return of results.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "api/call_state.h"
#include "api/platform.h"
#include "api/validate.h"
#include "zorv32.h"

namespace {

using zorv::State;
using zorv::ValidateCall;

// ValidateCall never reads pixels: the records can describe images far
// larger than this buffer.
uint8_t g_pixels[64];

// Both records are value-initialised, so a field that a test doesn't set is zero: YDpi then takes
// XDpi, and Lines and BitsHandle offer no second source for the height or the pixels.
struct Records {
    ImageInfo image{};
    BarcodeInfo info{};
};

// A valid read of an 8-bit image of 100 x 50 pixels, in pixels.
Records ValidRead() {
    Records r;
    r.image.bmWidth = 100;
    r.image.bmHeight = 50;
    r.image.bmWidthBytes = 100;
    r.image.bmPlanes = 1;
    r.image.bmBitsPixel = 8;
    r.image.bmBits = g_pixels;
    r.image.XDpi = 300;
    r.image.InfoSize = sizeof(ImageInfo);
    // EXPECT rather than ASSERT, because the fatal form returns without a value and can't be used
    // in a function that returns one.
    EXPECT_EQ(ZorvInit32(&r.info, sizeof r.info), ZORV_OK);
    // Pixel units keep the limits plain: Left must be below 100 and Top below 50, and a test may
    // set XDpi to 0 without failing the resolution check.
    r.info.Units = ZORV_UNITS_PIXELS;
    return r;
}

using Change = std::function<void(Records&)>;

void WidthZero(Records& r) { r.image.bmWidth = 0; }
// Lines stands in for a bmHeight of 0, so both have to be zero before the height is refused.
void HeightZero(Records& r) { r.image.bmHeight = 0; r.image.Lines = 0; }
void StrideZero(Records& r) { r.image.bmWidthBytes = 0; }
// The pixels can come from an address or from a handle; only with neither does this fault arise.
void NoPixels(Records& r) { r.image.bmBits = nullptr; r.image.BitsHandle = 0; }
void OperationThree(Records& r) { r.info.Operation = 3; }
// The symbology is checked for writes only, so the operation has to change with it; a read with
// symbology 5 passes.
void WriteSymbologyFive(Records& r) { r.info.Operation = ZORV_OP_WRITE; r.info.Symbology = 5; }
void TwoPlanes(Records& r) { r.image.bmPlanes = 2; }
void DepthTwo(Records& r) { r.image.bmBitsPixel = 2; }
// 100 pixels of 8 bits need 100 bytes a row, so 99 is the largest stride that is still too short.
void StrideShort(Records& r) { r.image.bmWidthBytes = 99; }
void HundredthsWithoutDpi(Records& r) { r.info.Units = ZORV_UNITS_HUNDREDTHS; r.image.XDpi = 0; }
// Columns run from 0 to 99, so 100 is the first Left outside the image. The case with Left 99
// holds the other side of this limit.
void LeftOutside(Records& r) { r.info.Left = 100; }
void TopOutside(Records& r) { r.info.Top = 50; }
void ManyWithoutArray(Records& r) { r.info.Operation = ZORV_OP_READ_MANY; r.info.ResultArray = nullptr; r.info.MaxCount = 4; }
void ManyWithoutCount(Records& r) { r.info.Operation = ZORV_OP_READ_MANY; r.info.MaxCount = 0; }

// One row of the table: the changes made to a valid read, and the code that must result. Named
// functions and lambdas both convert to Change, so faults used in several rows have names and the
// others stand inline.
struct CodeCase {
    const char* name;
    std::vector<Change> changes;
    uint16_t code;
};

// Single faults give their code; of two faults the earlier check wins.
TEST(ValidateCall, CodesAndTheirOrder) {
    // Static storage lets the lambdas below name this array without a capture. It only has to
    // supply an address that isn't null.
    static uint8_t results[4 * sizeof(ZorvResultEntry)];
    const CodeCase cases[] = {
        {"valid read", {}, ZORV_OK},
        {"width 0", {WidthZero}, ZORV_ERR_WIDTH},
        {"height and lines 0", {HeightZero}, ZORV_ERR_HEIGHT},
        {"height 0, lines given", {[](Records& r) { r.image.bmHeight = 0; r.image.Lines = 50; }}, ZORV_OK},
        {"stride 0", {StrideZero}, ZORV_ERR_STRIDE},
        {"stride 0 after the mask", {[](Records& r) { r.image.bmWidthBytes = 0x60000000; }}, ZORV_ERR_STRIDE},
        {"stride with ignored bits", {[](Records& r) { r.image.bmWidthBytes = 0x60000000 | 100; }}, ZORV_OK},
        {"no pixels", {NoPixels}, ZORV_ERR_NO_PIXELS},
        {"unknown pixel handle", {[](Records& r) { r.image.bmBits = nullptr; r.image.BitsHandle = 0x7654321Cu; }},
         ZORV_ERR_NO_PIXELS},
        {"operation 3", {OperationThree}, ZORV_ERR_OPERATION},
        {"write symbology 5", {WriteSymbologyFive}, ZORV_ERR_SYMBOLOGY},
        {"write symbology 0xFF", {[](Records& r) { r.info.Operation = ZORV_OP_WRITE; }}, ZORV_ERR_SYMBOLOGY},
        {"read ignores symbology", {[](Records& r) { r.info.Symbology = 5; }}, ZORV_OK},
        {"two planes", {TwoPlanes}, ZORV_ERR_PLANES},
        {"2 bits per pixel", {DepthTwo}, ZORV_ERR_DEPTH},
        {"16 bits, read", {[](Records& r) { r.image.bmBitsPixel = 16; r.image.bmWidthBytes = 200; }}, ZORV_ERR_DEPTH},
        {"32 bits, read several", {[](Records& r) {
             // The stride grows with the depth, 100 pixels of 4 bytes, so that a short row can't
             // be the cause. No result array is set either: the depth is refused before the array
             // is looked at.
             r.image.bmBitsPixel = 32; r.image.bmWidthBytes = 400; r.info.Operation = ZORV_OP_READ_MANY; }},
         ZORV_ERR_DEPTH},
        {"16 bits, write", {[](Records& r) {
             // The same 16-bit image that a read refuses is accepted for a write. The symbology
             // must be a valid one here, since a write checks it before the depth.
             r.image.bmBitsPixel = 16; r.image.bmWidthBytes = 200;
             r.info.Operation = ZORV_OP_WRITE; r.info.Symbology = ZORV_CODE39; }},
         ZORV_OK},
        {"stride one byte short", {StrideShort}, ZORV_ERR_STRIDE},
        {"stride negative after the mask", {[](Records& r) { r.image.bmWidthBytes = 0x80000100u; }}, ZORV_ERR_STRIDE},
        {"1 bit, 13 bytes for 100 pixels", {[](Records& r) { r.image.bmBitsPixel = 1; r.image.bmWidthBytes = 13; }},
         ZORV_OK},
        {"1 bit, 12 bytes for 100 pixels", {[](Records& r) { r.image.bmBitsPixel = 1; r.image.bmWidthBytes = 12; }},
         ZORV_ERR_STRIDE},
        {"4 bits, 50 bytes for 100 pixels", {[](Records& r) { r.image.bmBitsPixel = 4; r.image.bmWidthBytes = 50; }},
         ZORV_OK},
        {"24 bits, 299 bytes for 100 pixels", {[](Records& r) { r.image.bmBitsPixel = 24; r.image.bmWidthBytes = 299; }},
         ZORV_ERR_STRIDE},
        {"hundredths without resolution", {HundredthsWithoutDpi}, ZORV_ERR_NO_RESOLUTION},
        {"millimetres without resolution", {[](Records& r) { r.info.Units = ZORV_UNITS_MM; r.image.XDpi = 0; }},
         ZORV_ERR_NO_RESOLUTION},
        {"pixels without resolution", {[](Records& r) { r.image.XDpi = 0; }}, ZORV_OK},
        {"units 5 without resolution", {[](Records& r) { r.info.Units = 5; r.image.XDpi = 0; }}, ZORV_OK},
        {"left at the width", {LeftOutside}, ZORV_ERR_NO_FIT_X},
        {"left on the last column", {[](Records& r) { r.info.Left = 99; }}, ZORV_OK},
        {"top at the height", {TopOutside}, ZORV_ERR_NO_FIT_Y},
        {"read several without array", {ManyWithoutArray}, ZORV_ERR_NO_RESULT_ARRAY},
        {"read several without count", {[](Records& r) {
             // With the array present, the count of 0 is the only thing left to refuse.
             r.info.Operation = ZORV_OP_READ_MANY; r.info.ResultArray = results; r.info.MaxCount = 0; }},
         ZORV_ERR_NO_MAX_COUNT},
        {"read several", {[](Records& r) {
             r.info.Operation = ZORV_OP_READ_MANY; r.info.ResultArray = results; r.info.MaxCount = 4; }},
         ZORV_OK},

        {"width before height", {HeightZero, WidthZero}, ZORV_ERR_WIDTH},
        {"height before stride", {StrideZero, HeightZero}, ZORV_ERR_HEIGHT},
        {"stride before pixels", {NoPixels, StrideZero}, ZORV_ERR_STRIDE},
        {"pixels before operation", {OperationThree, NoPixels}, ZORV_ERR_NO_PIXELS},
        {"operation before planes", {TwoPlanes, OperationThree}, ZORV_ERR_OPERATION},
        {"symbology before planes", {TwoPlanes, WriteSymbologyFive}, ZORV_ERR_SYMBOLOGY},
        {"planes before depth", {DepthTwo, TwoPlanes}, ZORV_ERR_PLANES},
        {"depth before short stride", {StrideShort, DepthTwo}, ZORV_ERR_DEPTH},
        {"short stride before resolution", {HundredthsWithoutDpi, StrideShort}, ZORV_ERR_STRIDE},
        {"resolution before left", {[](Records& r) { r.info.Left = 100000; }, HundredthsWithoutDpi},
         ZORV_ERR_NO_RESOLUTION},
        {"left before top", {TopOutside, LeftOutside}, ZORV_ERR_NO_FIT_X},
        {"top before result array", {ManyWithoutArray, TopOutside}, ZORV_ERR_NO_FIT_Y},
        {"result array before count", {ManyWithoutCount, ManyWithoutArray}, ZORV_ERR_NO_RESULT_ARRAY},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Records r = ValidRead();
        // The changes run in the order listed, on a fresh pair of records for each case. One that
        // sets a field already set by an earlier change replaces its value.
        for (const Change& change : c.changes) change(r);
        EXPECT_EQ(ValidateCall(&r.image, &r.info), c.code);
        // No case here may leave a handle recorded. That includes the unknown handle: it was never
        // locked, so recording it would make the caller unlock something it doesn't hold.
        EXPECT_EQ(State.LockedHandle, 0u);
    }
    Records r = ValidRead();
    EXPECT_EQ(ValidateCall(nullptr, &r.info), ZORV_ERR_NO_IMAGE);
    // With both pointers null the image is reported, which fixes the order of the two null checks.
    EXPECT_EQ(ValidateCall(nullptr, nullptr), ZORV_ERR_NO_IMAGE);
    EXPECT_EQ(ValidateCall(&r.image, nullptr), ZORV_ERR_NO_INFO);
}

TEST(ValidateCall, CopiesAndNormalisesTheRecords) {
    static uint8_t results[2 * sizeof(ZorvResultEntry)];
    Records r = ValidRead();
    // A bmHeight of 0 hands over to Lines, so the height expected below is 40 and not the 50 from
    // ValidRead.
    r.image.bmHeight = 0;
    r.image.Lines = 40;
    r.image.bmWidthBytes = 0x20000000u | 104;   // bit 29 carries nothing
    // Bit 30 is dropped and leaves 200. YDpi is still 0 from the initialisation, so it has to take
    // this masked value and not the raw one.
    r.image.XDpi = 0x40000000u | 200;
    // The flag fields get values other than 0 and 1 and must come out as 0 or 1. They don't share
    // one rule: 7 in ZeroIsBar gives 1, while 3 in ShowText gives 0.
    r.image.LsbFirst = 2;
    r.image.ZeroIsBar = 7;
    r.info.Operation = ZORV_OP_READ_MANY;
    r.info.ResultArray = results;
    r.info.MaxCount = 2;
    r.info.CheckDigit = 2;
    r.info.ShowText = 3;
    // The spacing is LineSkip + 1. At 255 that is 256, which no longer fits in a byte, so the sum
    // has to be held in something wider.
    r.info.LineSkip = 255;
    // A gap of 0 is raised to 1, the smallest limit that comes out of validation here.
    r.info.TraceGap = 0;
    r.info.Directions = 0x0A;
    r.info.SymbologyMask = ZORV_MASK(ZORV_CODE39);
    // State outlives a call, so a count left from earlier has to be cleared by validation; 77
    // makes a forgotten reset visible.
    State.FoundCount = 77;
    ASSERT_EQ(ValidateCall(&r.image, &r.info), ZORV_OK);
    EXPECT_EQ(State.ImageWidth, 100u);
    EXPECT_EQ(State.ImageHeight, 40u);
    EXPECT_EQ(State.ImageStride, 104);
    EXPECT_EQ(State.ImageBits, g_pixels);
    EXPECT_EQ(State.ImageBpp, 8);
    EXPECT_EQ(State.XDpi, 200u);
    EXPECT_EQ(State.YDpi, 200u) << "YDpi 0 takes the masked XDpi";
    EXPECT_EQ(State.LsbFirst, 0);
    EXPECT_EQ(State.ZeroIsBar, 1);
    EXPECT_EQ(State.CheckDigit, 0);
    EXPECT_EQ(State.ShowText, 0);
    EXPECT_EQ(State.ScanSpacing, 256);
    EXPECT_EQ(State.TraceGapLimit, 1);
    EXPECT_EQ(State.Directions, 0x0Au);
    EXPECT_EQ(State.SymbologyMask, ZORV_MASK(ZORV_CODE39));
    EXPECT_EQ(State.ResultArray, results);
    EXPECT_EQ(State.MaxCount, 2u);
    EXPECT_EQ(State.FoundCount, 0u);

    // The second call reuses the records and the State of the first, so the capacity of 1 has to
    // replace the 2 stored before, whatever MaxCount says.
    r.info.Operation = ZORV_OP_READ;
    r.info.MaxCount = 9;
    r.image.YDpi = 0xFFFFFFFFu;
    ASSERT_EQ(ValidateCall(&r.image, &r.info), ZORV_OK);
    EXPECT_EQ(State.MaxCount, 1u) << "one result for a read of one";
    EXPECT_EQ(State.YDpi, 0xFFFFFFFFu) << "YDpi is taken unmasked";
}

// Once the image has passed its first checks the request members start from
// fixed values, which a check failing before the record's settings are taken
// leaves in place; a failure among the first checks leaves them untouched.
TEST(ValidateCall, RequestMembersResetBeforeTheRecordIsRead) {
    // The reset flag tells which of the two outcomes is expected after the failing call: the fixed
    // starting values, or the junk put into State beforehand.
    struct Case {
        const char* name;
        Change change;
        uint16_t code;
        bool reset;
    };
    const Case cases[] = {
        {"width 0", WidthZero, ZORV_ERR_WIDTH, false},
        {"no pixels", NoPixels, ZORV_ERR_NO_PIXELS, false},
        {"operation 3", OperationThree, ZORV_ERR_OPERATION, true},
        {"two planes", TwoPlanes, ZORV_ERR_PLANES, true},
        {"top at the height", TopOutside, ZORV_ERR_NO_FIT_Y, true},
    };
    // This pattern equals none of the reset values and none of the record values, so each member
    // shows whether it was left alone, reset or filled from the record.
    constexpr uint32_t kJunk = 0x5A5A5A5Au;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Records r = ValidRead();
        // Record values that differ from every reset value.
        r.info.Directions = 0x0F;
        r.info.SymbologyMask = 0x10;
        r.info.LineSkip = 3;
        r.info.MinLength = 9;
        r.info.MaxLength = 20;
        r.info.TraceGap = 7;
        r.info.Options = ZORV_OPT_COLOURS | ZORV_OPT_BARS_ONLY;
        r.info.BarColor = 0x123;
        r.info.SpaceColor = 0x456;
        // The fault goes in last, on top of the unusual settings, so the record differs from a
        // valid one in just this respect.
        c.change(r);
        State.Directions = State.MaxCount = State.SymbologyMask = State.BarColor = kJunk;
        State.OptionBit10 = State.BarWidthPixels = State.Alignment = State.FoundCount = kJunk;
        State.Options = State.SpaceColor = kJunk;
        // These four members are compared with the 16-bit form of the pattern, the others with the
        // 32-bit form.
        State.ScanSpacing = State.MinLength = State.MaxLength = State.TraceGapLimit = 0x5A5A;
        // The last case matters most for the order: Top is refused only after many other checks,
        // yet Directions must still be 1 and not the record's 0x0F. The settings may therefore be
        // copied only once the rectangle has passed.
        ASSERT_EQ(ValidateCall(&r.image, &r.info), c.code);
        const uint32_t j32 = kJunk, j16 = 0x5A5A;
        const bool z = c.reset;
        EXPECT_EQ(State.Directions, z ? 1u : j32);
        EXPECT_EQ(State.MaxCount, z ? 1u : j32);
        EXPECT_EQ(State.SymbologyMask, z ? 0u : j32);
        EXPECT_EQ(State.BarColor, z ? 0u : j32);
        // Not every reset value is zero. All bits set is the starting SpaceColor, which is also
        // what a record too short to hold the colours ends up with.
        EXPECT_EQ(State.SpaceColor, z ? 0xFFFFFFFFu : j32);
        EXPECT_EQ(State.Options, z ? 0u : j32);
        EXPECT_EQ(State.OptionBit10, z ? 0u : j32);
        EXPECT_EQ(State.BarWidthPixels, z ? 0u : j32);
        EXPECT_EQ(State.Alignment, z ? 0u : j32);
        EXPECT_EQ(State.FoundCount, z ? 0u : j32);
        EXPECT_EQ(State.ScanSpacing, z ? 10u : j16);
        EXPECT_EQ(State.MinLength, z ? 4u : j16);
        EXPECT_EQ(State.MaxLength, z ? 63u : j16);
        EXPECT_EQ(State.TraceGapLimit, z ? 3u : j16);
    }
}

TEST(ValidateCall, TextLengths) {
    struct Case {
        uint8_t minLength, maxLength;
        uint16_t min, max;
    };
    // A minimum of 0 becomes 4. A maximum below the resulting minimum becomes 63, so 0/3 gives 4
    // to 63: 3 is compared with the 4, not with the 0. Equal limits such as 5/5 stay as they are,
    // and a maximum of 255 isn't cut down to 63.
    const Case cases[] = {
        {4, 0, 4, 63}, {0, 0, 4, 63}, {0, 3, 4, 63}, {10, 20, 10, 20}, {5, 5, 5, 5},
        {70, 65, 70, 70},    // a maximum below a minimum above 63 becomes the minimum
        {100, 0, 100, 100},  // ... else nothing could ever be read
        {0, 255, 4, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.minLength) << "/" << int(c.maxLength));
        Records r = ValidRead();
        r.info.MinLength = c.minLength;
        r.info.MaxLength = c.maxLength;
        ASSERT_EQ(ValidateCall(&r.image, &r.info), ZORV_OK);
        EXPECT_EQ(State.MinLength, c.min);
        EXPECT_EQ(State.MaxLength, c.max);
    }
}

TEST(ValidateCall, WriteTextStopsAtItsZeroAndAtTheField) {
    Records r = ValidRead();
    r.info.Operation = ZORV_OP_WRITE;
    r.info.Symbology = ZORV_CODE128;
    // Six bytes take in both zeros, the one after AB and the one that ends the literal. CD thus
    // lies in the field behind the end of the text and must not reach State.
    std::memcpy(r.info.Text, "AB\0CD", 6);
    // The filler shows whether the whole of State.Text is cleared or just the byte after the
    // copied text.
    std::memset(State.Text, 'x', sizeof State.Text);
    ASSERT_EQ(ValidateCall(&r.image, &r.info), ZORV_OK);
    EXPECT_STREQ(State.Text, "AB");
    for (size_t i = 2; i < sizeof State.Text; ++i) ASSERT_EQ(State.Text[i], 0) << i;

    // 64 bytes without a zero: the whole field is the text, and nothing after it.
    std::memset(r.info.Text, 'Q', sizeof r.info.Text);
    ASSERT_EQ(ValidateCall(&r.image, &r.info), ZORV_OK);
    // Calling strlen is valid because State.Text is longer than the 64-byte field and the bytes
    // after the copy are zero. If the copy ran on into the fields after Text, the length would
    // exceed 64.
    EXPECT_EQ(std::strlen(State.Text), 64u);
    EXPECT_EQ(State.Text[63], 'Q');

    // State.Text still holds the 64 letters of the write before. The record's Text is full as
    // well, and a read must take over neither.
    r.info.Operation = ZORV_OP_READ;
    ASSERT_EQ(ValidateCall(&r.image, &r.info), ZORV_OK);
    EXPECT_EQ(State.Text[0], 0) << "a read starts from an empty text";
}

// StructSize gates the fields from byte 132 on.
TEST(ValidateCall, StructSizeGates) {
    // A group of fields counts as soon as StructSize goes past its first byte, so the steps lie at
    // 133, 137 and 145. The pairs 133/136, 137/144 and 145/148 show that nothing changes within a
    // group.
    struct Case {
        uint32_t structSize;
        uint32_t options, barColor, spaceColor, optionBit10, barWidthPixels, alignment;
    };
    // Fixed width and right alignment are among these bits, yet the rows below 145 expect 0 for
    // both: the option alone has no effect until the record is long enough to hold BarWidth.
    constexpr uint32_t kAll = ZORV_OPT_UNCONFIRMED | ZORV_OPT_RETRY_LINES | ZORV_OPT_FIXED_BAR_WIDTH |
                              ZORV_OPT_ALIGN_RIGHT | ZORV_OPT_COLOURS | ZORV_OPT_BARS_ONLY | ZORV_OPT_KEEP_CHECK;
    const Case cases[] = {
        {132, 0, 0, 0xFFFFFFFFu, 0, 0, 0},
        {133, kAll, 0, 0xFFFFFFFFu, 0, 0, 0},
        {136, kAll, 0, 0xFFFFFFFFu, 0, 0, 0},
        {137, kAll, 0x123456, 0x654321, 1, 0, 0},
        {144, kAll, 0x123456, 0x654321, 1, 0, 0},
        {145, kAll, 0x123456, 0x654321, 1, 3, 1},
        {148, kAll, 0x123456, 0x654321, 1, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.structSize);
        Records r = ValidRead();
        r.info.StructSize = c.structSize;
        // A write is needed here, because a read leaves the module width and the alignment at 0
        // whatever the options say.
        r.info.Operation = ZORV_OP_WRITE;
        r.info.Symbology = ZORV_CODE39;
        r.info.Options = kAll;
        r.info.BarColor = 0x123456;
        r.info.SpaceColor = 0x654321;
        r.info.BarWidth = 10;   // 10/1000 inch at 300 dpi: 3 pixels
        ASSERT_EQ(ValidateCall(&r.image, &r.info), ZORV_OK);
        EXPECT_EQ(State.Options, c.options);
        EXPECT_EQ(State.BarColor, c.barColor);
        EXPECT_EQ(State.SpaceColor, c.spaceColor);
        EXPECT_EQ(State.OptionBit10, c.optionBit10);
        EXPECT_EQ(State.BarWidthPixels, c.barWidthPixels);
        EXPECT_EQ(State.Alignment, c.alignment);
        // The single option bits are derived from Options, so they turn on together with it, from
        // a size of 133.
        const uint32_t on = c.options != 0 ? 1 : 0;
        EXPECT_EQ(State.OptionBit1, on);
        EXPECT_EQ(State.OptionBit2, on);
        EXPECT_EQ(State.OptionBit12, on);
    }
}

TEST(ValidateCall, FixedModuleWidthAndAlignment) {
    struct Case {
        uint8_t operation;
        uint32_t options, barWidth, xDpi;
        uint32_t barWidthPixels, alignment;
    };
    // The width in pixels is BarWidth * XDpi / 1000, rounded down and then raised to at least 2.
    // 10 at 300 dpi gives 3; 5 at 300 dpi gives 1.5, cut to 1 and raised to 2. The resolution is
    // masked first, so bits 29 and 30 don't change the result.
    const Case cases[] = {
        {ZORV_OP_WRITE, 0x08, 10, 300, 3, 0},
        {ZORV_OP_WRITE, 0x08, 5, 300, 2, 0},          // 1 pixel, raised to 2
        {ZORV_OP_WRITE, 0x08, 10, 0, 2, 0},           // no resolution: the minimum
        {ZORV_OP_WRITE, 0x38, 10, 300, 3, 1},         // right wins over centre
        {ZORV_OP_WRITE, 0x28, 10, 300, 3, 2},
        {ZORV_OP_WRITE, 0x30, 10, 300, 0, 0},         // alignment needs 0x8
        {ZORV_OP_READ, 0x08, 10, 300, 0, 0},          // writes only
        {ZORV_OP_WRITE, 0x08, 10, 0x60000000u | 300, 3, 0},
        {ZORV_OP_WRITE, 0x08, 0xFFFFFFFFu, 0x9FFFFFFFu, 0xFFFFFFFFu, 0},   // saturates, never wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.options << " " << std::dec << c.barWidth << " at "
                                          << c.xDpi);
        Records r = ValidRead();
        // A resolution of 0 gets past validation only because ValidRead asks for pixel units.
        r.image.XDpi = c.xDpi;
        r.info.Operation = c.operation;
        r.info.Symbology = ZORV_CODE39;
        r.info.Options = c.options;
        r.info.BarWidth = c.barWidth;
        ASSERT_EQ(ValidateCall(&r.image, &r.info), ZORV_OK);
        EXPECT_EQ(State.BarWidthPixels, c.barWidthPixels);
        EXPECT_EQ(State.Alignment, c.alignment);
    }
}

// The rectangle in the caller's units into pixels, clipped to the image.
TEST(ValidateCall, RegionInPixels) {
    struct Case {
        const char* name;
        uint8_t units;
        uint32_t xDpi, yDpi;
        uint32_t left, top, width, height;
        uint16_t code;
        uint32_t regionLeft, regionTop, regionWidth, regionHeight;
    };
    // Hundredths convert as value * dpi / 100 and millimetres as value * dpi * 10 / 254, both
    // rounded down: 25 mm at 300 dpi is 75000 / 254, so 295 pixels. A width or height of 0 means
    // up to the edge, as in 2000 - 300 = 1700 for the row with ignored bits.
    const Case cases[] = {
        {"pixels", 0, 300, 0, 10, 20, 30, 40, ZORV_OK, 10, 20, 30, 40},
        {"0 runs to the edges", 0, 300, 0, 10, 20, 0, 0, ZORV_OK, 10, 20, 1990, 980},
        {"clipped at the edges", 0, 300, 0, 10, 20, 5000, 5000, ZORV_OK, 10, 20, 1990, 980},
        {"hundredths", 1, 300, 0, 100, 100, 200, 50, ZORV_OK, 300, 300, 600, 150},
        {"hundredths, own vertical dpi", 1, 300, 200, 100, 100, 200, 50, ZORV_OK, 300, 200, 600, 100},
        {"hundredths truncate", 1, 300, 0, 1, 1, 1, 1, ZORV_OK, 3, 3, 3, 3},
        {"millimetres", 2, 300, 0, 25, 25, 10, 10, ZORV_OK, 295, 295, 118, 118},
        {"units 5 are pixels", 5, 300, 0, 25, 25, 10, 10, ZORV_OK, 25, 25, 10, 10},
        {"ignored dpi bits", 1, 0x60000000u | 300, 0, 100, 0, 0, 0, ZORV_OK, 300, 0, 1700, 1000},
        // Quotients beyond 32 bits saturate: an edge stays outside, an extent runs to the edge.
        {"left beyond 32 bits", 1, 300, 0, 0xFFFFFFFFu, 0, 0, 0, ZORV_ERR_NO_FIT_X, 0, 0, 0, 0},
        {"top beyond 32 bits", 2, 300, 0, 0, 0xFFFFFFFFu, 0, 0, ZORV_ERR_NO_FIT_Y, 0, 0, 0, 0},
        {"extent beyond 32 bits", 1, 300, 0, 10, 10, 0xFFFFFFFFu, 0xFFFFFFFFu, ZORV_OK, 30, 30, 1970, 970},
        // dpi * 10 above 32 bits: 0x80000000 survives the mask and would wrap to 0.
        {"dpi times 10 beyond 32 bits", 2, 0x80000000u, 0, 1, 0, 0, 0, ZORV_ERR_NO_FIT_X, 0, 0, 0, 0},
        {"unmasked vertical dpi", 2, 300, 0xFFFFFFFFu, 0, 1, 0, 0, ZORV_ERR_NO_FIT_Y, 0, 0, 0, 0},
        {"largest extent and dpi", 2, 0x9FFFFFFFu, 0, 0, 0, 0xFFFFFFFFu, 0, ZORV_OK, 0, 0, 2000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Records r = ValidRead();
        r.image.bmWidth = 2000;
        r.image.bmWidthBytes = 2000;
        r.image.bmHeight = 1000;
        r.image.XDpi = c.xDpi;
        r.image.YDpi = c.yDpi;
        r.info.Units = c.units;
        r.info.Left = c.left;
        r.info.Top = c.top;
        r.info.Width = c.width;
        r.info.Height = c.height;
        ASSERT_EQ(ValidateCall(&r.image, &r.info), c.code);
        // After a refusal the region is not compared; the zeros in those rows only fill the
        // columns.
        if (c.code != ZORV_OK) continue;
        // Unit values above 2 are stored as 0, so the conversion of the results later treats them
        // as pixels too.
        EXPECT_EQ(State.Units, c.units <= 2 ? c.units : 0);
        EXPECT_EQ(State.RegionLeft, c.regionLeft);
        EXPECT_EQ(State.RegionTop, c.regionTop);
        EXPECT_EQ(State.RegionWidth, c.regionWidth);
        EXPECT_EQ(State.RegionHeight, c.regionHeight);
    }
}

// With dpi * 10 beyond 32 bits the conversion is still exact where the
// result fits.
TEST(ValidateCall, MillimetresAtAResolutionBeyond32BitsAreExact) {
    Records r = ValidRead();
    // One bit per pixel keeps the stride valid at this width: 0xF0000000 pixels take 0x1E000000
    // bytes. At 8 bits the stride would need bits 29 to 31, which are masked off or make it
    // negative.
    r.image.bmBitsPixel = 1;
    r.image.bmWidth = 0xF0000000u;
    r.image.bmWidthBytes = 0x1E000000u;
    // Times 10 this is 21474836480, which no 32-bit value can hold. In 32 bits the product would
    // wrap to 0.
    r.image.XDpi = 0x80000000u;
    r.info.Units = ZORV_UNITS_MM;
    const struct { uint32_t left, pixels; } cases[] = {
        {1, 84546600u},   // floor(2^31 * 10 / 254)
        {47, 3973690214u},
    };
    for (const auto& c : cases) {
        r.info.Left = c.left;
        ASSERT_EQ(ValidateCall(&r.image, &r.info), ZORV_OK) << c.left;
        EXPECT_EQ(State.RegionLeft, c.pixels) << c.left;
    }
    r.info.Left = 48;   // 4058604166 pixels, beyond the width
    // The converted value still fits in 32 bits, so the refusal comes from the comparison with the
    // width of 4026531840 and not from saturation.
    EXPECT_EQ(ValidateCall(&r.image, &r.info), ZORV_ERR_NO_FIT_X);
}

TEST(ScaleValue, ProductIn64BitsQuotientSaturated) {
    struct Case {
        uint32_t a, b, c, result;
    };
    // The result is a * b / c, rounded down, with a 64-bit product. A quotient too large for 32
    // bits becomes 0xFFFFFFFF instead of wrapping, which keeps a huge coordinate outside the
    // image. With a divisor of 0 the product decides: 0 stays 0, anything else gives the largest
    // value.
    const Case cases[] = {
        {100, 300, 100, 300},
        {25, 3000, 254, 295},
        {5, 300, 1000, 1},
        {0x10000, 0x10000, 2, 0x80000000u},         // the product needs 33 bits
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 300, 100, 0xFFFFFFFFu},       // quotient beyond 32 bits
        {0x10000, 0x10000, 1, 0xFFFFFFFFu},
        {7, 1, 0, 0xFFFFFFFFu},                     // no divisor: as large as it gets
        {7, 0, 0, 0},
        {0, 5, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(zorv::ScaleValue(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(PixelsToUnits, BackIntoTheCallersUnits) {
    struct Case {
        uint8_t units;
        uint32_t value, dpi, result;
    };
    // This reverses the region's conversion: value * 100 / dpi for hundredths, value * 254 / (dpi
    // * 10) for millimetres, again rounded down. 299 pixels at 300 dpi are 99.67 hundredths and
    // give 99.
    const Case cases[] = {
        {0, 295, 300, 295},
        {1, 300, 300, 100},
        {1, 299, 300, 99},
        {2, 295, 300, 24},                      // 25 mm came in as 295 pixels
        {2, 300, 300, 25},
        {2, 10, 0x80000000u, 0},                // dpi * 10 beyond 32 bits, no division by 0
        {2, 0xFFFFFFFFu, 0xFFFFFFFFu, 25},
        {1, 0xFFFFFFFFu, 1, 0xFFFFFFFFu},       // saturates
        {2, 0xFFFFFFFFu, 1, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        // PixelsToUnits takes the unit from State and not as an argument, so it has to be set
        // before each call.
        State.Units = c.units;
        EXPECT_EQ(zorv::PixelsToUnits(c.value, c.dpi), c.result) << int(c.units) << ": " << c.value << " at " << c.dpi;
    }
}

TEST(UnitConversion, MillimetresLoseAUnitOnTheWayBack) {
    Records r = ValidRead();
    r.image.bmWidth = 1000;
    r.image.bmWidthBytes = 1000;
    r.image.bmHeight = 1000;
    r.info.Units = ZORV_UNITS_MM;
    r.info.Left = 25;
    r.info.Top = 25;
    ASSERT_EQ(ValidateCall(&r.image, &r.info), ZORV_OK);
    EXPECT_EQ(State.RegionLeft, 295u);
    // The found corner is set by hand to the corner of the region, as if a symbol lay exactly
    // there. Units and both resolutions are those that ValidateCall just stored, so the two calls
    // must run in this order.
    State.FoundLeft = State.RegionLeft;
    State.FoundTop = State.RegionTop;
    State.FoundWidth = 0;
    State.FoundHeight = 0;
    zorv::WriteBackResults(&r.info, ZORV_OK);
    // Both directions round down: 25 mm becomes 295 pixels, and 295 * 254 / 3000 is 24.98, which
    // gives 24. Rounding to nearest in either direction would change what callers get back.
    EXPECT_EQ(r.info.ResultLeft, 24u);
    EXPECT_EQ(r.info.ResultTop, 24u);
}

// State as a read of one leaves it: found rectangle in pixels at 300 x 200 dpi.
void FakeReadOne(uint8_t units) {
    // WriteBackResults takes its input from State, so filling these members replaces a whole scan.
    State.Operation = ZORV_OP_READ;
    State.Units = units;
    // The two resolutions differ so that a mix-up of the axes shows. In hundredths the rectangle
    // becomes 300/3 = 100 and 600/3 = 200 across, 200/2 = 100 and 100/2 = 50 down.
    State.XDpi = 300;
    State.YDpi = 200;
    State.FoundLeft = 300;
    State.FoundTop = 200;
    State.FoundWidth = 600;
    State.FoundHeight = 100;
    State.Symbology = ZORV_CODE39;
    std::memset(State.Text, 0, sizeof State.Text);
    // 70 characters are more than the 64 the record can return, so a read with this text also
    // tests the cut.
    for (int i = 0; i < 70; ++i) State.Text[i] = static_cast<char>('A' + i % 26);
}

BarcodeInfo Sentinel() {
    BarcodeInfo info;
    // Each byte gets a known value, so a field that wrongly changes or wrongly stays shows up in
    // the checks.
    std::memset(&info, 0x5A, sizeof info);
    return info;
}

TEST(WriteBackResults, ReadOneFound) {
    // An unconfirmed read returns its results just as a confirmed one does; only the code differs.
    for (uint16_t code : {ZORV_OK, ZORV_UNCONFIRMED}) {
        SCOPED_TRACE(code);
        BarcodeInfo info = Sentinel();
        FakeReadOne(ZORV_UNITS_HUNDREDTHS);
        zorv::WriteBackResults(&info, code);
        EXPECT_EQ(info.ResultLeft, 100u);
        EXPECT_EQ(info.ResultTop, 100u);
        EXPECT_EQ(info.ResultWidth, 200u);
        EXPECT_EQ(info.ResultHeight, 50u);
        EXPECT_EQ(info.ResultSymbology, ZORV_CODE39);
        // The field is full and has no terminating zero, so it is compared by length; a string
        // comparison would run past its end.
        EXPECT_EQ(std::memcmp(info.Text, State.Text, 64), 0) << "the first 64 bytes, no terminator";
        EXPECT_EQ(info.Options, 0x5A5A5A5Au) << "only result fields change";
        EXPECT_EQ(info.ResultCount, 0x5A5A5A5Au);
    }
    BarcodeInfo info = Sentinel();
    FakeReadOne(ZORV_UNITS_PIXELS);
    std::memcpy(State.Text, "SHORT", 6);
    // FakeReadOne left 70 letters here. Without this clearing, the letters behind the short text
    // would be copied into the record as well.
    std::memset(State.Text + 6, 0, sizeof State.Text - 6);
    zorv::WriteBackResults(&info, ZORV_OK);
    EXPECT_EQ(info.ResultLeft, 300u);
    EXPECT_EQ(info.ResultHeight, 100u);
    EXPECT_STREQ(info.Text, "SHORT");
    // The check starts at 5, right after the last letter, and takes in the terminating zero.
    for (int i = 5; i < 64; ++i) ASSERT_EQ(info.Text[i], 0) << "zero-padded";
}

TEST(WriteBackResults, ReadOneNotFound) {
    BarcodeInfo info = Sentinel();
    FakeReadOne(ZORV_UNITS_PIXELS);
    // State still describes a symbol, with its rectangle and text. The result code decides, so
    // none of this may reach the caller.
    zorv::WriteBackResults(&info, ZORV_NOT_FOUND);
    EXPECT_EQ(info.ResultLeft, 0u);
    EXPECT_EQ(info.ResultTop, 0u);
    EXPECT_EQ(info.ResultWidth, 0u);
    EXPECT_EQ(info.ResultHeight, 0u);
    EXPECT_EQ(info.ResultSymbology, ZORV_NO_SYMBOLOGY);
    for (char ch : info.Text) ASSERT_EQ(ch, 0);
}

TEST(WriteBackResults, ReadSeveralReportsOnlyTheCount) {
    BarcodeInfo info = Sentinel();
    FakeReadOne(ZORV_UNITS_PIXELS);
    // FakeReadOne sets the operation to a read of one, so this has to come after it.
    State.Operation = ZORV_OP_READ_MANY;
    State.FoundCount = 3;
    zorv::WriteBackResults(&info, ZORV_OK);
    EXPECT_EQ(info.ResultCount, 3u);
    // The single-result fields are cleared although State holds values for them: with several
    // symbols, the details belong in the caller's array.
    EXPECT_EQ(info.ResultLeft, 0u);
    EXPECT_EQ(info.ResultWidth, 0u);
    EXPECT_EQ(info.ResultSymbology, ZORV_NO_SYMBOLOGY);
    for (char ch : info.Text) ASSERT_EQ(ch, 0);
}

TEST(WriteBackResults, WriteChangesNothing) {
    BarcodeInfo info = Sentinel();
    const BarcodeInfo before = info;
    FakeReadOne(ZORV_UNITS_PIXELS);
    State.Operation = ZORV_OP_WRITE;
    zorv::WriteBackResults(&info, ZORV_OK);
    // The whole record is compared, so a write may not even clear the result fields left from an
    // earlier call.
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
}

// A pixel handle is locked by validation and stays recorded when a later
// check fails, so that the entry point can unlock it.
TEST(ValidateCall, LocksThePixelHandle) {
    // The block is movable, so it has a lock count, and its 5000 bytes are exactly what the 100 x
    // 50 image needs.
    HGLOBAL mem = GlobalAlloc(GHND, 100 * 50);
    Records r = ValidRead();
    r.image.bmBits = nullptr;
    r.image.BitsHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mem));
    ASSERT_EQ(ValidateCall(&r.image, &r.info), ZORV_OK);
    EXPECT_EQ(State.LockedHandle, r.image.BitsHandle);
    EXPECT_NE(State.ImageBits, nullptr);
    // A count of exactly 1 shows that validation locks once and leaves the lock in place, since
    // the pixels are used after it returns.
    EXPECT_EQ(GlobalFlags(mem) & GMEM_LOCKCOUNT, 1u);
    // The test does what the entry point does at the end of a call. Without it the next lock would
    // raise the count to 2 and the check for 0 at the end would fail.
    GlobalUnlock(mem);

    // The planes are checked after the pixels have been obtained, so this failure happens with the
    // handle already locked.
    r.image.bmPlanes = 2;
    EXPECT_EQ(ValidateCall(&r.image, &r.info), ZORV_ERR_PLANES);
    EXPECT_EQ(State.LockedHandle, r.image.BitsHandle);
    GlobalUnlock(mem);

    // Pixels given by address: the handle is not touched.
    r.image.bmPlanes = 1;
    // BitsHandle still holds the handle. An address takes precedence over it, so nothing is
    // locked, and LockedHandle has to be cleared of its value from the call before.
    r.image.bmBits = g_pixels;
    ASSERT_EQ(ValidateCall(&r.image, &r.info), ZORV_OK);
    EXPECT_EQ(State.LockedHandle, 0u);
    // Zero shows that the two locks above were both released and that this call added none.
    EXPECT_EQ(GlobalFlags(mem) & GMEM_LOCKCOUNT, 0u);
    GlobalFree(mem);
}

// A handle whose block cannot hold the image its record describes.
TEST(ValidateCall, PixelHandleTooSmallForTheImage) {
    struct Case {
        uint32_t blockSize;
        uint16_t code;
    };
    // 50 rows of 100 bytes, stride 104: the last row needs no padding.
    const Case cases[] = {{49 * 104 + 100, ZORV_OK}, {49 * 104 + 99, ZORV_ERR_NO_PIXELS}, {1, ZORV_ERR_NO_PIXELS}};
    // The size needed is 49 full strides plus 100 bytes of pixels, 5196 in all. One byte less is
    // refused, which fixes the limit exactly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockSize);
        HGLOBAL mem = GlobalAlloc(GHND, c.blockSize);
        Records r = ValidRead();
        r.image.bmWidthBytes = 104;
        r.image.bmBits = nullptr;
        r.image.BitsHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mem));
        EXPECT_EQ(ValidateCall(&r.image, &r.info), c.code);
        // The handle is recorded even when the block is too small: it was locked before its size
        // was refused, so it must be unlocked after either outcome.
        EXPECT_EQ(State.LockedHandle, r.image.BitsHandle);
        GlobalUnlock(mem);
        GlobalFree(mem);
    }
}

}  // namespace
