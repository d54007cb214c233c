// Benchmark of the public entry points: writes a page of symbols once per
// symbology and depth, then times reads of it (and the writes themselves).
// Prints the median time per call. Run under `valgrind --tool=callgrind` for
// repeatable instruction counts.
//
//   zorv_bench [iterations]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zorv32.h"

namespace {

struct Page {
    uint32_t width, height, stride;
    uint16_t bpp;
    std::vector<uint8_t> pixels;

    ImageInfo Describe() {
        ImageInfo info{};
        info.bmWidth = width;
        info.bmHeight = height;
        info.bmWidthBytes = stride;
        info.bmPlanes = 1;
        info.bmBitsPixel = bpp;
        info.bmBits = pixels.data();
        info.XDpi = info.YDpi = 300;
        return info;
    }
};

Page MakePage(uint16_t bpp) {
    Page page{1200, 800, 0, bpp, {}};
    page.stride = ((page.width * bpp + 31) / 32) * 4;
    page.pixels.assign(size_t{page.stride} * page.height, bpp == 1 ? 0x00 : 0xFF);
    return page;
}

uint16_t Write(Page& page, uint8_t symbology, const char* text, uint32_t top) {
    ImageInfo image = page.Describe();
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Operation = ZORV_OP_WRITE;
    info.Units = ZORV_UNITS_PIXELS;
    info.Symbology = symbology;
    std::strncpy(info.Text, text, 63);
    info.Left = 100;
    info.Top = top;
    info.Width = 900;
    info.Height = 120;
    info.ShowText = 1;
    return Zorv32(&image, &info);
}

template <typename F>
double MedianMicroseconds(int iterations, F&& call) {
    std::vector<double> times;
    for (int i = 0; i < iterations; ++i) {
        const auto start = std::chrono::steady_clock::now();
        call();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    struct Sample { uint8_t id; const char* name; const char* text; };
    const Sample samples[] = {
        {ZORV_EAN13, "EAN-13", "400638133393"}, {ZORV_CODE39, "Code 39", "ZORV32"},
        {ZORV_CODE128, "Code 128", "Zorv32-bench"}, {ZORV_I2OF5, "I2of5", "12345678"},
        {ZORV_CODABAR, "Codabar", "a123456a"},
    };
    std::printf("%-10s %5s %14s %14s %14s\n", "symbology", "bpp", "write us", "read one us", "read all us");
    for (const uint16_t bpp : {uint16_t{1}, uint16_t{8}, uint16_t{24}}) {
        for (const Sample& s : samples) {
            Page page = MakePage(bpp);
            const double write = MedianMicroseconds(iterations, [&] { Write(page, s.id, s.text, 50); });
            Write(page, s.id, s.text, 300);
            Write(page, s.id, s.text, 550);
            ImageInfo image = page.Describe();
            uint16_t code = 0;
            const double readOne = MedianMicroseconds(iterations, [&] {
                BarcodeInfo info;
                ZorvInit32(&info, sizeof info);
                info.Units = ZORV_UNITS_PIXELS;
                code = Zorv32(&image, &info);
            });
            ZorvResultEntry entries[8];
            uint32_t found = 0;
            const double readAll = MedianMicroseconds(iterations, [&] {
                BarcodeInfo info;
                ZorvInit32(&info, sizeof info);
                info.Units = ZORV_UNITS_PIXELS;
                info.Operation = ZORV_OP_READ_MANY;
                info.ResultArray = entries;
                info.MaxCount = 8;
                Zorv32(&image, &info);
                found = info.ResultCount;
            });
            std::printf("%-10s %5u %14.1f %14.1f %14.1f   (read code %u, %u found)\n", s.name, bpp, write,
                        readOne, readAll, code, found);
        }
    }
    return 0;
}
