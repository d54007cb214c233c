// Prints a digest of every picture the cascade's stages prepare, for a table
// of small pictures: greys from 8- and 24-bit images and windows of them,
// local contrast, finer grids, sharpening, the threshold's bits, the bar
// tiles and the grey range. The tool test runs it with and without
// ZORV_SCALAR and requires the same lines: the vector loops must make the
// scalar loops' pictures, byte for byte, at every width and height.
#include "../../tools/zorv/cascade.cpp"

#include <cmath>
#include <cstdio>
#include <random>

namespace {

using namespace zorvtool;

uint64_t Digest(const uint8_t* p, size_t n, uint64_t h = 14695981039346656037ull) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
uint64_t Digest(const Grey& g) { return Digest(g.v.data(), g.v.size(), Digest(reinterpret_cast<const uint8_t*>(&g.width), 4)); }
uint64_t Digest(const Image& image) {
    uint64_t h = Digest(reinterpret_cast<const uint8_t*>(&image.width), 4);
    for (uint32_t y = 0; y < image.height; ++y) h = Digest(image.Row(y), image.stride, h);
    return h;
}

// A picture of bars (of a width that drifts; across the rows, or across the
// columns when turned) under a light gradient, with noise: the stages' sums
// and clamps all come into play. Or smooth waves (across the rows, or the
// columns when turned) with a little noise: tiles whose gradients agree and
// whose lines cross the middle grey about once, where the bar tiles' every
// test counts.
Image Drawn(uint32_t w, uint32_t h, uint16_t bpp, uint32_t seed, bool turned, bool waves) {
    std::mt19937 rng(seed);
    Image image;
    image.Allocate(w, h, bpp);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = image.Row(y);
        for (uint32_t x = 0; x < w; ++x) {
            const bool bar = ((turned ? y * 7 + x / 5 : x * 7 + y / 5) / (3 + seed % 4)) % 2;
            const int base = bar ? 40 + int(x * 60 / w) : 230 - int(y * 80 / h);
            const double phase = turned ? y / 7.0 + x / 23.0 : x / 7.0 + y / 23.0;
            const int v = waves ? std::clamp(128 + int(90 * std::sin(phase)) + int(rng() % 7) - 3, 0, 255)
                                : std::clamp(base + int(rng() % 41) - 20, 0, 255);
            if (bpp == 8) {
                row[x] = uint8_t(v);
            } else {
                row[3 * x] = uint8_t(v);
                row[3 * x + 1] = uint8_t(std::clamp(v + 25, 0, 255));
                row[3 * x + 2] = uint8_t(std::max(v - 30, 0));
            }
        }
    }
    return image;
}

}  // namespace

int main() {
    const struct { uint32_t w, h; } sizes[] = {{8, 8}, {9, 120}, {120, 9}, {37, 23}, {64, 64}, {131, 77}, {300, 41}, {203, 190}};
    for (const auto& size : sizes)
        for (int kind = 0; kind < 4; ++kind) {  // bars turned, bars, waves, waves turned
            const uint16_t bpp = kind % 2 ? 24 : 8;
            const bool turned = kind == 0 || kind == 3, waves = kind >= 2;
            const Image image = Drawn(size.w, size.h, bpp, size.w * 31 + size.h, turned, waves);
            const Grey g = GreyOf(image);
            const Grey window = GreyOf(image, size.w / 3, size.h / 4, size.w - size.w / 3, size.h - size.h / 4);
            std::printf("%ux%u/%u%s%s grey %016llx window %016llx range %d\n", size.w, size.h, bpp,
                        waves ? " waves" : " bars", turned ? " turned" : "",
                        (unsigned long long)Digest(g), (unsigned long long)Digest(window), GreyRange(g));
            for (const Grey* in : {&g, &window}) {
                const Grey twice = Finer(*in, 2);
                const uint32_t tw = (in->width + kTile - 1) / kTile, th = (in->height + kTile - 1) / kTile;
                const std::vector<uint8_t> tiles = BarTiles(*in, tw, th);
                std::printf("  regional %016llx sharpen %016llx deblur %016llx\n",
                            (unsigned long long)Digest(Normalise(*in, 16)),
                            (unsigned long long)Digest(NormalisedImage(Sharpen(*in, 2), 16)),
                            (unsigned long long)Digest(Sharpen(Sharpen(Sharpen(*in, 2), 2), 2)));
                std::printf("  finer2 %016llx finer3 %016llx finer4 %016llx finer-sharpen %016llx\n",
                            (unsigned long long)Digest(twice), (unsigned long long)Digest(Finer(*in, 3)),
                            (unsigned long long)Digest(Finer(*in, 4)),
                            (unsigned long long)Digest(NormalisedImage(Sharpen(twice, 4, 5), 32)));
                std::printf("  regional48 %016llx threshold %016llx tiles %016llx\n",
                            (unsigned long long)Digest(NormalisedImage(Finer(*in, 3), 48)),
                            (unsigned long long)Digest(ThresholdLocally(*in, 12)),
                            (unsigned long long)Digest(tiles.data(), tiles.size()));
            }
        }
    return 0;
}
