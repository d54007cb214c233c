// Hostile calls (not a test): every read setting on deterministic 700 x 700
// images with nothing to find (pixel noise, grey noise, stripes, bands of
// strokes at 1, 8 and 24 bits), each call timed alone. Prints the calls over
// the limit (default 100 ms; a call over it is timed twice more and its best
// kept, against a busy machine), the slowest, and every result found.
// Usage: zorv_hostile_calls [LIMIT_MS [IMAGE]] (IMAGE: only the images so named)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench.h"
#include "zorv32.h"

namespace {

constexpr uint32_t kSide = 700;

struct Named {
    std::string name;
    bench::Image image;
};

// An image from a grey picture (0 black .. 255 white): 1 bit thresholded
// (set bit = white), 8 bits as is, 24 bits tinted.
Named FromGrey(const std::string& kind, const std::vector<uint8_t>& grey, uint16_t bpp) {
    Named named{kind + "-" + std::to_string(bpp) + "bit", bench::Image(kSide, kSide, bpp, 0)};
    bench::Image& im = named.image;
    for (uint32_t y = 0; y < kSide; ++y) {
        uint8_t* row = im.pixels.data() + size_t{y} * im.stride;
        for (uint32_t x = 0; x < kSide; ++x) {
            const uint8_t g = grey[size_t{y} * kSide + x];
            if (bpp == 1) {
                if (g >= 128) row[x / 8] |= uint8_t(0x80u >> (x & 7));
            } else if (bpp == 8) {
                row[x] = g;
            } else {
                row[3 * x] = uint8_t(g * 7 / 8);
                row[3 * x + 1] = g;
                row[3 * x + 2] = uint8_t(g / 2 + 100);
            }
        }
    }
    return named;
}

std::vector<Named> Images() {
    std::mt19937 rng(19);
    const auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<uint8_t> g(size_t{kSide} * kSide);
    std::vector<Named> images;
    const auto add = [&](const char* kind, std::initializer_list<uint16_t> depths) {
        for (const uint16_t bpp : depths) images.push_back(FromGrey(kind, g, bpp));
    };

    for (uint8_t& p : g) p = uniform(0, 1) ? 255 : 0;
    add("bnoise", {1, 8, 24});
    for (uint8_t& p : g) p = static_cast<uint8_t>(uniform(0, 255));
    add("gnoise", {8});
    // Vertical and horizontal stripes 1 to 3 pixels wide.
    std::vector<uint8_t> stripe(kSide);
    bool dark = false;
    for (uint32_t i = 0; i < kSide;) {
        const uint32_t w = static_cast<uint32_t>(uniform(1, 3));
        for (uint32_t k = 0; k < w && i < kSide; ++k) stripe[i++] = dark ? 0 : 255;
        dark = !dark;
    }
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) g[size_t{y} * kSide + x] = stripe[x];
    add("vstripes", {1, 8, 24});
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) g[size_t{y} * kSide + x] = stripe[y];
    add("hstripes", {8});
    // Bands of vertical strokes 1 to 12 pixels wide with gaps of 1 to 12,
    // dark on light, with a little noise.
    std::normal_distribution<float> noise(0, 6);
    std::vector<float> v(size_t{kSide} * kSide, 235);
    for (uint32_t y = 20; y + 60 < kSide;) {
        const uint32_t band = static_cast<uint32_t>(uniform(60, 200));
        const uint32_t end = static_cast<uint32_t>(uniform(kSide / 2, kSide - 20));
        for (uint32_t x = static_cast<uint32_t>(uniform(10, 100)); x < end;) {
            const uint32_t w = static_cast<uint32_t>(uniform(1, 12));
            const float ink = static_cast<float>(uniform(20, 70));
            for (uint32_t yy = y; yy < std::min(kSide, y + band); ++yy)
                for (uint32_t xx = x; xx < std::min(kSide, x + w); ++xx) v[size_t{yy} * kSide + xx] = ink;
            x += w + static_cast<uint32_t>(uniform(1, 12));
        }
        y += band + static_cast<uint32_t>(uniform(15, 80));
    }
    for (size_t i = 0; i < v.size(); ++i) {
        const float f = v[i] + noise(rng);
        g[i] = static_cast<uint8_t>(f < 0 ? 0 : f > 255 ? 255 : f);
    }
    add("strokes", {1, 8, 24});
    return images;
}

struct Outcome {
    double ms;
    uint32_t count;       // results
    uint32_t confirmed;   // of them with code 0
    std::string first;    // the first result: symbology, code and text
};

Outcome Call(bench::Image& im, uint32_t options, uint8_t directions, uint8_t lineSkip, uint16_t traceGap) {
    ImageInfo image = im.Describe();
    ZorvResultEntry results[64];
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Operation = ZORV_OP_READ_MANY;
    info.Units = ZORV_UNITS_PIXELS;
    info.SymbologyMask = ZORV_MASK_ALL;
    info.Options = options;
    info.Directions = directions;
    info.LineSkip = lineSkip;
    info.TraceGap = traceGap;
    info.ResultArray = results;
    info.MaxCount = 64;
    const auto t0 = bench::Clock::now();
    const uint16_t code = Zorv32(&image, &info);
    Outcome o{bench::Milliseconds(t0, bench::Clock::now()), 0, 0, {}};
    if (code == ZORV_OK || code == ZORV_UNCONFIRMED) o.count = info.ResultCount < 64 ? info.ResultCount : 64;
    for (uint32_t i = 0; i < o.count; ++i) o.confirmed += results[i].Code == 0 ? 1 : 0;
    if (o.count != 0)
        o.first = "symbology " + std::to_string(results[0].Symbology) + " code " + std::to_string(results[0].Code) +
                  " \"" + std::string(results[0].Text, strnlen(results[0].Text, sizeof results[0].Text)) + "\"";
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const double limit = argc > 1 ? std::atof(argv[1]) : 100.0;
    std::vector<Named> images = Images();
    uint32_t calls = 0, over = 0, found = 0;
    double slowest = 0;
    std::string slowestCall;
    const char* only = argc > 2 ? argv[2] : nullptr;
    for (Named& im : images) {
        if (only != nullptr && im.name != only) continue;
        for (const uint32_t options : {0u, 2u, 4u, 6u})
            for (const uint8_t directions : {uint8_t{0x3}, uint8_t{0xC}, uint8_t{0xF}})
                for (const uint8_t lineSkip : {uint8_t{0}, uint8_t{9}})
                    for (const uint16_t traceGap : {uint16_t{0xFFFF}, uint16_t{3}}) {
                        Outcome o = Call(im.image, options, directions, lineSkip, traceGap);
                        for (int again = 0; again < 2 && o.ms > limit; ++again) {
                            const Outcome r = Call(im.image, options, directions, lineSkip, traceGap);
                            if (r.ms < o.ms) o.ms = r.ms;
                        }
                        char what[160];
                        std::snprintf(what, sizeof what, "%-14s options 0x%X directions 0x%X LineSkip %u TraceGap 0x%X",
                                      im.name.c_str(), options, directions, lineSkip, traceGap);
                        ++calls;
                        if (o.ms > slowest) {
                            slowest = o.ms;
                            slowestCall = what;
                        }
                        if (o.ms > limit) {
                            ++over;
                            std::printf("over  %8.1f ms  %s\n", o.ms, what);
                        }
                        // With 0x2 an unconfirmed result is what was asked for.
                        if ((options & 2) == 0 ? o.count != 0 : o.confirmed != 0) {
                            ++found;
                            std::printf("found %u (%u code 0, first %s)  %s\n", o.count, o.confirmed,
                                        o.first.c_str(), what);
                        }
                    }
    }
    std::printf("%u calls, %u over %.0f ms, %u with a false read; slowest %.1f ms: %s\n", calls, over, limit, found,
                slowest, slowestCall.c_str());
    return 0;
}
