// Row edge extraction: one image row into an EdgeList.
//
// 1-bit rows are the reader's innermost loop: runs of bytes whose eight
// pixels all have the current class are skipped many bytes at a time. The
// plain form handles every other byte with one look-up in a per-bit-order
// table giving the offsets of its transitions and whether it leaves the class
// flipped; the fast form takes 32 pixels at a time and finds their
// transitions by bit arithmetic.
#include "image/row_edges.h"

#include <array>
#include <bit>
#include <cstring>

#include "api/call_state.h"
#include "image/colour.h"
#include "image/hot_paths.h"
#include "image/vector_bytes.h"

namespace zorv {

namespace {

static_assert(std::endian::native == std::endian::little, "word skipping assumes little-endian");

// Transitions of one byte whose pixels are given relative to the current
// class: bit value 1 = the current class, 0 = the other one.
struct ByteEdges {
    uint8_t offsets[8];   // pixel offsets (0 to 7) at which the class changes
    uint8_t count;        // number of valid offsets
    uint8_t flip;         // 0xFF when the byte ends in the other class, else 0
    uint8_t pad[6];
};
static_assert(sizeof(ByteEdges) == 16);

using ByteTable = std::array<ByteEdges, 256>;

// Pixel order bit 7 first: pixel i is bit 7 - i. Pixel -1 has the current
// class (bit value 1).
constexpr ByteTable MakeMsbFirstTable() {
    ByteTable table{};
    for (uint32_t n = 0; n < 256; ++n) {
        ByteEdges e{};
        uint32_t previous = 1;
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t bit = n >> (7 - i) & 1;
            if (bit != previous) e.offsets[e.count++] = uint8_t(i);
            previous = bit;
        }
        e.flip = previous ? 0x00 : 0xFF;
        table[n] = e;
    }
    return table;
}

constexpr uint32_t ReverseBits(uint32_t b) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < 8; ++i) r |= (b >> i & 1) << (7 - i);
    return r;
}

// Pixel order bit 0 first: the same patterns, indexed by the reversed byte.
constexpr ByteTable MakeLsbFirstTable(const ByteTable& msbFirst) {
    ByteTable table{};
    for (uint32_t n = 0; n < 256; ++n) table[n] = msbFirst[ReverseBits(n)];
    return table;
}

constexpr ByteTable kMsbFirst = MakeMsbFirstTable();
constexpr ByteTable kLsbFirst = MakeLsbFirstTable(kMsbFirst);

constexpr bool Is(const ByteEdges& e, std::initializer_list<uint8_t> offsets, bool flips) {
    if (e.count != offsets.size() || (e.flip != 0) != flips) return false;
    uint32_t i = 0;
    for (uint8_t o : offsets)
        if (e.offsets[i++] != o) return false;
    return true;
}
static_assert(Is(kMsbFirst[0x00], {0}, true));
static_assert(Is(kMsbFirst[0x01], {0, 7}, false));
static_assert(Is(kMsbFirst[0x0F], {0, 4}, false));
static_assert(Is(kMsbFirst[0xF0], {4}, true));
static_assert(Is(kMsbFirst[0xFF], {}, false));
static_assert(Is(kLsbFirst[0x80], {0, 7}, false));
static_assert(Is(kLsbFirst[0x0F], {4}, true));
static_assert(Is(kMsbFirst[0x55], {0, 1, 2, 3, 4, 5, 6, 7}, false));

// Closes the list after *out and returns its count.
uint32_t Close(uint32_t* list, uint32_t* out, uint32_t length) {
    return uint32_t(CloseEdges(out, length) - list);
}

// The fast form of RowEdges1, a 32-bit word of pixels at a time: the word's
// transitions are the bits where it differs from itself shifted by one pixel
// (the pixel before the word shifted in), each found by a count of zero bits.
// Pixel order is kept as it is: bit 0 first for lsbFirst, else bit 31 of the
// byte-swapped word. From a word without a transition the run goes on to its
// end as bytes, skipped many at a time.
template <bool Lsb>
struct PixelWords {
    // The four bytes at p as a word, pixel 0 at the order's first bit.
    static uint32_t Load(const uint8_t* p) {
        uint32_t w;
        std::memcpy(&w, p, sizeof w);
        if constexpr (!Lsb) w = __builtin_bswap32(w);
        return w;
    }
    // The n (1 to 4) bytes at p the same way, the bits beyond them clear.
    static uint32_t LoadShort(const uint8_t* p, uint32_t n) {
        uint32_t w = 0;
        for (uint32_t i = 0; i < n; ++i) w |= uint32_t{p[i]} << (Lsb ? 8 * i : 24 - 8 * i);
        return w;
    }
    // Bits of pixels 0 to n - 1 (n 0 to 31).
    static uint32_t First(uint32_t n) { return Lsb ? (1u << n) - 1 : ~(~0u >> n); }
    // The transitions of x given `carry`, the pixel before it (0 or 1).
    static uint32_t Changes(uint32_t x, uint32_t carry) {
        return Lsb ? x ^ (x << 1 | carry) : x ^ (x >> 1 | carry << 31);
    }
    static uint32_t Last(uint32_t x) { return Lsb ? x >> 31 : x & 1; }
    // The offset of the first transition, and t without it.
    static uint32_t Take(uint32_t& t) {
        if constexpr (Lsb) {
            const uint32_t i = uint32_t(std::countr_zero(t));
            t &= t - 1;
            return i;
        } else {
            const uint32_t j = 31 ^ uint32_t(std::countl_zero(t));   // the highest set bit
            t &= ~(1u << j);
            return 31 - j;
        }
    }
};

template <bool Lsb>
uint32_t RowEdges1Words(const uint8_t* start, uint32_t* list, uint32_t length, uint8_t zeroIsBar, uint32_t skip,
                        uint32_t origin) {
    using W = PixelWords<Lsb>;
    const uint64_t bits = uint64_t{length} + skip;
    const uint8_t* p = start;
    const uint8_t* const end = start + (bits + 7) / 8;
    uint32_t* out = list + 1;
    uint32_t* const limit = list + 1 + kEdgeMaxTransitions;
    // x = the pixels with 1 for bar; the pixels before the line are space.
    const uint32_t toBar = zeroIsBar ? ~0u : 0u;
    uint32_t carry = 0;
    uint32_t lead = ~W::First(skip);   // the pixels before `skip` read as space
    // The transitions t of the word at p stored; false when the list is full.
    const auto emit = [&](uint32_t t) {
        const uint32_t base = origin - skip + uint32_t(p - start) * 8;
        if (limit - out > 32) {   // room for a whole word with the list not yet full
            while (t != 0) *out++ = base + W::Take(t);
            return true;
        }
        while (t != 0) {
            *out++ = base + W::Take(t);
            if (out == limit) return false;
        }
        return true;
    };

    list[0] = 0;
    // Words of valid pixels only; then the last 1 to 4 bytes, their pixels
    // beyond the line left out.
    // A word at p holds valid pixels only while p <= last.
    const uint8_t* const last = bits >= 32 ? start + (bits - 32) / 8 : nullptr;
    while (last != nullptr && p <= last) {
        const uint32_t x = (W::Load(p) ^ toBar) & lead;
        lead = ~0u;
        const uint32_t t = W::Changes(x, carry);
        carry = W::Last(x);
        if (t != 0) {
            if (!emit(t)) return Close(list, out, origin + length);
            p += 4;
        } else {
            // A run of the current class: skipped to its end as bytes.
            p = SkipBytesEqualTo(p + 4, end, uint8_t(carry ? ~toBar : toBar));
        }
    }
    if (p != end) {
        const uint32_t x = (W::LoadShort(p, uint32_t(end - p)) ^ toBar) & lead;
        emit(W::Changes(x, carry) & W::First(uint32_t(bits - uint64_t(p - start) * 8)));
    }
    return Close(list, out, origin + length);
}

// The line starts at pixel `skip` (0 to 7) of the byte at start; the pixels
// before it are taken for space. Positions count from `origin` at the start.
//
// The plain form: a byte at a time through the table.
uint32_t RowEdges1(const uint8_t* start, uint32_t* list, uint32_t length, uint8_t zeroIsBar,
                   uint8_t lsbFirst, uint32_t skip = 0, uint32_t origin = 0) {
    if (FastPaths())
        return lsbFirst ? RowEdges1Words<true>(start, list, length, zeroIsBar, skip, origin)
                        : RowEdges1Words<false>(start, list, length, zeroIsBar, skip, origin);
    const ByteEdges* table = lsbFirst ? kLsbFirst.data() : kMsbFirst.data();
    const uint8_t* p = start;
    const uint8_t* const end = start + (uint64_t{length} + skip + 7) / 8;
    uint32_t* out = list + 1;
    uint32_t* const limit = list + 1 + kEdgeMaxTransitions;
    // A byte of eight pixels of the current class: space pixels are 1-bits
    // when zero is the bar.
    uint8_t u = zeroIsBar ? 0xFF : 0x00;
    const uint8_t inLine = lsbFirst ? uint8_t(0xFF << skip) : uint8_t(0xFF >> skip);
    uint8_t b = uint8_t((*p & inLine) | (u & ~inLine));

    list[0] = 0;
    for (;;) {
        if (b == u) {
            p = SkipBytesEqualTo(p + 1, end, u);
            if (p == end) break;
            b = *p;
        }
        // The byte differs from u: dispatch. The first two offsets (the
        // common case) are stored unconditionally, all eight when there are
        // more, and count of them are kept; out stays below limit, so all
        // eight fit the list.
        const ByteEdges& e = table[uint8_t(b ^ ~u)];
        const uint32_t q = origin + uint32_t(p - start) * 8 - skip;
        out[0] = q + e.offsets[0];
        out[1] = q + e.offsets[1];
        if (e.count > 2)
            for (uint32_t i = 2; i < 8; ++i) out[i] = q + e.offsets[i];
        out += e.count;
        u ^= e.flip;
        if (out >= limit) {
            out = limit;   // the list is full: the line ends here
            break;
        }
        if (++p == end) break;
        b = *p;
    }

    // Transitions in the padding bits of the last byte lie beyond the line.
    while (out > list + 1 && out[-1] >= origin + length) --out;
    return Close(list, out, origin + length);
}

uint32_t RowEdges4(const uint8_t* start, uint32_t* list, uint32_t length) {
    const uint8_t* const cls = State.PaletteClass;
    const uint32_t bytes = length / 2;
    uint32_t* out = list + 1;
    uint32_t* const limit = list + 1 + kEdgeMaxTransitions;
    uint32_t s = 0;

    list[0] = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        const uint32_t c = cls[start[i]] ^ s;
        if (c == 0) continue;
        const uint32_t q = 2 * i;
        switch (c) {
            case 1: *out++ = q + 1; s ^= 3; break;
            case 2: *out++ = q; *out++ = q + 1; break;
            default: *out++ = q; s ^= 3; break;
        }
        if (out >= limit) {
            out = limit;
            break;
        }
    }
    return Close(list, out, length);
}

uint32_t RowEdges8(const uint8_t* start, uint32_t* list, uint32_t length) {
    const uint8_t* const cls = State.PaletteClass;
    uint32_t* out = list + 1;
    uint32_t* const limit = list + 1 + kEdgeMaxTransitions;
    uint32_t s = 0;

    list[0] = 0;
    uint32_t p = 0;
    while (p < length) {
        const uint8_t value = start[p];
        const uint32_t c = cls[value];
        *out = p;             // kept only when the class changes
        out += c ^ s;
        s = c;
        if (out == limit) break;
        // Pixels equal to this one have its class: they are skipped four at
        // a time, and a run longer than sixteen (quiet zones, wide bars, the
        // page around a symbol) to its end in one skip.
        const uint32_t run = 0x01010101u * value;
        ++p;
        for (uint32_t words = 0; p + 4 <= length; ++words) {
            uint32_t w;
            std::memcpy(&w, start + p, sizeof w);
            if (w != run) break;
            p += 4;
            if (words == 3) {
                p = uint32_t(SkipBytesEqualTo(start + p, start + length, value) - start);
                break;
            }
        }
    }
    return Close(list, out, length);
}

uint32_t RowEdges24(const uint8_t* start, uint32_t* list, uint32_t length) {
    const uint32_t bar = State.BarColor, space = State.SpaceColor;
    uint32_t* out = list + 1;
    uint32_t* const limit = list + 1 + kEdgeMaxTransitions;
    uint32_t s = 0;

    list[0] = 0;
    const uint8_t* px = start;
    // A pixel of the same colour as the one before has its class: only
    // colour changes are classified (one distance comparison each).
    // Runs of that colour are skipped four pixels (12 bytes) at a time.
    uint32_t lastColour = 0xFFFFFFFFu, c = 0;
    uint8_t run[12];
    uint32_t p = 0;
    while (p < length) {
        const uint32_t colour = uint32_t{px[2]} << 16 | uint32_t{px[1]} << 8 | px[0];
        if (colour != lastColour) {
            c = IsBarColour(colour, bar, space);
            lastColour = colour;
            for (int i = 0; i < 12; i += 3) std::memcpy(run + i, px, 3);
        }
        *out = p;
        out += c ^ s;
        s = c;
        if (out == limit) break;
        ++p;
        px += 3;
        while (p + 4 <= length && std::memcmp(px, run, sizeof run) == 0) {
            p += 4;
            px += sizeof run;
        }
    }
    return Close(list, out, length);
}

}  // namespace

bool RowIsOneColour(const uint8_t* start, uint32_t length, uint16_t bitsPerPixel) {
    if (length == 0) return false;
    if (bitsPerPixel == 1 && (length % 8 != 0 || (start[0] != 0x00 && start[0] != 0xFF))) return false;
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24) return false;
    const uint8_t* const end = start + uint64_t{length} * bitsPerPixel / 8;
    return SkipBytesEqualTo(start, end, start[0]) == end;
}

uint32_t BitRowEdges(const uint8_t* start, uint32_t skip, uint32_t* list, uint32_t length, uint8_t zeroIsBar,
                     uint8_t lsbFirst, uint32_t origin) {
    if (length == 0) return EmptyEdges(list, origin);
    return RowEdges1(start, list, length, zeroIsBar, lsbFirst, skip, origin);
}

uint32_t RowEdges(const uint8_t* start, uint32_t* list, uint32_t length, uint16_t bitsPerPixel,
                  uint8_t zeroIsBar, uint8_t lsbFirst) {
    if (length == 0) return EmptyEdges(list);
    switch (bitsPerPixel) {
        case 1: return RowEdges1(start, list, length, zeroIsBar, lsbFirst);
        case 4: return RowEdges4(start, list, length);
        case 8: return RowEdges8(start, list, length);
        case 24: return RowEdges24(start, list, length);
        default: return 0;
    }
}

}  // namespace zorv
