// Image helpers shared by loading, saving, reading and annotating.
#include "image.h"

#include <algorithm>

namespace zorvtool {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 names pass unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// `exts` must end with a null pointer, and its entries must be lower case because only the path is
// lowered.
bool HasImageExtension(const std::string& path, const char* const* exts) {
    const std::string lower = Lower(path);
    for (; *exts; ++exts) {
        const std::string e = *exts;
        if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

std::vector<Rgb> GreyPalette(unsigned n) {
    std::vector<Rgb> p(n);
    for (unsigned i = 0; i < n; ++i) {
        // With 16 entries the step is 17, so entry 15 is exactly 255. The test for n > 1 avoids a
        // division by zero.
        const uint8_t v = static_cast<uint8_t>(n > 1 ? i * 255 / (n - 1) : 0);
        p[i] = {v, v, v};
    }
    return p;
}

void Image::Allocate(uint32_t w, uint32_t h, uint16_t depth) {
    width = w;
    height = h;
    bpp = depth;
    // Rows are padded to 32 bits: 10 pixels of 24 bits are 240 bits, which take 32 bytes.
    stride = DibStride(w, depth);
    bottomUp = false;
    dibHeader.clear();
    palette = depth <= 8 ? GreyPalette(1u << depth) : std::vector<Rgb>{};
    // White everywhere: the last palette entry is white, and so are 0xFF bytes.
    pixels.assign(size_t(stride) * h, 0xFF);
}

Rgb Image::Pixel(uint32_t x, uint32_t y) const {
    const uint8_t* row = Row(y);
    switch (bpp) {
        // The leftmost pixel sits in the highest bit: x = 10 is in byte 1, shifted down by 5.
        case 1: return palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
        case 4: return palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
        case 8: return palette[row[x]];
        case 24: return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
        default: return {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
    }
}

Image ToRgb(const Image& image) { return ConvertDepth(image, 24); }

// Reads through Pixel, so the source may have any supported depth and row order.
Image ConvertDepth(const Image& image, uint16_t depth) {
    Image out;
    out.Allocate(image.width, image.height, depth);
    out.xDpi = image.xDpi;
    out.yDpi = image.yDpi;
    for (uint32_t y = 0; y < image.height; ++y) {
        uint8_t* row = out.Row(y);
        for (uint32_t x = 0; x < image.width; ++x) {
            const Rgb c = image.Pixel(x, y);
            // The weights add up to 1000, so white stays 255; pure red gives 76.
            const unsigned grey = (299u * c.r + 587u * c.g + 114u * c.b) / 1000u;
            switch (depth) {
                case 1:
                    // Allocate has set every bit to white, so only dark pixels need a change.
                    if (grey < 128) row[x >> 3] &= static_cast<uint8_t>(~(0x80u >> (x & 7)));
                    break;
                case 4: {
                    // Adding 127 rounds to the nearest of 16 levels: grey 128 gives 2047 / 255 =
                    // 8.
                    const uint8_t v = static_cast<uint8_t>((grey * 15 + 127) / 255);
                    const int shift = (x & 1) ? 0 : 4;
                    row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0xF << shift)) | (v << shift));
                    break;
                }
                // Entry v of the 256-entry grey palette is grey v, so the value serves as the
                // index.
                case 8: row[x] = static_cast<uint8_t>(grey); break;
                case 24: row[3 * x] = c.b; row[3 * x + 1] = c.g; row[3 * x + 2] = c.r; break;
                default:
                    row[4 * x] = c.b; row[4 * x + 1] = c.g; row[4 * x + 2] = c.r; row[4 * x + 3] = 0xFF;
                    break;
            }
        }
    }
    return out;
}

}  // namespace zorvtool
