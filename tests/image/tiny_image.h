// A small in-memory image for the image-access and line-sampling tests:
// pixels set one by one, installed into CallState with the default colours
// (black bars, white spaces) as a read would see them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "api/call_state.h"
#include "image/colour.h"
#include "image/point_test.h"

namespace zorv::test {

class TinyImage {
public:
    // All pixels space. Rows are padded to four bytes.
    TinyImage(uint32_t width, uint32_t height, uint16_t bpp, uint8_t zeroIsBar = 0, uint8_t lsbFirst = 0)
        : width_(width), height_(height), bpp_(bpp), zeroIsBar_(zeroIsBar), lsbFirst_(lsbFirst),
          stride_((width * bpp + 31) / 32 * 4), bits_(size_t{stride_} * height) {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) Space(x, y);
    }

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Stride() const { return stride_; }
    uint8_t* Row(uint32_t y) { return bits_.data() + size_t{y} * stride_; }

    // Raw pixel values: 1-bit 0/1, 4-bit a palette index, 8-bit an index,
    // 24-bit 0x00RRGGBB. A 4-bit even pixel is the high nibble unless
    // lsbFirst is set.
    void Set(uint32_t x, uint32_t y, uint32_t value) {
        uint8_t* row = Row(y);
        switch (bpp_) {
            case 1: {
                const uint8_t mask = lsbFirst_ ? uint8_t(1u << (x & 7)) : uint8_t(0x80u >> (x & 7));
                if (value) row[x / 8] |= mask; else row[x / 8] &= uint8_t(~mask);
                break;
            }
            case 4: {
                const bool high = ((x & 1) == 0) != (lsbFirst_ != 0);
                uint8_t& b = row[x / 2];
                b = high ? uint8_t((b & 0x0F) | value << 4) : uint8_t((b & 0xF0) | (value & 15));
                break;
            }
            case 8: row[x] = uint8_t(value); break;
            case 24:
                row[3 * x] = uint8_t(value);
                row[3 * x + 1] = uint8_t(value >> 8);
                row[3 * x + 2] = uint8_t(value >> 16);
                break;
        }
    }
    void Bar(uint32_t x, uint32_t y) { Set(x, y, BarValue()); }
    void Space(uint32_t x, uint32_t y) { Set(x, y, SpaceValue()); }
    void BarRun(uint32_t x0, uint32_t x1, uint32_t y) {   // pixels x0 ... x1 - 1
        for (uint32_t x = x0; x < x1; ++x) Bar(x, y);
    }

    uint32_t BarValue() const { return bpp_ == 1 ? (zeroIsBar_ ? 0 : 1) : 0; }
    uint32_t SpaceValue() const {
        switch (bpp_) {
            case 1: return zeroIsBar_ ? 1 : 0;
            case 4: return 15;
            case 8: return 255;
            default: return 0xFFFFFF;
        }
    }

    // Makes this the image of a read in CallState, colour tables and point
    // test included. bottomUp makes the last row in memory line 0 (negative
    // stride), so line y is then the row set as height - 1 - y.
    void Install(bool bottomUp = false) {
        State.ImageWidth = width_;
        State.ImageHeight = height_;
        State.ImageStride = bottomUp ? -int32_t(stride_) : int32_t(stride_);
        State.ImageBits = bottomUp ? Row(height_ - 1) : bits_.data();
        State.ImageBpp = bpp_;
        State.ZeroIsBar = zeroIsBar_;
        State.LsbFirst = lsbFirst_;
        State.Operation = 0;
        State.BarColor = 0;
        State.SpaceColor = 0xFFFFFFFF;
        ImageInfo info{};
        info.bmWidth = width_;
        info.bmHeight = height_;
        info.bmWidthBytes = stride_;
        info.bmPlanes = 1;
        info.bmBitsPixel = bpp_;
        SetupColours(&info);
        SelectPointTest();
    }

private:
    uint32_t width_, height_;
    uint16_t bpp_;
    uint8_t zeroIsBar_, lsbFirst_;
    uint32_t stride_;
    std::vector<uint8_t> bits_;
};

// The entries of a list as a vector, for comparisons.
inline std::vector<uint32_t> Entries(const uint32_t* list, uint32_t n) {
    return std::vector<uint32_t>(list, list + n);
}

}  // namespace zorv::test
