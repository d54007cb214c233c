// Byte comparisons sixteen bytes at a time: the row comparisons of the
// row-change map (with the working copy's copying folded in) and the run
// skipping of the row scans. Each vector routine is compiled for SSE2 on its
// own and runs only where the processor reports it; the portable forms
// compare words.
#include "image/vector_bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <emmintrin.h>

namespace zorv {

namespace {
// The processor's features are read before the flags below are set.
const bool kFeaturesRead = (__builtin_cpu_init(), true);
}  // namespace

extern const bool ProcessorHasSse2 = kFeaturesRead && __builtin_cpu_supports("sse2") != 0;
extern const bool ProcessorHasSsse3 = kFeaturesRead && __builtin_cpu_supports("ssse3") != 0;
extern const bool ProcessorHasAvx2 = kFeaturesRead && __builtin_cpu_supports("avx2") != 0;

namespace {

// Whether n bytes at a and b differ; short bands (the 8 bytes of a 1-bit
// band) word by word.
inline bool BytesDiffer(const uint8_t* a, const uint8_t* b, uint32_t n) {
    if (n >= 32) return std::memcmp(a, b, n) != 0;
    uint32_t diff = 0;
    for (; n >= 8; n -= 8, a += 8, b += 8) {
        uint32_t wa[2], wb[2];
        std::memcpy(wa, a, 8);
        std::memcpy(wb, b, 8);
        diff |= (wa[0] ^ wb[0]) | (wa[1] ^ wb[1]);
    }
    for (; n != 0; --n) diff |= uint32_t(*a++ ^ *b++);
    return diff != 0;
}

// In the routines below, where a copy is made (Copy) the bytes at `from` go
// to `to` and are compared with `above`; otherwise the bytes at `from` are
// only compared.

// The bytes from `start` on, band by band (the first band may have begun
// before start).
template <bool Copy>
void MarkBytesFrom(uint32_t start, uint8_t* to, const uint8_t* from, const uint8_t* above, uint32_t rowBytes,
                   uint32_t bandBytes, uint32_t* words, uint32_t stride, uint32_t bit) {
    while (start < rowBytes) {
        const uint32_t band = start / bandBytes;
        const uint32_t n = std::min((band + 1) * bandBytes, rowBytes) - start;
        if constexpr (Copy) std::memcpy(to + start, from + start, n);
        if (BytesDiffer(from + start, above + start, n)) words[size_t{band} * stride] |= bit;
        start += n;
    }
}

// Most rows equal the row before over their whole length, and a row that
// does not often differs in a few bands only: groups of eight bands the same
// as the row before are passed over in one comparison.
template <bool Copy>
void MarkPortable(uint8_t* to, const uint8_t* from, const uint8_t* above, uint32_t rowBytes, uint32_t bandBytes,
                  uint32_t* words, uint32_t stride, uint32_t bit) {
    if constexpr (Copy) std::memcpy(to, from, rowBytes);
    if (std::memcmp(from, above, rowBytes) == 0) return;
    const uint32_t group = 8 * bandBytes;
    for (uint32_t start = 0; start < rowBytes; start += group) {
        const uint32_t n = std::min(group, rowBytes - start);
        if (BytesDiffer(from + start, above + start, n))
            MarkBytesFrom<false>(start, to, from, above, start + n, bandBytes, words, stride, bit);
    }
}

// The sixteen bytes at offset i: 0xFF where they equal the row above.
template <bool Copy>
[[gnu::target("sse2"), gnu::always_inline]] inline __m128i Equal16(uint8_t* to, const uint8_t* from,
                                                                   const uint8_t* above, uint32_t i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    if constexpr (Copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
    return _mm_cmpeq_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i)));
}

// The bands of the sixteen bytes at `offset` (a multiple of 16) that differ
// from the row above; `equal` has a bit per byte, set where it is the same.
template <uint32_t BandBytes>
[[gnu::always_inline]] inline void MarkChunk(uint32_t equal, uint32_t offset, uint32_t* words, uint32_t stride,
                                             uint32_t bit) {
    if (equal == 0xFFFF) return;
    if constexpr (BandBytes == 8) {
        if ((equal & 0xFF) != 0xFF) words[size_t{offset / 8} * stride] |= bit;
        if ((equal >> 8) != 0xFF) words[size_t{offset / 8 + 1} * stride] |= bit;
    } else {
        words[size_t{offset / BandBytes} * stride] |= bit;
    }
}

// 64 bytes at a time: most blocks equal the row above and cost one test;
// in the others, each band that differs is marked. What is left at the end
// of the row goes sixteen bytes at a time, the last of them overlapping.
template <bool Copy, uint32_t BandBytes>
[[gnu::target("sse2"), gnu::always_inline]] inline void MarkVector(uint8_t* to, const uint8_t* from,
                                                                   const uint8_t* above, uint32_t rowBytes,
                                                                   uint32_t* words, uint32_t stride, uint32_t bit) {
    static_assert(BandBytes % 64 == 0 || 64 % BandBytes == 0);
    uint32_t start = 0;
    for (; start + 64 <= rowBytes; start += 64) {
        const __m128i e0 = Equal16<Copy>(to, from, above, start), e1 = Equal16<Copy>(to, from, above, start + 16);
        const __m128i e2 = Equal16<Copy>(to, from, above, start + 32), e3 = Equal16<Copy>(to, from, above, start + 48);
        const __m128i all = _mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3));
        if (_mm_movemask_epi8(all) == 0xFFFF) continue;
        MarkChunk<BandBytes>(uint32_t(_mm_movemask_epi8(e0)), start, words, stride, bit);
        MarkChunk<BandBytes>(uint32_t(_mm_movemask_epi8(e1)), start + 16, words, stride, bit);
        MarkChunk<BandBytes>(uint32_t(_mm_movemask_epi8(e2)), start + 32, words, stride, bit);
        MarkChunk<BandBytes>(uint32_t(_mm_movemask_epi8(e3)), start + 48, words, stride, bit);
    }
    for (; start + 16 <= rowBytes; start += 16)
        MarkChunk<BandBytes>(uint32_t(_mm_movemask_epi8(Equal16<Copy>(to, from, above, start))), start, words, stride,
                             bit);
    if (start == rowBytes) return;
    if (rowBytes < 16) {
        // Shorter than a vector (a 1-bit image's one band and a part): each
        // band's bytes at once as words.
        if constexpr (BandBytes == 8) {
            if (rowBytes >= 8) {
                uint32_t a[2], b[2];
                std::memcpy(a, from, 8);
                std::memcpy(b, above, 8);
                if constexpr (Copy) std::memcpy(to, from, 8);
                if (((a[0] ^ b[0]) | (a[1] ^ b[1])) != 0) words[0] |= bit;
                if (rowBytes == 8) return;
                start = 8;
            }
        }
        return MarkBytesFrom<Copy>(start, to, from, above, rowBytes, BandBytes, words, stride, bit);
    }
    // The last bytes: the row's last sixteen, of which those before `start`
    // (compared already, and copied to the same values) count as equal.
    const uint32_t last = rowBytes - 16;
    uint32_t differ = ~uint32_t(_mm_movemask_epi8(Equal16<Copy>(to, from, above, last))) & 0xFFFF;
    differ &= ~((1u << (start - last)) - 1);
    while (differ != 0) {
        const uint32_t band = (last + uint32_t(std::countr_zero(differ))) / BandBytes;
        words[size_t{band} * stride] |= bit;
        const uint32_t next = (band + 1) * BandBytes;   // the bytes of later bands only
        differ = next - last >= 16 ? 0 : differ & ~((1u << (next - last)) - 1);
    }
}

// The rows of CopyMarkingChangedRows, one routine call for them all.
template <uint32_t BandBytes>
[[gnu::target("sse2")]] void CopyMarkRowsVector(uint8_t* to, const uint8_t* from, size_t stride, uint32_t y,
                                                uint32_t rows, uint32_t rowBytes, uint32_t copyBytes,
                                                uint32_t* words, uint32_t wordStride) {
    for (uint32_t i = 0; i < rows; ++i, ++y, to += stride, from += stride) {
        MarkVector<true, BandBytes>(to, from, to - stride, rowBytes, words + y / 32, wordStride, 1u << (y % 32));
        for (uint32_t j = rowBytes; j < copyBytes; ++j) to[j] = from[j];   // the row's padding
    }
}

// The rows of MarkChangedRows, one routine call for them all.
template <uint32_t BandBytes>
[[gnu::target("sse2")]] void MarkRowsVector(const uint8_t* row, ptrdiff_t rowStride, uint32_t y, uint32_t rows,
                                            uint32_t rowBytes, uint32_t* words, uint32_t stride) {
    for (uint32_t i = 0; i < rows; ++i, ++y, row += rowStride)
        MarkVector<false, BandBytes>(nullptr, row, row - rowStride, rowBytes, words + y / 32, stride, 1u << (y % 32));
}


}  // namespace

const uint8_t* SkipPortable(const uint8_t* p, const uint8_t* end, uint8_t u) {
    const uint32_t word = u * 0x01010101u;
    while (end - p >= 16) {
        uint32_t w[4];
        std::memcpy(w, p, sizeof w);
        if (((w[0] ^ word) | (w[1] ^ word) | (w[2] ^ word) | (w[3] ^ word)) != 0) break;
        p += 16;
    }
    while (end - p >= 4) {
        uint32_t w;
        std::memcpy(&w, p, sizeof w);
        if (const uint32_t diff = w ^ word; diff != 0) return p + std::countr_zero(diff) / 8;
        p += 4;
    }
    while (p != end && *p == u) ++p;
    return p;
}

namespace {

// One bit per byte of the sixteen at q: set where it equals the run's byte.
[[gnu::target("sse2"), gnu::always_inline]] inline uint32_t RunBytes(const uint8_t* q, __m128i run) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), run)));
}

}  // namespace

[[gnu::target("sse2")]] const uint8_t* SkipVector(const uint8_t* p, const uint8_t* end, uint8_t u) {
    const __m128i run = _mm_set1_epi8(static_cast<char>(u));
    while (end - p >= 32) {
        const uint32_t m = RunBytes(p, run) | RunBytes(p + 16, run) << 16;
        if (m != 0xFFFFFFFFu) return p + std::countr_one(m);
        p += 32;
    }
    if (end - p >= 16) {
        const uint32_t m = RunBytes(p, run);
        if (m != 0xFFFF) return p + std::countr_one(m);
        p += 16;
    }
    while (p != end && *p == u) ++p;
    return p;
}

namespace {

// Four vectors of a 16 x 4 byte matrix (vector q holding rows 4 q .. 4 q + 3,
// byte k of row i at 4 i + k) rearranged so that vector k holds byte k of
// rows 0 .. 15 in order: four times, each pair of vectors interleaved byte
// by byte (every step moves one bit of the row number into the byte index).
[[gnu::target("sse2"), gnu::always_inline]] inline void BytesByRow(__m128i v[4]) {
    for (int step = 0; step < 4; ++step) {
        const __m128i n0 = _mm_unpacklo_epi8(v[0], v[2]), n1 = _mm_unpackhi_epi8(v[0], v[2]);
        const __m128i n2 = _mm_unpacklo_epi8(v[1], v[3]), n3 = _mm_unpackhi_epi8(v[1], v[3]);
        v[0] = n0;
        v[1] = n1;
        v[2] = n2;
        v[3] = n3;
    }
}

}  // namespace

// Rows 0 .. 15 and 16 .. 31 each gathered byte by byte (BytesByRow); then
// each bit of those bytes, from bit 7 down, is one column's 16 rows.
[[gnu::target("sse2")]] void TransposeVector(const uint32_t* rows, uint32_t* columns, size_t stride) {
    __m128i a[4], b[4];
    for (int q = 0; q < 4; ++q) {
        a[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + 4 * q));
        b[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + 16 + 4 * q));
    }
    BytesByRow(a);
    BytesByRow(b);
#pragma GCC unroll 4
    for (uint32_t k = 0; k < 4; ++k) {
        __m128i low = a[k], high = b[k];
#pragma GCC unroll 8
        for (uint32_t j = 8 * k + 8; j-- > 8 * k;) {
            columns[j * stride] = static_cast<uint32_t>(_mm_movemask_epi8(low)) |
                                  static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16;
            low = _mm_add_epi8(low, low);
            high = _mm_add_epi8(high, high);
        }
    }
}

// Halves of the tile exchanged across its diagonal, then quarters of each,
// down to single bits.
void TransposePortable(const uint32_t* rows, uint32_t* columns, size_t stride) {
    uint32_t a[32];
    std::memcpy(a, rows, sizeof a);
    uint32_t m = 0x0000FFFFu;
    for (uint32_t j = 16; j != 0; j >>= 1, m ^= m << j) {
        for (uint32_t k = 0; k < 32; k = (k + j + 1) & ~j) {
            const uint32_t t = ((a[k] >> j) ^ a[k + j]) & m;
            a[k] ^= t << j;
            a[k + j] ^= t;
        }
    }
    for (uint32_t j = 0; j < 32; ++j) columns[j * stride] = a[j];
}

void MarkChangedRows(const uint8_t* first, ptrdiff_t rowStride, uint32_t y, uint32_t rows, uint32_t rowBytes,
                     uint32_t bandBytes, uint32_t* words, uint32_t stride) {
    if (VectorBytes()) {
        switch (bandBytes) {
            case 8: return MarkRowsVector<8>(first, rowStride, y, rows, rowBytes, words, stride);
            case 32: return MarkRowsVector<32>(first, rowStride, y, rows, rowBytes, words, stride);
            case 64: return MarkRowsVector<64>(first, rowStride, y, rows, rowBytes, words, stride);
            case 192: return MarkRowsVector<192>(first, rowStride, y, rows, rowBytes, words, stride);
            default: break;
        }
    }
    for (uint32_t i = 0; i < rows; ++i, ++y, first += rowStride)
        MarkPortable<false>(nullptr, first, first - rowStride, rowBytes, bandBytes, words + y / 32, stride,
                            1u << (y % 32));
}

void CopyMarkingChangedRows(uint8_t* to, const uint8_t* from, size_t stride, uint32_t y, uint32_t rows,
                            uint32_t rowBytes, uint32_t copyBytes, uint32_t bandBytes, uint32_t* words,
                            uint32_t wordStride) {
    if (VectorBytes()) {
        switch (bandBytes) {
            case 8: return CopyMarkRowsVector<8>(to, from, stride, y, rows, rowBytes, copyBytes, words, wordStride);
            case 32: return CopyMarkRowsVector<32>(to, from, stride, y, rows, rowBytes, copyBytes, words, wordStride);
            case 64: return CopyMarkRowsVector<64>(to, from, stride, y, rows, rowBytes, copyBytes, words, wordStride);
            case 192: return CopyMarkRowsVector<192>(to, from, stride, y, rows, rowBytes, copyBytes, words, wordStride);
            default: break;
        }
    }
    for (uint32_t i = 0; i < rows; ++i, ++y, to += stride, from += stride) {
        MarkPortable<true>(to, from, to - stride, rowBytes, bandBytes, words + y / 32, wordStride, 1u << (y % 32));
        std::memcpy(to + rowBytes, from + rowBytes, copyBytes - rowBytes);
    }
}


}  // namespace zorv
