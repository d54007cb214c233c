// The entry points around a real read or write: the working copy, the
// caller's pixel handle, what reaches a bitmap, and the results written back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "api/call_state.h"
#include "api/platform.h"
#include "api/platform_test_hooks.h"
#include "fixtures/releases_everything.h"
#include "fixtures/painter.h"
#include "zorv32.h"

namespace {

using zorv::fixture::HandleValue;
using zorv::fixture::LockCount;
using zorv::testing::LiveGdiObjects;
using zorv::testing::LiveGlobalHandles;


class EntryOperation : public zorv::fixture::ReleasesEverything {};

BarcodeInfo Request(uint8_t operation) {
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Units = ZORV_UNITS_PIXELS;
    info.Operation = operation;
    info.ResultLeft = info.ResultTop = info.ResultWidth = info.ResultHeight = 0xA5A5A5A5u;
    info.ResultSymbology = 0xA5;
    info.ResultCount = 0xA5A5A5A5u;
    std::memset(info.Text, 0xA5, sizeof info.Text);
    return info;
}

BarcodeInfo WriteCode39(const char* text, uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
    BarcodeInfo info = Request(ZORV_OP_WRITE);
    info.Symbology = ZORV_CODE39;
    info.Left = left;
    info.Top = top;
    info.Width = width;
    info.Height = height;
    std::memset(info.Text, 0, sizeof info.Text);
    std::strcpy(info.Text, text);
    return info;
}

// An 8-bit image with one Code 39 symbol.
zorv::fixture::PaintedImage Code39Image(const char* text) {
    zorv::fixture::PaintedImage image(400, 120, 8);
    zorv::fixture::Placement at;
    at.x = 40;
    at.y = 30;
    zorv::fixture::Paint(image, zorv::fixture::Code39Elements(text), at);
    return image;
}

// A read without 0x1 works on a copy; with it, the examined symbol is
// painted over in the caller's own pixels.
TEST_F(EntryOperation, ReadWorksOnACopyUnlessInPlace) {
    zorv::fixture::PaintedImage image = Code39Image("AB12");
    const std::vector<uint8_t> before = image.Pixels();
    const uint32_t barPixels = image.BarPixels();
    ImageInfo record = image.Info();

    BarcodeInfo info = Request(ZORV_OP_READ);
    ASSERT_EQ(Zorv32(&record, &info), ZORV_OK);
    EXPECT_STREQ(info.Text, "AB12");
    EXPECT_EQ(info.ResultSymbology, ZORV_CODE39);
    EXPECT_EQ(image.Pixels(), before) << "the caller's pixels are untouched";

    info = Request(ZORV_OP_READ);
    info.Options = ZORV_OPT_IN_PLACE;
    ASSERT_EQ(Zorv32(&record, &info), ZORV_OK);
    EXPECT_STREQ(info.Text, "AB12");
    EXPECT_LT(image.BarPixels(), barPixels) << "the symbol is painted over";
}

// A read of several at 8 or 24 bits classifies the pixels into a plane of
// one bit each. Without the memory for it, an in-place read reads the
// pixels themselves with the same results; a read that is to leave them
// unchanged fails with 92. Nothing stays allocated either way.
TEST_F(EntryOperation, ReadWithoutMemoryForThePlane) {
    using zorv::testing::FailAllocAfter;
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "on a plane");
        zorv::fixture::PaintedImage image = Code39Image("PLANE");
        ImageInfo record = image.Info();
        ZorvResultEntry entries[2];
        BarcodeInfo info = Request(ZORV_OP_READ_MANY);
        info.Options = inPlace ? ZORV_OPT_IN_PLACE : 0;
        info.ResultArray = entries;
        info.MaxCount = 2;
        const uint32_t live = LiveGlobalHandles();
        FailAllocAfter(0);
        const uint16_t code = Zorv32(&record, &info);
        FailAllocAfter(-1);
        EXPECT_EQ(LiveGlobalHandles(), live);
        if (!inPlace) {
            EXPECT_EQ(code, ZORV_ERR_MEMORY);
            continue;
        }
        ASSERT_EQ(code, ZORV_OK);
        ASSERT_EQ(info.ResultCount, 1u);
        EXPECT_STREQ(entries[0].Text, "PLANE");
    }
}

// Pixels handed over by handle: locked for the call only, whatever the
// operation and its result.
TEST_F(EntryOperation, PixelHandleLockCountUnchanged) {
    zorv::fixture::PaintedImage image = Code39Image("HANDLE");
    HGLOBAL mem = GlobalAlloc(GHND, image.Pixels().size());
    std::memcpy(GlobalLock(mem), image.Bits(), image.Pixels().size());
    ImageInfo record = image.Info();
    record.bmBits = nullptr;
    record.BitsHandle = HandleValue(mem);

    // The same pixels as a bottom-up device-independent bitmap.
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = static_cast<LONG>(image.Width());
    header.biHeight = static_cast<LONG>(image.Height());
    header.biPlanes = 1;
    header.biBitCount = 8;
    std::vector<uint8_t> dib(40 + 256 * 4);
    std::memcpy(dib.data(), &header, sizeof header);
    for (int i = 0; i < 256; ++i) std::memset(&dib[40 + 4 * i], i, 3);   // grey ramp

    for (uint32_t outerLocks : {1u, 0u}) {   // the caller may hold a lock of its own
        SCOPED_TRACE(outerLocks);
        std::memcpy(GlobalLock(mem), image.Bits(), image.Pixels().size());   // undo the last writes
        GlobalUnlock(mem);
        ASSERT_EQ(LockCount(mem), outerLocks);
        BarcodeInfo read = Request(ZORV_OP_READ);
        EXPECT_EQ(Zorv32(&record, &read), ZORV_OK);
        EXPECT_STREQ(read.Text, "HANDLE");
        EXPECT_EQ(LockCount(mem), outerLocks);

        BarcodeInfo dibRead = Request(ZORV_OP_READ);
        EXPECT_EQ(ZorvDIB32(&record, &dibRead, dib.data()), ZORV_OK);
        EXPECT_STREQ(dibRead.Text, "HANDLE") << "upside down, Code 39 reads the same";
        EXPECT_EQ(LockCount(mem), outerLocks);

        BarcodeInfo bad = WriteCode39("lower", 10, 100, 200, 15);
        EXPECT_EQ(Zorv32(&record, &bad), ZORV_ERR_TEXT);
        EXPECT_EQ(LockCount(mem), outerLocks);
        BarcodeInfo badDib = WriteCode39("lower", 10, 100, 200, 15);
        EXPECT_EQ(ZorvDIB32(&record, &badDib, dib.data()), ZORV_ERR_TEXT);
        EXPECT_EQ(LockCount(mem), outerLocks);

        BarcodeInfo write = WriteCode39("W", 10, 100, 200, 15);
        EXPECT_EQ(Zorv32(&record, &write), ZORV_OK);
        EXPECT_EQ(LockCount(mem), outerLocks);
        BarcodeInfo dibWrite = WriteCode39("W", 10, 0, 200, 15);
        EXPECT_EQ(ZorvDIB32(&record, &dibWrite, dib.data()), ZORV_OK);
        EXPECT_EQ(LockCount(mem), outerLocks);
        if (outerLocks == 1) GlobalUnlock(mem);
    }
    GlobalFree(mem);
}

TEST_F(EntryOperation, NothingFoundWritesEmptyResults) {
    zorv::fixture::PaintedImage image(200, 80, 8);
    ImageInfo record = image.Info();
    BarcodeInfo info = Request(ZORV_OP_READ);
    EXPECT_EQ(Zorv32(&record, &info), ZORV_NOT_FOUND);
    EXPECT_EQ(info.ResultLeft | info.ResultTop | info.ResultWidth | info.ResultHeight, 0u);
    EXPECT_EQ(info.ResultSymbology, ZORV_NO_SYMBOLOGY);
    for (char ch : info.Text) ASSERT_EQ(ch, 0);
    EXPECT_EQ(info.ResultCount, 0xA5A5A5A5u) << "a read of one leaves the count alone";

    ZorvResultEntry entries[2];
    info = Request(ZORV_OP_READ_MANY);
    info.ResultArray = entries;
    info.MaxCount = 2;
    EXPECT_EQ(Zorv32(&record, &info), ZORV_NOT_FOUND);
    EXPECT_EQ(info.ResultCount, 0u);
    EXPECT_EQ(info.ResultSymbology, ZORV_NO_SYMBOLOGY);
}

TEST_F(EntryOperation, ReadResultInTheCallersUnits) {
    zorv::fixture::PaintedImage image = Code39Image("MM12");
    ImageInfo record = image.Info(300);
    BarcodeInfo pixels = Request(ZORV_OP_READ);
    ASSERT_EQ(Zorv32(&record, &pixels), ZORV_OK);
    BarcodeInfo hundredths = Request(ZORV_OP_READ);
    hundredths.Units = ZORV_UNITS_HUNDREDTHS;
    ASSERT_EQ(Zorv32(&record, &hundredths), ZORV_OK);
    EXPECT_EQ(hundredths.ResultLeft, pixels.ResultLeft * 100 / 300);
    EXPECT_EQ(hundredths.ResultTop, pixels.ResultTop * 100 / 300);
    EXPECT_EQ(hundredths.ResultWidth, pixels.ResultWidth * 100 / 300);
    EXPECT_EQ(hundredths.ResultHeight, pixels.ResultHeight * 100 / 300);
}

// A write through a bitmap handle reaches the bitmap only when it succeeds,
// and a monochrome bitmap reads with pixel value 0 as bar.
TEST_F(EntryOperation, BitmapWriteThenRead) {
    constexpr int kWidth = 320, kHeight = 60, kStride = kWidth / 8;
    std::vector<uint8_t> white(kStride * kHeight, 0xFF);
    HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 1, white.data());
    ASSERT_NE(bitmap, nullptr);
    ImageInfo image{};
    image.XDpi = 300;

    BarcodeInfo bad = WriteCode39("lower", 20, 10, 280, 40);
    EXPECT_EQ(ZorvBitmap32(&image, &bad, bitmap), ZORV_ERR_TEXT);
    std::vector<uint8_t> bits(white.size());
    ASSERT_EQ(GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data()), static_cast<LONG>(bits.size()));
    EXPECT_EQ(bits, white) << "a failed write leaves the bitmap untouched";

    BarcodeInfo write = WriteCode39("BMP1", 20, 10, 280, 40);
    const BarcodeInfo request = write;
    ASSERT_EQ(ZorvBitmap32(&image, &write, bitmap), ZORV_OK);
    EXPECT_EQ(std::memcmp(&write, &request, sizeof write), 0) << "a write changes nothing in the record";
    GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data());
    EXPECT_NE(bits, white);
    for (int x = 0; x < kWidth; ++x) ASSERT_NE(bits[5 * kStride + x / 8] & (0x80 >> (x % 8)), 0) << "row 5, above";

    BarcodeInfo read = Request(ZORV_OP_READ);
    ASSERT_EQ(ZorvBitmap32(&image, &read, bitmap), ZORV_OK);
    EXPECT_STREQ(read.Text, "BMP1");
    std::vector<uint8_t> after(bits.size());
    GetBitmapBits(bitmap, static_cast<LONG>(after.size()), after.data());
    EXPECT_EQ(after, bits) << "a read never changes the bitmap";
    DeleteObject(bitmap);
}

// Whichever GDI call of a bitmap write fails (getting the bits, drawing,
// putting the bits back): 32, the bitmap untouched, everything released.
TEST_F(EntryOperation, BitmapWriteGdiFailures) {
    constexpr int kWidth = 160, kHeight = 40;
    std::vector<uint8_t> white(kWidth / 8 * kHeight, 0xFF);
    HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 1, white.data());
    ASSERT_NE(bitmap, nullptr);
    ImageInfo image{};
    image.XDpi = 300;
    uint16_t code = ZORV_ERR_IMAGE_SOURCE;
    int n = 0;
    for (; code != ZORV_OK && n < 100; ++n) {
        SCOPED_TRACE(n);
        BarcodeInfo write = WriteCode39("GDI1", 10, 5, 150, 30);
        write.ShowText = 1;
        zorv::testing::FailGdiAfter(n);
        code = ZorvBitmap32(&image, &write, bitmap);
        zorv::testing::FailGdiAfter(-1);
        std::vector<uint8_t> bits(white.size());
        GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data());
        if (code == ZORV_OK) {
            EXPECT_NE(bits, white);
        } else {
            EXPECT_EQ(code, ZORV_ERR_IMAGE_SOURCE);
            EXPECT_EQ(bits, white);
        }
        EXPECT_EQ(LiveGlobalHandles(), handles_);
        EXPECT_EQ(LiveGdiObjects(), gdi_ + 1);
    }
    EXPECT_EQ(code, ZORV_OK);
    EXPECT_GT(n, 3) << "the bits are got, drawn and put back";
    DeleteObject(bitmap);
}

// The size query works on its stand-in image at any writable depth and
// answers in the caller's units.
TEST_F(EntryOperation, WriteGetSizeInTheCallersUnits) {
    ImageInfo image{};
    image.bmBitsPixel = 24;   // 65535 pixels would not fit the stand-in's rows
    image.XDpi = 300;
    image.YDpi = 150;
    BarcodeInfo pixels = WriteCode39("SIZE", 300, 30, 3000, 0);
    ASSERT_EQ(ZorvWriteGetSize(&image, &pixels), ZORV_OK);
    EXPECT_EQ(pixels.ResultLeft, 300u);
    EXPECT_EQ(pixels.ResultTop, 30u);
    EXPECT_EQ(pixels.ResultHeight, 65535u - 30u) << "height 0 runs to the stand-in's last line";
    // *SIZE* and the quiet zones are 8 characters of 16 modules, 23 pixels
    // each in 3000.
    EXPECT_EQ(pixels.ResultWidth, 8u * 16 * 23);
    EXPECT_EQ(pixels.ResultSymbology, 0xA5) << "only the four result fields change";
    EXPECT_EQ(pixels.ResultCount, 0xA5A5A5A5u);

    BarcodeInfo hundredths = WriteCode39("SIZE", 100, 20, 1000, 0);
    hundredths.Units = ZORV_UNITS_HUNDREDTHS;
    ASSERT_EQ(ZorvWriteGetSize(&image, &hundredths), ZORV_OK);
    EXPECT_EQ(hundredths.ResultLeft, 100u);
    EXPECT_EQ(hundredths.ResultTop, 20u);
    EXPECT_EQ(hundredths.ResultHeight, (65535u - 30u) * 100 / 150);
    EXPECT_EQ(hundredths.ResultWidth, pixels.ResultWidth * 100 / 300);

    // dpi * 10 beyond 32 bits (bit 31 survives the resolution mask): no
    // division by a wrapped 0 on the way back.
    ImageInfo huge = image;
    huge.XDpi = 0x80000000u;
    huge.YDpi = 0;
    BarcodeInfo mm = WriteCode39("SIZE", 0, 0, 0, 0);
    mm.Units = ZORV_UNITS_MM;
    ASSERT_EQ(ZorvWriteGetSize(&huge, &mm), ZORV_OK);
    EXPECT_EQ(mm.ResultLeft | mm.ResultTop | mm.ResultWidth | mm.ResultHeight, 0u) << "under a thousandth of a mm";

    // A module width that saturates rather than wraps does not fit.
    BarcodeInfo wide = WriteCode39("SIZE", 0, 0, 0, 100);
    wide.Options = ZORV_OPT_FIXED_BAR_WIDTH;
    wide.BarWidth = 0xFFFFFFFFu;
    EXPECT_EQ(ZorvWriteGetSize(&image, &wide), ZORV_ERR_NO_FIT_X);
}

}  // namespace
