// The call frame: the caller's two records into CallState and the results
// back out, with the unit conversions between the caller's units and pixels.
#include "api/validate.h"

#include <cstring>

#include "api/call_state.h"
#include "api/platform.h"

namespace zorv {

namespace {

constexpr uint32_t kDpiMask = 0x9FFFFFFFu;   // bits 29 and 30 carry no resolution
constexpr uint32_t kStrideMask = 0x9FFFFFFFu;
constexpr uint32_t kMaxU32 = 0xFFFFFFFFu;

uint32_t Saturate(uint64_t v) { return v > kMaxU32 ? kMaxU32 : static_cast<uint32_t>(v); }

// floor(a * b / c) where the scale b is 64 bits wide (dpi * 10 need not fit
// in 32 bits), saturated to 32 bits. With b = q * c + r this is
// a * q + floor(a * r / c), and a * r fits in 64 bits because r < c.
uint32_t ScaleByWide(uint32_t a, uint64_t b, uint32_t c) {
    if (a == 0 || b == 0) return 0;
    if (c == 0) return kMaxU32;
    const uint64_t q = b / c;
    const uint64_t r = b % c;
    if (q > kMaxU32 / a) return kMaxU32;
    return Saturate(static_cast<uint64_t>(a) * q + static_cast<uint64_t>(a) * r / c);
}

// floor(a * b / c) where the divisor c is 64 bits wide, saturated.
uint32_t DivideByWide(uint32_t a, uint32_t b, uint64_t c) {
    const uint64_t product = static_cast<uint64_t>(a) * b;
    if (product == 0) return 0;
    if (c == 0) return kMaxU32;
    return Saturate(product / c);
}

// The caller's unit value into pixels at dpi.
uint32_t UnitsToPixels(uint32_t value, uint32_t dpi, uint8_t units) {
    if (units == ZORV_UNITS_HUNDREDTHS) return ScaleValue(value, dpi, 100);
    if (units == ZORV_UNITS_MM) return ScaleByWide(value, static_cast<uint64_t>(dpi) * 10u, 254);
    return value;
}

bool IsWritableSymbology(uint8_t id) {
    switch (id) {
        case ZORV_EAN13: case ZORV_EAN8: case ZORV_UPCA: case ZORV_UPCE:
        case ZORV_CODE39: case ZORV_CODE128: case ZORV_I2OF5: case ZORV_CODABAR:
            return true;
        default:
            return false;
    }
}

bool IsSupportedDepth(uint16_t bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

}  // namespace

uint32_t ScaleValue(uint32_t a, uint32_t b, uint32_t c) { return DivideByWide(a, b, c); }

uint32_t PixelsToUnits(uint32_t value, uint32_t dpi) {
    if (State.Units == ZORV_UNITS_HUNDREDTHS) return ScaleValue(value, 100, dpi);
    if (State.Units == ZORV_UNITS_MM) return DivideByWide(value, 254, static_cast<uint64_t>(dpi) * 10u);
    return value;
}

uint16_t ValidateCall(const ImageInfo* image, const BarcodeInfo* info, bool standInImage) {
    CallState& s = State;
    s.LockedHandle = 0;
    if (image == nullptr) return ZORV_ERR_NO_IMAGE;
    if (info == nullptr) return ZORV_ERR_NO_INFO;

    // Geometry and pixels.
    s.ImageWidth = image->bmWidth;
    s.ImageHeight = image->bmHeight != 0 ? image->bmHeight : image->Lines;
    s.ImageStride = static_cast<int32_t>(image->bmWidthBytes & kStrideMask);
    s.ImageBits = static_cast<uint8_t*>(image->bmBits);
    if (s.ImageBits == nullptr && image->BitsHandle != 0) {
        HGLOBAL handle = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(image->BitsHandle));
        s.ImageBits = static_cast<uint8_t*>(GlobalLock(handle));
        if (s.ImageBits != nullptr) s.LockedHandle = image->BitsHandle;
    }
    s.XDpi = image->XDpi & kDpiMask;
    s.YDpi = image->YDpi != 0 ? image->YDpi : s.XDpi;
    s.LsbFirst = image->LsbFirst;
    s.ZeroIsBar = image->ZeroIsBar;
    s.ImageBpp = image->bmBitsPixel;

    if (s.ImageWidth == 0) return ZORV_ERR_WIDTH;
    if (s.ImageHeight == 0) return ZORV_ERR_HEIGHT;
    if (s.ImageStride == 0) return ZORV_ERR_STRIDE;
    if (s.ImageBits == nullptr) return ZORV_ERR_NO_PIXELS;

    if (s.LsbFirst > 1) s.LsbFirst = 0;
    if (s.ZeroIsBar != 0) s.ZeroIsBar = 1;

    // Request, rectangle still in the caller's units.
    s.RegionLeft = info->Left;
    s.RegionTop = info->Top;
    s.RegionWidth = info->Width;
    s.RegionHeight = info->Height;
    s.Operation = info->Operation;
    s.Symbology = info->Symbology;
    s.Units = info->Units;
    s.CheckDigit = info->CheckDigit;
    s.ShowText = info->ShowText;

    s.Directions = 1;
    s.MaxCount = 1;
    s.SymbologyMask = 0;
    s.BarColor = 0;
    s.OptionBit10 = 0;
    s.BarWidthPixels = 0;
    s.Alignment = 0;
    s.ScanSpacing = 10;
    s.MinLength = 4;
    s.MaxLength = 63;
    s.TraceGapLimit = 3;
    s.FoundCount = 0;
    s.Options = 0;
    s.SpaceColor = 0xFFFFFFFFu;

    if (s.Operation > ZORV_OP_READ_MANY) return ZORV_ERR_OPERATION;
    if (s.Operation == ZORV_OP_WRITE && !IsWritableSymbology(s.Symbology)) return ZORV_ERR_SYMBOLOGY;
    if (s.CheckDigit > 1) s.CheckDigit = 0;
    if (s.ShowText > 1) s.ShowText = 0;
    if (image->bmPlanes != 1) return ZORV_ERR_PLANES;
    if (!IsSupportedDepth(s.ImageBpp)) return ZORV_ERR_DEPTH;
    if ((s.ImageBpp == 16 || s.ImageBpp == 32) && s.Operation != ZORV_OP_WRITE) return ZORV_ERR_DEPTH;

    // Every row must hold its pixels, or the extractors would read into the
    // next row or past the last one. The size query's stand-in image is
    // never touched, and its stride is deliberately short.
    if (!standInImage) {
        const uint64_t rowBytes = (static_cast<uint64_t>(s.ImageWidth) * s.ImageBpp + 7) / 8;
        if (s.ImageStride < 0 || static_cast<uint64_t>(s.ImageStride) < rowBytes)
            return ZORV_ERR_STRIDE;
        // A handle tells how large its block is: refuse one that cannot hold
        // the image its record describes.
        if (s.LockedHandle != 0) {
            const uint64_t needed =
                static_cast<uint64_t>(s.ImageHeight - 1) * static_cast<uint32_t>(s.ImageStride) + rowBytes;
            HGLOBAL handle = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(s.LockedHandle));
            if (static_cast<uint64_t>(GlobalSize(handle)) < needed) return ZORV_ERR_NO_PIXELS;
        }
    }

    // Rectangle into pixels. Quotients saturate at 0xFFFFFFFF, so that an
    // edge beyond the image stays beyond it (44, 45) and an extent beyond it
    // runs to the image's edge, rather than wrapping to a small value.
    if (s.Units == ZORV_UNITS_HUNDREDTHS || s.Units == ZORV_UNITS_MM) {
        if (s.XDpi == 0) return ZORV_ERR_NO_RESOLUTION;
        s.RegionLeft = UnitsToPixels(s.RegionLeft, s.XDpi, s.Units);
        s.RegionWidth = UnitsToPixels(s.RegionWidth, s.XDpi, s.Units);
        s.RegionTop = UnitsToPixels(s.RegionTop, s.YDpi, s.Units);
        s.RegionHeight = UnitsToPixels(s.RegionHeight, s.YDpi, s.Units);
    } else {
        s.Units = ZORV_UNITS_PIXELS;
    }
    if (s.RegionLeft >= s.ImageWidth) return ZORV_ERR_NO_FIT_X;
    if (s.RegionTop >= s.ImageHeight) return ZORV_ERR_NO_FIT_Y;
    if (s.RegionWidth == 0 || s.RegionWidth > s.ImageWidth - s.RegionLeft)
        s.RegionWidth = s.ImageWidth - s.RegionLeft;
    if (s.RegionHeight == 0 || s.RegionHeight > s.ImageHeight - s.RegionTop)
        s.RegionHeight = s.ImageHeight - s.RegionTop;

    // The write text: up to its zero, and never past the record's 64 bytes.
    // A field without a zero is taken as a 64-character text, the same form
    // in which a read hands back a text of 64 characters or more.
    std::memset(s.Text, 0, sizeof s.Text);
    if (s.Operation == ZORV_OP_WRITE) {
        for (size_t i = 0; i < sizeof info->Text && info->Text[i] != '\0'; ++i) s.Text[i] = info->Text[i];
    }

    s.MinLength = info->MinLength != 0 ? info->MinLength : 4;
    s.MaxLength = info->MaxLength;
    if (s.MaxLength < s.MinLength) s.MaxLength = s.MinLength > 63 ? s.MinLength : 63;
    s.ScanSpacing = static_cast<uint16_t>(info->LineSkip + 1u);
    s.SymbologyMask = info->SymbologyMask;
    s.Directions = info->Directions;
    s.TraceGapLimit = info->TraceGap != 0 ? info->TraceGap : 1;

    if (s.Operation == ZORV_OP_READ_MANY) {
        s.ResultArray = static_cast<uint8_t*>(info->ResultArray);
        if (s.ResultArray == nullptr) return ZORV_ERR_NO_RESULT_ARRAY;
        s.MaxCount = info->MaxCount;
        if (s.MaxCount == 0) return ZORV_ERR_NO_MAX_COUNT;
        s.FoundCount = 0;
    }

    if (info->StructSize > 132) s.Options = info->Options;
    if (info->StructSize > 136) {
        if (s.Options & ZORV_OPT_COLOURS) {
            s.BarColor = info->BarColor;
            s.SpaceColor = info->SpaceColor;
        }
        if (s.Options & ZORV_OPT_BARS_ONLY) s.OptionBit10 = 1;
    }
    if (info->StructSize >= 145 && s.Operation == ZORV_OP_WRITE && (s.Options & ZORV_OPT_FIXED_BAR_WIDTH)) {
        s.BarWidthPixels = ScaleValue(info->BarWidth, s.XDpi, 1000);
        if (s.BarWidthPixels < 2) s.BarWidthPixels = 2;
        if (s.Options & ZORV_OPT_ALIGN_RIGHT)
            s.Alignment = 1;
        else if (s.Options & ZORV_OPT_ALIGN_CENTRE)
            s.Alignment = 2;
    }
    s.OptionBit1 = (s.Options & ZORV_OPT_UNCONFIRMED) ? 1 : 0;
    s.OptionBit2 = (s.Options & ZORV_OPT_RETRY_LINES) ? 1 : 0;
    s.OptionBit12 = (s.Options & ZORV_OPT_KEEP_CHECK) ? 1 : 0;
    return ZORV_OK;
}

void WriteBackResults(BarcodeInfo* info, uint16_t code) {
    const CallState& s = State;
    if (s.Operation == ZORV_OP_WRITE) return;
    if (s.Operation == ZORV_OP_READ_MANY) {
        info->ResultLeft = 0;
        info->ResultTop = 0;
        info->ResultWidth = 0;
        info->ResultHeight = 0;
        info->ResultSymbology = ZORV_NO_SYMBOLOGY;
        std::memset(info->Text, 0, sizeof info->Text);
        info->ResultCount = s.FoundCount;
        return;
    }
    if (code == ZORV_OK || code == ZORV_UNCONFIRMED) {
        info->ResultLeft = PixelsToUnits(s.FoundLeft, s.XDpi);
        info->ResultTop = PixelsToUnits(s.FoundTop, s.YDpi);
        info->ResultWidth = PixelsToUnits(s.FoundWidth, s.XDpi);
        info->ResultHeight = PixelsToUnits(s.FoundHeight, s.YDpi);
        info->ResultSymbology = s.Symbology;
        std::memcpy(info->Text, s.Text, sizeof info->Text);
    } else {
        info->ResultLeft = 0;
        info->ResultTop = 0;
        info->ResultWidth = 0;
        info->ResultHeight = 0;
        info->ResultSymbology = ZORV_NO_SYMBOLOGY;
        std::memset(info->Text, 0, sizeof info->Text);
    }
}

}  // namespace zorv
