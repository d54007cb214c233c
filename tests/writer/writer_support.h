// Helpers of the writer tests: caller images, write requests, and turning a
// written row back into module widths.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zorv32.h"

namespace zorv::writer_test {

inline constexpr uint8_t kGrey = 0x80;  // the untouched background of a canvas

// A caller image of 24 bits per pixel (or any depth) in a vector.
struct Canvas {
    std::vector<uint8_t> bits;
    ImageInfo image{};

    Canvas(uint32_t width, uint32_t height, uint16_t bpp = 24, uint8_t fill = kGrey) {
        const uint32_t stride = ((width * bpp + 31) / 32) * 4;
        bits.assign(size_t(stride) * height, fill);
        image.bmWidth = width;
        image.bmHeight = height;
        image.bmWidthBytes = stride;
        image.bmPlanes = 1;
        image.bmBitsPixel = bpp;
        image.bmBits = bits.data();
        image.XDpi = 300;
        image.YDpi = 300;
        image.InfoSize = sizeof(ImageInfo);
        image.ZeroIsBar = 1;
    }
    uint32_t stride() const { return image.bmWidthBytes; }
    const uint8_t* pixel24(uint32_t x, uint32_t y) const { return &bits[size_t(y) * stride() + 3 * x]; }
    bool isBar24(uint32_t x, uint32_t y) const {
        const uint8_t* p = pixel24(x, y);
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    }
    bool isSpace24(uint32_t x, uint32_t y) const {
        const uint8_t* p = pixel24(x, y);
        return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
    }
};

inline BarcodeInfo WriteRequest(uint8_t symbology, const char* text, uint32_t left, uint32_t top,
                                uint32_t width, uint32_t height) {
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Operation = ZORV_OP_WRITE;
    info.Symbology = symbology;
    info.Left = left;
    info.Top = top;
    info.Width = width;
    info.Height = height;
    info.Units = ZORV_UNITS_PIXELS;
    info.CheckDigit = 0;
    info.ShowText = 0;
    std::memset(info.Text, 0, sizeof info.Text);
    std::strncpy(info.Text, text, sizeof info.Text - 1);
    return info;
}

// Runs of equal colour along row y of a 24-bit canvas from x0 for width
// pixels, as module counts (each run must be a whole number of modules;
// a run that is not is returned as 0 so that comparisons fail). The first run
// is the left quiet zone (a space).
inline std::vector<uint32_t> RowModules(const Canvas& c, uint32_t x0, uint32_t width,
                                        uint32_t y, uint32_t mw) {
    std::vector<uint32_t> runs;
    bool bar = false;
    uint32_t run = 0;
    for (uint32_t x = x0; x < x0 + width; ++x) {
        const bool b = c.isBar24(x, y);
        if (b != bar) {
            runs.push_back(run % mw ? 0 : run / mw);
            run = 0;
            bar = b;
        }
        ++run;
    }
    runs.push_back(run % mw ? 0 : run / mw);
    return runs;
}

// Expected module runs, built element by element; neighbouring elements of
// the same colour merge, as they do on the image.
struct Runs {
    std::vector<uint32_t> modules{0};  // starts with an (empty) space run
    bool lastIsBar = false;
    uint32_t total = 0;

    void push(bool isBar, uint32_t m) {
        if (m == 0) return;
        total += m;
        if (isBar == lastIsBar) {
            modules.back() += m;
        } else {
            modules.push_back(m);
            lastIsBar = isBar;
        }
    }
    // 'n'/'w' elements alternating from a bar, narrow 1 and wide 3 modules.
    void pushNarrowWide(const char* nw) {
        for (uint32_t k = 0; nw[k]; ++k) push((k & 1) == 0, nw[k] == 'w' ? 3 : 1);
    }
    // Pads with space up to moduleCount.
    void finish(uint32_t moduleCount) {
        if (total < moduleCount) push(false, moduleCount - total);
    }
};

}  // namespace zorv::writer_test
