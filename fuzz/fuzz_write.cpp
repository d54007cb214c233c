// Writes (Operation 1) through Zorv32 into a caller's image of 1, 4, 8, 16,
// 24 or 32 bits per pixel, and asks ZorvWriteGetSize for the same request.
// Input: ImageParams, RequestParams, one byte of WriteFlags, then the Text
// bytes. Besides memory safety it checks what a caller relies on: a failed
// write leaves the image as it was, a write stays inside the rectangle the
// size query reports, a read of the written image ends with a read's result
// (0, 42 or 48), and a Code 128 symbol of printable text written plainly
// (on a white ground, default colours, spaces painted, the module width
// chosen, at least two pixels a module, the whole width inside the image,
// bars of 40 lines and a twelfth of an inch besides the text) reads back as
// that text.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

// Whether a written Code 128 symbol must read back as its text: printable
// bytes only (one code set, no function codes), 1 to 63 of them, in pixels,
// on a white ground of 1, 8 or 24 bits, without the options that change
// colours, keep the image under the spaces or fix the module width, and, by
// the size query, at least two pixels a module (code set B: 11 modules for
// each byte, the start, the check, the stop and the quiet zones) and 40 of
// the image's lines, and bars at least a twelfth of an inch tall besides
// any text band.
bool PlainCode128(const BarcodeInfo& info, const std::string& text, uint16_t sizeCode, const BarcodeInfo& box,
                  const ImageInfo& image, uint8_t ground) {
    const bool white = image.bmBitsPixel == 1 ? ground == (image.ZeroIsBar ? 0xFF : 0x00)
                                              : (image.bmBitsPixel == 8 || image.bmBitsPixel == 24) && ground == 0xFF;
    if (!white || text.empty() || text.size() > 63) return false;
    for (char c : text)
        if (c < 32 || c > 126) return false;
    if (info.Units != ZORV_UNITS_PIXELS || sizeCode != ZORV_OK) return false;
    const uint32_t kChanging = ZORV_OPT_FIXED_BAR_WIDTH | ZORV_OPT_COLOURS | ZORV_OPT_BARS_ONLY;
    if (info.StructSize > 132 && (info.Options & kChanging) != 0) return false;
    // The reader traces a box only round bars a twelfth of an inch tall (at
    // the vertical resolution, the horizontal one when that is 0).
    const uint32_t xDpi = image.XDpi & 0x9FFFFFFFu;
    const uint32_t yDpi = image.YDpi != 0 ? image.YDpi : xDpi;
    uint64_t rows = std::max<uint64_t>(40, yDpi / 12);
    // Text below the bars takes a band of 10 modules from them; a module is
    // at most the width over the symbol's modules without its quiet zones.
    if (info.ShowText) rows += 10 * (uint64_t{box.ResultWidth} / (11 * (text.size() + 3) + 2));
    // The whole width, quiet zones included, must lie inside the image: a
    // symbol cut off at the right edge is not whole.
    const uint64_t bottom = std::min<uint64_t>(uint64_t{box.ResultTop} + box.ResultHeight, image.Lines);
    return box.ResultWidth >= 2 * 11 * (text.size() + 5) &&
           uint64_t{box.ResultLeft} + box.ResultWidth <= image.bmWidth && bottom >= uint64_t{box.ResultTop} + rows;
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
        const std::string text(info->Text, strnlen(info->Text, sizeof info->Text));
        BarcodeInfo read;
        ZorvInit32(&read, sizeof read);
        read.Units = ZORV_UNITS_PIXELS;
        read.LineSkip = 2;
        const bool plain = info->Symbology == ZORV_CODE128 && PlainCode128(*info, text, sizeCode, box, *image.info(), imageParams.background);
        if (plain) {
            read.SymbologyMask = ZORV_MASK(ZORV_CODE128);
            read.MinLength = 1;
        }
        const uint16_t readCode = Zorv32(image.info(), &read);
        if (std::getenv("ZORV_FUZZ_VERBOSE"))
            std::fprintf(stderr, "read back%s: %u, %.64s\n", plain ? " (must match)" : "", readCode, read.Text);
        Check(readCode == ZORV_OK || readCode == ZORV_UNCONFIRMED || readCode == ZORV_NOT_FOUND);
        if (plain) {
            Check(readCode == ZORV_OK && read.ResultSymbology == ZORV_CODE128);
            Check(std::string(read.Text, strnlen(read.Text, sizeof read.Text)) == text);
        }
    }
    return 0;
}
