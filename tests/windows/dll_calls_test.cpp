// The shipped DLL on the system's own objects: pixels in movable global
// memory (the lock count is the same after every call as before), GDI
// bitmaps made by CreateBitmap and CreateCompatibleBitmap, device-independent
// bitmaps, and human-readable text drawn by the system's GDI.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zorv32.h"

namespace {

BarcodeInfo Request(uint8_t operation, uint8_t symbology, const char* text, uint32_t left, uint32_t top,
                    uint32_t width, uint32_t height) {
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Operation = operation;
    info.Symbology = symbology;
    info.Units = ZORV_UNITS_PIXELS;
    info.Left = left;
    info.Top = top;
    info.Width = width;
    info.Height = height;
    info.MinLength = 1;
    std::strncpy(info.Text, text, sizeof info.Text - 1);
    return info;
}

BarcodeInfo Read() { return Request(ZORV_OP_READ, ZORV_NO_SYMBOLOGY, "", 0, 0, 0, 0); }

std::string TextOf(const BarcodeInfo& info) { return std::string(info.Text, strnlen(info.Text, sizeof info.Text)); }

UINT LockCount(HGLOBAL h) { return GlobalFlags(h) & GMEM_LOCKCOUNT; }

// An 8-bit image in a movable global block, handed over by its handle
// only (bmBits 0): every call locks it for itself and unlocks it again.
TEST(DllGlobalMemory, LockCountIsUnchangedByEveryCall) {
    const uint32_t width = 420, height = 120, stride = 420;
    HGLOBAL pixels = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, stride * height);
    ASSERT_NE(pixels, nullptr);
    ImageInfo image{};
    image.bmWidth = width;
    image.bmHeight = height;
    image.bmWidthBytes = stride;
    image.bmPlanes = 1;
    image.bmBitsPixel = 8;
    image.Lines = height;
    image.XDpi = image.YDpi = 300;
    image.InfoSize = sizeof image;
    image.BitsHandle = uint32_t(reinterpret_cast<uintptr_t>(pixels));
    ASSERT_EQ(LockCount(pixels), 0u);

    // Writes and reads, with a failure after validation among them.
    BarcodeInfo write = Request(ZORV_OP_WRITE, ZORV_CODE128, "Zorv 32", 10, 10, 400, 100);
    EXPECT_EQ(Zorv32(&image, &write), 0);
    EXPECT_EQ(LockCount(pixels), 0u);
    BarcodeInfo read = Read();
    EXPECT_EQ(Zorv32(&image, &read), 0);
    EXPECT_EQ(TextOf(read), "Zorv 32");
    EXPECT_EQ(LockCount(pixels), 0u);
    BarcodeInfo bad = Request(ZORV_OP_WRITE, ZORV_EAN13, "12X", 10, 10, 400, 100);
    EXPECT_EQ(Zorv32(&image, &bad), ZORV_ERR_TEXT);
    EXPECT_EQ(LockCount(pixels), 0u);

    // The same block as the pixels of a device-independent bitmap with a
    // 40-byte header and a grey palette, rows top-down.
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = LONG(width);
    header->biHeight = -LONG(height);
    header->biPlanes = 1;
    header->biBitCount = 8;
    auto* palette = reinterpret_cast<RGBQUAD*>(dib.data() + sizeof(BITMAPINFOHEADER));
    for (int i = 0; i < 256; ++i) palette[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    BarcodeInfo dibRead = Read();
    EXPECT_EQ(ZorvDIB32(&image, &dibRead, dib.data()), 0);
    EXPECT_EQ(TextOf(dibRead), "Zorv 32");
    EXPECT_EQ(LockCount(pixels), 0u);

    EXPECT_EQ(GlobalFree(pixels), nullptr);
}

// A bitmap's bits as a vector, rows top first.
std::vector<uint8_t> BitsOf(HBITMAP bitmap) {
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    std::vector<uint8_t> bits(size_t(bm.bmWidthBytes) * bm.bmHeight);
    GetBitmapBits(bitmap, LONG(bits.size()), bits.data());
    return bits;
}

// 1-bit bitmaps from CreateBitmap and from CreateCompatibleBitmap on a
// memory context (monochrome): written to, then read back. Pixel value 0 is
// bar.
TEST(DllBitmap, MonochromeBitmapsWriteAndReadBack) {
    HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_NE(memory, nullptr);
    const int width = 480, height = 90;
    struct Case {
        const char* how;
        HBITMAP bitmap;
    } cases[] = {
        {"CreateBitmap", CreateBitmap(width, height, 1, 1, nullptr)},
        {"CreateCompatibleBitmap", CreateCompatibleBitmap(memory, width, height)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_NE(c.bitmap, nullptr);
        BITMAP bm{};
        ASSERT_EQ(GetObjectA(c.bitmap, sizeof bm, &bm), int(sizeof bm));
        ASSERT_EQ(bm.bmBitsPixel, 1);
        std::vector<uint8_t> white(size_t(bm.bmWidthBytes) * height, 0xFF);
        ASSERT_NE(SetBitmapBits(c.bitmap, DWORD(white.size()), white.data()), 0);

        ImageInfo image{};
        image.XDpi = image.YDpi = 300;
        // Code 39 "AB" with check: 3 characters, 16 x (3 + 4) = 112 modules;
        // mw 4 from a 448-pixel rectangle.
        BarcodeInfo write = Request(ZORV_OP_WRITE, ZORV_CODE39, "AB", 8, 5, 448, 80);
        write.CheckDigit = 1;
        ASSERT_EQ(ZorvBitmap32(&image, &write, c.bitmap), 0);

        const std::vector<uint8_t> bits = BitsOf(c.bitmap);
        auto isBar = [&](int x, int y) { return ((bits[size_t(y) * bm.bmWidthBytes + x / 8] >> (7 - x % 8)) & 1) == 0; };
        // The first bar starts after the 15-module quiet zone, on every row
        // of the rectangle and on none outside it.
        const int firstBar = 8 + 15 * 4;
        for (int y : {5, 40, 84}) {
            EXPECT_TRUE(isBar(firstBar, y)) << y;
            EXPECT_FALSE(isBar(firstBar - 1, y)) << y;
        }
        EXPECT_FALSE(isBar(firstBar, 4));
        EXPECT_FALSE(isBar(firstBar, 85));

        BarcodeInfo read = Read();
        read.CheckDigit = 1;
        EXPECT_EQ(ZorvBitmap32(&image, &read, c.bitmap), 0);
        EXPECT_EQ(read.ResultSymbology, ZORV_CODE39);
        EXPECT_EQ(TextOf(read), "AB");
        DeleteObject(c.bitmap);
    }
    DeleteDC(memory);
}

// A bitmap compatible with the screen has the display's depth (32 bits per
// pixel under a headless Wine): writing is accepted there and draws bars
// black and spaces white; a read needs 1, 4, 8 or 24 bits.
TEST(DllBitmap, ScreenCompatibleBitmapTakesAWrite) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 60);
    ReleaseDC(nullptr, screen);
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(bitmap, sizeof bm, &bm), int(sizeof bm));
    ImageInfo image{};
    image.XDpi = image.YDpi = 300;
    BarcodeInfo write = Request(ZORV_OP_WRITE, ZORV_I2OF5, "1234", 0, 0, 81 * 3, 60);
    const uint16_t code = ZorvBitmap32(&image, &write, bitmap);
    if (bm.bmBitsPixel != 16 && bm.bmBitsPixel != 32) {
        EXPECT_EQ(code, 0);
    } else {
        ASSERT_EQ(code, 0);
        const std::vector<uint8_t> bits = BitsOf(bitmap);
        const size_t bytes = bm.bmBitsPixel / 8;
        auto pixel = [&](int x, int y) {
            uint32_t v = 0;
            std::memcpy(&v, &bits[size_t(y) * bm.bmWidthBytes + x * bytes], bytes);
            return v;
        };
        // Quiet zone 18 modules, then the start pattern's first bar.
        const uint32_t white = bytes == 4 ? 0xFFFFFFu : 0xFFFFu;
        EXPECT_EQ(pixel(18 * 3 - 1, 30) & white, white);
        EXPECT_EQ(pixel(18 * 3, 30) & white, 0u);
        BarcodeInfo read = Read();
        EXPECT_EQ(ZorvBitmap32(&image, &read, bitmap), ZORV_ERR_DEPTH);
    }
    DeleteObject(bitmap);
}

// Text drawn by the system's GDI into a GDI bitmap: every glyph pixel lies in
// the text band and inside the justified group's target width, and the
// group reaches across that width; the bars end at the band.
TEST(DllText, GlyphsStayInTheTextBandAndSpanTheGroup) {
    const int left = 6, mw = 2, width = left + 176 * mw + 6, height = 104;
    HBITMAP bitmap = CreateBitmap(width, height, 1, 1, nullptr);
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    std::vector<uint8_t> white(size_t(bm.bmWidthBytes) * height, 0xFF);
    SetBitmapBits(bitmap, DWORD(white.size()), white.data());

    ImageInfo image{};
    image.XDpi = image.YDpi = 300;
    BarcodeInfo write = Request(ZORV_OP_WRITE, ZORV_CODE39, "CODE39", left, 0, 176 * mw, 100);
    write.CheckDigit = 1;
    write.ShowText = 1;
    ASSERT_EQ(ZorvBitmap32(&image, &write, bitmap), 0);
    const std::vector<uint8_t> bits = BitsOf(bitmap);
    auto isBar = [&](int x, int y) { return ((bits[size_t(y) * bm.bmWidthBytes + x / 8] >> (7 - x % 8)) & 1) == 0; };

    // Bars: every row above the band as row 0.
    const int band = 100 - 10 * mw;
    for (int y = 1; y < band; ++y)
        for (int x = 0; x < width; ++x) ASSERT_EQ(isBar(x, y), isBar(x, 0)) << x << "," << y;
    // Glyphs: the six data characters (the check character is not printed)
    // under the characters' 15-module cells from 30 modules in.
    const int groupLeft = left + 30 * mw, groupRight = groupLeft + 6 * 15 * mw;
    int glyphs = 0, minX = width, maxX = -1;
    for (int y = band; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (isBar(x, y)) {
                ASSERT_LT(y, 100) << "below the rectangle at " << x;
                ++glyphs;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    EXPECT_GT(glyphs, 100);
    EXPECT_GE(minX, groupLeft);
    EXPECT_LT(maxX, groupRight);
    EXPECT_LT(minX, groupLeft + 15 * mw);   // the first glyph in the first cell
    EXPECT_GT(maxX, groupRight - 15 * mw);  // the last glyph in the last cell

    BarcodeInfo read = Read();
    read.CheckDigit = 1;
    EXPECT_EQ(ZorvBitmap32(&image, &read, bitmap), 0);
    EXPECT_EQ(TextOf(read), "CODE39");
    DeleteObject(bitmap);
}

}  // namespace
