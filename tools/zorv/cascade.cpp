#include "cascade.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <utility>

#include <immintrin.h>

#include "zorv32.h"

namespace zorvtool {
namespace {

// Bytes left as they come: a grey picture is written whole by whatever makes
// it, so clearing it first is work thrown away.
template <class T>
struct Unset : std::allocator<T> {
    template <class U>
    struct rebind { using other = Unset<U>; };
    Unset() = default;
    template <class U>
    Unset(const Unset<U>&) {}
    template <class U>
    void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A>
    void construct(U* p, A&&... a) { ::new (static_cast<void*>(p)) U(std::forward<A>(a)...); }
};

// A grey picture of the tool's own: one byte a pixel, rows top-down.
struct Grey {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t, Unset<uint8_t>> v;
    uint8_t& At(uint32_t x, uint32_t y) { return v[size_t(y) * width + x]; }
    uint8_t At(uint32_t x, uint32_t y) const { return v[size_t(y) * width + x]; }
};

unsigned Luminance(uint8_t r, uint8_t g, uint8_t b) { return (299u * r + 587u * g + 114u * b) / 1000u; }

// The palette index of pixel x of a row of a 1-, 4- or 8-bit picture.
inline uint8_t IndexAt(const uint8_t* row, uint32_t x, uint16_t bpp) {
    return bpp == 8 ? row[x] : bpp == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF : (row[x >> 3] >> (7 - (x & 7))) & 1;
}

bool EightLanes();
__attribute__((target("avx2"))) inline void StoreEight(__m256i v, uint8_t* out);

// The luminance of 24-bit pixels (blue, green, red) into greys, eight at a
// time while eight remain: the same weighted sum in 32-bit lanes, divided by
// 1000 with a multiply by the rounded-up inverse, exact for sums this small.
// Returns where it stopped.
__attribute__((target("avx2"))) uint32_t GreysEight(const uint8_t* bgr, uint32_t width, uint8_t* out) {
    // Byte k of each 32-bit lane: pixel i's channel c sits at 3 i + c of the
    // low half and at 4 + 3 i + c of the high half (-1: a zero byte).
    const __m256i blue = _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1,
                                          4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1, 13, -1, -1, -1);
    const __m256i green = _mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1,
                                           5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 14, -1, -1, -1);
    const __m256i red = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,
                                         6, -1, -1, -1, 9, -1, -1, -1, 12, -1, -1, -1, 15, -1, -1, -1);
    const __m256i wb = _mm256_set1_epi32(114), wg = _mm256_set1_epi32(587), wr = _mm256_set1_epi32(299);
    const __m256i inverse = _mm256_set1_epi32(4294968);  // 2^32 / 1000, rounded up
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        // pixels 0 .. 3 from bytes 0 .. 11, pixels 4 .. 7 from bytes 12 .. 23
        const __m256i v = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * x)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * x + 8)));
        const __m256i sum = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(wr, _mm256_shuffle_epi8(v, red)), _mm256_mullo_epi32(wg, _mm256_shuffle_epi8(v, green))),
            _mm256_mullo_epi32(wb, _mm256_shuffle_epi8(v, blue)));
        const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(sum, inverse), 32);
        const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(sum, 32), inverse);
        StoreEight(_mm256_blend_epi32(even, odd, 0xAA), out + x);
    }
    return x;
}

// The grey of a window of the picture (left, top, width, height inside it).
Grey GreyOf(const Image& picture, uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
    Grey g;
    g.width = width;
    g.height = height;
    g.v.resize(size_t(g.width) * g.height);
    uint8_t greys[256] = {};
    for (size_t i = 0; i < picture.palette.size() && i < 256; ++i)
        greys[i] = uint8_t(Luminance(picture.palette[i].r, picture.palette[i].g, picture.palette[i].b));
    for (uint32_t y = 0; y < g.height; ++y) {
        uint8_t* out = &g.v[size_t(y) * g.width];
        const uint8_t* row = picture.Row(top + y);
        if (picture.bpp == 24 || picture.bpp == 32) {
            const uint32_t n = picture.bpp / 8;
            row += n * size_t(left);
            for (uint32_t x = n == 3 && EightLanes() ? GreysEight(row, g.width, out) : 0; x < g.width; ++x)
                out[x] = uint8_t(Luminance(row[n * x + 2], row[n * x + 1], row[n * x]));
        } else {
            for (uint32_t x = 0; x < g.width; ++x) out[x] = greys[IndexAt(row, left + x, picture.bpp)];
        }
    }
    return g;
}

Grey GreyOf(const Image& picture) { return GreyOf(picture, 0, 0, picture.width, picture.height); }

// A window of the picture as a picture of its own: palette pictures as 8
// bits with their palette, others as 24 bits. Reading it costs what the
// window costs, where a read of a region of a large page pays for the whole
// page.
Image Crop(const Image& picture, const uint32_t* r) {
    Image out;
    const bool indexed = picture.bpp <= 8;
    out.Allocate(r[2], r[3], indexed ? 8 : 24);
    if (indexed)
        for (size_t i = 0; i < picture.palette.size() && i < out.palette.size(); ++i) out.palette[i] = picture.palette[i];
    for (uint32_t y = 0; y < r[3]; ++y) {
        uint8_t* row = out.Row(y);
        const uint8_t* in = picture.Row(r[1] + y);
        if (indexed) {
            for (uint32_t x = 0; x < r[2]; ++x) row[x] = IndexAt(in, r[0] + x, picture.bpp);
        } else {
            const uint32_t n = picture.bpp / 8;
            for (uint32_t x = 0; x < r[2]; ++x)
                for (uint32_t c = 0; c < 3; ++c) row[3 * x + c] = in[n * size_t(r[0] + x) + c];
        }
    }
    return out;
}

// The grey picture as an 8-bit image for the library.
Image ImageOf(const Grey& g) {
    Image image;
    image.Allocate(g.width, g.height, 8);
    for (uint32_t y = 0; y < g.height; ++y) std::memcpy(image.Row(y), &g.v[size_t(y) * g.width], g.width);
    return image;
}

// A 1-bit image, a pixel light where `light` says so.
Image BitsOf(const Grey& g, const std::vector<uint8_t>& light) {
    Image image;
    image.Allocate(g.width, g.height, 1);
    for (uint32_t y = 0; y < g.height; ++y) {
        uint8_t* row = image.Row(y);
        std::memset(row, 0, image.stride);
        for (uint32_t x = 0; x < g.width; ++x)
            if (light[size_t(y) * g.width + x]) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    return image;
}

// Whether the AVX2 loops run: where the processor has AVX2, unless
// ZORV_SCALAR is set. Both forms make the same pictures; the variable lets
// the scalar loops be compared with them on any machine.
bool EightLanes() {
    static const bool eight = __builtin_cpu_supports("avx2") && std::getenv("ZORV_SCALAR") == nullptr;
    return eight;
}

// Eight 32-bit lanes of 0 .. 255 stored as eight bytes (packing leaves four
// in the low bytes of each half).
__attribute__((target("avx2"))) inline void StoreEight(__m256i v, uint8_t* out) {
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(v, v), _mm256_setzero_si256());
    const uint32_t first = uint32_t(_mm256_extract_epi32(bytes, 0)), second = uint32_t(_mm256_extract_epi32(bytes, 4));
    std::memcpy(out, &first, 4);
    std::memcpy(out + 4, &second, 4);
}

// Pixels begin .. end of a row of the local contrast (below), eight at a
// time while eight remain, with the same sums in 32-bit lanes: the contrast
// d never falls below zero and (p - l) * scale[d] stays within 32 bits, so the
// lanes give the plain loop's bytes. Returns where it stopped.
__attribute__((target("avx2"))) uint32_t PlaceEight(const uint8_t* in, uint8_t* o, const int32_t* wx,
                                                     uint32_t begin, uint32_t end,
                                                     int32_t a, int32_t da, int32_t b, int32_t db) {
    const __m256i va = _mm256_set1_epi32(a), vda = _mm256_set1_epi32(da);
    const __m256i vb = _mm256_set1_epi32(b), vdb = _mm256_set1_epi32(db);
    const __m256i zero = _mm256_setzero_si256(), white = _mm256_set1_epi32(255), flat = _mm256_set1_epi32(24);
    const __m256 numerator = _mm256_set1_ps(255.0f * 65536.0f);
    uint32_t x = begin;
    for (; x + 8 <= end; x += 8) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wx + x));
        const __m256i l = _mm256_srai_epi32(_mm256_add_epi32(va, _mm256_mullo_epi32(vda, w)), 16);
        const __m256i d = _mm256_sub_epi32(_mm256_srai_epi32(_mm256_add_epi32(vb, _mm256_mullo_epi32(vdb, w)), 16), l);
        const __m256i p = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + x)));
        // scale[d] = 255 * 65536 / d, by a float division: the numerator and d
        // are exact floats and the quotient, rounded once, stays below the next
        // whole number for every d up to 255, so truncating it gives the table's
        // entry (d = 0 comes out white below).
        const __m256i f = _mm256_cvttps_epi32(_mm256_div_ps(numerator, _mm256_cvtepi32_ps(d)));
        __m256i t = _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(p, l), f), 16);
        t = _mm256_min_epi32(_mm256_max_epi32(t, zero), white);
        t = _mm256_blendv_epi8(t, white, _mm256_cmpgt_epi32(flat, d));
        StoreEight(t, o + x);
    }
    return x;
}

// The darkest and the lightest grey of each column of a row folded into lo and
// hi, 32 pixels at a time while 32 remain. Returns where it stopped.
__attribute__((target("avx2"))) uint32_t FoldEight(const uint8_t* row, uint8_t* lo, uint8_t* hi, uint32_t width) {
    uint32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        __m256i* l = reinterpret_cast<__m256i*>(lo + x);
        __m256i* h = reinterpret_cast<__m256i*>(hi + x);
        _mm256_storeu_si256(l, _mm256_min_epu8(_mm256_loadu_si256(l), v));
        _mm256_storeu_si256(h, _mm256_max_epu8(_mm256_loadu_si256(h), v));
    }
    return x;
}

// The extremes of each block of a band of rows: the rows folded column by
// column (the vector loop above), then each block's columns. The same
// extremes as taking the block's pixels one by one.
void BlockExtremes(const Grey& g, uint32_t block, uint32_t bw, std::vector<uint8_t>& lo, std::vector<uint8_t>& hi) {
    std::vector<uint8_t> columnLo(g.width), columnHi(g.width);
    for (uint32_t y0 = 0; y0 < g.height; y0 += block) {
        std::fill(columnLo.begin(), columnLo.end(), uint8_t(255));
        std::fill(columnHi.begin(), columnHi.end(), uint8_t(0));
        for (uint32_t y = y0; y < std::min(g.height, y0 + block); ++y) {
            const uint8_t* row = &g.v[size_t(y) * g.width];
            for (uint32_t x = FoldEight(row, columnLo.data(), columnHi.data(), g.width); x < g.width; ++x) {
                columnLo[x] = std::min(columnLo[x], row[x]);
                columnHi[x] = std::max(columnHi[x], row[x]);
            }
        }
        uint8_t* l = &lo[size_t(y0 / block) * bw];
        uint8_t* h = &hi[size_t(y0 / block) * bw];
        for (uint32_t bx = 0, x = 0; bx < bw; ++bx) {
            uint8_t darkest = 255, lightest = 0;
            for (const uint32_t end = std::min(g.width, x + block); x < end; ++x) {
                darkest = std::min(darkest, columnLo[x]);
                lightest = std::max(lightest, columnHi[x]);
            }
            l[bx] = darkest;
            h[bx] = lightest;
        }
    }
}

// Local contrast stretched to black and white: each pixel placed between the
// darkest and the lightest grey of its neighbourhood (blocks of `block`
// pixels and their eight neighbours, blended between block centres), so bars
// and spaces keep their sides however the light and the paper change across
// the picture. Neighbourhoods of too little contrast become white.
// Each row y goes to rowOf(y).
template <class RowOf>
void NormaliseInto(const Grey& g, uint32_t block, RowOf rowOf) {
    const uint32_t bw = (g.width + block - 1) / block, bh = (g.height + block - 1) / block;
    std::vector<uint8_t> lo(size_t(bw) * bh, 255), hi(size_t(bw) * bh, 0);
    if (EightLanes()) BlockExtremes(g, block, bw, lo, hi);
    else for (uint32_t y = 0; y < g.height; ++y) {
        const uint8_t* row = &g.v[size_t(y) * g.width];
        uint8_t* l = &lo[size_t(y / block) * bw];
        uint8_t* h = &hi[size_t(y / block) * bw];
        for (uint32_t bx = 0, x = 0; bx < bw; ++bx) {
            uint8_t darkest = l[bx], lightest = h[bx];  // in registers: the rows' bytes may alias them
            for (const uint32_t end = std::min(g.width, x + block); x < end; ++x) {
                darkest = std::min(darkest, row[x]);
                lightest = std::max(lightest, row[x]);
            }
            l[bx] = darkest;
            h[bx] = lightest;
        }
    }
    std::vector<int32_t> dark(lo.size()), light(hi.size());
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) {
            int l = 255, h = 0;
            for (uint32_t y = by ? by - 1 : 0; y <= std::min(bh - 1, by + 1); ++y)
                for (uint32_t x = bx ? bx - 1 : 0; x <= std::min(bw - 1, bx + 1); ++x) {
                    l = std::min<int>(l, lo[size_t(y) * bw + x]);
                    h = std::max<int>(h, hi[size_t(y) * bw + x]);
                }
            dark[size_t(by) * bw + bx] = l;
            light[size_t(by) * bw + bx] = h;
        }
    // Blending in fixed point (weights of 1/256) between block centres.
    struct Tap { uint32_t i0, i1; int32_t w; };
    auto taps = [&](uint32_t n, uint32_t blocks) {
        std::vector<Tap> t(n);
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t f = std::clamp(int32_t((int64_t(i) * 256 - int64_t(block) * 128) / block), 0,
                                         int32_t(blocks - 1) * 256);
            t[i].i0 = uint32_t(f >> 8);
            t[i].i1 = std::min(blocks - 1, t[i].i0 + 1);
            t[i].w = f & 255;
        }
        return t;
    };
    const std::vector<Tap> xs = taps(g.width, bw), ys = taps(g.height, bh);
    // The row's pixels in spans between block centres, where the two blocks
    // blended stay the same: a grey there is a + (b - a) w, the same sum as
    // a (256 - w) + b w.
    struct Span { uint32_t begin, end, i0, i1; };
    std::vector<Span> spans;
    for (uint32_t x = 0; x < g.width; ++x)
        if (spans.empty() || spans.back().i0 != xs[x].i0 || spans.back().i1 != xs[x].i1) spans.push_back({x, x + 1, xs[x].i0, xs[x].i1});
        else spans.back().end = x + 1;
    std::vector<int32_t> wx(g.width), rowDark(bw), rowLight(bw);
    for (uint32_t x = 0; x < g.width; ++x) wx[x] = xs[x].w;
    int32_t scale[256];  // 255 / contrast, in 1/65536
    for (int d = 0; d < 256; ++d) scale[d] = d ? 255 * 65536 / d : 0;
    const bool eight = EightLanes();
    for (uint32_t y = 0; y < g.height; ++y) {
        const Tap ty = ys[y];
        for (uint32_t bx = 0; bx < bw; ++bx) {
            rowDark[bx] = dark[size_t(ty.i0) * bw + bx] * (256 - ty.w) + dark[size_t(ty.i1) * bw + bx] * ty.w;
            rowLight[bx] = light[size_t(ty.i0) * bw + bx] * (256 - ty.w) + light[size_t(ty.i1) * bw + bx] * ty.w;
        }
        const uint8_t* in = &g.v[size_t(y) * g.width];
        uint8_t* __restrict o = rowOf(y);
        for (const Span& sp : spans) {
            const int32_t a = rowDark[sp.i0] * 256, da = rowDark[sp.i1] - rowDark[sp.i0];
            const int32_t b = rowLight[sp.i0] * 256, db = rowLight[sp.i1] - rowLight[sp.i0];
            uint32_t x = sp.begin;
            if (eight) x = PlaceEight(in, o, wx.data(), x, sp.end, a, da, b, db);
            for (; x < sp.end; ++x) {
                const int32_t l = (a + da * wx[x]) >> 16, d = ((b + db * wx[x]) >> 16) - l;
                const int32_t t = ((int32_t(in[x]) - l) * scale[d]) >> 16;
                o[x] = d < 24 ? 255 : uint8_t(std::clamp(t, 0, 255));
            }
        }
    }
}

Grey Normalise(const Grey& g, uint32_t block) {
    Grey out;
    out.width = g.width;
    out.height = g.height;
    out.v.resize(g.v.size());
    NormaliseInto(g, block, [&](uint32_t y) { return &out.v[size_t(y) * g.width]; });
    return out;
}

// The same as an 8-bit image for the library, made straight into its rows.
Image NormalisedImage(const Grey& g, uint32_t block) {
    Image image;
    image.Allocate(g.width, g.height, 8);
    NormaliseInto(g, block, [&](uint32_t y) { return image.Row(y); });
    return image;
}

// Box means x = from .. to of a row from two rows of sums, eight at a time
// while eight remain: sum * inverse >> 32 in 64-bit products of the even and
// the odd lanes, the same as the plain loop. Returns where it stopped.
__attribute__((target("avx2"))) uint32_t MeansEight(const uint32_t* top, const uint32_t* bottom, uint32_t rx,
                                                     uint32_t inverse, uint32_t from, uint32_t to, uint32_t* out) {
    const __m256i inv = _mm256_set1_epi32(int32_t(inverse));
    uint32_t x = from;
    for (; x + 8 <= to; x += 8) {
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + x + rx + 1));
        const __m256i t1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + x + rx + 1));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + x - rx));
        const __m256i t0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + x - rx));
        const __m256i sum = _mm256_add_epi32(_mm256_sub_epi32(b1, t1), _mm256_sub_epi32(t0, b0));
        const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(sum, inv), 32);
        const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(sum, 32), inv);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_blend_epi32(even, odd, 0xAA));
    }
    return x;
}

// A row of box sums: the running sum of the row's greys (run, carried in
// and out) added to the row of sums above, eight at a time while eight
// remain, by prefix sums within the lanes. Returns where it stopped.
__attribute__((target("avx2"))) uint32_t SumsEight(const uint8_t* row, const uint32_t* above, uint32_t* out,
                                                    uint32_t width, uint32_t& run) {
    __m256i carry = _mm256_set1_epi32(int32_t(run));
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x)));
        v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
        v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));  // each half's own running sums
        const __m256i low = _mm256_shuffle_epi32(v, 0xFF);  // the low half's total in its lanes
        v = _mm256_add_epi32(_mm256_add_epi32(v, _mm256_permute2x128_si256(low, low, 0x08)), carry);
        carry = _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(7));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_add_epi32(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x))));
    }
    run = uint32_t(_mm256_cvtsi256_si32(carry));
    return x;
}

// Sums of the picture over boxes: the mean of any rectangle in four looks.
struct BoxSums {
    uint32_t width, height;
    std::vector<uint32_t, Unset<uint32_t>> s;  // (width + 1) x (height + 1), modulo 2^32: box sums stay exact
    // The first row and column are zeros; the rows below fill the rest.
    explicit BoxSums(const Grey& g) : width(g.width), height(g.height), s(size_t(g.width + 1) * (g.height + 1)) {
        const bool eight = EightLanes();
        std::fill(s.begin(), s.begin() + (width + 1), 0u);
        for (uint32_t y = 0; y < height; ++y) {
            s[size_t(y + 1) * (width + 1)] = 0;
            uint32_t run = 0;
            const uint32_t from = eight ? SumsEight(&g.v[size_t(y) * width], &s[size_t(y) * (width + 1) + 1],
                                                    &s[size_t(y + 1) * (width + 1) + 1], width, run)
                                        : 0;
            for (uint32_t x = from; x < width; ++x) {
                run += g.At(x, y);
                s[size_t(y + 1) * (width + 1) + x + 1] = s[size_t(y) * (width + 1) + x + 1] + run;
            }
        }
    }
    // The mean over the box of radius rx, ry round (x, y), cut to the picture.
    uint32_t Mean(uint32_t x, uint32_t y, uint32_t rx, uint32_t ry) const {
        const uint32_t x0 = x > rx ? x - rx : 0, y0 = y > ry ? y - ry : 0;
        const uint32_t x1 = std::min(width, x + rx + 1), y1 = std::min(height, y + ry + 1);
        const uint32_t sum = s[size_t(y1) * (width + 1) + x1] - s[size_t(y0) * (width + 1) + x1] -
                             s[size_t(y1) * (width + 1) + x0] + s[size_t(y0) * (width + 1) + x0];
        return Divide(sum, (x1 - x0) * (y1 - y0));
    }
    // The means of the boxes of radius rx, ry round every pixel of row y,
    // cut to the picture, into out[0 .. width): the same as Mean, with the
    // boxes inside the picture taken straight from two rows of sums.
    void RowMeans(uint32_t y, uint32_t rx, uint32_t ry, uint32_t* out) const {
        const uint32_t y0 = y > ry ? y - ry : 0, y1 = std::min(height, y + ry + 1);
        const uint32_t* top = &s[size_t(y0) * (width + 1)];
        const uint32_t* bottom = &s[size_t(y1) * (width + 1)];
        const uint32_t area = (2 * rx + 1) * (y1 - y0);
        const uint32_t from = std::min(rx, width), to = width > rx ? std::max(from, width - rx) : from;
        for (uint32_t x = 0; x < from; ++x) out[x] = Mean(x, y, rx, ry);
        if (area >= 2 && area < kInverse.size()) {
            const uint32_t inverse = uint32_t(kInverse[area]);
            const uint32_t start = EightLanes() ? MeansEight(top, bottom, rx, inverse, from, to, out) : from;
            for (uint32_t x = start; x < to; ++x) {
                const uint32_t sum = bottom[x + rx + 1] - top[x + rx + 1] - bottom[x - rx] + top[x - rx];
                out[x] = uint32_t((uint64_t{sum} * inverse) >> 32);
            }
        } else {
            for (uint32_t x = from; x < to; ++x)
                out[x] = Divide(bottom[x + rx + 1] - top[x + rx + 1] - bottom[x - rx] + top[x - rx], area);
        }
        for (uint32_t x = to; x < width; ++x) out[x] = Mean(x, y, rx, ry);
    }
    // sum / area for the sums of boxes of up to 1024 pixels, by a multiply:
    // exact, as sum * area stays under 2^32. The inverses of areas from 2 on
    // fit 32 bits, so one 32 x 32-bit multiply does.
    static uint32_t Divide(uint32_t sum, uint32_t area) {
        if (area >= 2 && area < kInverse.size()) return uint32_t((uint64_t{sum} * uint32_t(kInverse[area])) >> 32);
        return area == 1 ? sum : sum / area;
    }
    static constexpr std::array<uint64_t, 1025> kInverse = [] {
        std::array<uint64_t, 1025> t{};
        for (uint64_t a = 1; a < t.size(); ++a) t[a] = ((uint64_t{1} << 32) + a - 1) / a;
        return t;
    }();
};

// Eight pixels of a thresholded row (below) to a byte of a 1-bit row, the
// first pixel in the top bit, eight bytes at a time while they remain.
// Returns the pixels done.
__attribute__((target("avx2"))) uint32_t ThresholdEight(const uint8_t* in, const uint32_t* wide, const uint32_t* tall,
                                                         uint32_t width, uint8_t* bits) {
    const __m256i ten = _mm256_set1_epi32(10), first = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i p = _mm256_add_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + x))), ten);
        const __m256i m = _mm256_srli_epi32(_mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(wide + x)),
                                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tall + x))), 1);
        // p >= m: the means are at most 255, so signed lanes compare them
        const __m256i dark = _mm256_cmpgt_epi32(m, p);
        const __m256i light = _mm256_permutevar8x32_epi32(_mm256_xor_si256(dark, _mm256_set1_epi32(-1)), first);
        bits[x / 8] = uint8_t(_mm256_movemask_ps(_mm256_castsi256_ps(light)));
    }
    return x;
}

// ThresholdLocally (below) written straight into the bits of its image.
Image ThresholdedBits(const Grey& g, const BoxSums& sums, uint32_t along);

// A 1-bit picture thresholded from local statistics, the way a line reader
// thresholds its line: a pixel is a bar when it is darker than the mean of
// its neighbourhood along the line (long) and across it (short), by more
// than a little. Flat neighbourhoods stay light.
Image ThresholdLocally(const Grey& g, uint32_t along) {
    const BoxSums sums(g);
    if (EightLanes()) return ThresholdedBits(g, sums, along);
    std::vector<uint8_t> light(g.v.size(), 1);
    std::vector<uint32_t> wide(g.width), tall(g.width);
    for (uint32_t y = 0; y < g.height; ++y) {
        sums.RowMeans(y, along, 2, wide.data());
        sums.RowMeans(y, 2, along, tall.data());
        const uint8_t* in = &g.v[size_t(y) * g.width];
        uint8_t* __restrict o = &light[size_t(y) * g.width];
        for (uint32_t x = 0; x < g.width; ++x) o[x] = uint32_t(in[x]) + 10 >= (wide[x] + tall[x]) / 2;
    }
    return BitsOf(g, light);
}

Image ThresholdedBits(const Grey& g, const BoxSums& sums, uint32_t along) {
    Image image;
    image.Allocate(g.width, g.height, 1);
    std::vector<uint32_t> wide(g.width), tall(g.width);
    for (uint32_t y = 0; y < g.height; ++y) {
        sums.RowMeans(y, along, 2, wide.data());
        sums.RowMeans(y, 2, along, tall.data());
        const uint8_t* in = &g.v[size_t(y) * g.width];
        uint8_t* row = image.Row(y);
        std::memset(row, 0, image.stride);
        for (uint32_t x = ThresholdEight(in, wide.data(), tall.data(), g.width, row); x < g.width; ++x)
            if (uint32_t(in[x]) + 10 >= (wide[x] + tall[x]) / 2) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    return image;
}

// The weights (in 1/256) of the four source pixels round one output
// position within a pixel, and the first one's offset (-2 or -1).
struct FinerTaps {
    int32_t w[4];
    int offset;
    bool copies;  // the one weight is the second, 256
};

// One output row of Finer from its column sums c (two edge sums before and
// after), source pixels 0 .. width of it eight at a time while eight remain,
// for factors up to 4: the same sums in 32-bit lanes, so the same bytes.
// Returns where it stopped.
__attribute__((target("avx2"))) uint32_t FinerEight(const int32_t* c, uint8_t* o, const FinerTaps* taps,
                                                     uint32_t factor, uint32_t width) {
    const __m256i zero = _mm256_setzero_si256(), white = _mm256_set1_epi32(255), half = _mm256_set1_epi32(32768);
    uint8_t placed[4][8];
    __m256i lanes[4];
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        for (uint32_t j = 0; j < factor; ++j) {
            const int32_t* in = c + 2 + taps[j].offset + x;
            __m256i v = _mm256_slli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1)), 8);  // 256 in[1]
            if (!taps[j].copies) {
                v = _mm256_mullo_epi32(_mm256_set1_epi32(taps[j].w[0]), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
                for (int i = 1; i < 4; ++i)
                    v = _mm256_add_epi32(v, _mm256_mullo_epi32(_mm256_set1_epi32(taps[j].w[i]),
                                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i))));
            }
            v = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(_mm256_add_epi32(v, half), 16), zero), white);
            lanes[j] = v;
            if (factor != 2 && factor != 3) StoreEight(v, placed[j]);
        }
        // Interleaved: output pixel (x + k) * factor + j is lane k of lanes[j],
        // for factors 2 and 3 the lanes' bytes put side by side in a lane and
        // then packed.
        if (factor == 2) {
            const __m256i pairs = _mm256_or_si256(lanes[0], _mm256_slli_epi32(lanes[1], 8));
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(pairs, pairs), 0x08);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * x), _mm256_castsi256_si128(packed));
        } else if (factor == 3) {
            const __m256i threes = _mm256_or_si256(_mm256_or_si256(lanes[0], _mm256_slli_epi32(lanes[1], 8)),
                                                   _mm256_slli_epi32(lanes[2], 16));
            const __m256i packed = _mm256_shuffle_epi8(
                threes, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
            for (int h = 0; h < 2; ++h) {
                const __m128i half12 = h ? _mm256_extracti128_si256(packed, 1) : _mm256_castsi256_si128(packed);
                uint8_t* to = o + 3 * x + 12 * h;
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to), half12);
                const uint32_t last = uint32_t(_mm_extract_epi32(half12, 2));
                std::memcpy(to + 8, &last, 4);
            }
        } else {
            for (uint32_t k = 0; k < 8; ++k)
                for (uint32_t j = 0; j < factor; ++j) o[(x + k) * factor + j] = placed[j][k];
        }
    }
    return x;
}

// One column sum row of Finer (c[x] from source rows r[0 .. 3] and their
// weights) eight pixels at a time while eight remain: the same 32-bit sums.
// Returns where it stopped.
__attribute__((target("avx2"))) uint32_t ColumnsEight(const uint8_t* const* r, const int32_t* w, uint32_t width,
                                                       int32_t* c) {
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i v = _mm256_setzero_si256();
        for (int i = 0; i < 4; ++i) {
            const __m256i p = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r[i] + x)));
            v = _mm256_add_epi32(v, _mm256_mullo_epi32(_mm256_set1_epi32(w[i]), p));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c + x), v);
    }
    return x;
}

// The picture on a finer grid, `factor` times as many pixels each way:
// cubic (Catmull-Rom) interpolation, which keeps narrow bars and spaces
// apart better than a straight line between pixels.
Grey Finer(const Grey& g, uint32_t factor) {
    Grey out;
    out.width = g.width * factor;
    out.height = g.height * factor;
    out.v.resize(size_t(out.width) * out.height);
    // The weights (in 1/256) of the four source pixels round each of the
    // factor output positions within a pixel, the same for every pixel.
    std::vector<FinerTaps> taps(factor);
    for (uint32_t k = 0; k < factor; ++k) {
        const double pos = (k + 0.5) / factor - 0.5;  // from the source pixel's centre
        const int base = int(std::floor(pos));
        const double t = pos - base;
        const double w[4] = {(-t * t * t + 2 * t * t - t) / 2, (3 * t * t * t - 5 * t * t + 2) / 2,
                             (-3 * t * t * t + 4 * t * t + t) / 2, (t * t * t - t * t) / 2};
        taps[k].offset = base - 1;
        int32_t sum = 0;
        for (int i = 0; i < 4; ++i) sum += taps[k].w[i] = int32_t(std::lround(w[i] * 256));
        taps[k].w[1] += 256 - sum;
        taps[k].copies = taps[k].w[0] == 0 && taps[k].w[1] == 256 && taps[k].w[2] == 0 && taps[k].w[3] == 0;
    }
    // Down the columns first, into 1/256 units, then along the rows (the
    // sums are exact, so the order does not change a pixel); the source rows
    // and columns beyond the edges repeat the edge pixels, a column sum row
    // has two of them on either side.
    auto clampIndex = [](int i, uint32_t n) { return uint32_t(std::clamp(i, 0, int(n) - 1)); };
    const uint32_t padded = g.width + 4;
    std::vector<int32_t> c(padded);
    const bool eight = EightLanes();
    for (uint32_t y = 0; y < g.height; ++y)
        for (uint32_t k = 0; k < factor; ++k) {
            const FinerTaps& t = taps[k];
            const uint8_t* r[4];
            for (int i = 0; i < 4; ++i) r[i] = &g.v[size_t(clampIndex(int(y) + t.offset + i, g.height)) * g.width];
            if (t.copies) {
                for (uint32_t x = 0; x < g.width; ++x) c[x + 2] = 256 * r[1][x];
            } else {
                for (uint32_t x = eight ? ColumnsEight(r, t.w, g.width, &c[2]) : 0; x < g.width; ++x)
                    c[x + 2] = t.w[0] * r[0][x] + t.w[1] * r[1][x] + t.w[2] * r[2][x] + t.w[3] * r[3][x];
            }
            c[0] = c[1] = c[2];
            c[g.width + 2] = c[g.width + 3] = c[g.width + 1];
            uint8_t* __restrict o = &out.v[size_t(y * factor + k) * out.width];
            const uint32_t from = eight && factor <= 4 ? FinerEight(c.data(), o, taps.data(), factor, g.width) : 0;
            for (uint32_t j = 0; j < factor; ++j) {
                const FinerTaps& u = taps[j];
                const int32_t* in = &c[size_t(2 + u.offset)];  // offsets lie in -2 .. 0
                if (u.copies) {
                    for (uint32_t x = from; x < g.width; ++x)
                        o[x * factor + j] = uint8_t(std::clamp((256 * in[x + 1] + 32768) >> 16, 0, 255));
                    continue;
                }
                for (uint32_t x = from; x < g.width; ++x) {
                    const int32_t v = u.w[0] * in[x] + u.w[1] * in[x + 1] + u.w[2] * in[x + 2] + u.w[3] * in[x + 3];
                    o[x * factor + j] = uint8_t(std::clamp((v + 32768) >> 16, 0, 255));
                }
            }
        }
    return out;
}

// Pixels of a sharpened row (below) eight at a time while eight remain, in
// 32-bit lanes as the plain loop. Returns where it stopped.
__attribute__((target("avx2"))) uint32_t SharpenEight(const uint8_t* in, const uint32_t* means, int amount,
                                                       uint32_t width, uint8_t* o) {
    const __m256i k = _mm256_set1_epi32(amount), zero = _mm256_setzero_si256(), white = _mm256_set1_epi32(255);
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + x)));
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(means + x));
        const __m256i t = _mm256_add_epi32(v, _mm256_mullo_epi32(k, _mm256_sub_epi32(v, m)));
        StoreEight(_mm256_min_epi32(_mm256_max_epi32(t, zero), white), o + x);
    }
    return x;
}

// Sharpened against blur: the picture pushed away from its local mean
// (an unsharp mask over a square of 2 radius + 1 pixels, of strength `amount`).
Grey Sharpen(const Grey& g, int amount, uint32_t radius = 2) {
    const BoxSums sums(g);
    Grey out;
    out.width = g.width;
    out.height = g.height;
    out.v.resize(g.v.size());
    std::vector<uint32_t> means(g.width);
    for (uint32_t y = 0; y < g.height; ++y) {
        sums.RowMeans(y, radius, radius, means.data());
        const uint8_t* in = &g.v[size_t(y) * g.width];
        uint8_t* __restrict o = &out.v[size_t(y) * g.width];
        for (uint32_t x = EightLanes() ? SharpenEight(in, means.data(), amount, g.width, o) : 0; x < g.width; ++x) {
            const int v = in[x], m = int(means[x]);
            o[x] = uint8_t(std::clamp(v + amount * (v - m), 0, 255));
        }
    }
    return out;
}

// ---- Two-level pictures at about a pixel a module -------------------------

// A picture thresholded at about a pixel a module has every edge rounded to
// a pixel boundary, so that a narrow element comes out one pixel or two and
// a reader's widths are off by up to a module. Yet the edges of a symbol lie
// on a grid of one module: with the grid's pitch and phase known, each edge
// goes back to its nearest grid line. The pitch is the one whose grid the
// edges of the lines fit best (the length of the sum of their phasors at
// that frequency) among those that keep every element at least a module
// wide, refined by least squares; pitches of 1 to 2 pixels only, where the
// frequency stays above the lines' sampling and so has no alias in range.

// Whether the picture has two greys and no more.
bool TwoLevels(const Grey& g) {
    std::array<bool, 256> used{};
    uint32_t levels = 0;
    for (uint8_t p : g.v) levels += !std::exchange(used[p], true);
    return levels == 2;
}

// Whether the grey changes more often along the rows than down the columns
// (on every fourth row): the bars stand up.
bool ChangesAlongRows(const Grey& g) {
    uint64_t along = 0, across = 0;
    for (uint32_t y = 0; y + 1 < g.height; y += 4)
        for (uint32_t x = 0; x + 1 < g.width; ++x) {
            along += g.At(x, y) != g.At(x + 1, y);
            across += g.At(x, y) != g.At(x, y + 1);
        }
    return along >= across;
}

// The positions (pixel boundaries) where the grey of line `at` changes, along
// the rows or along the columns.
std::vector<uint32_t> LineEdges(const Grey& g, bool rows, uint32_t at) {
    std::vector<uint32_t> edges;
    const uint32_t n = rows ? g.width : g.height;
    for (uint32_t i = 1; i < n; ++i)
        if ((rows ? g.At(i, at) != g.At(i - 1, at) : g.At(at, i) != g.At(at, i - 1))) edges.push_back(i);
    return edges;
}

// The phase (in pixels, 0 .. pitch) of a grid of the given pitch that the
// edges fit best, and how well (0 .. 1).
double GridPhase(const std::vector<uint32_t>& edges, double pitch, double* fit = nullptr) {
    double c = 0, s = 0;
    for (uint32_t e : edges) {
        const double a = 2 * M_PI * e / pitch;
        c += std::cos(a);
        s += std::sin(a);
    }
    if (fit) *fit = edges.empty() ? 0 : std::hypot(c, s) / double(edges.size());
    const double phase = std::atan2(s, c) / (2 * M_PI) * pitch;
    return phase < 0 ? phase + pitch : phase;
}

// Whether two edges fall on one grid line of (pitch, phase): an element of
// no module. Also refines pitch and phase by least squares over the edges'
// grid lines.
bool Collapses(const std::vector<uint32_t>& edges, double& pitch, double& phase) {
    double sk = 0, sx = 0, skk = 0, skx = 0;
    int64_t last = INT64_MIN;
    for (uint32_t e : edges) {
        const int64_t k = std::llround((e - phase) / pitch);
        if (k == last) return true;
        last = k;
        sk += double(k);
        sx += e;
        skk += double(k) * double(k);
        skx += double(k) * e;
    }
    const double n = double(edges.size()), d = n * skk - sk * sk;
    if (edges.size() < 2 || d <= 0) return true;
    pitch = (n * skx - sk * sx) / d;
    phase = (sx - pitch * sk) / n;
    return false;
}

// The module pitch of the symbol in a two-level picture, in pixels, along
// its rows (or columns): 0 when no line has edges enough or no pitch fits.
double ModulePitch(const Grey& g, bool rows) {
    const uint32_t lines = rows ? g.height : g.width;
    std::vector<std::vector<uint32_t>> sample;
    for (uint32_t k = 0; k < 16; ++k) {
        std::vector<uint32_t> edges = LineEdges(g, rows, uint32_t((uint64_t(2 * k + 1) * lines) / 32));
        if (edges.size() >= 20) sample.push_back(std::move(edges));
    }
    if (sample.empty()) return 0;
    // The fit of every pitch, as frequencies in small steps (the peaks are
    // about one over the lines' length wide). Edges lie on whole pixels, so
    // a line's phasor goes from edge to edge by a power of the step's.
    const double step = 0.25 / (rows ? g.width : g.height);
    std::vector<double> fits;
    std::vector<double> powers;  // cos, sin of 2 pi f d for the gaps d between edges
    for (double f = 0.5; f <= 0.97; f += step) {
        double sum = 0;
        for (const auto& edges : sample) {
            double c = 0, s = 0, zc = std::cos(2 * M_PI * f * edges[0]), zs = std::sin(2 * M_PI * f * edges[0]);
            for (size_t j = 0; j < edges.size(); ++j) {
                if (j) {
                    const uint32_t d = edges[j] - edges[j - 1];
                    if (powers.size() < 2 * size_t(d) + 2) powers.resize(2 * size_t(d) + 2, 2);
                    double& pc = powers[2 * d];
                    double& ps = powers[2 * d + 1];
                    if (pc > 1.5) {  // not yet made for this frequency
                        pc = std::cos(2 * M_PI * f * d);
                        ps = std::sin(2 * M_PI * f * d);
                    }
                    const double nc = zc * pc - zs * ps;
                    zs = zc * ps + zs * pc;
                    zc = nc;
                }
                c += zc;
                s += zs;
            }
            sum += (c * c + s * s) / (double(edges.size()) * double(edges.size()));
        }
        fits.push_back(sum);
        std::fill(powers.begin(), powers.end(), 2.0);
    }
    // Peaks, best first; the first whose grid keeps every element, tried on
    // the line that fits it best. None that fits worse than a pitch of two
    // pixels: such a symbol's edges are off by less than a quarter module.
    std::vector<size_t> peaks;
    for (size_t i = 1; i + 1 < fits.size(); ++i)
        if (fits[i] >= fits[i - 1] && fits[i] > fits[i + 1] && fits[i] > fits[0]) peaks.push_back(i);
    std::sort(peaks.begin(), peaks.end(), [&](size_t a, size_t b) { return fits[a] > fits[b]; });
    for (size_t i : peaks) {
        double pitch = 1 / (0.5 + double(i) * step), best = -1, phase = 0;
        const std::vector<uint32_t>* line = nullptr;
        for (const auto& edges : sample) {
            double fit;
            const double p = GridPhase(edges, pitch, &fit);
            if (fit > best) {
                best = fit;
                phase = p;
                line = &edges;
            }
        }
        bool collapses = false;
        for (int round = 0; round < 3 && !collapses; ++round) collapses = Collapses(*line, pitch, phase);
        if (!collapses && pitch > 1.03 && pitch < 2.0) return pitch;
    }
    return 0;
}

// The two-level picture drawn again `scale` times as fine, each line's edges
// moved to their nearest line of a grid of the given pitch (its phase fitted
// line by line).
Grey OnModuleGrid(const Grey& g, bool rows, double pitch, uint32_t scale) {
    Grey out;
    out.width = g.width * scale;
    out.height = g.height * scale;
    out.v.resize(size_t(out.width) * out.height);
    const uint32_t lines = rows ? g.height : g.width, length = rows ? out.width : out.height;
    std::vector<uint8_t> line(length);
    for (uint32_t at = 0; at < lines; ++at) {
        const std::vector<uint32_t> edges = LineEdges(g, rows, at);
        const double phase = GridPhase(edges, pitch);
        uint32_t from = 0;
        uint8_t grey = rows ? g.At(0, at) : g.At(at, 0);
        for (size_t j = 0; j <= edges.size(); ++j) {
            uint32_t to = length;
            if (j < edges.size()) {
                const double k = std::round((edges[j] - phase) / pitch);
                to = uint32_t(std::clamp(std::lround((phase + k * pitch) * scale), long(from), long(length)));
            }
            std::fill(line.begin() + from, line.begin() + to, grey);
            from = to;
            if (j < edges.size()) grey = rows ? g.At(edges[j], at) : g.At(at, edges[j]);
        }
        for (uint32_t r = 0; r < scale; ++r)
            for (uint32_t i = 0; i < length; ++i) {
                if (rows) out.At(i, at * scale + r) = line[i];
                else out.At(at * scale + r, i) = line[i];
            }
    }
    return out;
}

// ---- Symbols on a curved surface -----------------------------------------

// A label round a cylinder, seen from the front, has its modules crowd
// towards the cylinder's edges: a point at angle a round the axis lies at
// c + R sin a across the picture, so the modules' width falls as cos a. The
// picture unrolled puts every module back at the width it has on the axis.

// The window turned so that its bars stand up and unrolled round the
// cylinder its bars' widths fit best, `finer` times as fine on the axis
// where its elements are narrow; Back maps a point of it to the window.
// Empty when the bars show no curve that fits.
struct Unrolled {
    Grey grey;
    double ax = 1, ay = 0;       // across the bars, in the window
    double cx = 0, cy = 0;       // the window's middle
    double half = 0, tall = 0;   // half the turned picture's width and height
    uint32_t finer = 1;
    uint32_t first = 0;          // the turned picture's first row kept
    std::vector<double> column;  // the turned picture's column of each output column
    void Back(double x, double t, double& wx, double& wy) const {
        const size_t j = std::min(column.size() - 1, size_t(std::max(0.0, x)));
        const double u = column[j] - half, v = t / finer + first - tall;
        wx = cx + u * ax - v * ay;
        wy = cy + u * ay + v * ax;
    }
};

Unrolled Unroll(const Grey& g, uint32_t finer) {
    Unrolled out;
    if (g.width < 32 || g.height < 16) return out;
    // The bars' direction from the gradients' structure tensor.
    int64_t xx = 0, yy = 0, xy = 0;  // on every second row and column
    for (uint32_t y = 1; y + 1 < g.height; y += 2)
        for (uint32_t x = 1; x + 1 < g.width; x += 2) {
            const int dx = int(g.At(x + 1, y)) - g.At(x - 1, y), dy = int(g.At(x, y + 1)) - g.At(x, y - 1);
            xx += dx * dx;
            yy += dy * dy;
            xy += dx * dy;
        }
    const double angle = 0.5 * std::atan2(2.0 * double(xy), double(xx - yy));
    out.ax = std::cos(angle);
    out.ay = std::sin(angle);
    out.cx = g.width / 2.0;
    out.cy = g.height / 2.0;
    const uint32_t L = uint32_t(std::abs(g.width * out.ax) + std::abs(g.height * out.ay));
    const uint32_t M = uint32_t(std::abs(g.width * out.ay) + std::abs(g.height * out.ax));
    if (L < 32 || M < 8) return out;
    out.half = L / 2.0;
    out.tall = M / 2.0;
    // The window turned, bars upright (bilinear, edges repeated; greys in
    // 1/256). Positions step in fixed point, 2^-32 of a pixel: on 32-bit x86
    // a conversion from floating point per pixel costs more than the sample.
    std::vector<uint16_t> turned(size_t(L) * M);
    constexpr double kOne = 4294967296.0;
    const auto fixed = [&](double v) { return int64_t(std::llround(v * kOne)); };
    const int64_t right = fixed(g.width - 1.001), bottom = fixed(g.height - 1.001);
    const int64_t stepX = fixed(out.ax), stepY = fixed(out.ay);
    for (uint32_t t = 0; t < M; ++t) {
        const double dv = t - out.tall;
        int64_t x = fixed(out.cx - out.half * out.ax - dv * out.ay), y = fixed(out.cy - out.half * out.ay + dv * out.ax);
        uint16_t* row = &turned[size_t(t) * L];
        for (uint32_t u = 0; u < L; ++u, x += stepX, y += stepY) {
            const int64_t cx = std::clamp<int64_t>(x, 0, right), cy = std::clamp<int64_t>(y, 0, bottom);
            const uint32_t x0 = uint32_t(cx >> 32), y0 = uint32_t(cy >> 32);
            const int fx = int(uint32_t(cx) >> 24), fy = int(uint32_t(cy) >> 24);
            const uint8_t* p = &g.v[size_t(y0) * g.width + x0];
            const int upper = p[0] * (256 - fx) + p[1] * fx, lower = p[g.width] * (256 - fx) + p[g.width + 1] * fx;
            row[u] = uint16_t((upper * (256 - fy) + lower * fy + 128) >> 8);
        }
    }
    // The band of rows across the bars: those that change most along them.
    std::vector<double> change(M, 0), smooth(M, 0);
    for (uint32_t t = 0; t < M; ++t)
        for (uint32_t u = 0; u + 1 < L; ++u) change[t] += std::abs(int(turned[size_t(t) * L + u + 1]) - turned[size_t(t) * L + u]);
    for (uint32_t t = 0; t < M; ++t) {
        const uint32_t a = t >= 4 ? t - 4 : 0, b = std::min(M - 1, t + 4);
        for (uint32_t k = a; k <= b; ++k) smooth[t] += change[k];
        smooth[t] /= double(b - a + 1);
    }
    uint32_t top = uint32_t(std::max_element(smooth.begin(), smooth.end()) - smooth.begin()), end = top;
    const double enough = 0.6 * smooth[top];
    while (top > 0 && smooth[top - 1] > enough) --top;
    while (end + 1 < M && smooth[end + 1] > enough) ++end;
    // The band's mean profile, its edges where it crosses its local mean, and
    // the elements' width round each edge (over eight elements).
    std::vector<double> profile(L, 0), mean(L, 0);
    for (uint32_t t = top; t <= end; ++t)
        for (uint32_t u = 0; u < L; ++u) profile[u] += turned[size_t(t) * L + u];
    for (uint32_t u = 0; u < L; ++u) {
        const uint32_t a = u >= 7 ? u - 7 : 0, b = std::min(L - 1, u + 7);
        for (uint32_t k = a; k <= b; ++k) mean[u] += profile[k];
        mean[u] /= double(b - a + 1);
    }
    std::vector<uint32_t> edges;
    for (uint32_t u = 1; u < L; ++u)
        if ((profile[u] > mean[u]) != (profile[u - 1] > mean[u - 1])) edges.push_back(u);
    if (edges.size() < 24) return out;
    // At most 48 of them, evenly spread: the fit below takes a square root
    // for each, for each cylinder tried.
    std::vector<double> at, width;
    const size_t inner = edges.size() - 8, kept = std::min<size_t>(inner, 48);
    for (size_t k = 0; k < kept; ++k) {
        const size_t i = 4 + k * inner / kept;
        at.push_back(edges[i]);
        width.push_back((edges[i + 4] - edges[i - 4]) / 8.0);
    }
    // The cylinder (axis c, radius R, in turned columns) whose cos a law fits
    // the widths best, by least squares over a grid of both.
    const double lo = edges.front(), hi = edges.back(), span = hi - lo;
    double best = -1, c = 0, R = 0, flat = 0, sum = 0, axis = 0;
    for (double w : width) sum += w;
    for (double w : width) flat += (w - sum / width.size()) * (w - sum / width.size());
    for (int i = 0; i <= 30; ++i)
        for (int k = 0; k <= 40; ++k) {
            const double cc = lo + span * (0.2 + 0.6 * i / 30), rr = span * (0.5 + k / 40.0);
            double ff = 0, wf = 0, err = 0;
            bool inside = true;
            for (size_t j = 0; j < at.size() && inside; ++j) {
                const double z = (at[j] - cc) / rr;
                inside = std::abs(z) < 1;
                const double f = inside ? std::sqrt(1 - z * z) : 0;
                ff += f * f;
                wf += width[j] * f;
            }
            if (!inside || ff == 0) continue;
            const double w0 = wf / ff;
            for (size_t j = 0; j < at.size(); ++j) {
                const double z = (at[j] - cc) / rr, d = width[j] - w0 * std::sqrt(1 - z * z);
                err += d * d;
            }
            if (best < 0 || err < best) {
                best = err;
                c = cc;
                R = rr;
                axis = w0;
            }
        }
    if (best < 0 || best >= flat) return out;
    // The band of bars and half its height above and below it.
    const uint32_t extra = (end - top + 1) / 2;
    const uint32_t first = top > extra ? top - extra : 0, last = std::min(M - 1, end + extra);
    out.first = first;
    // Unrolled from a little before the first edge to a little after the last.
    const double a0 = std::asin(std::max(-0.999, (lo - 20 - c) / R)), a1 = std::asin(std::min(0.999, (hi + 20 - c) / R));
    // Finer only where the elements on the axis are narrow (under four
    // pixels: modules of about two pixels or less).
    if (axis >= 4) finer = 1;
    const uint32_t n = uint32_t((a1 - a0) * R * finer);
    if (n < 16) return out;
    out.finer = finer;
    out.column.resize(n);
    for (uint32_t j = 0; j < n; ++j) out.column[j] = std::clamp(c + R * std::sin(a0 + (a1 - a0) * j / n), 0.0, L - 1.001);
    out.grey.width = n;
    out.grey.height = (last - first + 1) * finer;
    out.grey.v.resize(size_t(n) * out.grey.height);
    std::vector<uint32_t> from(n);
    std::vector<int> weight(n);  // of the next column, in 1/256
    for (uint32_t j = 0; j < n; ++j) {
        from[j] = uint32_t(out.column[j]);
        weight[j] = int((out.column[j] - from[j]) * 256);
    }
    for (uint32_t t = 0; t + first <= last; ++t) {
        const uint16_t* row = &turned[size_t(t + first) * L];
        uint8_t* o = &out.grey.v[size_t(t) * finer * n];
        for (uint32_t j = 0; j < n; ++j)
            o[j] = uint8_t((uint32_t(row[from[j]]) * uint32_t(256 - weight[j]) + uint32_t(row[from[j] + 1]) * uint32_t(weight[j]) + 32768) >> 16);
        for (uint32_t r = 1; r < finer; ++r) std::memcpy(o + size_t(r) * n, o, n);
    }
    return out;
}

// The lightest grey of a picture less its darkest, 32 pixels at a time
// while 32 remain where the processor has AVX2.
__attribute__((target("avx2"))) size_t RangeEight(const uint8_t* p, size_t n, uint8_t& lo, uint8_t& hi) {
    __m256i darkest = _mm256_set1_epi8(char(255)), lightest = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        darkest = _mm256_min_epu8(darkest, v);
        lightest = _mm256_max_epu8(lightest, v);
    }
    uint8_t l[32], h[32];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(l), darkest);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(h), lightest);
    for (int k = 0; k < 32; ++k) {
        lo = std::min(lo, l[k]);
        hi = std::max(hi, h[k]);
    }
    return i;
}

int GreyRange(const Grey& g) {
    if (g.v.empty()) return 0;
    uint8_t lo = 255, hi = 0;
    for (size_t i = EightLanes() ? RangeEight(g.v.data(), g.v.size(), lo, hi) : 0; i < g.v.size(); ++i) {
        lo = std::min(lo, g.v[i]);
        hi = std::max(hi, g.v[i]);
    }
    return hi - lo;
}

// ---- Where bars may be ----------------------------------------------------

// A window of the picture, in its pixels.
struct Window {
    uint32_t left, top, width, height;
};

constexpr uint32_t kTile = 16;

// The sums of BarTiles (below) over a tile's kTile columns from x0, rows y0 ..
// y1: a row's pixels in 16-bit lanes, whose squares summed in pairs stay well
// within 32 bits over a tile, so the sums are the plain loop's.
__attribute__((target("avx2"))) void TileSumsEight(const Grey& g, uint32_t x0, uint32_t y0, uint32_t y1,
                                                    int64_t& xx, int64_t& yy, int64_t& xy, int& lo, int& hi) {
    __m256i sxx = _mm256_setzero_si256(), syy = sxx, sxy = sxx;
    __m128i darkest = _mm_set1_epi8(char(255)), lightest = _mm_setzero_si128();
    for (uint32_t y = y0; y < y1; ++y) {
        const uint8_t* row = &g.v[size_t(y) * g.width + x0];
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
        const __m256i v = _mm256_cvtepu8_epi16(here);
        const __m256i dx = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 1))), v);
        const __m256i dy = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.width))), v);
        sxx = _mm256_add_epi32(sxx, _mm256_madd_epi16(dx, dx));
        syy = _mm256_add_epi32(syy, _mm256_madd_epi16(dy, dy));
        sxy = _mm256_add_epi32(sxy, _mm256_madd_epi16(dx, dy));
        darkest = _mm_min_epu8(darkest, here);
        lightest = _mm_max_epu8(lightest, here);
    }
    int32_t a[8], b[8], c[8];
    uint8_t l[16], h[16];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), sxx);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(b), syy);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c), sxy);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(l), darkest);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), lightest);
    for (int i = 0; i < 8; ++i) {
        xx += a[i];
        yy += b[i];
        xy += c[i];
    }
    for (int i = 0; i < 16; ++i) {
        lo = std::min<int>(lo, l[i]);
        hi = std::max<int>(hi, h[i]);
    }
}

// The crossings of BarTiles (below) on every second line of a tile of kTile
// columns from x0, rows y0 .. y1, each pixel dark (below mid - band), light
// (above mid + band) or neither; a crossing is a change between dark and
// light, whatever lies between. Along the rows, a line's dark and light pixels
// as bit masks, its dark-or-light pixels' lightness packed together (pext),
// and its changes counted; down the columns, the sixteen columns step down the
// rows side by side.
__attribute__((target("avx2,bmi2"))) void TileCrossingsEight(const Grey& g, uint32_t x0, uint32_t y0, uint32_t y1,
                                                              bool rows, int mid, int band, uint32_t& crossings,
                                                              uint32_t& lines) {
    const int darkBelow = mid - band, lightAbove = mid + band;
    const __m128i flip = _mm_set1_epi8(char(0x80));  // unsigned order as signed bytes
    const __m128i dark = _mm_set1_epi8(char(darkBelow ^ 0x80)), light = _mm_set1_epi8(char(lightAbove ^ 0x80));
    if (rows) {
        for (uint32_t a = y0; a < y1; a += 2, ++lines) {
            const uint8_t* p = &g.v[size_t(a) * g.width + x0];
            const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), flip);
            const uint32_t darks = uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi8(dark, v))) | uint32_t(p[kTile] < darkBelow) << kTile;
            const uint32_t lights = uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi8(v, light))) | uint32_t(p[kTile] > lightAbove) << kTile;
            const uint32_t either = darks | lights, k = uint32_t(__builtin_popcount(either));
            if (k < 2) continue;
            const uint32_t order = _pext_u32(lights, either);  // bit j: the j-th of them is light
            crossings += uint32_t(__builtin_popcount((order ^ (order >> 1)) & ((1u << (k - 1)) - 1)));
        }
        return;
    }
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1), minus = _mm_set1_epi8(-1);
    __m128i side = zero, count = zero;
    for (uint32_t b = y0; b <= y1; ++b) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&g.v[size_t(b) * g.width + x0])), flip);
        const __m128i now = _mm_blendv_epi8(_mm_blendv_epi8(side, one, _mm_cmpgt_epi8(v, light)), minus, _mm_cmpgt_epi8(dark, v));
        const __m128i same = _mm_or_si128(_mm_cmpeq_epi8(side, zero), _mm_cmpeq_epi8(now, side));
        count = _mm_sub_epi8(count, _mm_andnot_si128(same, minus));
        side = now;
    }
    alignas(16) uint8_t counted[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(counted), count);
    for (uint32_t i = 0; i < kTile; i += 2, ++lines) crossings += counted[i];  // the lines: columns x0, x0 + 2, ...
}

// The noise of BarTiles (below) for a tile of kTile columns from x0, rows y0
// .. y1: the second differences across the lines (rows: down the columns,
// else along the rows, without the first and last column) in 16-bit lanes,
// capped at 32, then the smallest n whose count of values up to n is half of
// them or more, found by halving, as the plain loop's histogram finds it.
__attribute__((target("avx2"))) int TileNoiseEight(const Grey& g, uint32_t x0, uint32_t y0, uint32_t y1, bool rows) {
    alignas(32) uint8_t values[kTile][16];  // 127 where there is none
    std::memset(values, 127, sizeof values);
    const __m256i cap = _mm256_set1_epi16(32);
    const __m128i none = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1);
    uint32_t count = 0, n = 0;
    for (uint32_t a = rows ? y0 + 1 : y0; a + (rows ? 1 : 0) < y1; ++a, ++n) {
        const uint8_t* here = &g.v[size_t(a) * g.width + x0];
        __m256i before, middle, after;
        if (rows) {
            before = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(here - g.width)));
            middle = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(here)));
            after = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(here + g.width)));
        } else {
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + 1));
            before = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(here)));
            middle = _mm256_cvtepu8_epi16(next);
            after = _mm256_cvtepu8_epi16(_mm_srli_si128(next, 1));
        }
        const __m256i v = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_add_epi16(middle, middle), before), after);
        const __m256i capped = _mm256_min_epi16(_mm256_abs_epi16(v), cap);
        __m128i bytes = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(capped, capped), 0x08));
        if (!rows) bytes = _mm_blendv_epi8(bytes, _mm_set1_epi8(127), none);
        _mm_store_si128(reinterpret_cast<__m128i*>(values[n]), bytes);
        count += rows ? 16 : 14;
    }
    int lo = 0, hi = 32;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const __m256i above = _mm256_set1_epi8(char(mid + 1));
        uint32_t upTo = 0;  // how many values are at most mid
        for (uint32_t i = 0; i < sizeof values; i += 32) {
            const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(&values[0][0] + i));
            upTo += uint32_t(__builtin_popcount(uint32_t(_mm256_movemask_epi8(_mm256_cmpgt_epi8(above, w)))));
        }
        if (upTo * 2 >= count) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// Which tiles of kTile x kTile pixels look like part of a barcode, and their
// bars' direction: their edges run parallel (the gradients point mostly one
// way, or its opposite), a line across them crosses the middle grey at least
// once, and their contrast is well above their noise. 0 for a tile that does
// not, else the direction of its gradients in 2-degree steps from 1 to 90.
std::vector<uint8_t> BarTiles(const Grey& g, uint32_t tw, uint32_t th) {
    std::vector<uint8_t> bars(size_t(tw) * th, 0);
    const bool eight = EightLanes(), bits = eight && __builtin_cpu_supports("bmi2");
    for (uint32_t ty = 0; ty < th; ++ty)
        for (uint32_t tx = 0; tx < tw; ++tx) {
            const uint32_t x0 = tx * kTile, y0 = ty * kTile;
            const uint32_t x1 = std::min(g.width - 1, x0 + kTile), y1 = std::min(g.height - 1, y0 + kTile);
            if (x1 <= x0 + 2 || y1 <= y0 + 2) continue;
            int64_t xx = 0, yy = 0, xy = 0;
            int lo = 255, hi = 0;
            const bool whole = eight && x1 == x0 + kTile;  // a full tile: its sums in lanes
            if (whole) TileSumsEight(g, x0, y0, y1, xx, yy, xy, lo, hi);
            for (uint32_t y = whole ? y1 : y0; y < y1; ++y) {
                const uint8_t* row = &g.v[size_t(y) * g.width];
                const uint8_t* next = row + g.width;
                for (uint32_t x = x0; x < x1; ++x) {
                    const int v = row[x], dx = int(row[x + 1]) - v, dy = int(next[x]) - v;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                    xx += dx * dx;
                    yy += dy * dy;
                    xy += dx * dy;
                }
            }
            const int range = hi - lo;
            if (range < 16 || xx + yy == 0) continue;
            // Coherence of the gradients: 1 when all are parallel, 0 when they
            // point every way alike.
            const double sum = double(xx + yy), diff = double(xx - yy);
            const double coherence = std::sqrt(diff * diff + 4.0 * double(xy) * double(xy)) / sum;
            if (coherence < 0.35) continue;  // not a bar, whatever its edges and noise
            // Edges along the lines across the tile's edges (rows, or columns
            // when the edges lie along the rows): the crossings of the middle
            // grey, with some hysteresis so that noise makes none.
            const bool rows = xx >= yy;
            const int mid = lo + range / 2, band = range / 4;
            uint32_t crossings = 0, lines = 0;
            if (whole && bits) TileCrossingsEight(g, x0, y0, y1, rows, mid, band, crossings, lines);
            for (uint32_t a = whole && bits ? (rows ? y1 : x1) : (rows ? y0 : x0); a < (rows ? y1 : x1); a += 2, ++lines) {
                int side = 0;
                for (uint32_t b = rows ? x0 : y0; b <= (rows ? x1 : y1); ++b) {
                    const int v = rows ? g.At(b, a) : g.At(a, b);
                    const int now = v < mid - band ? -1 : v > mid + band ? 1 : side;
                    if (side && now != side) ++crossings;
                    side = now;
                }
            }
            const double edges = double(crossings) / lines;
            if (edges < 1) continue;
            // Noise: the median change of the change along the edges (none
            // along clean bars, however blurred), which a smooth shading
            // with grain in it has as much of as contrast.
            uint32_t histogram[33] = {}, count = 0;
            for (uint32_t a = whole ? (rows ? y1 : x1) : (rows ? y0 : x0) + 1; a + 1 < (rows ? y1 : x1); ++a)
                for (uint32_t b = rows ? x0 : y0; b < (rows ? x1 : y1); ++b, ++count) {
                    const int v = rows ? 2 * g.At(b, a) - g.At(b, a - 1) - g.At(b, a + 1)
                                       : 2 * g.At(a, b) - g.At(a - 1, b) - g.At(a + 1, b);
                    ++histogram[std::min(32, std::abs(v))];
                }
            int noise = whole ? TileNoiseEight(g, x0, y0, y1, rows) : 0;  // then count stays 0
            for (uint32_t seen = 0; noise < 32 && (seen += histogram[noise]) * 2 < count;) ++noise;
            const bool bar = range >= 6 * noise;   // coherent and edged, as the tests above ensured
            const double angle = 0.5 * std::atan2(2.0 * double(xy), diff);  // -pi/2 .. pi/2
            if (bar) bars[size_t(ty) * tw + tx] = uint8_t(1 + int(std::lround((angle + M_PI / 2) * 90 / M_PI)) % 90);
        }
    return bars;
}

// The windows of the picture where bars may be: groups of touching bar-like
// tiles of about one direction (at least four, filling a third of their
// bounding box at least, as the bars of a symbol do and strokes of text or
// grain do not), each grown for its quiet zones, overlapping windows merged;
// their corners on multiples of `align` pixels. One window of the whole
// picture when they cover most of it; none when nothing looks like bars.
std::vector<Window> BarWindows(const Grey& g, uint32_t align) {
    const uint32_t tw = (g.width + kTile - 1) / kTile, th = (g.height + kTile - 1) / kTile;
    const std::vector<uint8_t> bars = BarTiles(g, tw, th);
    std::vector<uint8_t> seen(bars.size(), 0);
    std::vector<Window> windows;
    std::vector<uint32_t> stack;
    for (uint32_t start = 0; start < bars.size(); ++start) {
        if (!bars[start] || seen[start]) continue;
        uint32_t x0 = tw, y0 = th, x1 = 0, y1 = 0, count = 0;
        double c2 = 0, s2 = 0;  // the sum of the tiles' directions, doubled, as unit vectors
        stack.assign(1, start);
        seen[start] = 1;
        while (!stack.empty()) {
            const uint32_t i = stack.back(), x = i % tw, y = i / tw;
            stack.pop_back();
            ++count;
            c2 += std::cos((bars[i] - 1) * M_PI / 45 - M_PI);
            s2 += std::sin((bars[i] - 1) * M_PI / 45 - M_PI);
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
            for (uint32_t ny = y ? y - 1 : 0; ny <= std::min(th - 1, y + 1); ++ny)
                for (uint32_t nx = x ? x - 1 : 0; nx <= std::min(tw - 1, x + 1); ++nx) {
                    const uint32_t j = ny * tw + nx;
                    const int turn = std::abs(int(bars[j]) - int(bars[i])) % 90;
                    if (bars[j] && !seen[j] && std::min(turn, 90 - turn) <= 15) {
                        seen[j] = 1;
                        stack.push_back(j);
                    }
                }
        }
        if (count < 4 || count * 3 < (x1 - x0 + 1) * (y1 - y0 + 1)) continue;
        // The quiet zones lie across the bars, beyond the symbol's ends: an
        // eighth of its length and two tiles that way, two tiles along the
        // bars (the larger both ways for a symbol at about 45 degrees).
        const double across = std::abs(0.5 * std::atan2(s2, c2));  // 0: the gradients along the rows
        const uint32_t mx = across < M_PI * 3 / 8 ? (x1 - x0 + 1) / 8 + 2 : 2;
        const uint32_t my = across > M_PI / 8 ? (y1 - y0 + 1) / 8 + 2 : 2;
        const uint32_t l = x0 > mx ? x0 - mx : 0, t = y0 > my ? y0 - my : 0;
        const uint32_t r = std::min(tw, x1 + 1 + mx), b = std::min(th, y1 + 1 + my);
        // Started on a scan line and a block of the whole picture's, so that
        // the window's lines and regional contrast are the picture's own.
        const uint32_t left = l * kTile / align * align, top = t * kTile / align * align;
        windows.push_back({left, top, std::min(g.width, r * kTile) - left, std::min(g.height, b * kTile) - top});
    }
    // Overlapping windows merged into their bounding box, until none overlap.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < windows.size() && !merged; ++i)
            for (size_t j = i + 1; j < windows.size() && !merged; ++j) {
                Window& a = windows[i];
                const Window& w = windows[j];
                if (a.left < w.left + w.width && w.left < a.left + a.width && a.top < w.top + w.height &&
                    w.top < a.top + a.height) {
                    const uint32_t r = std::max(a.left + a.width, w.left + w.width);
                    const uint32_t b = std::max(a.top + a.height, w.top + w.height);
                    a.left = std::min(a.left, w.left);
                    a.top = std::min(a.top, w.top);
                    a.width = r - a.left;
                    a.height = b - a.top;
                    windows.erase(windows.begin() + std::ptrdiff_t(j));
                    merged = true;
                }
            }
    }
    uint64_t area = 0;
    for (const Window& w : windows) area += uint64_t(w.width) * w.height;
    if (area * 2 >= uint64_t(g.width) * g.height) return {{0, 0, g.width, g.height}};
    return windows;
}

// ---- The guard ------------------------------------------------------------

// Reads of these kinds come easily out of noise and texture: a read of them
// from a retry stage needs a second one.
bool Weak(const Found& f, const CascadeRequest& rq) {
    switch (f.symbology) {
        case ZORV_UPCE:
        case ZORV_EAN8:
            return true;
        case ZORV_CODE39:
            return !rq.checkDigit;  // a verified check character makes it sure
        case ZORV_I2OF5:
            return f.text.size() < 10;
        case ZORV_CODABAR:
            return f.text.size() < 10;  // with its start and stop
        default:
            return f.code == ZORV_UNCONFIRMED;
    }
}

bool Overlap(const uint32_t* a, const uint32_t* b) {
    return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

bool Same(const Found& a, const Found& b) {
    return a.symbology == b.symbology && a.text == b.text && Overlap(a.rect, b.rect);
}

// A weak read that another read of the same picture overlaps with another
// text: symbols do not overlap, texture gives such clusters.
bool Contradicted(const std::vector<Found>& reads, const Found& f) {
    for (const Found& g : reads)
        if ((g.symbology != f.symbology || g.text != f.text) && Overlap(g.rect, f.rect)) return true;
    return false;
}

// Bars less than eight modules tall: texture gives such reads. The modules
// are counted low where the text does not fix them (Code 128 digits packed
// two to a character, wide elements of two modules).
bool Thin(const Found& f) {
    const uint32_t n = uint32_t(f.text.size());
    uint32_t modules = 0;
    switch (f.symbology) {
        case ZORV_EAN13: case ZORV_UPCA: modules = 95; break;
        case ZORV_EAN8: modules = 67; break;
        case ZORV_UPCE: modules = 51; break;
        case ZORV_CODE39: modules = 13 * (n + 2); break;
        case ZORV_CODE128: modules = 11 * ((n + 1) / 2 + 3) + 2; break;
        case ZORV_I2OF5: modules = 7 * n + 8; break;
        case ZORV_CODABAR: modules = 10 * n; break;
        default: modules = 50; break;
    }
    return uint64_t(std::min(f.rect[2], f.rect[3])) * modules < 8ull * std::max(f.rect[2], f.rect[3]);
}

// The length in modules and the number of bars of a short symbol of the read's
// kind: EAN-8, UPC-E, and short ITF and Codabar (wide elements taken as three
// modules, a Codabar character with its gap as twelve). A read of one must
// have light beyond both ends, where a read taken out of a longer symbol or
// out of a texture has bars. {0, 0} for the other kinds.
struct Shape {
    uint32_t modules, bars;
};
Shape ShortShape(const Found& f, const CascadeRequest& rq) {
    // A verified check character not kept in the text is in the symbol still.
    const uint32_t n = uint32_t(f.text.size()) + (rq.checkDigit && !rq.keepCheck ? 1 : 0);
    switch (f.symbology) {
        case ZORV_EAN8: return {67, 22};
        case ZORV_UPCE: return {51, 17};
        case ZORV_I2OF5: return Weak(f, rq) ? Shape{9 * n + 9, 5 * n / 2 + 4} : Shape{0, 0};
        case ZORV_CODABAR: return Weak(f, rq) ? Shape{12 * n, 4 * n} : Shape{0, 0};
        default: return {0, 0};
    }
}

// The shape a stage's weak read must have: that of a short symbol, and on
// an unrolled picture (where texture can come out as even bars) that of a
// Code 39 symbol too (wide elements taken as three modules, a character
// with its gap as sixteen, five bars), whose quiet zones are ten modules.
Shape StageShape(const Found& f, const CascadeRequest& rq, bool unrolled) {
    if (!unrolled || f.symbology != ZORV_CODE39 || !Weak(f, rq)) return ShortShape(f, rq);
    const uint32_t n = uint32_t(f.text.size()) + 2;  // with the start and stop characters
    return {16 * n - 1, 5 * n};
}

// Whether a read of a short symbol (rect in the picture's pixels) looks like
// one: the bars run across the direction in which the grey changes most
// inside the rectangle; it has no more bars than the symbol has, and beyond
// each end, from two to six modules out over the middle half of the bars,
// fewer than one pixel in ten is darker than the middle of its greys. A read
// that ends at the picture's edge passes there when `edgeIsLight` (as the
// library takes the edge for a quiet zone).
bool QuietEnds(const Grey& g, const uint32_t* rect, Shape shape, bool edgeIsLight) {
    const uint32_t modules = shape.modules;
    const uint32_t l = rect[0], t = rect[1], w = rect[2], h = rect[3];
    if (w < 4 || h < 4 || l + w > g.width || t + h > g.height) return false;
    int lo = 255, hi = 0;
    uint64_t along = 0, across = 0;
    for (uint32_t y = t + h / 4; y < t + 3 * h / 4; ++y)
        for (uint32_t x = l + w / 4; x < l + 3 * w / 4; ++x) {
            const int v = g.At(x, y);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            along += uint32_t(std::abs(v - int(g.At(x + 1, y))));
            across += uint32_t(std::abs(v - int(g.At(x, y + 1))));
        }
    if (hi - lo < 24) return false;
    const bool horizontal = along >= across;
    const double module = double(horizontal ? w : h) / modules;
    const int limit = hi - (hi - lo) / 2;
    const uint32_t from = horizontal ? t + h / 4 : l + w / 4, to = horizontal ? t + 3 * h / 4 : l + 3 * w / 4;
    const uint32_t start = horizontal ? l : t, end = horizontal ? l + w : t + h, size = horizontal ? g.width : g.height;
    // No more bars than the symbol has along any of the lines at a quarter,
    // half and three quarters of the bars: a longer symbol read as a short
    // one has more.
    const uint32_t bars = shape.bars;
    uint32_t counts[3];
    for (int k = 0; k < 3; ++k) {
        const uint32_t q = horizontal ? t + h * (k + 1) / 4 : l + w * (k + 1) / 4;
        const int hysteresis = (hi - lo) / 8;
        bool dark = false;
        counts[k] = 0;
        for (uint32_t p = start; p < end; ++p) {
            const int v = horizontal ? g.At(p, q) : g.At(q, p);
            if (!dark && v < limit - hysteresis) {
                dark = true;
                ++counts[k];
            } else if (dark && v > limit + hysteresis) {
                dark = false;
            }
        }
    }
    if (*std::max_element(counts, counts + 3) > bars + 3) return false;
    for (int side = -1; side <= 1; side += 2) {  // before the start, after the end
        uint32_t dark = 0, all = 0;
        for (uint32_t d = uint32_t(2 * module + 0.5); d <= uint32_t(6 * module + 0.5); ++d) {
            if (side < 0 ? d > start : end - 1 + d >= size) break;
            const uint32_t p = side < 0 ? start - d : end - 1 + d;
            for (uint32_t q = from; q < to; ++q, ++all) dark += (horizontal ? g.At(p, q) : g.At(q, p)) < limit;
        }
        if ((all == 0 && !edgeIsLight) || dark * 10 > all) return false;
    }
    return true;
}

// One stage: its name, and the prepared picture with the scale from the
// original picture's pixels to its own (or none: the original).
struct Stage {
    const char* name;
    bool colours = false;
    uint32_t bar = 0, space = 0;
    Image image;
    uint32_t scale = 1;
    const Unrolled* unrolled = nullptr;  // the picture is this unrolled window
};

// A rectangle of a stage's picture in its window's pixels: the bounding box
// of its corners mapped back.
void ToWindow(const Stage& s, const uint32_t* rect, uint32_t* out) {
    if (!s.unrolled) {
        for (int i = 0; i < 4; ++i) out[i] = (rect[i] + s.scale / 2) / s.scale;
        return;
    }
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (int corner = 0; corner < 4; ++corner) {
        double x, y;
        s.unrolled->Back(rect[0] + (corner & 1 ? rect[2] : 0.0), rect[1] + (corner & 2 ? rect[3] : 0.0), x, y);
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    const double w = s.unrolled->cx * 2, h = s.unrolled->cy * 2;
    x0 = std::clamp(x0, 0.0, w);
    x1 = std::clamp(x1, 0.0, w);
    y0 = std::clamp(y0, 0.0, h);
    y1 = std::clamp(y1, 0.0, h);
    out[0] = uint32_t(std::lround(x0));
    out[1] = uint32_t(std::lround(y0));
    out[2] = uint32_t(std::lround(x1)) - out[0];
    out[3] = uint32_t(std::lround(y1)) - out[1];
}

// A second family of lines: the picture read again round a weak read (rect in
// the picture's pixels), the lines moved by half their spacing. Confirms the
// read when it comes again and nothing else comes round it.
bool SecondFamily(const CascadeRequest& rq, Image& image, uint32_t scale, bool colours, uint32_t bar,
                  uint32_t space, const Found& raw) {
    const uint32_t shift = std::max(1u, rq.lineSpacing / 2) * scale;
    const uint32_t margin = 2 * rq.lineSpacing * scale;
    // The window starts before the read (where the picture allows it),
    // moved by half the line spacing where that does not cut into the read.
    uint32_t r[4];
    for (int i = 0; i < 2; ++i) {
        r[i] = raw.rect[i] > margin ? raw.rect[i] - margin : 0;
        if (r[i] + shift <= raw.rect[i]) r[i] += shift;
    }
    if (r[0] >= image.width || r[1] >= image.height) return false;
    r[2] = std::min(image.width - r[0], raw.rect[2] + 2 * margin);
    r[3] = std::min(image.height - r[1], raw.rect[3] + 2 * margin);
    std::vector<Found> again;
    if (uint64_t(r[2]) * r[3] * 2 >= uint64_t(image.width) * image.height) {
        rq.read(image, r, scale, colours, bar, space, again);  // most of the picture: no copy
    } else {
        Image window = Crop(image, r);
        rq.read(window, nullptr, scale, colours, bar, space, again);
    }
    bool seen = false;
    for (const Found& a : again) {
        if (a.symbology == raw.symbology && a.text == raw.text) seen = true;
        else return false;
    }
    return seen;
}

}  // namespace

void FilterPlain(const Image& picture, const CascadeRequest& rq, std::vector<Found>& found) {
    std::vector<Found> kept;
    for (const Found& f : found) {
        if (!Weak(f, rq)) {
            kept.push_back(f);
            continue;
        }
        if (Thin(f) || Contradicted(found, f)) continue;
        if (const Shape shape = ShortShape(f, rq); shape.modules) {
            uint32_t q[4];  // the rectangle in pixels
            q[0] = uint32_t(std::lround(f.rect[0] / rq.xUnits));
            q[1] = uint32_t(std::lround(f.rect[1] / rq.yUnits));
            q[2] = uint32_t(std::lround(f.rect[2] / rq.xUnits));
            q[3] = uint32_t(std::lround(f.rect[3] / rq.yUnits));
            // The grey of the read and a quarter of its length round it (its
            // quiet zones are well inside that).
            const uint32_t m = std::max(q[2], q[3]) / 4 + 2;
            const uint32_t l = q[0] > m ? q[0] - m : 0, t = q[1] > m ? q[1] - m : 0;
            const uint32_t r = std::min(picture.width, q[0] + q[2] + m), b = std::min(picture.height, q[1] + q[3] + m);
            if (l >= r || t >= b || q[0] + q[2] > r || q[1] + q[3] > b) continue;
            const uint32_t inside[4] = {q[0] - l, q[1] - t, q[2], q[3]};
            if (!QuietEnds(GreyOf(picture, l, t, r - l, b - t), inside, shape, true)) continue;
        }
        kept.push_back(f);
    }
    found.swap(kept);
}

bool ParseEffort(const std::string& text, Effort& effort) {
    if (text == "fast") effort = Effort::kFast;
    else if (text == "normal") effort = Effort::kNormal;
    else if (text == "thorough") effort = Effort::kThorough;
    else return false;
    return true;
}

int RunCascade(const Image& picture, const CascadeRequest& rq, std::vector<Found>& found) {
    if (picture.width < 8 || picture.height < 8) return 0;
    const Grey grey = GreyOf(picture);
    // A picture of one flat grey holds nothing to find.
    if (GreyRange(grey) < 24) return 0;
    // The stages see only the windows where bars may be (at thorough effort,
    // or within the caller's region, the whole picture).
    const bool whole = rq.thorough || rq.region;
    const std::vector<Window> windows = whole ? std::vector<Window>{{0, 0, picture.width, picture.height}}
                                              : BarWindows(grey, std::lcm(kTile, std::max(1u, rq.lineSpacing)));

    int reads = 0;
    std::vector<Found> pending;  // weak reads waiting for a second, in the printed units
    std::vector<Found> accepted;

    auto known = [&](const Found& f) {
        for (const Found& a : found)
            if (Same(a, f)) return true;
        for (const Found& a : accepted)
            if (Same(a, f)) return true;
        return false;
    };
    auto accept = [&](Found f) {
        if (!known(f) && found.size() + accepted.size() < rq.max) accepted.push_back(std::move(f));
    };
    auto enough = [&] { return rq.first ? !found.empty() || !accepted.empty() : found.size() + accepted.size() >= rq.max; };

    // One window's pictures, each made when a stage first needs it.
    struct View {
        Window w;
        bool all;  // the whole picture
        Grey grey, normalised, sharpened, twice, thrice;  // the grey on grids twice and thrice as fine
        Unrolled unrolled;
    };
    auto greyOf = [&](View& v) -> const Grey& {
        if (v.all) return grey;
        if (v.grey.v.empty()) v.grey = GreyOf(picture, v.w.left, v.w.top, v.w.width, v.w.height);
        return v.grey;
    };
    auto normalisedOf = [&](View& v) -> const Grey& {
        if (v.normalised.v.empty()) v.normalised = Normalise(greyOf(v), 16);
        return v.normalised;
    };
    auto twiceOf = [&](View& v) -> const Grey& {
        if (v.twice.v.empty()) v.twice = Finer(greyOf(v), 2);
        return v.twice;
    };
    auto thriceOf = [&](View& v) -> const Grey& {
        if (v.thrice.v.empty()) v.thrice = Finer(greyOf(v), 3);
        return v.thrice;
    };
    auto sharpenedOf = [&](View& v) -> const Grey& {
        if (v.sharpened.v.empty()) v.sharpened = Sharpen(greyOf(v), 2);
        return v.sharpened;
    };

    // Reads one stage's picture, within the caller's region.
    auto read = [&](Stage& s, const uint32_t* region, std::vector<Found>& out) {
        uint32_t r[4] = {0, 0, 0, 0};
        if (region)
            for (int i = 0; i < 4; ++i) r[i] = region[i] * s.scale;
        ++reads;
        rq.read(s.image, region ? r : nullptr, s.scale, s.colours, s.bar, s.space, out);
    };
    // Back to the original picture's pixels, then to the printed units.
    auto back = [&](const Stage& s, const View& v, Found f) {
        ToWindow(s, f.rect, f.rect);
        f.rect[0] += v.w.left;
        f.rect[1] += v.w.top;
        f.rect[0] = uint32_t(std::lround(f.rect[0] * rq.xUnits));
        f.rect[1] = uint32_t(std::lround(f.rect[1] * rq.yUnits));
        f.rect[2] = uint32_t(std::lround(f.rect[2] * rq.xUnits));
        f.rect[3] = uint32_t(std::lround(f.rect[3] * rq.yUnits));
        f.attempt = s.name;
        f.group = 0;
        return f;
    };
    auto secondFamily = [&](Stage& s, const Found& raw) {
        ++reads;
        return SecondFamily(rq, s.image, s.scale, s.colours, s.bar, s.space, raw);
    };

    auto runStage = [&](Stage& s, View& v) {
        std::vector<Found> raw;
        read(s, v.all ? rq.region : nullptr, raw);
        for (const Found& r : raw) {
            if (r.code == ZORV_UNCONFIRMED) continue;
            if (Thin(r)) continue;
            Found f = back(s, v, r);
            // Where an earlier read already found another barcode, this is
            // a misread of it.
            if (Contradicted(found, f) || Contradicted(accepted, f)) continue;
            if (!Weak(f, rq)) {
                accept(f);
                continue;
            }
            if (rq.strongOnly || Contradicted(raw, r)) continue;
            if (const Shape shape = StageShape(f, rq, s.unrolled != nullptr); shape.modules) {
                // Judged where the modules are even: an unrolled stage's own
                // picture, else the window.
                uint32_t px[4];
                ToWindow(s, r.rect, px);
                if (s.unrolled ? !QuietEnds(s.unrolled->grey, r.rect, shape, false)
                               : !QuietEnds(normalisedOf(v), px, shape, false))
                    continue;
            }
            bool confirmed = false;
            for (const Found& p : pending)
                if (Same(p, f)) confirmed = true;
            if (!confirmed) confirmed = secondFamily(s, r);
            if (confirmed) accept(f);
            else pending.push_back(f);
        }
    };

    // The stages, each made only when it runs.
    const std::pair<const char*, std::function<bool(Stage&, View&)>> plan[] = {
        // Two-level pictures (thresholded files) with each line's edges put
        // back on the symbol's module grid, thrice as fine (twice for large
        // windows, none for larger ones).
        {"module-grid", [&](Stage& s, View& v) {
             const uint64_t pixels = uint64_t(v.w.width) * v.w.height;
             const uint32_t finer = pixels <= 400000 ? 3 : pixels <= 1500000 ? 2 : 0;
             if (finer == 0) return false;
             const Grey& g = greyOf(v);
             if (!TwoLevels(g)) return false;
             const bool rows = ChangesAlongRows(g);
             const double pitch = ModulePitch(g, rows);
             if (pitch == 0) return false;
             s.scale = finer;
             s.image = ImageOf(OnModuleGrid(g, rows, pitch, finer));
             return true;
         }},
        // Bar and space colours where the picture's two groups of luminance lie.
        {"colour-retry", [&](Stage& s, View& v) {
             if (rq.coloursGiven) return false;
             const uint32_t r[4] = {v.w.left, v.w.top, v.w.width, v.w.height};
             s.image = v.all ? picture : Crop(picture, r);
             if (!SplitColours(s.image, s.bar, s.space)) return false;
             s.colours = true;
             return true;
         }},
        // Colours per region: the local contrast stretched to black and white.
        {"regional", [&](Stage& s, View& v) {
             s.image = ImageOf(normalisedOf(v));
             return true;
         }},
        // Sharpened against blur.
        {"sharpen", [&](Stage& s, View& v) {
             s.image = NormalisedImage(sharpenedOf(v), 16);
             return true;
         }},
        // Sharpened three times over, against heavy blur.
        {"deblur", [&](Stage& s, View& v) {
             s.image = NormalisedImage(Sharpen(Sharpen(sharpenedOf(v), 2), 2), 16);
             return true;
         }},
        // A finer grid for small modules, where it stays affordable: small
        // windows thrice as fine, others twice, large ones not at all.
        {"finer", [&](Stage& s, View& v) {
             const uint64_t pixels = uint64_t(v.w.width) * v.w.height;
             const uint32_t finer = pixels <= 400000 ? 3 : pixels <= 1500000 ? 2 : 1;
             if (finer < 2) return false;
             s.scale = finer;
             s.image = NormalisedImage(finer == 2 ? twiceOf(v) : thriceOf(v), 16 * finer);
             return true;
         }},
        // Twice as fine and sharpened, for small modules blurred.
        {"finer-sharpen", [&](Stage& s, View& v) {
             if (uint64_t(v.w.width) * v.w.height > 1500000) return false;
             s.scale = 2;
             s.image = NormalisedImage(Sharpen(twiceOf(v), 4, 5), 32);
             return true;
         }},
        // 1 bit from local means, along and across the lines.
        {"threshold", [&](Stage& s, View& v) {
             s.image = ThresholdLocally(greyOf(v), 12);
             return true;
         }},
        // Thrice as fine without the local contrast, read with the picture's
        // two colours: small prints whose narrow elements the local contrast
        // loses to their wide neighbours.
        {"finer-plain", [&](Stage& s, View& v) {
             if (uint64_t(v.w.width) * v.w.height > 150000) return false;
             s.scale = 3;
             s.image = ImageOf(thriceOf(v));
             s.colours = !rq.coloursGiven && SplitColours(s.image, s.bar, s.space);
             return true;
         }},
        // Unrolled round the cylinder the bars' widths fit, for labels on
        // cans and bottles; twice as fine on the axis for small windows,
        // none for large ones.
        {"unrolled", [&](Stage& s, View& v) {
             const uint64_t pixels = uint64_t(v.w.width) * v.w.height;
             if (rq.region || pixels > 1500000) return false;  // the caller's region is not unrolled
             const uint32_t finer = pixels <= 400000 ? 2 : 1;
             v.unrolled = Unroll(greyOf(v), finer);
             if (v.unrolled.grey.v.empty()) return false;
             s.scale = v.unrolled.finer;   // Unroll keeps wide elements at one
             s.unrolled = &v.unrolled;
             s.image = NormalisedImage(v.unrolled.grey, 16 * v.unrolled.finer);
             return true;
         }},
    };
    std::vector<View> views;
    for (const Window& w : windows) views.push_back({w, w.width == picture.width && w.height == picture.height, {}, {}, {}, {}, {}, {}});
    for (const auto& [name, make] : plan) {
        for (View& v : views) {
            Stage s;
            s.name = name;
            if (!make(s, v)) continue;
            runStage(s, v);
            if (enough()) break;
        }
        if (enough() || (!rq.thorough && !accepted.empty())) break;
    }
    for (Found& f : accepted) found.push_back(std::move(f));
    return reads;
}

bool SplitColours(const Image& picture, uint32_t& bar, uint32_t& space) {
    // Luminance histogram of a sample of the pixels, split at the threshold
    // that best separates two groups (the one that maximises the variance
    // between them); the colours are the mean colours of the two groups.
    uint64_t histogram[256] = {};
    struct Sum { uint64_t r = 0, g = 0, b = 0; };
    Sum sums[256];
    // About a million samples on a regular grid are plenty for a histogram.
    const uint64_t pixels = uint64_t{picture.width} * picture.height;
    uint32_t step = 1;
    while (pixels / (uint64_t{step} * step) > 1000000) ++step;
    if (picture.bpp <= 8) {
        // Palette pictures: the samples counted by index, then by colour.
        uint64_t counts[256] = {};
        for (uint32_t y = 0; y < picture.height; y += step) {
            const uint8_t* row = picture.Row(y);
            for (uint32_t x = 0; x < picture.width; x += step) ++counts[IndexAt(row, x, picture.bpp)];
        }
        for (size_t i = 0; i < 256 && i < picture.palette.size(); ++i) {
            const Rgb c = picture.palette[i];
            const unsigned l = Luminance(c.r, c.g, c.b);
            histogram[l] += counts[i];
            sums[l].r += counts[i] * c.r;
            sums[l].g += counts[i] * c.g;
            sums[l].b += counts[i] * c.b;
        }
    } else {
        // Counted in 32 bits, then added up: the samples number little more
        // than a million, so no count or sum of a level passes 2^32.
        struct Level { uint32_t n, r, g, b; };
        std::vector<Level> levels(256, Level{0, 0, 0, 0});
        const uint32_t n = picture.bpp / 8;
        for (uint32_t y = 0; y < picture.height; y += step) {
            const uint8_t* row = picture.Row(y);
            for (uint32_t x = 0; x < picture.width; x += step) {
                const uint8_t* p = row + size_t(n) * x;
                Level& level = levels[Luminance(p[2], p[1], p[0])];
                ++level.n;
                level.r += p[2];
                level.g += p[1];
                level.b += p[0];
            }
        }
        for (int l = 0; l < 256; ++l) {
            histogram[l] += levels[l].n;
            sums[l].r += levels[l].r;
            sums[l].g += levels[l].g;
            sums[l].b += levels[l].b;
        }
    }
    uint64_t total = 0;
    double all = 0;
    for (int i = 0; i < 256; ++i) {
        total += histogram[i];
        all += double(i) * double(histogram[i]);
    }
    if (total == 0) return false;
    double best = -1, below = 0;
    uint64_t countBelow = 0;
    int threshold = -1;
    for (int t = 0; t < 255; ++t) {
        countBelow += histogram[t];
        below += double(t) * double(histogram[t]);
        const uint64_t countAbove = total - countBelow;
        if (countBelow == 0 || countAbove == 0) continue;
        const double m0 = below / double(countBelow), m1 = (all - below) / double(countAbove);
        const double between = double(countBelow) * double(countAbove) * (m1 - m0) * (m1 - m0);
        if (between > best) {
            best = between;
            threshold = t;
        }
    }
    if (threshold < 0) return false;
    Sum dark, light;
    uint64_t nDark = 0, nLight = 0;
    for (int i = 0; i < 256; ++i) {
        Sum& s = i <= threshold ? dark : light;
        (i <= threshold ? nDark : nLight) += histogram[i];
        s.r += sums[i].r;
        s.g += sums[i].g;
        s.b += sums[i].b;
    }
    auto mean = [](const Sum& s, uint64_t n) {
        return uint32_t(s.r / n) << 16 | uint32_t(s.g / n) << 8 | uint32_t(s.b / n);
    };
    bar = mean(dark, nDark);
    space = mean(light, nLight);
    auto luminance = [](uint32_t c) { return Luminance(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF); };
    return luminance(space) >= luminance(bar) + 16;
}

}  // namespace zorvtool
