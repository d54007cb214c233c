// ComposeRows and the RowWriter family: one writer per depth, bit order and
// bars-only mode, chosen once per call.
#include "writer/compose.h"

#include <array>

#include "api/call_state.h"

namespace zorv {

namespace {

constexpr std::array<uint8_t, 256> MakeBitReversal() {
    std::array<uint8_t, 256> t{};
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t r = 0;
        for (uint32_t k = 0; k < 8; ++k)
            if (v & (1u << k)) r |= 0x80u >> k;
        t[v] = static_cast<uint8_t>(r);
    }
    return t;
}
constexpr std::array<uint8_t, 256> kBitReversal = MakeBitReversal();
static_assert(kBitReversal[0x01] == 0x80 && kBitReversal[0xF0] == 0x0F &&
              kBitReversal[0x35] == 0xAC);

// Pixels from position k to the end of a byte (leftmost pixel = position 0,
// in the most significant bit), and their complements, the pixels before k.
constexpr std::array<uint8_t, 8> MakeFromMasks() {
    std::array<uint8_t, 8> t{};
    for (uint32_t k = 0; k < 8; ++k) t[k] = static_cast<uint8_t>(0xFFu >> k);
    return t;
}
constexpr std::array<uint8_t, 8> kFromMask = MakeFromMasks();

// Source pixel i of a scratch row (bit order: leftmost in bit 7).
inline uint32_t SourceBit(const uint8_t* src, uint32_t i) {
    return (src[i >> 3] >> (7 - (i & 7))) & 1u;
}

// ---- 1 bit per pixel: whole bytes, masks at both ends ---------------------

template <bool LsbFirst>
inline void MergeByte(uint8_t* dst, uint8_t value, uint8_t mask) {
    if (LsbFirst) {
        value = kBitReversal[value];
        mask = kBitReversal[mask];
    }
    *dst = static_cast<uint8_t>((*dst & ~mask) | (value & mask));
}

template <bool LsbFirst>
void WriteRow1(const uint8_t* src, uint8_t* dst, uint32_t count, uint32_t b, uint32_t bar,
               uint32_t) {
    if (count == 0) return;
    // A source 0 is a bar: the byte is copied as it is when bars are 0-bits
    // and inverted when they are 1-bits.
    const uint8_t invert = (bar & 1u) ? 0xFF : 0x00;
    const uint32_t end = b + count;  // one past the last pixel, from bit 7 of src[0]
    const uint32_t whole = end >> 3;
    const uint32_t tail = end & 7u;
    if (whole == 0) {  // the span lies inside the first byte
        MergeByte<LsbFirst>(dst, src[0] ^ invert,
                            static_cast<uint8_t>(kFromMask[b] & ~kFromMask[tail]));
        return;
    }
    MergeByte<LsbFirst>(dst, src[0] ^ invert, kFromMask[b]);
    for (uint32_t k = 1; k < whole; ++k) {
        const uint8_t v = src[k] ^ invert;
        dst[k] = LsbFirst ? kBitReversal[v] : v;
    }
    if (tail)
        MergeByte<LsbFirst>(dst + whole, src[whole] ^ invert,
                            static_cast<uint8_t>(~kFromMask[tail]));
}

// ---- 4 bits per pixel ------------------------------------------------------

// Nibble shift of the pixel at a column of the given parity.
template <bool LsbFirst>
constexpr uint32_t NibbleShift(uint32_t column) {
    return ((column & 1u) == 0) != LsbFirst ? 4 : 0;
}

template <bool LsbFirst>
inline void MergeNibble(uint8_t* dst, uint32_t column, uint32_t value) {
    const uint32_t shift = NibbleShift<LsbFirst>(column);
    uint8_t* p = dst + (column >> 1);
    *p = static_cast<uint8_t>((*p & ~(0xFu << shift)) | (value << shift));
}

template <bool LsbFirst, bool BarsOnly>
void WriteRow4(const uint8_t* src, uint8_t* dst, uint32_t count, uint32_t b, uint32_t bar,
               uint32_t space) {
    bar &= 0xFu;
    space &= 0xFu;
    // Column c counts from the first pixel of byte dst[0]; image column
    // x0 + i is c = b + i, so its parity is the image column's.
    uint32_t c = b;
    const uint32_t end = b + count;
    if (BarsOnly) {
        for (; c < end; ++c)
            if (!SourceBit(src, c)) MergeNibble<LsbFirst>(dst, c, bar);
        return;
    }
    if (c < end && (c & 1u)) {  // the first byte keeps its even pixel
        MergeNibble<LsbFirst>(dst, c, SourceBit(src, c) ? space : bar);
        ++c;
    }
    for (; c + 1 < end; c += 2) {
        const uint32_t first = SourceBit(src, c) ? space : bar;
        const uint32_t second = SourceBit(src, c + 1) ? space : bar;
        dst[c >> 1] = static_cast<uint8_t>((first << NibbleShift<LsbFirst>(0)) |
                                           (second << NibbleShift<LsbFirst>(1)));
    }
    if (c < end)  // the last byte keeps its odd pixel
        MergeNibble<LsbFirst>(dst, c, SourceBit(src, c) ? space : bar);
}

// ---- 8 to 32 bits per pixel ------------------------------------------------

template <uint32_t Bytes>
inline void StorePixel(uint8_t* p, uint32_t value) {
    for (uint32_t k = 0; k < Bytes; ++k) p[k] = static_cast<uint8_t>(value >> (8 * k));
}

template <uint32_t Bytes, bool BarsOnly>
void WriteRowBytes(const uint8_t* src, uint8_t* dst, uint32_t count, uint32_t, uint32_t bar,
                   uint32_t space) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8, dst += 8 * Bytes) {
        const uint32_t bits = *src++;
        for (uint32_t k = 0; k < 8; ++k) {
            const bool isSpace = (bits >> (7 - k)) & 1u;
            if (!isSpace)
                StorePixel<Bytes>(dst + k * Bytes, bar);
            else if (!BarsOnly)
                StorePixel<Bytes>(dst + k * Bytes, space);
        }
    }
    for (uint32_t k = 0; i < count; ++i, ++k) {
        const bool isSpace = (*src >> (7 - k)) & 1u;
        if (!isSpace)
            StorePixel<Bytes>(dst + k * Bytes, bar);
        else if (!BarsOnly)
            StorePixel<Bytes>(dst + k * Bytes, space);
    }
}

}  // namespace

RowWriter SelectRowWriter(uint16_t bitsPerPixel, uint8_t lsbFirst, uint32_t barsOnly) {
    const bool lsb = lsbFirst != 0;
    const bool only = barsOnly != 0;
    switch (bitsPerPixel) {
        case 1:  // spaces are always written at one bit per pixel
            return lsb ? WriteRow1<true> : WriteRow1<false>;
        case 4:
            if (lsb) return only ? WriteRow4<true, true> : WriteRow4<true, false>;
            return only ? WriteRow4<false, true> : WriteRow4<false, false>;
        case 8:
            return only ? WriteRowBytes<1, true> : WriteRowBytes<1, false>;
        case 16:
            return only ? WriteRowBytes<2, true> : WriteRowBytes<2, false>;
        case 24:
            return only ? WriteRowBytes<3, true> : WriteRowBytes<3, false>;
        case 32:
            return only ? WriteRowBytes<4, true> : WriteRowBytes<4, false>;
        default:
            return nullptr;
    }
}

void ComposeRows(uint32_t x0, uint32_t y0, uint32_t width, uint32_t height,
                 const uint8_t* rows, uint32_t rowLength, uint32_t b) {
    const RowWriter write = SelectRowWriter(State.ImageBpp, State.LsbFirst, State.OptionBit10);
    if (!write || x0 >= State.ImageWidth || y0 >= State.ImageHeight) return;
    // The span never leaves the image, whatever the caller passed.
    if (width > State.ImageWidth - x0) width = State.ImageWidth - x0;
    if (height > State.ImageHeight - y0) height = State.ImageHeight - y0;

    const uint32_t bpp = State.ImageBpp;
    // Byte of the image row that holds column x0 (b is its bit offset for 1
    // and 4 bits per pixel).
    const int64_t firstByte = int64_t(uint64_t(x0) * bpp / 8);
    const bool bottomUp = State.PaletteInfo.header.biHeight > 0;
    const int64_t stride = State.ImageStride;
    const uint32_t bar = State.BarIndex;
    const uint32_t space = bpp == 1 ? ~State.BarIndex : State.SpaceIndex;

    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t y = y0 + r;
        const int64_t line = bottomUp ? int64_t(State.ImageHeight) - 1 - y : int64_t(y);
        uint8_t* target = State.ImageBits + line * stride + firstByte;
        write(rows + uint64_t(r) * rowLength, target, width, b, bar, space);
    }
}

}  // namespace zorv
