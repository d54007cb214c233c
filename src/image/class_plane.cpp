// The class plane: one pass over the caller's pixels into one bit per
// pixel, sixteen pixels at a time with SSE2 or SSSE3 and thirty-two with
// AVX2, by the best the processor has.
//
// At 24 bits a pixel is a bar when it is nearer to the bar colour than to
// the space colour. With c the pixel, b and s the two colours (per byte),
//   |c - b|^2 - |c - s|^2 = sum 2 c (s - b) - sum (s^2 - b^2),
// an identity of integers, so "nearer to the bar" is exactly
//   sum 2 c (s - b) < K,  K = sum (s^2 - b^2),
// one dot product and a comparison: equal distances stay space, a pixel of
// the space colour is space, and with equal colours every pixel is space,
// as IsBarColour has them. At 8 bits the class table decides; when its
// classes split the values at one threshold, a comparison does.
#include "image/class_plane.h"

#include <algorithm>
#include <cstring>

#include <immintrin.h>

#include "api/call_state.h"
#include "image/hot_paths.h"
#include "image/point_test.h"
#include "image/vector_bytes.h"
#include "zorv32.h"

namespace zorv {

namespace {

// The largest 8-bit image a read of one barcode copies rather than classifies.
constexpr uint64_t kCachedImageBytes = 1u << 20;

// The linear test of a call: weights 2 (s - b) per stored byte, and K.
struct LinearTest {
    int32_t w0, w1, w2, k;

    LinearTest(int32_t a, int32_t b, int32_t c, int32_t d) : w0(a), w1(b), w2(c), k(d) {}

    LinearTest(uint32_t bar, uint32_t space) {
        const auto d = [&](int shift) { return int32_t(space >> shift & 0xFF) - int32_t(bar >> shift & 0xFF); };
        const auto sq = [&](uint32_t c, int shift) { return int32_t(c >> shift & 0xFF) * int32_t(c >> shift & 0xFF); };
        w0 = 2 * d(0);
        w1 = 2 * d(8);
        w2 = 2 * d(16);
        k = 0;
        for (int shift = 0; shift < 24; shift += 8) k += sq(space, shift) - sq(bar, shift);
    }

    uint32_t IsBar(const uint8_t* px) const {
        return int32_t{px[0]} * w0 + int32_t{px[1]} * w1 + int32_t{px[2]} * w2 < k ? 1u : 0u;
    }
};

// An 8-bit class table that is a threshold: class(v) = (v >= threshold) ^ below.
struct Threshold {
    bool is = false;
    uint8_t threshold = 0, below = 0;

    Threshold() = default;
    explicit Threshold(const uint8_t* cls) {
        uint32_t t = 1;
        while (t < 256 && cls[t] == cls[0]) ++t;
        for (uint32_t v = t; v < 256; ++v)
            if (cls[v] == cls[0]) return;
        if (t == 256) return;   // one class: the table serves as well
        is = true;
        threshold = uint8_t(t);
        below = cls[0];
    }
};

// Pixels x .. width - 1 of a row by `classOf`, from a byte boundary (x a
// multiple of 8); bits past the width stay 0.
template <typename ClassOf>
void FinishRow(uint8_t* out, uint32_t x, uint32_t width, ClassOf classOf) {
    for (; x < width; x += 8) {
        uint32_t byte = 0;
        const uint32_t n = width - x < 8 ? width - x : 8;
        for (uint32_t i = 0; i < n; ++i) byte |= classOf(x + i) << i;
        out[x / 8] = uint8_t(byte);
    }
}

// Eight pixels by the class table.
inline uint8_t Classes8(const uint8_t* px, const uint8_t* cls) {
    return uint8_t(cls[px[0]] | cls[px[1]] << 1 | cls[px[2]] << 2 | cls[px[3]] << 3 | cls[px[4]] << 4 |
                   cls[px[5]] << 5 | cls[px[6]] << 6 | cls[px[7]] << 7);
}

void Row8(const uint8_t* row, uint8_t* out, uint32_t width) {
    const uint8_t* cls = State.PaletteClass;
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) out[x / 8] = Classes8(row + x, cls);
    FinishRow(out, x, width, [&](uint32_t p) { return uint32_t{cls[row[p]]}; });
}

[[gnu::target("sse2"), gnu::always_inline]] inline __m128i Load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Byte 0 of v in every byte.
[[gnu::target("sse2"), gnu::always_inline]] inline __m128i Broadcast(__m128i v) {
    const __m128i pairs = _mm_unpacklo_epi8(v, v);
    return _mm_shuffle_epi32(_mm_unpacklo_epi16(pairs, pairs), 0);
}

// Any class table: a run of one value (the paper, wide bars) costs one
// comparison per 64 pixels, sixteen pixels of one value one look-up, the
// others one look-up each.
[[gnu::target("sse2")]] void Row8TableVector(const uint8_t* row, uint8_t* out, uint32_t width) {
    const uint8_t* cls = State.PaletteClass;
    // The value of the run being passed over, in every byte, and its class
    // in every bit.
    __m128i run = _mm_set1_epi8(static_cast<char>(row[0]));
    uint64_t runBits = cls[row[0]] ? ~uint64_t{0} : 0;
    uint32_t x = 0;
    while (x + 16 <= width) {
        if (x + 64 <= width) {
            const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(Load16(row + x), run), _mm_cmpeq_epi8(Load16(row + x + 16), run)),
                                               _mm_and_si128(_mm_cmpeq_epi8(Load16(row + x + 32), run), _mm_cmpeq_epi8(Load16(row + x + 48), run)));
            if (_mm_movemask_epi8(same) == 0xFFFF) {
                std::memcpy(out + x / 8, &runBits, 8);
                x += 64;
                continue;
            }
        }
        const __m128i v = Load16(row + x);
        const uint32_t isFirst = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, Broadcast(v))));
        if (isFirst == 0xFFFF) {
            run = Broadcast(v);
            runBits = cls[row[x]] ? ~uint64_t{0} : 0;
            std::memcpy(out + x / 8, &runBits, 2);
            x += 16;
            continue;
        }
        // Two values (bars and spaces of a clean image): by the first one
        // and the first other one.
        const uint32_t second = uint32_t(__builtin_ctz(~isFirst));
        const uint8_t other = row[x + second];
        const uint32_t isOther =
            uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(other)))));
        uint16_t bits;
        if ((isFirst | isOther) == 0xFFFF) {
            bits = uint16_t((cls[row[x]] ? isFirst : 0) | (cls[other] ? isOther : 0));
        } else {
            bits = uint16_t(Classes8(row + x, cls) | Classes8(row + x + 8, cls) << 8);
        }
        std::memcpy(out + x / 8, &bits, 2);
        x += 16;
    }
    FinishRow(out, x, width, [&](uint32_t p) { return uint32_t{cls[row[p]]}; });
}

void Row24(const uint8_t* row, uint8_t* out, uint32_t width, const LinearTest& test) {
    FinishRow(out, 0, width, [&](uint32_t x) { return test.IsBar(row + size_t{x} * 3); });
}

// Pixels x .. width - 1 (x a multiple of 16).
[[gnu::target("sse2")]] void Row8Vector(const uint8_t* row, uint8_t* out, uint32_t x, uint32_t width,
                                        const Threshold& t) {
    const __m128i threshold = _mm_set1_epi8(static_cast<char>(t.threshold));
    const uint32_t flip = t.below ? 0xFFFFu : 0u;
    for (; x + 16 <= width; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i atLeast = _mm_cmpeq_epi8(_mm_max_epu8(v, threshold), v);
        const uint16_t bits = static_cast<uint16_t>(uint32_t(_mm_movemask_epi8(atLeast)) ^ flip);
        std::memcpy(out + x / 8, &bits, 2);
    }
    const uint8_t* cls = State.PaletteClass;
    FinishRow(out, x, width, [&](uint32_t p) { return uint32_t{cls[row[p]]}; });
}

// Thirty-two pixels at a time by the threshold; returns the first pixel
// left, for Row8Vector to finish.
[[gnu::target("avx2")]] uint32_t Row8Avx2(const uint8_t* row, uint8_t* out, uint32_t width, const Threshold& t) {
    const __m256i threshold = _mm256_set1_epi8(static_cast<char>(t.threshold));
    const uint32_t flip = t.below ? 0xFFFFFFFFu : 0u;
    uint32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        const __m256i atLeast = _mm256_cmpeq_epi8(_mm256_max_epu8(v, threshold), v);
        const uint32_t bits = uint32_t(_mm256_movemask_epi8(atLeast)) ^ flip;
        std::memcpy(out + x / 8, &bits, 4);
    }
    return x;
}

// Four pixels from the twelve bytes at px: 0xFFFFFFFF where one is a bar.
// Each pixel's bytes b0 b1 b2 go into a 32-bit lane; b0 and b2 as the two
// 16-bit halves of one product sum, b1 alone in another.
[[gnu::target("sse2"), gnu::always_inline]] inline __m128i Bars4(const uint8_t* px, __m128i w02, __m128i w1,
                                                                  __m128i k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
    const __m128i ab = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
    const __m128i cd = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
    const __m128i lanes = _mm_unpacklo_epi64(ab, cd);
    const __m128i low = _mm_set1_epi32(0x00FF00FF), byte = _mm_set1_epi32(0xFF);
    const __m128i outer = _mm_madd_epi16(_mm_and_si128(lanes, low), w02);
    const __m128i middle = _mm_madd_epi16(_mm_and_si128(_mm_srli_epi32(lanes, 8), byte), w1);
    return _mm_cmplt_epi32(_mm_add_epi32(outer, middle), k);
}

// Sixteen pixels (48 bytes at px) the same as the sixteen before them.
[[gnu::target("sse2"), gnu::always_inline]] inline bool Repeats16(const uint8_t* px) {
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi8(Load16(px), Load16(px - 48)),
                                       _mm_and_si128(_mm_cmpeq_epi8(Load16(px + 16), Load16(px - 32)),
                                                     _mm_cmpeq_epi8(Load16(px + 32), Load16(px - 16))));
    return _mm_movemask_epi8(same) == 0xFFFF;
}

// The classes of sixteen pixels from the masks of four fours.
[[gnu::target("sse2"), gnu::always_inline]] inline uint16_t Bits16(__m128i m0, __m128i m1, __m128i m2, __m128i m3) {
    return static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(m0, m1), _mm_packs_epi32(m2, m3))));
}

[[gnu::target("sse2")]] void Row24Vector(const uint8_t* row, uint8_t* out, uint32_t width, const LinearTest& test) {
    const __m128i w02 = _mm_set1_epi32(int32_t(uint32_t(uint16_t(test.w0)) | uint32_t(uint16_t(test.w2)) << 16));
    const __m128i w1 = _mm_set1_epi32(test.w1);
    const __m128i k = _mm_set1_epi32(test.k);
    uint32_t x = 0;
    // Sixteen pixels the same as the sixteen before (the paper of a clean
    // image) have their classes: looked for after such a block, and at
    // every fourth block otherwise (seldom found in a noisy scan).
    uint16_t bits = 0;
    bool repeated = false;
    // Sixteen pixels are 48 bytes; the last load reads 4 bytes beyond them.
    for (; x + 18 <= width; x += 16) {
        const uint8_t* px = row + size_t{x} * 3;
        if (x != 0 && (repeated || x % 64 == 0)) {
            repeated = Repeats16(px);
            if (repeated) {
                std::memcpy(out + x / 8, &bits, 2);
                continue;
            }
        }
        bits = Bits16(Bars4(px, w02, w1, k), Bars4(px + 12, w02, w1, k), Bars4(px + 24, w02, w1, k),
                      Bars4(px + 36, w02, w1, k));
        std::memcpy(out + x / 8, &bits, 2);
    }
    FinishRow(out, x, width, [&](uint32_t p) { return test.IsBar(row + size_t{p} * 3); });
}

// With SSSE3 (and AVX2) one shuffle puts every pixel's bytes in place for
// each of two product sums: bytes 0 and 1 as the words against weights w0
// and w1, byte 2 as the word against w2.
constexpr char kFirstTwo[16] = {0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1};
constexpr char kThird[16] = {2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1};

// The weights of the two product sums, and K, in every 32-bit lane.
struct ShuffledWeights {
    int32_t w01, w2, k;

    explicit ShuffledWeights(const LinearTest& t)
        : w01(int32_t(uint32_t(uint16_t(t.w0)) | uint32_t(uint16_t(t.w1)) << 16)), w2(int32_t(uint16_t(t.w2))), k(t.k) {}
};

// Four pixels from the twelve bytes at px, as Bars4.
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i Bars4Shuffled(const uint8_t* px, __m128i first,
                                                                           __m128i third, __m128i w01,
                                                                           __m128i w2, __m128i k) {
    const __m128i v = Load16(px);
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi8(v, first), w01),
                                      _mm_madd_epi16(_mm_shuffle_epi8(v, third), w2));
    return _mm_cmplt_epi32(sum, k);
}

// Pixels x .. width - 1 (x a multiple of 16) sixteen at a time by SSSE3, as
// Row24Vector.
[[gnu::target("ssse3")]] void Row24Shuffled(const uint8_t* row, uint8_t* out, uint32_t x, uint32_t width,
                                            const LinearTest& test) {
    const ShuffledWeights sw(test);
    const __m128i first = Load16(reinterpret_cast<const uint8_t*>(kFirstTwo));
    const __m128i third = Load16(reinterpret_cast<const uint8_t*>(kThird));
    const __m128i w01 = _mm_set1_epi32(sw.w01), w2 = _mm_set1_epi32(sw.w2), k = _mm_set1_epi32(sw.k);
    const uint32_t start = x;
    uint16_t bits = 0;
    bool repeated = false;
    for (; x + 18 <= width; x += 16) {
        const uint8_t* px = row + size_t{x} * 3;
        if (x != start && (repeated || x % 64 == 0)) {
            repeated = Repeats16(px);
            if (repeated) {
                std::memcpy(out + x / 8, &bits, 2);
                continue;
            }
        }
        bits = Bits16(Bars4Shuffled(px, first, third, w01, w2, k), Bars4Shuffled(px + 12, first, third, w01, w2, k),
                      Bars4Shuffled(px + 24, first, third, w01, w2, k), Bars4Shuffled(px + 36, first, third, w01, w2, k));
        std::memcpy(out + x / 8, &bits, 2);
    }
    FinishRow(out, x, width, [&](uint32_t p) { return test.IsBar(row + size_t{p} * 3); });
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Load32(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Eight pixels: four from the twelve bytes at lo in the low half, four from
// those at hi in the high half.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Bars8(const uint8_t* lo, const uint8_t* hi, __m256i first,
                                                                  __m256i third, __m256i w01, __m256i w2, __m256i k) {
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, first), w01),
                                         _mm256_madd_epi16(_mm256_shuffle_epi8(v, third), w2));
    return _mm256_cmpgt_epi32(k, sum);
}

// Thirty-two pixels at a time, as Row24Vector sixteen; returns the first
// pixel left, for Row24Shuffled to finish.
[[gnu::target("avx2")]] uint32_t Row24Avx2(const uint8_t* row, uint8_t* out, uint32_t width, const LinearTest& test) {
    const ShuffledWeights sw(test);
    const __m256i first = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstTwo)));
    const __m256i third = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kThird)));
    const __m256i w01 = _mm256_set1_epi32(sw.w01), w2 = _mm256_set1_epi32(sw.w2), k = _mm256_set1_epi32(sw.k);
    uint32_t x = 0, bits = 0;
    bool repeated = false;
    // Thirty-two pixels are 96 bytes; the last load reads 4 bytes beyond them.
    for (; x + 34 <= width; x += 32) {
        const uint8_t* px = row + size_t{x} * 3;
        if (x != 0 && (repeated || x % 64 == 0)) {
            const __m256i same = _mm256_and_si256(_mm256_cmpeq_epi8(Load32(px), Load32(px - 96)),
                                                  _mm256_and_si256(_mm256_cmpeq_epi8(Load32(px + 32), Load32(px - 64)),
                                                                   _mm256_cmpeq_epi8(Load32(px + 64), Load32(px - 32))));
            repeated = _mm256_movemask_epi8(same) == -1;
            if (repeated) {
                std::memcpy(out + x / 8, &bits, 4);
                continue;
            }
        }
        // The halves of a vector hold pixels 16 apart (0-3 and 16-19, 4-7
        // and 20-23, ...), so that the packs, which work on each half,
        // leave all thirty-two in order.
        const __m256i a = _mm256_packs_epi32(Bars8(px, px + 48, first, third, w01, w2, k),
                                             Bars8(px + 12, px + 60, first, third, w01, w2, k));
        const __m256i b = _mm256_packs_epi32(Bars8(px + 24, px + 72, first, third, w01, w2, k),
                                             Bars8(px + 36, px + 84, first, third, w01, w2, k));
        bits = uint32_t(_mm256_movemask_epi8(_mm256_packs_epi16(a, b)));
        std::memcpy(out + x / 8, &bits, 4);
    }
    return x;
}

// Whether n bytes at a and b are equal: a tile or two sixteen at a time,
// longer stretches by the library's comparison.
[[gnu::target("sse2")]] bool BytesEqualVector(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(Load16(a + i), Load16(b + i))) != 0xFFFF) return false;
    return std::memcmp(a + i, b + i, n - i) == 0;
}

inline bool BytesEqual(const uint8_t* a, const uint8_t* b, size_t n, bool vectors) {
    return vectors && n <= 3 * kPlaneTile ? BytesEqualVector(a, b, n) : std::memcmp(a, b, n) == 0;
}

// The classes of one stretch: `n` pixels of `bpp` bits from `row` into the
// plane bytes at out (n a multiple of 8 but at a row's end), `outBytes` of
// them written (the bits and bytes after the pixels 0). When `before` (the
// same pixels of another row, whose classes are at beforeOut) holds the
// same bytes, its classes are copied: blank rows, the rows through the bars
// of a symbol, a trace's next row.
struct Classifier {
    uint32_t bpp;
    ClassForm form;
    Threshold threshold;
    LinearTest test;

    void operator()(const uint8_t* row, uint8_t* out, uint32_t n, size_t outBytes, const uint8_t* before,
                    const uint8_t* beforeOut) const {
        if (before != nullptr && BytesEqual(row, before, size_t{n} * (bpp / 8), form != ClassForm::Portable)) {
            std::memcpy(out, beforeOut, outBytes);
            return;
        }
        if (bpp == 24) {
            switch (form) {
                case ClassForm::Avx2: Row24Shuffled(row, out, Row24Avx2(row, out, n, test), n, test); break;
                case ClassForm::Ssse3: Row24Shuffled(row, out, 0, n, test); break;
                case ClassForm::Sse2: Row24Vector(row, out, n, test); break;
                case ClassForm::Portable: Row24(row, out, n, test); break;
            }
        } else if (form == ClassForm::Portable) {
            Row8(row, out, n);
        } else if (threshold.is) {
            Row8Vector(row, out, form == ClassForm::Avx2 ? Row8Avx2(row, out, n, threshold) : 0, n, threshold);
        } else {
            Row8TableVector(row, out, n);
        }
        const size_t used = (n + 7) / 8;
        std::memset(out + used, 0, outBytes - used);
    }
};

Classifier PlaneClassifier() {
    Threshold threshold;
    threshold.is = State.PlaneThreshold != 0;
    threshold.threshold = State.PlaneThresholdValue;
    threshold.below = State.PlaneThresholdBelow;
    const int32_t* w = State.PlaneWeights;
    return {State.PlaneOf, BestClassForm(), threshold, LinearTest(w[0], w[1], w[2], w[3])};
}

const uint8_t* CallerRow(uint32_t y) {
    return State.CallerBits + static_cast<ptrdiff_t>(int64_t{y} * State.CallerStride);
}

// Tiles t .. end - 1 of row y, none of them classified, taking the classes
// of the same tiles of row `before` (UINT32_MAX: none) where their pixels
// are the same.
void ClassifyTiles(const Classifier& classify, uint32_t y, uint32_t t, uint32_t end, uint32_t before) {
    const uint32_t width = State.ImageWidth, stride = uint32_t(State.ImageStride), bytes = classify.bpp / 8;
    const uint32_t x0 = t * kPlaneTile, x1 = std::min(end * kPlaneTile, width);
    // The stretch that reaches the row's end writes its padding too.
    const size_t outBytes = x1 == width ? stride - x0 / 8 : (x1 - x0) / 8;
    uint8_t* const plane = State.ImageBits;
    const bool other = before != UINT32_MAX;
    classify(CallerRow(y) + size_t{x0} * bytes, plane + size_t{y} * stride + x0 / 8, x1 - x0, outBytes,
             other ? CallerRow(before) + size_t{x0} * bytes : nullptr,
             other ? plane + size_t{before} * stride + x0 / 8 : nullptr);
}

// The row whose tiles t .. end - 1 a row classified now may take the
// classes of: those classified last (a row scanned every few rows, or the
// next row of a trace, is mostly the same as it), never painted ones (their
// plane bits are no longer their pixels' classes); UINT32_MAX for none.
uint32_t RowBefore(uint32_t t, uint32_t end) {
    const uint32_t last = State.PlaneLastRow;
    if (last >= State.ImageHeight) return UINT32_MAX;
    const uint8_t* done = State.PlaneTileDone + size_t{last} * State.PlaneTilesPerRow;
    if (end - t <= 2) {
        for (uint32_t k = t; k < end; ++k)
            if (done[k] != kTileClassified) return UINT32_MAX;
        return last;
    }
    return SkipBytesEqualTo(done + t, done + end, kTileClassified) == done + end ? last : UINT32_MAX;
}

}  // namespace

bool ReadsOnClassPlane() {
    if (!FastPaths() || (State.ImageBpp != 8 && State.ImageBpp != 24)) return false;
    if (State.Operation != ZORV_OP_READ) return true;
    // A read of one barcode mostly ends at the first symbol, long before the
    // last row, and classifies only the tiles its stages reach. In place,
    // the pixels it reads still cost less than classifying those tiles (a
    // trace classifies a tile of each row it crosses where the pixel
    // routines read a few pixels). Otherwise the plane replaces the copy,
    // but for an 8-bit image that the caches hold, whose copy costs less.
    if ((State.Options & ZORV_OPT_IN_PLACE) != 0) return false;
    const int64_t stride = State.ImageStride;
    return State.ImageBpp == 24 || uint64_t(stride < 0 ? -stride : stride) * State.ImageHeight > kCachedImageBytes;
}

uint32_t ClassPlaneStride() { return (State.ImageWidth + 31) / 32 * 4; }

uint32_t PlaneTilesPerRow() { return (State.ImageWidth + kPlaneTile - 1) / kPlaneTile; }

// The plane's rows, then a byte a tile telling whether it is classified.
uint64_t ClassPlaneSize() {
    return (uint64_t{ClassPlaneStride()} + PlaneTilesPerRow()) * State.ImageHeight;
}

uint32_t IsBarByLinearTest(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t bar, uint32_t space) {
    const uint8_t px[3] = {uint8_t(b0), uint8_t(b1), uint8_t(b2)};
    return LinearTest(bar, space).IsBar(px);
}

ClassForm BestClassForm() {
    if (!VectorBytes()) return ClassForm::Portable;
    if (!ProcessorHasSsse3) return ClassForm::Sse2;
    return ProcessorHasAvx2 ? ClassForm::Avx2 : ClassForm::Ssse3;
}

void ClassifyRows(uint8_t* plane, uint32_t planeStride, uint32_t width, uint32_t rows, ClassForm form) {
    const Classifier classify{State.ImageBpp, form, Threshold(State.PaletteClass),
                              LinearTest(State.BarColor, State.SpaceColor)};
    for (uint32_t y = 0; y < rows; ++y) {
        const auto row = [&](uint32_t r) { return State.ImageBits + static_cast<ptrdiff_t>(int64_t{r} * State.ImageStride); };
        uint8_t* const out = plane + size_t{y} * planeStride;
        classify(row(y), out, width, planeStride, y == 0 ? nullptr : row(y - 1), y == 0 ? out : out - planeStride);
    }
}

void PaintingPlaneTiles(uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
    const uint32_t width = State.ImageWidth, tiles = State.PlaneTilesPerRow, stride = uint32_t(State.ImageStride);
    const uint32_t t0 = x1 / kPlaneTile, t1 = (x2 - 1) / kPlaneTile;
    // A tile reaching the row's end is covered when the pixels reach it; its
    // padding is space too.
    const auto covered = [&](uint32_t t) { return t * kPlaneTile >= x1 && std::min((t + 1) * kPlaneTile, width) <= x2; };
    for (uint32_t y = y1; y < y2; ++y) {
        uint8_t* const done = State.PlaneTileDone + size_t{y} * tiles;
        for (uint32_t t = t0; t <= t1; ++t) {
            if (done[t] == 0 && covered(t)) {
                const uint32_t from = t * kPlaneTile / 8;
                uint8_t* const out = State.ImageBits + size_t{y} * stride + from;
                if (t + 1 == tiles) std::memset(out, 0, stride - from);
                else std::memset(out, 0, kPlaneTile / 8);
                done[t] = kTilePainted;
                --State.PlaneTilesLeft;
            }
        }
        if (done[t0] == 0) ClassifyPlaneTiles(y, y, x1, x1);
        if (done[t1] == 0) ClassifyPlaneTiles(y, y, x2 - 1, x2 - 1);
    }
    // Marked once all are classified: until the paint, a row's classes
    // still serve the next row's.
    for (uint32_t y = y1; y < y2; ++y) std::memset(State.PlaneTileDone + size_t{y} * tiles + t0, kTilePainted, t1 - t0 + 1);
}

void ClassifyPlaneTiles(uint32_t y0, uint32_t y1, uint32_t x0, uint32_t x1) {
    const uint32_t height = State.ImageHeight, width = State.ImageWidth;
    if (y0 >= height || x0 >= width || y0 > y1 || x0 > x1) return;
    y1 = std::min(y1, height - 1);
    x1 = std::min(x1, width - 1);
    const uint32_t t0 = x0 / kPlaneTile, t1 = x1 / kPlaneTile, tiles = State.PlaneTilesPerRow;
    // Runs of tiles of a row not yet classified, each in one stretch (the
    // caller's pixels of a tile are as they were when the read began: the
    // masks classify the rows they paint first).
    for (uint32_t y = y0; y <= y1; ++y) {
        uint8_t* const done = State.PlaneTileDone + size_t{y} * tiles;
        for (uint32_t t = t0; t <= t1;) {
            if (done[t] != 0) {
                const void* next = std::memchr(done + t, 0, t1 + 1 - t);
                if (next == nullptr) break;
                t = uint32_t(static_cast<const uint8_t*>(next) - done);
            }
            const uint32_t end = uint32_t(SkipBytesEqualTo(done + t + 1, done + t1 + 1, 0) - done);
            ClassifyTiles(PlaneClassifier(), y, t, end, RowBefore(t, end));
            std::memset(done + t, kTileClassified, end - t);
            State.PlaneTilesLeft -= end - t;
            State.PlaneLastRow = y;
            t = end;
        }
    }
}

void ReadOnClassPlane(uint8_t* plane, bool paintCaller) {
    const uint32_t stride = ClassPlaneStride();
    const Threshold threshold(State.PaletteClass);
    State.PlaneThreshold = threshold.is ? 1 : 0;
    State.PlaneThresholdValue = threshold.threshold;
    State.PlaneThresholdBelow = threshold.below;
    const LinearTest test(State.BarColor, State.SpaceColor);
    State.PlaneWeights[0] = test.w0;
    State.PlaneWeights[1] = test.w1;
    State.PlaneWeights[2] = test.w2;
    State.PlaneWeights[3] = test.k;
    State.PlaneTilesPerRow = PlaneTilesPerRow();
    const size_t tiles = size_t{State.PlaneTilesPerRow} * State.ImageHeight;
    State.PlaneTileDone = plane + size_t{stride} * State.ImageHeight;
    std::memset(State.PlaneTileDone, 0, tiles);
    State.PlaneTilesLeft = tiles;
    State.PlaneLastRow = UINT32_MAX;
    State.PlaneOf = State.ImageBpp;
    State.PaintCaller = paintCaller ? 1 : 0;
    State.CallerBits = State.ImageBits;
    State.CallerStride = State.ImageStride;
    State.CallerLsbFirst = State.LsbFirst;
    State.CallerZeroIsBar = State.ZeroIsBar;
    State.CallerSpaceIndex = State.SpaceIndex;
    State.ImageBits = plane;
    State.ImageStride = int32_t(stride);
    State.ImageBpp = 1;
    State.LsbFirst = 1;
    State.ZeroIsBar = 0;
    State.SpaceIndex = 0;
    SelectPointTest();
    // A read of every barcode reaches every row: each row classified whole
    // at once, a row of the pixels of the row above taking its classes.
    if (State.Operation != ZORV_OP_READ) {
        const Classifier classify = PlaneClassifier();
        const uint8_t* row = State.CallerBits;
        uint8_t* out = plane;
        for (uint32_t y = 0; y < State.ImageHeight; ++y, row += State.CallerStride, out += stride)
            classify(row, out, State.ImageWidth, stride, y != 0 ? row - State.CallerStride : nullptr,
                     y != 0 ? out - stride : out);
        std::memset(State.PlaneTileDone, kTileClassified, tiles);
        State.PlaneTilesLeft = 0;
    }
}

void LeaveClassPlane() {
    if (State.PlaneOf == 0) return;
    State.ImageBits = State.CallerBits;
    State.ImageStride = State.CallerStride;
    State.ImageBpp = State.PlaneOf;
    State.LsbFirst = State.CallerLsbFirst;
    State.ZeroIsBar = State.CallerZeroIsBar;
    State.SpaceIndex = State.CallerSpaceIndex;
    State.PlaneOf = 0;
    State.PaintCaller = 0;
    State.PlaneTilesLeft = 0;
    SelectPointTest();
}

}  // namespace zorv
