// Reads stay inside what the caller described: the caller's pixels, its
// records, its result array and its bitmap header are placed against
// inaccessible pages (and the pixels of a read mapped read-only), so that
// any access beyond them, or any write into pixels that a read must leave
// alone, stops the test with a fault. Linux only (mmap and mprotect).
#ifndef _WIN32

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fixtures/painter.h"
#include "zorv32.h"
#include "zorv32_platform.h"

namespace {

using zorv::fixture::Code39Elements;
using zorv::fixture::PaintedImage;
using zorv::fixture::Placement;

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// size bytes between two inaccessible pages, either starting right after
// the first or ending right before the second.
class Fenced {
public:
    Fenced(size_t size, bool atEnd) : size_(size) {
        const size_t page = PageSize();
        inner_ = (size + page - 1) / page * page;
        total_ = inner_ + 2 * page;
        void* p = mmap(nullptr, total_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(p, MAP_FAILED);
        base_ = static_cast<uint8_t*>(p);
        EXPECT_EQ(mprotect(base_ + page, inner_, PROT_READ | PROT_WRITE), 0);
        data_ = base_ + page + (atEnd ? inner_ - size : 0);
    }
    ~Fenced() { munmap(base_, total_); }
    Fenced(const Fenced&) = delete;
    Fenced& operator=(const Fenced&) = delete;

    uint8_t* data() { return data_; }
    // From now on the bytes can only be read.
    void ReadOnly() { EXPECT_EQ(mprotect(base_ + PageSize(), inner_, PROT_READ), 0); }

private:
    size_t size_, inner_ = 0, total_ = 0;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

// A picture with Code 39 symbols read in all four directions, one against
// the image's top row, one against its right edge, one against its last
// row, and noise in the middle; the width makes every row end inside a byte
// at 1 and 4 bits per pixel.
constexpr uint32_t kPictureWidth = 421, kPictureHeight = 379;
PaintedImage Picture(uint16_t bpp, uint8_t lsbFirst) {
    PaintedImage image(kPictureWidth, kPictureHeight, bpp, lsbFirst);
    Placement at;
    at.height = 40;
    at.quiet = 6;
    at.x = 14;
    at.y = 0;
    zorv::fixture::Paint(image, Code39Elements("EDGE"), at);
    at.angle = 90;
    at.x = kPictureWidth - 40;
    at.y = 60;
    zorv::fixture::Paint(image, Code39Elements("RIGHT"), at);
    at.angle = 180;
    at.x = 150;
    at.y = kPictureHeight - 40;
    zorv::fixture::Paint(image, Code39Elements("LAST"), at);
    at.angle = 270;
    at.x = 4;
    at.y = 70;
    zorv::fixture::Paint(image, Code39Elements("UPWARD"), at);
    for (uint32_t y = 120; y < 250; ++y)
        for (uint32_t x = 150; x < 300; ++x) image.Set(x, y, (x * 7 + y * 13) % 5 < 2);
    return image;
}

BarcodeInfo ReadRequest(uint8_t operation) {
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Operation = operation;
    info.Units = ZORV_UNITS_PIXELS;
    info.Options = ZORV_OPT_RETRY_LINES | ZORV_OPT_UNCONFIRMED;
    return info;
}

// Pixels against a guard page on either side, read-only: reads of one and
// of several, through Zorv32 and as a top-down and a bottom-up DIB. The
// last row is only as long as its pixels.
TEST(GuardPages, ReadsStayInsideTheCallersPixels) {
    const struct {
        uint16_t bpp;
        uint8_t lsbFirst;
    } depths[] = {{1, 0}, {1, 1}, {4, 0}, {8, 0}, {24, 0}};
    for (const auto& d : depths) {
        PaintedImage picture = Picture(d.bpp, d.lsbFirst);
        const uint32_t rowBytes = (picture.Width() * d.bpp + 7) / 8;
        for (bool atEnd : {true, false}) {
            for (int source = 0; source < 3; ++source) {   // ImageInfo, top-down DIB, bottom-up DIB
                SCOPED_TRACE(testing::Message() << d.bpp << " bits, LsbFirst " << int{d.lsbFirst}
                                                << (atEnd ? ", at the end" : ", at the start") << ", source "
                                                << source);
                // A DIB's rows are whole 32-bit words, and its last row too.
                const uint32_t stride = source == 0 ? rowBytes : picture.Stride();
                const size_t size = size_t{picture.Height() - 1} * stride + (source == 0 ? rowBytes : stride);
                Fenced pixels(size, atEnd);
                const std::vector<uint8_t> rows = source == 2 ? picture.BottomUpRows() : picture.Pixels();
                for (uint32_t y = 0; y < picture.Height(); ++y)
                    std::memcpy(pixels.data() + size_t{y} * stride, rows.data() + size_t{y} * picture.Stride(),
                                y + 1 == picture.Height() ? size - size_t{y} * stride : stride);
                pixels.ReadOnly();

                ImageInfo image = picture.Info(300);
                image.bmBits = pixels.data();
                image.bmWidthBytes = stride;
                std::vector<uint8_t> header(40 + 256 * 4, 0);
                BITMAPINFOHEADER h{};
                h.biSize = 40;
                h.biWidth = static_cast<LONG>(picture.Width());
                h.biHeight = (source == 2 ? 1 : -1) * static_cast<LONG>(picture.Height());
                h.biPlanes = 1;
                h.biBitCount = d.bpp;
                std::memcpy(header.data(), &h, sizeof h);
                // Index 0 black and the last white, as the painter uses them;
                // at 1 bit its bars are 1-bits, so there entry 1 is black.
                const uint32_t entries = d.bpp <= 8 ? 1u << d.bpp : 0;
                for (uint32_t i = 0; i < entries; ++i) std::memset(&header[40 + 4 * i], i * 255 / (entries - 1), 3);
                if (d.bpp == 1) {
                    std::memset(&header[40], 255, 3);
                    std::memset(&header[44], 0, 3);
                }

                ZorvResultEntry entries4[4];
                for (uint8_t operation : {ZORV_OP_READ, ZORV_OP_READ_MANY}) {
                    BarcodeInfo info = ReadRequest(operation);
                    info.ResultArray = entries4;
                    info.MaxCount = 4;
                    const uint16_t code = source == 0 ? Zorv32(&image, &info) : ZorvDIB32(&image, &info, header.data());
                    EXPECT_EQ(code, ZORV_OK);
                    if (operation == ZORV_OP_READ_MANY) EXPECT_EQ(info.ResultCount, 4u);
                }
            }
        }
    }
}

// The caller's records as short as they may be, against a guard page: a
// BarcodeInfo of 132 bytes (StructSize 132, so nothing from Options on
// exists), a Text of 64 bytes without its zero right at the end of it, a
// result array of exactly MaxCount entries, and a 12-byte header whose
// colour table ends at the page.
TEST(GuardPages, ShortRecordsAreReadNoFurtherThanTheyReach) {
    PaintedImage picture = Picture(8, 0);
    ImageInfo image = picture.Info(300);

    {
        Fenced record(132, true);
        auto* info = reinterpret_cast<BarcodeInfo*>(record.data());
        ASSERT_EQ(ZorvInit32(info, 132), ZORV_OK);
        EXPECT_EQ(info->StructSize, 132u);
        info->Units = ZORV_UNITS_PIXELS;
        EXPECT_EQ(Zorv32(&image, info), ZORV_OK);
        EXPECT_EQ(ZorvDIB32(&image, info, nullptr), ZORV_ERR_IMAGE_SOURCE);

        // A write of all 64 bytes of Text, then its size.
        PaintedImage target(2400, 60, 1);
        ImageInfo canvas = target.Info(300);
        info->Operation = ZORV_OP_WRITE;
        info->Symbology = ZORV_CODE128;
        std::memset(info->Text, 'x', sizeof info->Text);
        EXPECT_EQ(Zorv32(&canvas, info), ZORV_OK);
        EXPECT_EQ(ZorvWriteGetSize(&canvas, info), ZORV_OK);
    }
    {
        Fenced array(2 * sizeof(ZorvResultEntry), true);
        BarcodeInfo info = ReadRequest(ZORV_OP_READ_MANY);
        info.ResultArray = reinterpret_cast<ZorvResultEntry*>(array.data());
        info.MaxCount = 2;
        EXPECT_EQ(Zorv32(&image, &info), ZORV_OK);
        EXPECT_EQ(info.ResultCount, 2u);
    }
    {
        // 12-byte header, 4 bits, its 16 three-byte entries: a grey ramp.
        Fenced header(12 + 16 * 3, true);
        BITMAPCOREHEADER core{12, 64, 32, 1, 4};
        std::memcpy(header.data(), &core, sizeof core);
        for (int i = 0; i < 16; ++i) std::memset(header.data() + 12 + 3 * i, i * 17, 3);
        std::vector<uint8_t> bits(32 * 32, 0xFF);
        ImageInfo dib{};
        dib.bmBits = bits.data();
        BarcodeInfo info = ReadRequest(ZORV_OP_READ);
        EXPECT_EQ(ZorvDIB32(&dib, &info, header.data()), ZORV_NOT_FOUND);
    }
}

}  // namespace

#endif  // _WIN32
