// Writes seed inputs for the fuzz targets into DIR/read, DIR/write,
// DIR/dib, DIR/edges and DIR/decoders: one symbol of every symbology, drawn
// by the library's writer, taken as the run lengths of its middle row and
// laid out in each target's input format.
//
//   fuzz_seeds DIR
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"

using namespace fuzz;

namespace {

using Bytes = std::vector<uint8_t>;

struct Sample {
    const char* name;
    uint8_t symbology;
    const char* text;
};
constexpr Sample kSamples[] = {
    {"ean13", ZORV_EAN13, "590123412345"}, {"ean8", ZORV_EAN8, "9638507"},
    {"upca", ZORV_UPCA, "03600029145"},    {"upce", ZORV_UPCE, "425261"},
    {"code39", ZORV_CODE39, "CODE-39"},    {"code128", ZORV_CODE128, "Code 128 x"},
    {"i2of5", ZORV_I2OF5, "12345678"},     {"codabar", ZORV_CODABAR, "A40156B"},
};

constexpr uint32_t kWidth = 600, kHeight = 60, kLeft = 20, kTop = 10;

template <typename T>
void Append(Bytes& out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

void Save(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

ImageParams ImageOf(uint32_t width, uint32_t height, uint8_t depth) {
    ImageParams p{};
    p.width = static_cast<uint16_t>(width - 1);
    p.height = static_cast<uint16_t>(height - 1);
    p.depth = depth;
    p.background = 0xFF;
    p.xdpi = p.ydpi = 300;
    return p;
}

RequestParams RequestOf(uint8_t operation, uint8_t symbology, size_t textLength) {
    RequestParams r{};
    r.operation = operation;
    r.symbology = symbology;
    r.directions = 0x0F;
    r.lineSkip = 4;
    r.traceGap = 3;
    r.symbologyMask = ZORV_MASK_ALL;
    r.textLength = static_cast<uint8_t>(textLength);
    r.left = kLeft;
    r.top = kTop;
    r.width = kWidth - 2 * kLeft;
    r.height = kHeight - 2 * kTop;
    return r;
}

PatternParams PatternOf(uint8_t mode) {
    PatternParams p{};
    p.mode = mode;
    p.start = kLeft;
    p.bandStart = kTop;
    p.bandLength = kHeight - 2 * kTop;
    return p;
}

// The read mask of one symbology (EAN/UPC: the whole family).
uint32_t MaskOf(uint8_t symbology) {
    return symbology <= ZORV_UPCE ? 0x00Fu : ZORV_MASK(symbology);
}

// The symbol written into an 8-bit image, as run lengths (less one) of its
// middle row from the first bar on; empty when the writer refuses it.
Bytes RunsOf(const Sample& s) {
    const uint32_t stride = kWidth;
    std::vector<uint8_t> pixels(size_t{stride} * kHeight, 0xFF);
    ImageInfo image{};
    image.bmWidth = kWidth;
    image.bmHeight = kHeight;
    image.bmWidthBytes = stride;
    image.bmPlanes = 1;
    image.bmBitsPixel = 8;
    image.bmBits = pixels.data();
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Operation = ZORV_OP_WRITE;
    info.Units = ZORV_UNITS_PIXELS;
    info.Symbology = s.symbology;
    info.Left = kLeft;
    info.Top = kTop;
    info.Width = kWidth - 2 * kLeft;
    info.Height = kHeight - 2 * kTop;
    std::strncpy(info.Text, s.text, sizeof info.Text);
    const uint16_t code = Zorv32(&image, &info);
    Bytes runs;
    if (code != ZORV_OK) {
        std::fprintf(stderr, "%s: write refused with %u\n", s.name, code);
        return runs;
    }
    const uint8_t* row = pixels.data() + size_t{stride} * (kHeight / 2);
    uint32_t x = 0;
    while (x < kWidth && row[x] != 0) ++x;
    while (x < kWidth) {
        uint32_t end = x;
        while (end < kWidth && (row[end] == 0) == (row[x] == 0)) ++end;
        if (end == kWidth && row[x] != 0) break;   // the quiet zone to the right
        const uint32_t run = end - x;
        runs.push_back(static_cast<uint8_t>((run > 256 ? 256 : run) - 1));
        x = end;
    }
    return runs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const char* sub : {"", "/read", "/write", "/dib", "/edges", "/decoders"}) mkdir((dir + sub).c_str(), 0755);

    for (const Sample& s : kSamples) {
        const Bytes runs = RunsOf(s);
        if (runs.empty()) continue;
        const std::string name = s.name;

        // read: bars across an 8-bit image, down a 1-bit one, and across a
        // 24-bit one read for several results.
        const struct {
            const char* suffix;
            uint8_t depth, operation, mode;
            uint32_t width, height;
        } reads[] = {{"across8", 2, 0, kAcross, kWidth, kHeight},
                     {"down1", 0, 0, kDown, kHeight, kWidth},
                     {"many24", 3, 2, kAcross, kWidth, kHeight}};
        for (const auto& r : reads) {
            Bytes in;
            Append(in, ImageOf(r.width, r.height, r.depth));
            RequestParams request = RequestOf(r.operation, 0xFF, 0);
            if (r.mode & kDown) {
                std::swap(request.left, request.top);
                std::swap(request.width, request.height);
            }
            Append(in, request);
            Append(in, PatternOf(r.mode));
            in.insert(in.end(), runs.begin(), runs.end());
            Save(dir + "/read/" + name + "-" + r.suffix, in);
        }

        // write: the same text into a 1-bit, an 8-bit (white ground) and a
        // 32-bit image, asked for its size and read back.
        for (uint8_t depth : {0, 2, 5}) {
            Bytes in;
            Append(in, ImageOf(kWidth, kHeight, depth));
            Append(in, RequestOf(ZORV_OP_WRITE, s.symbology, std::strlen(s.text)));
            Append(in, uint8_t{3});
            in.insert(in.end(), s.text, s.text + std::strlen(s.text));
            Save(dir + "/write/" + name + "-" + std::to_string(depth), in);
        }

        // dib: a top-down 8-bit bitmap with a grey ramp for its palette, a
        // 12-byte header of 4 bits, and a GDI bitmap of 1 bit.
        const struct {
            const char* suffix;
            uint8_t source, bitCountIndex;
            int16_t height;
        } dibs[] = {{"info8", 0, 2, -static_cast<int16_t>(kHeight)},
                    {"core4", 1, 1, static_cast<int16_t>(kHeight)},
                    {"bitmap1", 3, 0, static_cast<int16_t>(kHeight)}};
        for (const auto& d : dibs) {
            Bytes in;
            DibParams dib{};
            dib.source = d.source;
            dib.flags = kRampPalette;
            dib.width = static_cast<int16_t>(kWidth);
            dib.height = d.height;
            dib.bitCount = d.bitCountIndex;
            dib.xdpi = dib.ydpi = 300;
            Append(in, dib);
            Append(in, RequestOf(ZORV_OP_READ, 0xFF, 0));
            Append(in, PatternOf(kAcross));
            in.insert(in.end(), runs.begin(), runs.end());
            Save(dir + "/dib/" + name + "-" + d.suffix, in);
        }

        // decoders: the runs after an empty leading space (the bar starts
        // at 0) and after a quiet zone, each family alone and all at once;
        // with retries, the runs painted down a slanted family of lines.
        const struct {
            const char* suffix;
            uint32_t mask;
            uint8_t flags, quiet, jitter;
        } decodes[] = {{"all", ZORV_MASK_ALL, 0, 40, 0}, {"own", 0, 0, 0, 0}, {"retry", ZORV_MASK_ALL, 4 | 2, 40, 3}};
        for (const auto& d : decodes) {
            Bytes in;
            // DecoderParams of fuzz_decoders.cpp, field by field.
            Append(in, d.mask != 0 ? d.mask : MaskOf(s.symbology));
            Append(in, d.flags);
            Append(in, uint8_t{1});    // minLength
            Append(in, uint8_t{63});   // maxLength
            Append(in, uint8_t{8});    // lines
            Append(in, d.jitter);
            Append(in, uint8_t{0});    // modulus: runs as they are
            Append(in, uint16_t{40});  // trailing space
            Append(in, uint16_t{7});   // scan line position
            in.push_back(static_cast<uint8_t>(d.quiet));
            for (uint8_t r : runs) in.push_back(r);
            Save(dir + "/decoders/" + name + "-" + d.suffix, in);
        }
    }

    // edges: a symbol's runs as 1-bit rows (each bit a pixel), at each depth.
    const Bytes runs = RunsOf(kSamples[5]);
    for (uint8_t depth = 0; depth < 4; ++depth) {
        Bytes in;
        Append(in, depth);
        Append(in, static_cast<uint8_t>(depth == 0 ? 0 : 16));   // flags: busy rows beyond 1 bit
        Append(in, static_cast<uint16_t>(depth == 0 ? 1999 : 639));
        Append(in, uint8_t{12});
        Append(in, static_cast<uint8_t>(depth + 1));            // stride padding
        Append(in, uint32_t{0});
        Append(in, uint32_t{0xFFFFFF});
        const int16_t lines[4][4] = {{0, 3, 640, 3}, {600, 5, 3, 5}, {7, 0, 7, 11}, {-20, -4, 700, 15}};
        Append(in, lines);
        Append(in, uint8_t{0});
        in.insert(in.end(), runs.begin(), runs.end());
        Save(dir + "/edges/depth" + std::to_string(depth), in);
    }
    return 0;
}
