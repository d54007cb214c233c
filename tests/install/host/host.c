/* A host program of the installed library, built once through its CMake
 * package and once through pkg-config: it draws a Code 128 symbol into its
 * own 8-bit page, reads it back from the pixels, then once more from a copy
 * held in a movable global memory block (the Win32-named services of the
 * Linux build). Prints the text read; exits with 0 when all agree. */
#include <stdio.h>
#include <string.h>

#include "zorv32.h"
#include "zorv32_platform.h"

enum { kWidth = 640, kHeight = 200 };
static const char kText[] = "Host 4711-A";
static uint8_t page[kHeight][kWidth];

static ImageInfo Describe(void* pixels) {
    ImageInfo image;
    memset(&image, 0, sizeof image);
    image.bmWidth = kWidth;
    image.bmHeight = kHeight;
    image.bmWidthBytes = kWidth;
    image.bmPlanes = 1;
    image.bmBitsPixel = 8;
    image.bmBits = pixels;
    image.XDpi = image.YDpi = 200;
    image.InfoSize = sizeof image;
    return image;
}

static int Read(ImageInfo* image, const char* how) {
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Units = ZORV_UNITS_PIXELS;
    const uint16_t code = Zorv32(image, &info);
    if (code != ZORV_OK || info.ResultSymbology != ZORV_CODE128 ||
        strncmp(info.Text, kText, sizeof info.Text) != 0) {
        fprintf(stderr, "%s: read result %u, symbology %u, text \"%.64s\"\n", how,
                (unsigned)code, (unsigned)info.ResultSymbology, info.Text);
        return 0;
    }
    printf("%s: code128 \"%.64s\" at %u,%u %ux%u\n", how, info.Text, (unsigned)info.ResultLeft,
           (unsigned)info.ResultTop, (unsigned)info.ResultWidth, (unsigned)info.ResultHeight);
    return 1;
}

int main(void) {
    if (ZorvGetVersion32() >> 16 != 4) {
        fprintf(stderr, "unexpected library version 0x%08x\n", (unsigned)ZorvGetVersion32());
        return 1;
    }

    memset(page, 255, sizeof page);
    ImageInfo image = Describe(page);
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Operation = ZORV_OP_WRITE;
    info.Symbology = ZORV_CODE128;
    info.Units = ZORV_UNITS_PIXELS;
    info.Left = 40;
    info.Top = 30;
    info.Width = kWidth - 80;
    info.Height = kHeight - 60;
    strcpy(info.Text, kText);
    uint16_t code = Zorv32(&image, &info);
    if (code != ZORV_OK) {
        fprintf(stderr, "write result %u\n", (unsigned)code);
        return 1;
    }
    if (!Read(&image, "pixels")) return 1;

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof page);
    void* bits = block ? GlobalLock(block) : NULL;
    if (!bits) {
        fprintf(stderr, "no global memory\n");
        return 1;
    }
    memcpy(bits, page, sizeof page);
    GlobalUnlock(block);
    ImageInfo handle = Describe(NULL);
    handle.BitsHandle = (uint32_t)(uintptr_t)block;
    const int ok = Read(&handle, "handle");
    GlobalFree(block);
    return ok ? 0 : 1;
}
