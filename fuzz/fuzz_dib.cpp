// Reads and writes through ZorvDIB32 (a 40- or 12-byte header with its
// colour table, or a header of any other size) and through ZorvBitmap32 on
// a bitmap made by CreateBitmap. Input: DibParams, RequestParams, the Text
// bytes, a PatternParams, then the payload: the colour table and the pixels.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"

using namespace fuzz;

namespace {

constexpr size_t kMaxPixelBytes = size_t{16} << 20;

uint32_t PaletteEntries(uint16_t bitCount) {
    return bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
}

// The bar and space values of the pattern: the first and last palette
// entries, or black and white.
void PatternValues(uint16_t bitCount, uint32_t& bar, uint32_t& space) {
    const uint32_t entries = PaletteEntries(bitCount);
    bar = 0;
    space = entries != 0 ? entries - 1 : 0xFFFFFFFFu;
}

// A header of the kind the input asks for, allocated exactly as large as
// that kind of header and its colour table are: a size field other than 40
// or 12 gets only the size field itself.
uint8_t* MakeHeader(const DibParams& p, int32_t width, int32_t height, uint16_t planes, uint16_t bitCount,
                    const uint8_t*& data, size_t& size) {
    const uint8_t source = p.source % 4;
    uint32_t kind = source == kInfoHeader ? 40 : source == kCoreHeader ? 12 : p.headerSize;
    const uint32_t entrySize = kind == 40 ? 4 : 3;
    const uint32_t fixed = kind == 40 || kind == 12 ? kind : 4;
    const uint32_t length = fixed + (fixed == 4 ? 0 : entrySize * PaletteEntries(bitCount));
    auto* header = static_cast<uint8_t*>(std::calloc(1, length));
    if (header == nullptr) std::abort();
    std::memcpy(header, &kind, 4);
    if (kind == 40) {
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = planes;
        h.biBitCount = bitCount;
        h.biCompression = p.compression;
        std::memcpy(header, &h, sizeof h);
    } else if (kind == 12) {
        // Its fields are unsigned: the magnitudes of the width and height.
        const auto w = static_cast<WORD>(width < 0 ? -width : width);
        const auto h = static_cast<WORD>(height < 0 ? -height : height);
        const BITMAPCOREHEADER core{12, w, h, planes, bitCount};
        std::memcpy(header, &core, sizeof core);
    }
    uint8_t* table = header + fixed;
    const uint32_t entries = fixed == 4 ? 0 : PaletteEntries(bitCount);
    for (uint32_t i = 0; i < entries; ++i) {
        for (uint32_t c = 0; c < 3; ++c) {
            uint8_t v = static_cast<uint8_t>(i * 255 / (entries - 1));
            if (!(p.flags & kRampPalette) && size != 0) {
                v = *data++;
                --size;
            }
            table[i * entrySize + c] = v;
        }
    }
    return header;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr uint16_t kDepths[] = {1, 4, 8, 16, 24, 32};
    const auto dib = Take<DibParams>(data, size);
    auto request = Take<RequestParams>(data, size);
    request.operation %= 3;
    Record record(request, data, size);
    const auto pattern = Take<PatternParams>(data, size);

    const int32_t width = dib.width % static_cast<int32_t>(kMaxSide + 1);
    int32_t height = dib.height % static_cast<int32_t>(kMaxSide + 1);
    const uint16_t planes = dib.planes ^ 1;
    const uint16_t bitCount = dib.bitCount < 6 ? kDepths[dib.bitCount] : static_cast<uint16_t>(dib.bitCount - 6);
    const uint32_t w = static_cast<uint32_t>(width < 0 ? -width : width);
    uint32_t h = static_cast<uint32_t>(height < 0 ? -height : height);
    if (request.operation != ZORV_OP_WRITE && uint64_t{w} * h > kMaxReadArea) {
        // Fewer lines for a read (see kMaxReadArea), the sign kept.
        h = static_cast<uint32_t>(kMaxReadArea / w);
        height = height < 0 ? -static_cast<int32_t>(h) : static_cast<int32_t>(h);
    }

    ImageInfo image{};
    image.XDpi = dib.xdpi;
    image.YDpi = dib.ydpi;
    image.LsbFirst = (dib.flags & kLsbFirst) ? 1 : 0;
    image.InfoSize = sizeof image;
    uint32_t bar = 0, space = 0;
    PatternValues(bitCount, bar, space);

    if (dib.source % 4 == kBitmap) {
        // CreateBitmap's initial bits: rows of whole 16-bit words.
        const uint32_t stride = (w * bitCount + 15) / 16 * 2;
        const size_t length = size_t{stride} * h;
        if (length > kMaxPixelBytes) return 0;
        auto* bits = static_cast<uint8_t*>(std::malloc(length != 0 ? length : 1));
        if (bits == nullptr) std::abort();
        DrawPattern(Raster{bits, length, w, h, stride, bitCount, false}, pattern, data, size, bar, space);
        // CreateBitmap rounds other depths up, and would want more bits than these.
        const bool kept = dib.bitCount < 6;
        const void* initial = (dib.flags & kNoInitialBits) || !kept ? nullptr : bits;
        HBITMAP bitmap = CreateBitmap(width, height, planes, bitCount, initial);
        std::free(bits);
        const uint16_t code = ZorvBitmap32(&image, record.get(), bitmap);
        if (std::getenv("ZORV_FUZZ_VERBOSE")) std::fprintf(stderr, "bitmap: %u, %.64s\n", code, record.get()->Text);
        if (bitmap != nullptr) DeleteObject(bitmap);
        return 0;
    }

    uint8_t* header = MakeHeader(dib, width, height, planes, bitCount, data, size);
    // The pixels: rows of whole 32-bit words, exactly as many as the header says.
    const uint64_t stride = (uint64_t{w} * bitCount + 31) / 32 * 4;
    const uint64_t length = stride * h;
    if (length > kMaxPixelBytes) {
        std::free(header);
        return 0;
    }
    HGLOBAL handle = nullptr;
    uint8_t* bits = nullptr;
    if (dib.flags & kByHandle) {
        handle = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(length));
        bits = static_cast<uint8_t*>(GlobalLock(handle));
        image.BitsHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
    } else {
        bits = static_cast<uint8_t*>(std::malloc(length != 0 ? length : 1));
        image.bmBits = bits;
    }
    if (bits == nullptr && length != 0) std::abort();
    DrawPattern(Raster{bits, static_cast<size_t>(length), w, h, static_cast<uint32_t>(stride), bitCount,
                       image.LsbFirst != 0},
                pattern, data, size, bar, space);

    const uint16_t code = ZorvDIB32(&image, record.get(), header);
    if (std::getenv("ZORV_FUZZ_VERBOSE")) std::fprintf(stderr, "dib: %u, %.64s\n", code, record.get()->Text);

    std::free(header);
    if (handle != nullptr) {
        // The library unlocks what it locked: ours is the only lock left (an
        // empty block cannot be locked at all).
        if ((GlobalFlags(handle) & GMEM_LOCKCOUNT) != (bits != nullptr ? 1u : 0u)) std::abort();
        GlobalUnlock(handle);
        GlobalFree(handle);
    } else {
        std::free(bits);
    }
    return 0;
}
