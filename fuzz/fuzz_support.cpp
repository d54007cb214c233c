/*
 * Turns the fuzzer's bytes into the arguments of a library call. ReadCase cuts three parameter
 * blocks off the front of the input, Record then takes its Text bytes, and whatever is left
 * becomes pixels through DrawPattern and PutPixel. The input pointer and size are passed by
 * reference and move forward at each step, so the order of these steps defines the input format.
 * Image also records whether its description has been made one that must be refused.
 */
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>

namespace fuzz {

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

// Rounds up to the next gate, so 133 gives 136 and 145 gives the whole struct, while 0, 4 and 100
// still get 132 bytes.
size_t AllocatedSize(uint32_t structSize) {
    if (structSize <= 132) return 132;
    if (structSize <= 136) return 136;
    if (structSize <= 144) return 144;
    return sizeof(BarcodeInfo);
}

// Selector 0 gives the full 148, and selectors from 11 on wrap round. The entry 1000 claims more
// than AllocatedSize ever provides.
uint32_t RecordSize(uint8_t selector) {
    static constexpr uint32_t kSizes[] = {148, 132, 133, 136, 137, 144, 145, 100, 4, 0, 1000};
    return kSizes[selector % (sizeof kSizes / sizeof kSizes[0])];
}

Record::Record(const RequestParams& p, const uint8_t*& data, size_t& size) {
    const uint32_t structSize = RecordSize(p.structSize);
    const size_t allocated = AllocatedSize(structSize);
    info_ = static_cast<BarcodeInfo*>(std::malloc(allocated));
    Check(info_ != nullptr);
    std::memset(info_, 0xA5, allocated);
    ZorvInit32(info_, static_cast<uint32_t>(allocated));
    // The initialiser is told the allocated size; only afterwards does the record claim its
    // selected StructSize, which may be smaller (133 in 136 bytes) or larger (1000).
    info_->StructSize = structSize;

    info_->Left = p.left;
    info_->Top = p.top;
    info_->Width = p.width;
    info_->Height = p.height;
    info_->SymbologyMask = p.symbologyMask;
    info_->Directions = p.directions;
    info_->Operation = p.operation;
    info_->Symbology = p.symbology;
    info_->Units = p.units;
    info_->CheckDigit = p.checkDigit;
    info_->ShowText = p.showText;
    info_->LineSkip = p.lineSkip;
    info_->MinLength = p.minLength;
    info_->MaxLength = p.maxLength;
    info_->TraceGap = p.traceGap;
    // The gates test the allocated size, not StructSize: a record claiming 133 has 136 bytes, so
    // Options can be written whole.
    if (allocated > 132) info_->Options = p.options;
    if (allocated > 136) {
        info_->BarColor = p.barColor;
        info_->SpaceColor = p.spaceColor;
    }
    if (allocated > 144) info_->BarWidth = p.barWidth;

    // The result array, exactly MaxCount entries; 0xFF and 0xFE give the
    // missing array and the zero count.
    const uint32_t count = p.maxCount % 8 + 1;
    // Allocated even when the record gets a null array, and kept in results_ so that the
    // destructor can free it whatever ResultArray says.
    results_ = static_cast<ZorvResultEntry*>(std::malloc(count * sizeof(ZorvResultEntry)));
    Check(results_ != nullptr);
    std::memset(results_, 0xA5, count * sizeof(ZorvResultEntry));
    info_->ResultArray = p.maxCount == 0xFF ? nullptr : results_;
    info_->MaxCount = p.maxCount == 0xFE ? 0 : count;

    // Text from the payload; a length above 63 fills all 64 bytes, with no
    // terminating zero unless the payload has one.
    size_t n = p.textLength > 63 ? sizeof info_->Text : p.textLength;
    // A short payload supplies fewer bytes, and the rest of Text stays as initialisation left it.
    if (n > size) n = size;
    std::memcpy(info_->Text, data, n);
    data += n;
    size -= n;
}

Record::~Record() {
    std::free(info_);
    std::free(results_);
}

Image::Image(const ImageParams& p, uint16_t bpp, uint64_t maxArea) {
    const uint32_t width = p.width % kMaxSide + 1;
    uint32_t height = p.height % kMaxSide + 1;
    // For example, width 2048 with an area of 65536 leaves 32 lines. maxArea must be at least the
    // width, or no line would remain and height - 1 below would wrap.
    if (uint64_t{width} * height > maxArea) height = static_cast<uint32_t>(maxArea / width);
    const uint32_t rowBytes = (width * bpp + 7) / 8;
    const uint32_t stride = rowBytes + p.strideExtra % 8;
    // With 10 pixels of 1 bit, 3 extra bytes and 4 lines, a row takes 2 bytes, the stride is 5 and
    // the size is 3 * 5 + 2 = 17.
    size_ = static_cast<size_t>(height - 1) * stride + rowBytes;
    stride_ = stride;

    info_.bmWidth = width;
    info_.bmHeight = (p.flags & kTakeLines) ? 0 : height;
    info_.Lines = height;
    info_.bmWidthBytes = stride;
    info_.bmPlanes = 1;
    info_.bmBitsPixel = bpp;
    info_.XDpi = p.xdpi;
    info_.YDpi = p.ydpi;
    info_.InfoSize = sizeof(ImageInfo);
    info_.LsbFirst = (p.flags & kLsbFirst) ? 1 : 0;
    info_.ZeroIsBar = (p.flags & kZeroIsBar) ? 1 : 0;
    const bool shortStride = (p.flags & kShortStride) && rowBytes > 1;
    if (shortStride) info_.bmWidthBytes = rowBytes - 1;
    if (p.flags & kMaskedStride) info_.bmWidthBytes |= 0x60000000u;
    if (p.flags & kOddDepth) {
        const uint16_t depth = p.background;
        const bool valid = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
        // A real depth is taken only if it needs no more bits than the buffer has: 16 on an 8-bit
        // image is ignored, 4 is used. A value that is no depth, such as 7, is always stored and
        // marks the record refused.
        if (!valid || depth <= bpp) info_.bmBitsPixel = depth;
        refused_ = refused_ || !valid;
    }
    // The short stride is refused only if it is short for the depth the
    // record finally names: a smaller depth may need fewer bytes a row.
    if (shortStride && rowBytes - 1 < (uint64_t{width} * info_.bmBitsPixel + 7) / 8) refused_ = true;
    if (p.flags & kPlanes) {
        info_.bmPlanes = 2;
        refused_ = true;
    }
    if (p.flags & kByHandle) {
        handle_ = GlobalAlloc(GMEM_MOVEABLE, size_);
        Check(handle_ != nullptr);
        // The lock is held until the destructor, which keeps bits_ valid for drawing and
        // comparing. bmBits stays null, so the record names the pixels by handle alone.
        bits_ = static_cast<uint8_t*>(GlobalLock(handle_));
        info_.BitsHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle_));
    } else {
        bits_ = static_cast<uint8_t*>(std::malloc(size_));
        info_.bmBits = bits_;
    }
    Check(bits_ != nullptr);
    std::memset(bits_, p.background, size_);
}

Image::~Image() {
    if (handle_ != nullptr) {
        // The library unlocks what it locked: ours is the only lock left.
        Check((GlobalFlags(handle_) & GMEM_LOCKCOUNT) == 1);
        GlobalUnlock(handle_);
        GlobalFree(handle_);
    } else {
        std::free(bits_);
    }
}

void PutPixel(const Raster& r, uint32_t x, uint32_t y, uint32_t value) {
    Check(x < r.width && y < r.height);
    uint8_t* row = r.bits + static_cast<size_t>(y) * r.stride;
    switch (r.bpp) {
        case 1: {
            // Pixel 10 lies in byte 1: mask 0x04 when the lowest bit comes first, otherwise 0x20.
            const uint8_t bit = static_cast<uint8_t>(r.lsbFirst ? 1u << (x % 8) : 0x80u >> (x % 8));
            row[x / 8] = static_cast<uint8_t>(value & 1 ? row[x / 8] | bit : row[x / 8] & ~bit);
            break;
        }
        case 4: {
            // Even pixels use the high nibble, or the low one when lsbFirst is set.
            const uint8_t shift = ((x % 2 == 0) != r.lsbFirst) ? 4 : 0;
            row[x / 2] = static_cast<uint8_t>((row[x / 2] & ~(0xF << shift)) | ((value & 0xF) << shift));
            break;
        }
        case 8:
            row[x] = static_cast<uint8_t>(value);
            break;
        case 24:
            row[3 * x] = static_cast<uint8_t>(value);
            row[3 * x + 1] = static_cast<uint8_t>(value >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(value >> 16);
            break;
        default:
            break;
    }
}

void DrawPattern(const Raster& r, const PatternParams& p, const uint8_t* payload, size_t length,
                 uint32_t barValue, uint32_t spaceValue) {
    if (r.width == 0 || r.height == 0 || r.size == 0) return;   // nothing to draw into (a depth of 0 bits)
    // The value 3 has no name of its own and draws like kAcross.
    const uint8_t kind = p.mode & 3;
    if (kind == kRaw || (p.mode & kNoisy)) {
        for (size_t i = 0; length != 0 && i < r.size; ++i) r.bits[i] = payload[i % length];
    } else {
        // One row of spaces, copied into the others.
        for (uint32_t x = 0; x < r.width; ++x) PutPixel(r, x, 0, spaceValue);
        // Copies only the pixel bytes of a row, because the last row has no padding behind it;
        // padding elsewhere keeps the background byte.
        for (uint32_t y = 1; y < r.height; ++y)
            std::memcpy(r.bits + static_cast<size_t>(y) * r.stride, r.bits, (size_t{r.width} * r.bpp + 7) / 8);
    }
    if (kind == kRaw || length == 0) return;

    const bool across = kind != kDown;
    const uint32_t lines = across ? r.height : r.width;
    const uint32_t along = across ? r.width : r.height;
    const uint32_t first = p.bandStart % lines;
    // The band is inclusive and never empty, and last stays below lines: with 100 lines, bandStart
    // 130 and bandLength 75 give 30 to 35.
    const uint32_t last = first + p.bandLength % (lines - first);
    for (uint32_t line = first; line <= last; ++line) {
        // A skew byte of 0xF8 is -8, so the third line after the first shifts by -24 / 16 = -1,
        // rounded towards zero.
        int64_t pos = p.start % along + static_cast<int8_t>(p.skew) * static_cast<int64_t>(line - first) / 16;
        for (size_t i = 0; i < length && pos < along; ++i) {
            // Runs are at least one pixel long: byte 10 with modulus 4 gives 3.
            const uint32_t run = p.modulus != 0 ? payload[i] % p.modulus + 1u : payload[i] + 1u;
            const uint32_t value = i % 2 == 0 ? barValue : spaceValue;
            for (int64_t end = pos + run; pos < end && pos < along; ++pos) {
                // Pixels before the edge still use up their run, so a line shifted left is
                // clipped, not compressed.
                if (pos < 0) continue;
                const uint32_t at = static_cast<uint32_t>(pos);
                if (across)
                    PutPixel(r, at, line, value);
                else
                    PutPixel(r, line, at, value);
            }
        }
    }
}

ReadCase::ReadCase(const uint8_t* data, size_t size) {
    static constexpr uint16_t kDepths[] = {1, 4, 8, 24};
    const auto imageParams = Take<ImageParams>(data, size);
    auto request = Take<RequestParams>(data, size);
    const auto pattern = Take<PatternParams>(data, size);
    request.operation = (request.operation & 2) ? ZORV_OP_READ_MANY : ZORV_OP_READ;

    const uint16_t bpp = kDepths[imageParams.depth % 4];
    // Must come before the drawing below, since it moves data past the Text bytes.
    record_.emplace(request, data, size);
    image_.emplace(imageParams, bpp, kMaxReadArea);
    const ImageInfo* info = image_->info();
    // Depth and stride come from the buffer, as the record's own may be deliberately wrong; Lines
    // is used because bmHeight can be 0.
    const Raster raster{image_->bits(), image_->size(), info->bmWidth,  info->Lines,
                        image_->stride(), bpp, info->LsbFirst != 0};

    uint32_t bar = 0, space = 0;
    switch (bpp) {
        // Only 1-bit images heed ZeroIsBar; at the other depths bars are 0 and spaces have all
        // bits set.
        case 1: bar = info->ZeroIsBar ? 0 : 1; space = 1 - bar; break;
        case 4: space = 0xF; break;
        case 8: space = 0xFF; break;
        default: space = 0xFFFFFF; break;
    }
    DrawPattern(raster, pattern, data, size, bar, space);
}

}  // namespace fuzz
