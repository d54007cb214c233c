// The exported entry points: defaults, the version, what each entry point
// refuses before and during validation, the records it builds, and that
// every path releases what it took and writes nothing back on failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "api/call_state.h"
#include "api/platform.h"
#include "api/platform_test_hooks.h"
#include "fixtures/releases_everything.h"
#include "api/validate.h"
#include "zorv32.h"

namespace {

using zorv::fixture::HandleValue;
using zorv::fixture::LockCount;
using zorv::State;
using zorv::testing::FailAllocAfter;
using zorv::testing::FailGdiAfter;
using zorv::testing::FailLockAfter;
using zorv::testing::LiveGdiObjects;
using zorv::testing::LiveGlobalHandles;


// Every test starts and ends with nothing of the library's allocated and no
// failure armed.
class EntryPoint : public zorv::fixture::ReleasesEverything {};

// A request with sentinels in every result field, to see what is written back.
BarcodeInfo ReadRequest() {
    BarcodeInfo info;
    // Must come before the sentinels, because it fills the result fields and Text with its own
    // defaults.
    ZorvInit32(&info, sizeof info);
    info.Units = ZORV_UNITS_PIXELS;
    info.ResultLeft = info.ResultTop = info.ResultWidth = info.ResultHeight = 0xA5A5A5A5u;
    info.ResultSymbology = 0xA5;
    info.ResultCount = 0xA5A5A5A5u;
    std::memset(info.Text, 0xA5, sizeof info.Text);
    return info;
}

// A white 8-bit image in a vector.
struct Image {
    // image.bmBits points into this vector, so a copied Image would still refer to the pixels of
    // the original.
    std::vector<uint8_t> bits;
    ImageInfo image{};
    Image(uint32_t width, uint32_t height, uint16_t bpp = 8) {
        // Rows are rounded up to 4 bytes: 37 pixels at 8 bits are 296 bits, and (296 + 31) / 32 *
        // 4 gives 40 bytes.
        const uint32_t stride = (width * bpp + 31) / 32 * 4;
        bits.assign(size_t(stride) * height, 0xFF);
        image.bmWidth = width;
        image.bmHeight = height;
        image.bmWidthBytes = stride;
        image.bmPlanes = 1;
        image.bmBitsPixel = bpp;
        image.bmBits = bits.data();
        image.XDpi = 300;
        image.InfoSize = sizeof(ImageInfo);
    }
};

// The same pixels in a movable block, handed over by BitsHandle.
struct HandleImage : Image {
    // Owned by this object and freed in the destructor. A copy would free the same block a second
    // time.
    HGLOBAL mem;
    HandleImage(uint32_t width, uint32_t height) : Image(width, height) {
        mem = GlobalAlloc(GHND, bits.size());
        std::memcpy(GlobalLock(mem), bits.data(), bits.size());
        // Leaves the lock count at 0, the value the tests expect to find again after a call.
        GlobalUnlock(mem);
        // The pointer is cleared so that the handle is the only source of pixels. The vector keeps
        // its own copy, which WorkingCopyFailuresGive92 uses for its cases without a handle.
        image.bmBits = nullptr;
        image.BitsHandle = HandleValue(mem);
    }
    ~HandleImage() { GlobalFree(mem); }
};

// The high word holds 4 and the low word 0x34, which is 52.
TEST(ZorvGetVersion32, IsFourBuild52) { EXPECT_EQ(ZorvGetVersion32(), 0x00040034u); }

TEST(ZorvInit32, FillsTheDefaults) {
    BarcodeInfo info;
    // A nonzero fill makes a field that ZorvInit32 forgets show up, even where the default is 0.
    std::memset(&info, 0xEE, sizeof info);
    // 200 is more than the record holds, so the StructSize expected below is the 148 bytes really
    // filled, not the size passed in.
    ASSERT_EQ(ZorvInit32(&info, 200), ZORV_OK);
    EXPECT_EQ(info.StructSize, 148u);
    // Fields joined with | give 0 only if all of them are 0, so one line checks the group.
    EXPECT_EQ(info.Left | info.Top | info.Width | info.Height, 0u);
    EXPECT_EQ(info.ResultLeft | info.ResultTop | info.ResultWidth | info.ResultHeight, 0u);
    EXPECT_EQ(info.SymbologyMask, 0xFFFFFFFFu);
    EXPECT_EQ(info.Directions, 0x0F);
    EXPECT_EQ(info.Operation, ZORV_OP_READ);
    EXPECT_EQ(info.Symbology, 0xFF);
    EXPECT_EQ(info.Units, ZORV_UNITS_HUNDREDTHS);
    EXPECT_EQ(info.CheckDigit, 0);
    EXPECT_EQ(info.ShowText, 0);
    EXPECT_EQ(info.ResultSymbology, 0xFF);
    EXPECT_EQ(info.LineSkip, 9);
    EXPECT_EQ(info.MinLength, 4);
    EXPECT_EQ(info.MaxLength, 0);
    EXPECT_EQ(info.Reserved50[0] | info.Reserved50[1] | info.Reserved66[0] | info.Reserved66[1], 0);
    EXPECT_EQ(info.ResultArray, nullptr);
    EXPECT_EQ(info.MaxCount, 0u);
    EXPECT_EQ(info.ResultCount, 0u);
    EXPECT_EQ(info.TraceGap, 3);
    for (char ch : info.Text) ASSERT_EQ(ch, 0);
    EXPECT_EQ(info.Options, 0u);
    EXPECT_EQ(info.BarColor, 0u);
    EXPECT_EQ(info.SpaceColor, 0xFFFFFFFFu);
    EXPECT_EQ(info.BarWidth, 0u);
}

TEST(ZorvInit32, CopiesOnlyTheGivenSize) {
    struct Case {
        uint32_t size;
        uint16_t code;
        uint32_t written;   // bytes of the record changed
    };
    // Below 4 bytes there is no room for StructSize: refused, nothing written.
    const Case cases[] = {{200, ZORV_OK, 148}, {148, ZORV_OK, 148}, {137, ZORV_OK, 137}, {100, ZORV_OK, 100},
                          {4, ZORV_OK, 4},     {3, ZORV_ERR_NO_INFO, 0}, {0, ZORV_ERR_NO_INFO, 0}};
    BarcodeInfo defaults;
    ZorvInit32(&defaults, sizeof defaults);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The 8 extra bytes lie just behind the record. With size 200 a copy that trusted the
        // caller's size would run into them and fail the 0xEE check below.
        uint8_t bytes[sizeof(BarcodeInfo) + 8];
        std::memset(bytes, 0xEE, sizeof bytes);
        auto* info = reinterpret_cast<BarcodeInfo*>(bytes);
        ASSERT_EQ(ZorvInit32(info, c.size), c.code);
        // StructSize differs from the defaults when the size is short, so it is checked by itself
        // and the comparison starts at byte 4. For size 137 that leaves 133 bytes to compare.
        if (c.written >= 4) {
            EXPECT_EQ(info->StructSize, c.written);
            EXPECT_EQ(std::memcmp(bytes + 4, reinterpret_cast<uint8_t*>(&defaults) + 4, c.written - 4), 0);
        }
        // Starts at the first byte that must be unchanged. For the refused sizes 3 and 0 that is
        // byte 0, so the whole buffer is covered.
        for (size_t i = c.written; i < sizeof bytes; ++i) ASSERT_EQ(bytes[i], 0xEE) << "byte " << i;
    }
    EXPECT_EQ(ZorvInit32(nullptr, 148), ZORV_ERR_NO_INFO);
}

// A record of 100 bytes: validation ignores what lies beyond it.
TEST(ZorvInit32, ShortRecordKeepsTheGatedFieldsOut) {
    uint8_t bytes[sizeof(BarcodeInfo)];
    // ZorvInit32 writes only the first 100 bytes, so the rest stays 0xEE. Validation that read
    // past StructSize would carry 0xEE bytes into State instead of the defaults expected below.
    std::memset(bytes, 0xEE, sizeof bytes);
    auto* info = reinterpret_cast<BarcodeInfo*>(bytes);
    ASSERT_EQ(ZorvInit32(info, 100), ZORV_OK);
    info->Units = ZORV_UNITS_PIXELS;
    Image img(40, 10);
    // Called directly, without an entry point around it, so that State can be examined just as
    // validation leaves it.
    ASSERT_EQ(zorv::ValidateCall(&img.image, info), ZORV_OK);
    EXPECT_EQ(State.Options, 0u);
    EXPECT_EQ(State.BarColor, 0u);
    EXPECT_EQ(State.SpaceColor, 0xFFFFFFFFu);
    EXPECT_EQ(State.OptionBit10, 0u);
}

// Failures of validation reach the caller with nothing written back, and a
// pixel handle locked on the way is unlocked again.
TEST_F(EntryPoint, ValidationFailuresWriteNothingBack) {
    struct Case {
        // Shown by SCOPED_TRACE when a case fails.
        const char* name;
        void (*change)(ImageInfo&, BarcodeInfo&);
        uint16_t code;
    };
    // The starting point is a valid read of a 40 x 10 image at 8 bits, and a case spoils one thing
    // in it. Stride 39 is one byte short of 40 pixels, and left 40 is the first column outside the
    // image. "result array" needs only the operation, since ZorvInit32 leaves ResultArray null.
    // "no pixels" clears the handle while bmBits is already null.
    const Case cases[] = {
        {"no pixels", [](ImageInfo& i, BarcodeInfo&) { i.BitsHandle = 0; }, ZORV_ERR_NO_PIXELS},
        {"operation", [](ImageInfo&, BarcodeInfo& b) { b.Operation = 7; }, ZORV_ERR_OPERATION},
        {"planes", [](ImageInfo& i, BarcodeInfo&) { i.bmPlanes = 0; }, ZORV_ERR_PLANES},
        {"stride", [](ImageInfo& i, BarcodeInfo&) { i.bmWidthBytes = 39; }, ZORV_ERR_STRIDE},
        {"resolution", [](ImageInfo& i, BarcodeInfo& b) { i.XDpi = 0; b.Units = ZORV_UNITS_MM; }, ZORV_ERR_NO_RESOLUTION},
        {"left", [](ImageInfo&, BarcodeInfo& b) { b.Left = 40; }, ZORV_ERR_NO_FIT_X},
        {"result array", [](ImageInfo&, BarcodeInfo& b) { b.Operation = ZORV_OP_READ_MANY; }, ZORV_ERR_NO_RESULT_ARRAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandleImage img(40, 10);
        BarcodeInfo info = ReadRequest();
        c.change(img.image, info);
        // Taken after the change, so the comparison sees only what the call itself did to the
        // record.
        const BarcodeInfo before = info;
        EXPECT_EQ(Zorv32(&img.image, &info), c.code);
        EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
        EXPECT_EQ(LockCount(img.mem), 0u);
    }
    Image img(40, 10);
    BarcodeInfo info = ReadRequest();
    EXPECT_EQ(Zorv32(nullptr, &info), ZORV_ERR_NO_IMAGE);
    EXPECT_EQ(Zorv32(&img.image, nullptr), ZORV_ERR_NO_INFO);
}

// The working copy of a read cannot be made: 92, nothing written back,
// nothing left allocated or locked.
TEST_F(EntryPoint, WorkingCopyFailuresGive92) {
    struct Case {
        const char* name;
        bool byHandle;
        // The number of calls let through before one fails: 0 fails the first, 1 the second, and
        // -1 none. With pixels by handle, the caller's block is locked first and the copy second,
        // hence the different codes for failLock 0 and 1.
        int failAlloc, failLock;
        uint16_t code;
        // The default lets the cases for a single read leave this field out.
        uint8_t operation = ZORV_OP_READ;
    };
    const Case cases[] = {
        {"allocation", false, 0, -1, ZORV_ERR_MEMORY},
        {"lock", false, -1, 0, ZORV_ERR_MEMORY},
        {"allocation, pixels by handle", true, 0, -1, ZORV_ERR_MEMORY},
        {"lock of the copy, pixels by handle", true, -1, 1, ZORV_ERR_MEMORY},
        {"lock of the caller's handle", true, -1, 0, ZORV_ERR_NO_PIXELS},
        // A read of several writes its empty results on every other code.
        {"allocation, read several", false, 0, -1, ZORV_ERR_MEMORY, ZORV_OP_READ_MANY},
    };
    ZorvResultEntry entries[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built before the failures are armed, because its constructor allocates and locks a block
        // of its own.
        HandleImage img(40, 10);
        if (!c.byHandle) {
            // Points the call at the vector. The block in img.mem still exists but is no longer
            // part of the request.
            img.image.bmBits = img.bits.data();
            img.image.BitsHandle = 0;
        }
        BarcodeInfo info = ReadRequest();
        info.Operation = c.operation;
        // Set for single reads as well, so that the read of several gets past the check for a
        // missing result array and reaches the allocation.
        info.ResultArray = entries;
        info.MaxCount = 2;
        const BarcodeInfo before = info;
        // Counted with the image's own block already live, so equality afterwards means that the
        // call left nothing behind.
        const uint32_t live = LiveGlobalHandles();
        FailAllocAfter(c.failAlloc);
        FailLockAfter(c.failLock);
        EXPECT_EQ(Zorv32(&img.image, &info), c.code);
        // Disarmed before the checks and before the next case builds its image.
        FailAllocAfter(-1);
        FailLockAfter(-1);
        EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
        EXPECT_EQ(LiveGlobalHandles(), live);
        EXPECT_EQ(LockCount(img.mem), 0u);
    }
}

// Image sizes are formed in 64 bits: one beyond 32 bits, or one no process
// can allocate, is refused with 92 before any pixel is read.
TEST_F(EntryPoint, ImagesTooLargeForMemoryGive92) {
    // Only a non-null address is needed. Four bytes are enough because the call has to be refused
    // before it reads a row.
    static uint8_t pixel[4];
    ImageInfo image{};
    image.bmWidth = 65536;
    // The product is 4295032832. Kept in 32 bits it would wrap to 65536, a size that is easily
    // allocated, and the call would go on with a block far too small.
    image.bmHeight = 65537;   // 65537 x 65536 bytes: just beyond 32 bits
    image.bmWidthBytes = 65536;
    image.bmPlanes = 1;
    image.bmBitsPixel = 8;
    image.bmBits = pixel;
    BarcodeInfo info = ReadRequest();
    const BarcodeInfo before = info;
    EXPECT_EQ(Zorv32(&image, &info), ZORV_ERR_MEMORY);
    // 2.6 GB to copy (a read of 8 or 24 bits copies nothing: it classifies
    // the pixels into a plane of one bit each).
    image.bmHeight = 40000;
    // 40000 rows of 65536 bytes are 2621440000 bytes. That still fits in 32 bits, so this case
    // does not depend on the overflow above.
    image.bmBitsPixel = 1;
    EXPECT_EQ(Zorv32(&image, &info), ZORV_ERR_MEMORY);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
}

// ---- Device-independent bitmaps --------------------------------------------

// A packed header and colour table; entry i of the table is (i, 255 - i, i / 2).
std::vector<uint8_t> DibHeader40(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = BI_RGB) {
    // Room for 256 entries whatever the depth. A 4-bit header thus has more entries behind it than
    // it may use, which lets DibHeaderAndPaletteTaken check that copying stops after 16.
    std::vector<uint8_t> dib(40 + 256 * 4, 0);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    h.biCompression = compression;
    // A count of 2 contradicts the 16 and 256 entries that DibHeaderAndPaletteTaken expects, so
    // code that relied on it would be noticed.
    h.biClrUsed = 2;   // not consulted
    std::memcpy(dib.data(), &h, sizeof h);
    for (int i = 0; i < 256; ++i) {
        dib[40 + 4 * i] = static_cast<uint8_t>(i);
        dib[40 + 4 * i + 1] = static_cast<uint8_t>(255 - i);
        dib[40 + 4 * i + 2] = static_cast<uint8_t>(i / 2);
        // Nonzero on purpose: the copied palette must have 0 in its reserved byte, so this one may
        // not be carried over.
        dib[40 + 4 * i + 3] = 0xEE;
    }
    return dib;
}

std::vector<uint8_t> DibHeader12(uint16_t width, uint16_t height, uint16_t bitCount) {
    // Entries here have three bytes and no reserved one. The colours equal those of DibHeader40,
    // so the same expectations serve both formats.
    std::vector<uint8_t> dib(12 + 256 * 3, 0);
    BITMAPCOREHEADER h{};
    h.bcSize = 12;
    h.bcWidth = width;
    h.bcHeight = height;
    h.bcPlanes = 1;
    h.bcBitCount = bitCount;
    std::memcpy(dib.data(), &h, sizeof h);
    for (int i = 0; i < 256; ++i) {
        dib[12 + 3 * i] = static_cast<uint8_t>(i);
        dib[12 + 3 * i + 1] = static_cast<uint8_t>(255 - i);
        dib[12 + 3 * i + 2] = static_cast<uint8_t>(i / 2);
    }
    return dib;
}

TEST_F(EntryPoint, DibHeadersRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        uint8_t operation;
        uint16_t code;
    };
    std::vector<uint8_t> size64 = DibHeader40(16, 16, 8);
    // Changes the low byte of biSize, so the size reads 64 instead of 40 while the rest of the
    // header stays valid.
    size64[0] = 64;
    // The last two cases pass 32 bits in different ways. A row of 0x7FFFFFFF pixels at 32 bits is
    // already about 8.6 GB. A row of 65536 pixels at 24 bits is just 196608 bytes, but 30000 of
    // them make 5898240000. The negative height there must count as 30000 rows.
    const Case cases[] = {
        {"header size 64", size64, ZORV_OP_READ, ZORV_ERR_IMAGE_SOURCE},
        {"40 bytes, 2 bits", DibHeader40(16, 16, 2), ZORV_OP_READ, ZORV_ERR_DEPTH},
        {"12 bytes, 16 bits", DibHeader12(16, 16, 16), ZORV_OP_WRITE, ZORV_ERR_DEPTH},
        {"12 bytes, 32 bits", DibHeader12(16, 16, 32), ZORV_OP_WRITE, ZORV_ERR_DEPTH},
        {"run-length 8", DibHeader40(16, 16, 8, BI_RLE8), ZORV_OP_READ, ZORV_ERR_IMAGE_SOURCE},
        {"run-length 4", DibHeader40(16, 16, 4, BI_RLE4), ZORV_OP_WRITE, ZORV_ERR_IMAGE_SOURCE},
        {"bit fields at 8 bits", DibHeader40(16, 16, 8, BI_BITFIELDS), ZORV_OP_READ, ZORV_ERR_IMAGE_SOURCE},
        {"bit fields at 24 bits", DibHeader40(16, 16, 24, BI_BITFIELDS), ZORV_OP_READ, ZORV_ERR_IMAGE_SOURCE},
        {"other compression", DibHeader40(16, 16, 24, 4), ZORV_OP_WRITE, ZORV_ERR_IMAGE_SOURCE},
        // Accepted headers reach validation: symbology 5 shows it.
        {"bit fields at 16 bits", DibHeader40(16, 16, 16, BI_BITFIELDS), ZORV_OP_WRITE, ZORV_ERR_SYMBOLOGY},
        {"bit fields at 32 bits", DibHeader40(16, 16, 32, BI_BITFIELDS), ZORV_OP_WRITE, ZORV_ERR_SYMBOLOGY},
        {"bit fields, 32-bit read", DibHeader40(16, 16, 32, BI_BITFIELDS), ZORV_OP_READ, ZORV_ERR_DEPTH},
        {"12 bytes, 24 bits", DibHeader12(16, 16, 24), ZORV_OP_WRITE, ZORV_ERR_SYMBOLOGY},
        // Rows or images that do not fit in 32 bits.
        {"row beyond 32 bits", DibHeader40(0x7FFFFFFF, 1, 32), ZORV_OP_READ, ZORV_ERR_MEMORY},
        {"image beyond 32 bits", DibHeader40(65536, -30000, 24), ZORV_OP_READ, ZORV_ERR_MEMORY},
    };
    // Large enough for 16 x 16 pixels at 32 bits, the deepest of the small images.
    static uint8_t pixels[16 * 16 * 4];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageInfo image{};
        image.bmBits = pixels;
        BarcodeInfo info = ReadRequest();
        info.Operation = c.operation;
        // Set in the read cases too, where the codes expected come from the header or the depth
        // and not from the symbology.
        info.Symbology = 5;
        const BarcodeInfo before = info;
        EXPECT_EQ(ZorvDIB32(&image, &info, c.header.data()), c.code);
        EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    }
    ImageInfo image{};
    BarcodeInfo info = ReadRequest();
    const std::vector<uint8_t> header = DibHeader40(16, 16, 8);
    EXPECT_EQ(ZorvDIB32(nullptr, &info, header.data()), ZORV_ERR_NO_IMAGE);
    // This image has no pixels either, so the code also shows that a missing header is reported
    // ahead of missing pixels.
    EXPECT_EQ(ZorvDIB32(&image, &info, nullptr), ZORV_ERR_IMAGE_SOURCE);
}

// What ZorvDIB32 takes from the header and the caller's ImageInfo, seen in
// CallState after a call that stops in validation.
TEST_F(EntryPoint, DibHeaderAndPaletteTaken) {
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        // The number of palette entries follows the depth: 2, 16, 256, or 0 at 24 bits. Width and
        // height are expected without their sign. Strides are rounded to 4 bytes, so 37 pixels
        // take 40 bytes at 8 bits, 20 at 4 bits, 8 at 1 bit and 112 at 24 bits.
        uint32_t entries, width, height, stride;
        uint16_t bitCount;
        uint32_t headerSize;
        // Keeps the sign, unlike height: a top-down image stays -30 in the palette header while
        // LocalImageInfo gets 30.
        int32_t dibHeight;
    };
    const Case cases[] = {
        {"40 bytes, 8 bits, top-down", DibHeader40(37, -30, 8), 256, 37, 30, 40, 8, 40, -30},
        {"40 bytes, 4 bits", DibHeader40(37, 30, 4), 16, 37, 30, 20, 4, 40, 30},
        {"40 bytes, 1 bit", DibHeader40(37, 30, 1), 2, 37, 30, 8, 1, 40, 30},
        {"40 bytes, 24 bits", DibHeader40(-37, 30, 24), 0, 37, 30, 112, 24, 40, 30},
        {"12 bytes, 4 bits", DibHeader12(37, 30, 4), 16, 37, 30, 20, 4, 12, 30},
        {"12 bytes, 8 bits", DibHeader12(37, 30, 8), 256, 37, 30, 40, 8, 12, 30},
    };
    static uint8_t pixels[64];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageInfo image{};
        image.bmBits = pixels;
        // The bits above the resolution must arrive unchanged in the local record, so the field is
        // compared as a whole further down.
        image.XDpi = 0x60000000u | 300;
        image.YDpi = 200;
        image.LsbFirst = 1;
        image.bmWidth = 999;   // the geometry comes from the header
        BarcodeInfo info = ReadRequest();
        // No such operation exists, so validation stops the call after ZorvDIB32 has built its
        // records and before any pixel is used.
        info.Operation = 9;
        // Old contents that must be gone afterwards. Without them, palette entries that were never
        // written could pass as zero.
        std::memset(&State.PaletteInfo, 0x77, sizeof State.PaletteInfo);
        ASSERT_EQ(ZorvDIB32(&image, &info, c.header.data()), ZORV_ERR_OPERATION);

        const zorv::DibHeader& h = State.PaletteInfo.header;
        EXPECT_EQ(h.biSize, c.headerSize);
        EXPECT_EQ(h.biHeight, c.dibHeight);
        EXPECT_EQ(h.biBitCount, c.bitCount);
        EXPECT_EQ(h.biCompression | h.biSizeImage | h.biClrImportant, 0u);
        // Goes through all 256 entries, not only those given. At 4 bits, entry 15 must be blue 15,
        // green 240, red 7, and entry 16 onward must be 0.
        for (uint32_t i = 0; i < 256; ++i) {
            const zorv::PaletteEntry& e = State.PaletteInfo.colours[i];
            const bool given = i < c.entries;
            ASSERT_EQ(e.blue, given ? i : 0) << i;
            ASSERT_EQ(e.green, given ? 255 - i : 0) << i;
            ASSERT_EQ(e.red, given ? i / 2 : 0) << i;
            ASSERT_EQ(e.reserved, 0) << i;
        }
        const ImageInfo& local = State.LocalImageInfo;
        EXPECT_EQ(local.bmWidth, c.width);
        EXPECT_EQ(local.bmHeight, c.height);
        EXPECT_EQ(local.Lines, c.height);
        EXPECT_EQ(local.bmWidthBytes, c.stride);
        EXPECT_EQ(local.bmBitsPixel, c.bitCount);
        EXPECT_EQ(local.bmPlanes, 1);
        EXPECT_EQ(local.bmBits, pixels);
        EXPECT_EQ(local.XDpi, image.XDpi);
        EXPECT_EQ(local.YDpi, 200u);
        EXPECT_EQ(local.LsbFirst, 1);
        // The caller left InfoSize at 0, so the 48 is filled in by the call and not copied.
        EXPECT_EQ(local.InfoSize, 48u);
    }
}

TEST_F(EntryPoint, DibOneBitPaletteDecidesThePolarity) {
    struct Case {
        uint8_t entry0, entry1;
        uint8_t zeroIsBar;
    };
    // In these four cases the result follows entry 1: 0x00 gives 0, while 0xFF and 0x80 give 1.
    // Entry 0 cannot decide alone, since 0x00 there occurs with both results. The two pairs of
    // equal entries also rule out a plain comparison of one entry with the other.
    const Case cases[] = {{0xFF, 0x00, 0}, {0x00, 0xFF, 1}, {0x00, 0x00, 0}, {0x80, 0x80, 1}};
    static uint8_t pixels[64];
    for (const Case& c : cases) {
        std::vector<uint8_t> header = DibHeader40(16, 16, 1);
        // Entries take 4 bytes and start at offset 40, so entry 1 is at 44. Only the three colour
        // bytes are set, which makes the entries greys.
        std::memset(&header[40], c.entry0, 3);
        std::memset(&header[44], c.entry1, 3);
        ImageInfo image{};
        image.bmBits = pixels;
        BarcodeInfo info = ReadRequest();
        info.Operation = 9;
        ASSERT_EQ(ZorvDIB32(&image, &info, header.data()), ZORV_ERR_OPERATION);
        EXPECT_EQ(State.LocalImageInfo.ZeroIsBar, c.zeroIsBar) << int(c.entry0) << "," << int(c.entry1);
    }
    std::vector<uint8_t> header = DibHeader40(16, 16, 8);
    ImageInfo image{};
    image.bmBits = pixels;
    BarcodeInfo info = ReadRequest();
    info.Operation = 9;
    ASSERT_EQ(ZorvDIB32(&image, &info, header.data()), ZORV_ERR_OPERATION);
    // With a palette of 8 bits the flag is expected to be 1.
    EXPECT_EQ(State.LocalImageInfo.ZeroIsBar, 1);
}

TEST_F(EntryPoint, DibFailuresReleaseTheCallersHandle) {
    const std::vector<uint8_t> header = DibHeader40(40, 10, 8);
    HandleImage img(40, 10);
    // A width of 0 in the caller's record must not matter, and the call has to get as far as the
    // check of the operation.
    img.image.bmWidth = 0;   // the geometry comes from the header
    BarcodeInfo info = ReadRequest();
    info.Operation = 9;
    EXPECT_EQ(ZorvDIB32(&img.image, &info, header.data()), ZORV_ERR_OPERATION);
    EXPECT_EQ(LockCount(img.mem), 0u);

    // A fresh request without the bad operation, so that this call passes validation and fails at
    // the allocation instead.
    info = ReadRequest();
    const BarcodeInfo before = info;
    FailAllocAfter(0);
    EXPECT_EQ(ZorvDIB32(&img.image, &info, header.data()), ZORV_ERR_MEMORY);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    EXPECT_EQ(LockCount(img.mem), 0u);
}

// ---- GDI bitmaps -------------------------------------------------------------

TEST_F(EntryPoint, BitmapRefusedOrUnobtainable) {
    ImageInfo image{};
    BarcodeInfo info = ReadRequest();
    const BarcodeInfo before = info;
    HBITMAP bitmap = CreateBitmap(64, 16, 1, 1, nullptr);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(ZorvBitmap32(nullptr, &info, bitmap), ZORV_ERR_NO_IMAGE);
    EXPECT_EQ(ZorvBitmap32(&image, &info, nullptr), ZORV_ERR_IMAGE_SOURCE);
    // Its address is a non-null handle that belongs to no GDI object, so a test for null alone
    // would let it through.
    int notABitmap = 0;
    EXPECT_EQ(ZorvBitmap32(&image, &info, &notABitmap), ZORV_ERR_IMAGE_SOURCE);

    FailAllocAfter(0);
    EXPECT_EQ(ZorvBitmap32(&image, &info, bitmap), ZORV_ERR_MEMORY);
    FailLockAfter(0);
    EXPECT_EQ(ZorvBitmap32(&image, &info, bitmap), ZORV_ERR_MEMORY);
    // The call whose lock failed had already allocated its block, so the count shows that this
    // path frees it.
    EXPECT_EQ(LiveGlobalHandles(), handles_);
    FailGdiAfter(0);   // GetBitmapBits: the block taken for it is released
    // To end with this code the call must get and lock its block first, so the allocation and lock
    // failures armed above have to be used up by now.
    EXPECT_EQ(ZorvBitmap32(&image, &info, bitmap), ZORV_ERR_IMAGE_SOURCE);
    EXPECT_EQ(LiveGlobalHandles(), handles_);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    DeleteObject(bitmap);
}

TEST_F(EntryPoint, BitmapDescriptionBuilt) {
    // 50 pixels at 8 bits make rows of 50 bytes, as GDI aligns bitmap rows to 2 bytes. Rows of a
    // device-independent bitmap would take 52, so the stride checked at the end tells the two
    // rules apart.
    HBITMAP bitmap = CreateBitmap(50, 12, 1, 8, nullptr);
    ASSERT_NE(bitmap, nullptr);
    ImageInfo image{};
    image.XDpi = 300;
    image.YDpi = 150;
    image.LsbFirst = 1;   // not used: a bitmap's bit order is fixed
    image.bmWidth = 7;    // not used either
    BarcodeInfo info = ReadRequest();
    // Stops the call in validation, after the bitmap has been described. LocalImageInfo can still
    // be examined afterwards because State outlives the call.
    info.Operation = 9;
    EXPECT_EQ(ZorvBitmap32(&image, &info, bitmap), ZORV_ERR_OPERATION);
    const ImageInfo& local = State.LocalImageInfo;
    EXPECT_EQ(local.bmWidth, 50u);
    EXPECT_EQ(local.bmHeight, 12u);
    EXPECT_EQ(local.Lines, 12u);
    EXPECT_EQ(local.bmBitsPixel, 8);
    EXPECT_EQ(local.XDpi, 300u);
    EXPECT_EQ(local.YDpi, 150u);
    EXPECT_EQ(local.LsbFirst, 0);
    EXPECT_EQ(local.ZeroIsBar, 1);
    EXPECT_EQ(local.InfoSize, 48u);
    EXPECT_EQ(local.bmBits, nullptr) << "the block is released and forgotten";
    EXPECT_EQ(local.BitsHandle, 0u);
    EXPECT_EQ(State.ImageWidth, 50u) << "validation saw the bitmap's geometry";
    EXPECT_EQ(State.ImageStride, 50);
    DeleteObject(bitmap);
}

// ---- The write-size query ----------------------------------------------------

TEST_F(EntryPoint, WriteGetSizeRefusals) {
    struct Case {
        const char* name;
        uint16_t bpp;
        uint8_t operation, symbology;
        uint16_t code;
    };
    // The read of several is refused for its null ResultArray and not for its operation, so that
    // check comes before the one that admits only writes.
    const Case cases[] = {
        {"read", 8, ZORV_OP_READ, ZORV_CODE39, ZORV_ERR_OPERATION},
        {"read several", 8, ZORV_OP_READ_MANY, ZORV_CODE39, ZORV_ERR_NO_RESULT_ARRAY},
        // 65535 pixels at 24 bits do not fit in the stand-in's 8192-byte rows;
        // its stride is not checked, as its pixels are never touched.
        {"read at 24 bits", 24, ZORV_OP_READ, ZORV_CODE39, ZORV_ERR_OPERATION},
        {"symbology 5", 16, ZORV_OP_WRITE, 5, ZORV_ERR_SYMBOLOGY},
        {"2 bits per pixel", 2, ZORV_OP_WRITE, ZORV_CODE39, ZORV_ERR_DEPTH},
        {"operation 3", 8, 3, ZORV_CODE39, ZORV_ERR_OPERATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageInfo image{};
        image.bmBitsPixel = c.bpp;
        image.bmWidth = 1;   // only the depth and the resolution are used
        // Zero planes are refused for a real image, and 5 would be just as odd. The codes expected
        // here show that the caller's value is not looked at.
        image.bmPlanes = 5;
        BarcodeInfo info = ReadRequest();
        info.Operation = c.operation;
        info.Symbology = c.symbology;
        // ABC can be encoded in Code 39, so none of the refusals is owed to the text.
        std::strcpy(info.Text, "ABC");
        const BarcodeInfo before = info;
        EXPECT_EQ(ZorvWriteGetSize(&image, &info), c.code);
        // The sentinels in the four result fields must survive as well, since a refused query
        // reports no size.
        EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    }
    ImageInfo image{};
    BarcodeInfo info = ReadRequest();
    EXPECT_EQ(ZorvWriteGetSize(nullptr, &info), ZORV_ERR_NO_IMAGE);
    // Gives the image a depth that can be written, which leaves the missing BarcodeInfo as the
    // reason for the refusal.
    image.bmBitsPixel = 8;
    EXPECT_EQ(ZorvWriteGetSize(&image, nullptr), ZORV_ERR_NO_INFO);
}

}  // namespace
