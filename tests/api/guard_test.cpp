// What a call may touch: a write changes no byte outside the symbol's
// rectangle (not the bytes around the image, not the padding at the end of
// its rows, not the pixels beside the symbol that share a byte with it), and
// every call, successful or failing at any allocation, lock or GDI call,
// leaves the global memory handles, the GDI objects and the caller's lock
// count as they were, and writes nothing back when it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "api/platform.h"
#include "api/platform_test_hooks.h"
#include "fixtures/releases_everything.h"
#include "fixtures/painter.h"
#include "zorv32.h"

namespace {

using zorv::fixture::HandleValue;
using zorv::fixture::LockCount;
using zorv::fixture::Disarm;
using zorv::testing::FailAllocAfter;
using zorv::testing::FailGdiAfter;
using zorv::testing::FailLockAfter;
using zorv::testing::LiveGdiObjects;
using zorv::testing::LiveGlobalHandles;


class Guard : public zorv::fixture::ReleasesEverything {};

// ---- Writes stay inside their rectangle -------------------------------------

// An image inside a larger buffer: kCanary bytes before and after it, the
// padding bytes at the end of every row and the pixels hold a pattern.
// Row y of the picture is memory row y, or height - 1 - y when bottom-up.
struct GuardedImage {
    static constexpr size_t kCanary = 64;
    uint32_t width, height, rowBytes, stride;
    uint16_t bpp;
    uint8_t lsbFirst;
    bool bottomUp;
    std::vector<uint8_t> buffer;

    GuardedImage(uint32_t w, uint32_t h, uint16_t depth, uint32_t padding, uint8_t lsb, bool upsideDown)
        : width(w), height(h), rowBytes((w * depth + 7) / 8), stride(rowBytes + padding), bpp(depth),
          lsbFirst(lsb), bottomUp(upsideDown), buffer(2 * kCanary + size_t{stride} * h) {
        // Neither all bar nor all space, so that a stray bar or space
        // pixel shows as well as a stray byte.
        for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 0x35);
    }
    uint8_t* Bits() { return buffer.data() + kCanary; }

    ImageInfo Info() {
        ImageInfo info{};
        info.bmWidth = width;
        info.bmHeight = height;
        info.bmWidthBytes = stride;
        info.bmPlanes = 1;
        info.bmBitsPixel = bpp;
        info.bmBits = Bits();
        info.XDpi = info.YDpi = 300;
        info.InfoSize = sizeof(ImageInfo);
        info.LsbFirst = lsbFirst;
        return info;
    }

    // The value of pixel (x, y) of the picture in a copy of the buffer.
    uint32_t Pixel(const std::vector<uint8_t>& b, uint32_t x, uint32_t y) const {
        const uint32_t row = bottomUp ? height - 1 - y : y;
        const uint8_t* p = b.data() + kCanary + size_t{row} * stride;
        switch (bpp) {
            case 1: return (p[x / 8] >> (lsbFirst ? x % 8 : 7 - x % 8)) & 1;
            case 4: return (p[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF;
            case 8: return p[x];
            case 16: return p[2 * x] | p[2 * x + 1] << 8;
            case 24: return p[3 * x] | p[3 * x + 1] << 8 | p[3 * x + 2] << 16;
            default: return p[4 * x] | p[4 * x + 1] << 8 | p[4 * x + 2] << 16 | uint32_t{p[4 * x + 3]} << 24;
        }
    }

    // Whether a byte of the buffer is part of the pixels (not a canary or padding).
    bool IsPixelByte(size_t i) const {
        if (i < kCanary || i >= kCanary + size_t{stride} * height) return false;
        return (i - kCanary) % stride < rowBytes;
    }
};

struct Rect {
    uint32_t left, top, width, height;
    bool Contains(uint32_t x, uint32_t y) const {
        return x >= left && x - left < width && y >= top && y - top < height;
    }
};

TEST_F(Guard, WriteChangesOnlyTheSymbolRectangle) {
    struct Case {
        const char* name;
        uint16_t bpp;
        uint8_t lsbFirst;
        uint32_t padding;
        bool dib;             // through ZorvDIB32, bottom-up rows
        uint8_t symbology;
        const char* text;
        uint8_t showText;
        uint32_t options;
        Rect rect;
    };
    // Odd lefts and widths put the symbol's edges inside bytes at 1 and 4 bits.
    const Case cases[] = {
        {"1 bit, text", 1, 0, 3, false, ZORV_CODE39, "GUARD", 1, 0, {13, 5, 219, 70}},
        {"1 bit, LsbFirst", 1, 1, 1, false, ZORV_CODE128, "Zorv-128", 0, 0, {9, 3, 237, 40}},
        {"4 bits, text", 4, 0, 2, false, ZORV_EAN13, "590123412345", 1, 0, {7, 11, 195, 66}},
        {"8 bits", 8, 0, 0, false, ZORV_CODABAR, "A40156B", 0, 0, {21, 2, 200, 30}},
        {"16 bits", 16, 0, 2, false, ZORV_UPCA, "03600029145", 1, 0, {4, 4, 250, 80}},
        {"24 bits, bars only", 24, 0, 1, false, ZORV_UPCE, "425261", 1, ZORV_OPT_BARS_ONLY, {30, 20, 150, 60}},
        {"32 bits", 32, 0, 0, false, ZORV_EAN8, "9638507", 0, 0, {1, 1, 170, 50}},
        {"DIB, 1 bit", 1, 0, 0, true, ZORV_I2OF5, "12345678", 1, 0, {5, 9, 203, 60}},
        {"DIB, 4 bits", 4, 0, 0, true, ZORV_CODE39, "DIB4", 0, 0, {3, 0, 181, 45}},
        {"DIB, 24 bits", 24, 0, 0, true, ZORV_CODE128, "dib 24", 1, 0, {17, 30, 201, 55}},
    };
    constexpr uint32_t kWidth = 261, kHeight = 97;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A DIB's rows are whole 32-bit words.
        const uint32_t dibPadding = ((kWidth * c.bpp + 31) / 32 * 4) - (kWidth * c.bpp + 7) / 8;
        GuardedImage img(kWidth, kHeight, c.bpp, c.dib ? dibPadding : c.padding, c.lsbFirst, c.dib);
        ImageInfo image = img.Info();

        BarcodeInfo info;
        ZorvInit32(&info, sizeof info);
        info.Operation = ZORV_OP_WRITE;
        info.Units = ZORV_UNITS_PIXELS;
        info.Symbology = c.symbology;
        info.ShowText = c.showText;
        info.Options = c.options;
        info.Left = c.rect.left;
        info.Top = c.rect.top;
        info.Width = c.rect.width;
        info.Height = c.rect.height;
        std::strcpy(info.Text, c.text);

        // The size query reports the rectangle's left, top and height and
        // the width of the drawing bitmap, which may reach past the
        // rectangle; the symbol itself stays inside both.
        BarcodeInfo size = info;
        ASSERT_EQ(ZorvWriteGetSize(&image, &size), ZORV_OK);
        EXPECT_EQ(size.ResultLeft, c.rect.left);
        EXPECT_EQ(size.ResultTop, c.rect.top);
        EXPECT_EQ(size.ResultHeight, c.rect.height);
        const Rect drawn{c.rect.left, c.rect.top, std::min(c.rect.width, size.ResultWidth), c.rect.height};

        const std::vector<uint8_t> before = img.buffer;
        uint16_t code;
        if (c.dib) {
            std::vector<uint8_t> dib(40 + 256 * 4, 0);
            BITMAPINFOHEADER h{};
            h.biSize = 40;
            h.biWidth = kWidth;
            h.biHeight = kHeight;   // bottom-up
            h.biPlanes = 1;
            h.biBitCount = c.bpp;
            std::memcpy(dib.data(), &h, sizeof h);
            for (int i = 0; i < 256; ++i) std::memset(&dib[40 + 4 * i], c.bpp == 4 ? i * 17 : i, 3);
            code = ZorvDIB32(&image, &info, dib.data());
        } else {
            code = Zorv32(&image, &info);
        }
        ASSERT_EQ(code, ZORV_OK);

        for (size_t i = 0; i < img.buffer.size(); ++i)
            if (!img.IsPixelByte(i)) ASSERT_EQ(img.buffer[i], before[i]) << "canary or padding byte " << i;
        uint32_t changedInside = 0;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const bool changed = img.Pixel(img.buffer, x, y) != img.Pixel(before, x, y);
                if (drawn.Contains(x, y))
                    changedInside += changed;
                else
                    ASSERT_FALSE(changed) << "pixel " << x << "," << y << " outside the symbol";
            }
        }
        EXPECT_GT(changedInside, 0u) << "the symbol was drawn";
    }
}

// ---- Every path releases what it took -------------------------------------

// How the caller hands its pixels over.
enum class Source { Pixels, Handle, Dib, DibByHandle, Bitmap };

// One call of an entry point, its inputs made before any failure is armed
// (the caller's own handle and bitmap are not the library's to release).
// An 8-bit picture holds one Code 39 symbol.
class FaultCase {
public:
    FaultCase(Source source, uint8_t operation, uint32_t options)
        : source_(source), painted_(300, 90, 8) {
        zorv::fixture::Placement at;
        at.x = 40;
        at.y = 15;
        zorv::fixture::Paint(painted_, zorv::fixture::Code39Elements("FAULT"), at);
        std::vector<uint8_t>& pixels = painted_.Pixels();
        original_ = pixels;
        image_ = painted_.Info(300);
        if (source == Source::Handle || source == Source::DibByHandle) {
            mem_ = GlobalAlloc(GHND, pixels.size());
            std::memcpy(GlobalLock(mem_), pixels.data(), pixels.size());
            GlobalUnlock(mem_);
            image_.bmBits = nullptr;
            image_.BitsHandle = HandleValue(mem_);
        }
        if (source == Source::Dib || source == Source::DibByHandle) {
            header_.assign(40 + 256 * 4, 0);
            BITMAPINFOHEADER h{};
            h.biSize = 40;
            h.biWidth = static_cast<LONG>(painted_.Width());
            h.biHeight = -static_cast<LONG>(painted_.Height());   // top-down, as painted
            h.biPlanes = 1;
            h.biBitCount = 8;
            std::memcpy(header_.data(), &h, sizeof h);
            for (int i = 0; i < 256; ++i) std::memset(&header_[40 + 4 * i], i, 3);
        }
        if (source == Source::Bitmap) {
            // A monochrome bitmap: 0-bits are bars, rows of whole 16-bit words.
            const uint32_t w = painted_.Width(), h = painted_.Height(), stride = (w + 15) / 16 * 2;
            bitmapBits_.assign(size_t{stride} * h, 0xFF);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    if (painted_.IsBar(x, y)) bitmapBits_[y * stride + x / 8] &= static_cast<uint8_t>(~(0x80u >> x % 8));
            bitmap_ = CreateBitmap(static_cast<int>(w), static_cast<int>(h), 1, 1, bitmapBits_.data());
            // The reference is what the bitmap holds: a system may clear the padding bits.
            GetBitmapBits(bitmap_, static_cast<LONG>(bitmapBits_.size()), bitmapBits_.data());
        }

        ZorvInit32(&info_, sizeof info_);
        info_.Operation = operation;
        info_.Units = ZORV_UNITS_PIXELS;
        info_.Options = options;
        info_.ResultArray = entries_;
        info_.MaxCount = 3;
        info_.ResultLeft = info_.ResultTop = info_.ResultWidth = info_.ResultHeight = 0xA5A5A5A5u;
        info_.ResultSymbology = 0xA5;
        info_.ResultCount = 0xA5A5A5A5u;
        if (operation == ZORV_OP_WRITE) {
            info_.Symbology = ZORV_CODE128;
            info_.ShowText = 1;   // fonts and text drawing as well
            info_.Left = 20;
            info_.Top = 10;
            info_.Width = 260;
            info_.Height = 70;
            std::strcpy(info_.Text, "Faults 12");
        } else {
            std::memset(info_.Text, 0xA5, sizeof info_.Text);
        }
        before_ = info_;
    }
    ~FaultCase() {
        if (mem_ != nullptr) GlobalFree(mem_);
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
    }
    FaultCase(const FaultCase&) = delete;
    FaultCase& operator=(const FaultCase&) = delete;

    uint16_t Call() {
        switch (source_) {
            case Source::Dib:
            case Source::DibByHandle: return ZorvDIB32(&image_, &info_, header_.data());
            case Source::Bitmap: return ZorvBitmap32(&image_, &info_, bitmap_);
            default: return Zorv32(&image_, &info_);
        }
    }

    bool RecordUnchanged() const { return std::memcmp(&info_, &before_, sizeof info_) == 0; }
    const char* Text() const { return info_.Text; }
    uint32_t CallerLocks() const { return mem_ != nullptr ? LockCount(mem_) : 0; }

    // Whether the caller's pixels are as they were.
    bool PixelsUnchanged() {
        if (mem_ != nullptr) {
            const bool same = std::memcmp(GlobalLock(mem_), original_.data(), original_.size()) == 0;
            GlobalUnlock(mem_);
            return same;
        }
        if (bitmap_ != nullptr) {
            std::vector<uint8_t> now(bitmapBits_.size());
            GetBitmapBits(bitmap_, static_cast<LONG>(now.size()), now.data());
            return now == bitmapBits_;
        }
        return painted_.Pixels() == original_;
    }

private:
    Source source_;
    zorv::fixture::PaintedImage painted_;
    std::vector<uint8_t> original_;
    ImageInfo image_{};
    HGLOBAL mem_ = nullptr;
    std::vector<uint8_t> header_;
    std::vector<uint8_t> bitmapBits_;
    HBITMAP bitmap_ = nullptr;
    ZorvResultEntry entries_[3];
    BarcodeInfo info_;
    BarcodeInfo before_;
};

enum class Hook { Alloc, Lock, Gdi };

void Arm(Hook hook, int n) {
    switch (hook) {
        case Hook::Alloc: FailAllocAfter(n); break;
        case Hook::Lock: FailLockAfter(n); break;
        case Hook::Gdi: FailGdiAfter(n); break;
    }
}

// Every entry point and operation, with the (n + 1)-th allocation, lock or
// GDI call failing for n = 0, 1, 2, ... until the call runs as it does
// unhindered: each failing call returns its code, leaves the record (and a
// write the image) as it was, and every call, failing or not, releases all
// it took and leaves the caller's handle unlocked.
TEST_F(Guard, EveryFailureReleasesWhatTheCallTook) {
    struct Case {
        const char* name;
        Source source;
        uint8_t operation;
        uint32_t options;
    };
    const Case cases[] = {
        {"read", Source::Pixels, ZORV_OP_READ, 0},
        {"read in place", Source::Pixels, ZORV_OP_READ, ZORV_OPT_IN_PLACE},
        {"read several", Source::Pixels, ZORV_OP_READ_MANY, 0},
        {"write", Source::Pixels, ZORV_OP_WRITE, 0},
        {"read by handle", Source::Handle, ZORV_OP_READ, 0},
        {"read several by handle, in place", Source::Handle, ZORV_OP_READ_MANY, ZORV_OPT_IN_PLACE},
        {"write by handle", Source::Handle, ZORV_OP_WRITE, 0},
        {"DIB read", Source::Dib, ZORV_OP_READ, 0},
        {"DIB write", Source::Dib, ZORV_OP_WRITE, 0},
        {"DIB read several by handle", Source::DibByHandle, ZORV_OP_READ_MANY, 0},
        {"DIB write by handle", Source::DibByHandle, ZORV_OP_WRITE, 0},
        {"bitmap read", Source::Bitmap, ZORV_OP_READ, 0},
        {"bitmap read several", Source::Bitmap, ZORV_OP_READ_MANY, 0},
        {"bitmap write", Source::Bitmap, ZORV_OP_WRITE, 0},
    };
    const struct {
        const char* name;
        Hook hook;
    } hooks[] = {{"allocation", Hook::Alloc}, {"lock", Hook::Lock}, {"GDI call", Hook::Gdi}};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t expected;
        {
            FaultCase unhindered(c.source, c.operation, c.options);
            expected = unhindered.Call();
            ASSERT_EQ(expected, ZORV_OK);
            if (c.operation == ZORV_OP_READ) EXPECT_STREQ(unhindered.Text(), "FAULT");
        }
        for (const auto& h : hooks) {
            SCOPED_TRACE(h.name);
            uint32_t failures = 0;
            // Three unhindered runs in a row: the hook counted past every call.
            for (int n = 0, clean = 0; clean < 3; ++n) {
                ASSERT_LT(n, 64) << "the call keeps failing";
                SCOPED_TRACE(testing::Message() << "failing call " << n + 1);
                FaultCase fc(c.source, c.operation, c.options);
                const uint32_t live = LiveGlobalHandles(), gdi = LiveGdiObjects();
                Arm(h.hook, n);
                const uint16_t code = fc.Call();
                Disarm();
                EXPECT_EQ(LiveGlobalHandles(), live) << "global memory left allocated";
                EXPECT_EQ(LiveGdiObjects(), gdi) << "GDI objects left alive";
                EXPECT_EQ(fc.CallerLocks(), 0u) << "the caller's handle left locked";
                if (code == expected) {
                    ++clean;
                    continue;
                }
                clean = 0;
                ++failures;
                EXPECT_TRUE(code == ZORV_ERR_MEMORY || code == ZORV_ERR_IMAGE_SOURCE || code == ZORV_ERR_NO_PIXELS)
                    << "code " << code;
                EXPECT_TRUE(fc.RecordUnchanged()) << "a failing call wrote back";
                if (c.operation == ZORV_OP_WRITE || !(c.options & ZORV_OPT_IN_PLACE))
                    EXPECT_TRUE(fc.PixelsUnchanged()) << "a failing call changed the image";
            }
            // The hooks reach every call that allocates (all but reads in
            // place on the caller's pixels), locks (those and the caller's
            // handle) or uses GDI (writes and bitmaps).
            const bool inPlace = (c.options & ZORV_OPT_IN_PLACE) && c.source != Source::Bitmap;
            const bool byHandle = c.source == Source::Handle || c.source == Source::DibByHandle;
            const bool reached = h.hook == Hook::Alloc  ? !inPlace
                                 : h.hook == Hook::Lock ? !inPlace || byHandle
                                                        : c.operation == ZORV_OP_WRITE || c.source == Source::Bitmap;
            if (reached) EXPECT_GT(failures, 0u);
        }
    }
}

}  // namespace
