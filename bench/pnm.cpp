#include "pnm.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace bench {
namespace {

// The next number of the header, past blanks and comments.
bool HeaderNumber(std::FILE* f, uint32_t& out) {
    int c = std::fgetc(f);
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#') {
        if (c == '#')
            while (c != '\n' && c != EOF) c = std::fgetc(f);
        c = std::fgetc(f);
    }
    if (c < '0' || c > '9') return false;
    uint64_t v = 0;
    for (; c >= '0' && c <= '9'; c = std::fgetc(f)) {
        v = v * 10 + uint64_t(c - '0');
        if (v > 1000000) return false;
    }
    out = uint32_t(v);
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';   // the one blank before the pixels
}

// A 40-byte top-down header for the image and, up to 8 bits, its colour
// table: white then black for 1 bit, a grey ramp for 8.
std::vector<uint8_t> DibHeader(const Image& image) {
    std::vector<uint8_t> h(40, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, image.width);
    put32(8, uint32_t(-int64_t(image.height)));   // negative: the first row is the top
    h[12] = 1;
    h[14] = uint8_t(image.bpp);
    const auto entry = [&h](uint8_t v) { h.insert(h.end(), {v, v, v, 0}); };
    if (image.bpp == 1) {
        entry(0xFF);
        entry(0x00);
    } else if (image.bpp == 8) {
        for (int i = 0; i < 256; ++i) entry(uint8_t(i));
    }
    return h;
}

}  // namespace

bool LoadPnm(const std::string& path, uint32_t dpi, Image& out, std::string& why) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        why = "cannot open " + path;
        return false;
    }
    char magic[2];
    uint32_t w = 0, h = 0, maxval = 1;
    if (std::fread(magic, 1, 2, f.get()) != 2 || magic[0] != 'P' || magic[1] < '4' || magic[1] > '6') {
        why = path + ": not a binary PNM";
        return false;
    }
    const uint16_t bpp = magic[1] == '4' ? 1 : magic[1] == '5' ? 8 : 24;
    if (!HeaderNumber(f.get(), w) || !HeaderNumber(f.get(), h) || (bpp != 1 && !HeaderNumber(f.get(), maxval)) ||
        w == 0 || h == 0 || maxval != (bpp == 1 ? 1u : 255u)) {
        why = path + ": bad PNM header";
        return false;
    }
    out = Image(w, h, bpp, 0);
    out.dpi = dpi;
    const size_t rowBytes = bpp == 1 ? (w + 7) / 8 : size_t{w} * (bpp / 8);
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = out.pixels.data() + size_t{y} * out.stride;
        if (std::fread(row, 1, rowBytes, f.get()) != rowBytes) {
            why = path + ": file too short";
            return false;
        }
        if (bpp == 24)
            for (size_t x = 0; x < rowBytes; x += 3) std::swap(row[x], row[x + 2]);   // RGB to BGR
    }
    out.dibHeader = DibHeader(out);
    return true;
}

}  // namespace bench
