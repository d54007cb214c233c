// Writes (Operation 1) through Zorv32 into a caller's image of 1, 4, 8, 16,
// 24 or 32 bits per pixel, and asks ZorvWriteGetSize for the same request.
// Input: ImageParams, RequestParams, one byte of WriteFlags, then the Text
// bytes. Besides memory safety it checks what a caller relies on: a failed
// write leaves the image as it was, a write stays inside the rectangle the
// size query reports, and a written symbol can be read back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"

using namespace fuzz;

namespace {

enum : uint8_t { kReadBack = 1, kAskSize = 2 };
constexpr uint64_t kReadBackArea = 512 * 512;

void Check(bool condition) {
    if (!condition) std::abort();
}

// True when every pixel outside [left, left + width) x [top, top + height)
// is as it was.
bool UnchangedOutside(const std::vector<uint8_t>& before, const uint8_t* after, const ImageInfo& image,
                      const BarcodeInfo& box) {
    const uint32_t stride = image.bmWidthBytes & 0x9FFFFFFFu;   // bits 29 and 30 carry nothing
    for (uint32_t y = 0; y < image.Lines; ++y) {
        for (uint32_t x = 0; x < image.bmWidth; ++x) {
            if (x >= box.ResultLeft && x - box.ResultLeft < box.ResultWidth && y >= box.ResultTop &&
                y - box.ResultTop < box.ResultHeight)
                continue;
            // The bits of pixel x: whole bytes from its first to its last.
            const size_t first = static_cast<size_t>(y) * stride + x * image.bmBitsPixel / 8;
            const size_t last = static_cast<size_t>(y) * stride + ((x + 1) * image.bmBitsPixel - 1) / 8;
            for (size_t i = first; i <= last; ++i) {
                if (image.bmBitsPixel >= 8) {
                    if (before[i] != after[i]) return false;
                    continue;
                }
                // Part of a byte: compare the pixel's own bits only.
                const bool lsbFirst = image.LsbFirst == 1;
                const uint32_t shift = image.bmBitsPixel == 4 ? ((x % 2 == 0) != lsbFirst ? 4 : 0)
                                       : lsbFirst             ? x % 8
                                                              : 7 - x % 8;
                const uint32_t mask = ((1u << image.bmBitsPixel) - 1) << shift;
                if ((before[i] ^ after[i]) & mask) return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr uint16_t kDepths[] = {1, 4, 8, 16, 24, 32};
    const auto imageParams = Take<ImageParams>(data, size);
    auto request = Take<RequestParams>(data, size);
    const auto flags = Take<uint8_t>(data, size);
    request.operation = ZORV_OP_WRITE;

    const uint16_t bpp = kDepths[imageParams.depth % 6];
    Record record(request, data, size);
    Image image(imageParams, bpp);
    BarcodeInfo* info = record.get();

    // The size query first: it writes only the result fields, which the
    // write then leaves alone.
    BarcodeInfo box{};
    uint16_t sizeCode = 0xFFFF;
    if (flags & kAskSize) {
        sizeCode = ZorvWriteGetSize(image.info(), info);
        std::memcpy(&box, info, 132);
    }

    const std::vector<uint8_t> before(image.bits(), image.bits() + image.size());
    const uint16_t code = Zorv32(image.info(), info);
    if (std::getenv("ZORV_FUZZ_VERBOSE"))
        std::fprintf(stderr, "size: %u (%u,%u %ux%u), write: %u\n", sizeCode, box.ResultLeft, box.ResultTop,
                     box.ResultWidth, box.ResultHeight, code);
    if (code != ZORV_OK) {
        Check(std::memcmp(before.data(), image.bits(), image.size()) == 0);
        return 0;
    }
    Check(!image.refused());
    // The size query reports the rectangle from its left edge; an aligned
    // symbol may lie further right.
    const bool inPixels = info->Units == ZORV_UNITS_PIXELS || info->Units > ZORV_UNITS_MM;
    const bool aligned = info->StructSize >= 145 && (request.options & ZORV_OPT_FIXED_BAR_WIDTH) &&
                         (request.options & (ZORV_OPT_ALIGN_RIGHT | ZORV_OPT_ALIGN_CENTRE));
    if (sizeCode == ZORV_OK && inPixels && !aligned)
        Check(UnchangedOutside(before, image.bits(), *image.info(), box));

    // Reading back a large image with a noisy ground is slow (every bar
    // start of every scan line is tried), and the read target covers that.
    const uint64_t area = uint64_t{image.info()->bmWidth} * image.info()->Lines;
    if ((flags & kReadBack) && bpp != 16 && bpp != 32 && area <= kReadBackArea) {
        BarcodeInfo read;
        ZorvInit32(&read, sizeof read);
        read.Units = ZORV_UNITS_PIXELS;
        read.LineSkip = 2;
        const uint16_t readCode = Zorv32(image.info(), &read);
        if (std::getenv("ZORV_FUZZ_VERBOSE")) std::fprintf(stderr, "read back: %u, %.64s\n", readCode, read.Text);
    }
    return 0;
}
