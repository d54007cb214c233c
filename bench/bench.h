// Shared parts of the benchmark: images, the timing of one case, and the
// calls whose results a case checks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zorv32.h"

namespace bench {

// An image in the layout of the library's records: rows top first, each
// padded to four bytes. A page loaded from a file carries a device-independent
// bitmap header (with its colour table) and is read through ZorvDIB32; an
// image made in memory is read through Zorv32 with the library's palettes.
struct Image {
    uint32_t width = 0, height = 0, stride = 0;
    uint16_t bpp = 8;
    uint32_t dpi = 300;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> dibHeader;   // empty: read through Zorv32

    Image() = default;
    Image(uint32_t w, uint32_t h, uint16_t depth, uint8_t fill) : width(w), height(h), bpp(depth) {
        stride = ((width * bpp + 31) / 32) * 4;
        pixels.assign(size_t{stride} * height, fill);
    }
    ImageInfo Describe() {
        ImageInfo info{};
        info.bmWidth = width;
        info.bmHeight = height;
        info.bmWidthBytes = stride;
        info.bmPlanes = 1;
        info.bmBitsPixel = bpp;
        info.bmBits = pixels.data();
        info.XDpi = info.YDpi = dpi;
        return info;
    }
    uint8_t& Grey(uint32_t x, uint32_t y) { return pixels[size_t{y} * stride + x]; }
};

struct Expected {
    uint8_t symbology;
    std::string text;
};

using Clock = std::chrono::steady_clock;

inline double Milliseconds(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

struct Figures {
    double median, low, high;   // milliseconds; low and high the 10th and 90th percentiles
};

Figures Summarise(std::vector<double> t);

struct Options {
    int iterations = 21;
    std::string only;
    std::string pages;   // folder of the page files, empty for none
    bool peers = false;  // page cases side by side with ZXing-C++ and zbarimg
};

// One case: its image, how to run the call once (after `prepare`, which is
// not timed) and whether its result is right.
struct Case {
    std::string name;
    double target;                          // at most this ratio to the copy, 0 for none
    Image* image;
    std::function<void()> prepare;          // untimed, before every run
    std::function<bool(std::string&)> run;  // runs the call; false (and why) when wrong
    int maxRuns = 0;                        // at most this many timed runs (slow cases), 0 for no cap
};

bool Selected(const std::string& name, const Options& options);

// Checks the case's result, then times it: warm-up runs, then timed runs of
// a memcpy of the image followed by the call, and after each of them
// `alongside(run)` (untimed here; run counts from 0, warm-ups excluded).
// False when the result was wrong (reported and counted as a failure).
struct Timing {
    Figures call, copy;
};
bool TimeCase(const Case& c, const Options& options, Timing& timing,
              const std::function<void(int)>& alongside = nullptr);

// TimeCase, then one line: median, spread, copy, ratio, target and `note`.
void RunCase(const Case& c, const Options& options, const std::string& note = "");

void PrintHeader();
extern int g_failures;

std::string Str(const char* text, size_t max);

// Whether one result entry is one of `expected` not yet seen (then marked).
bool MatchExpected(const ZorvResultEntry& entry, const std::vector<Expected>& expected, std::vector<bool>& seen);

// A read of every symbol in image, up to `most` entries (at most 64).
uint16_t ReadEvery(Image& image, uint32_t options, ZorvResultEntry* entries, uint32_t most, BarcodeInfo& read);

// A read of several symbols: every expected one, each once, nothing else,
// with room for `most` results. The number found goes to *found when given.
std::function<bool(std::string&)> ReadMany(Image* image, std::vector<Expected> expected, uint32_t options,
                                           uint32_t most = 16, uint32_t* found = nullptr);

}  // namespace bench
