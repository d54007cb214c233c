// The write driver: measure, place, draw on a one-bit scratch image through
// the platform's drawing surface, then compose into the caller's image.
#include <cstring>

#include "api/call_state.h"
#include "api/platform.h"
#include "writer/compose.h"
#include "writer/renderers.h"
#include "writer/write_driver.h"
#include "writer/writer.h"

namespace zorv {

namespace {

// Has to stay 0: MeasureBarcode and WriteBarcode test results with `if (const uint16_t code =
// ...)`, so a nonzero value ends the call and becomes its result.
constexpr uint16_t kOk = 0;
constexpr uint16_t kBadDepth = 25;
constexpr uint16_t kSurfaceFailed = 32;
constexpr uint16_t kNoRenderer = 41;
constexpr uint16_t kNoFit = 44;
constexpr uint16_t kNoMemory = 92;

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;

// Measures through the renderer and puts Text back as it was.
uint16_t MeasureSymbol() {
    char saved[kTextSize];
    // The whole buffer is saved, not just the characters up to the terminator, and it is put back
    // on failure too. The drawing pass in WriteBarcode therefore starts from the same bytes that
    // were measured.
    std::memcpy(saved, State.Text, kTextSize);
    const uint16_t code = RenderSymbol(1);
    std::memcpy(State.Text, saved, kTextSize);
    return code;
}

}  // namespace

// Measuring and drawing both come through this switch, so the two passes use the same renderer as
// long as Symbology is not changed between them.
uint16_t RenderSymbol(uint32_t measureOnly) {
    switch (State.Symbology) {
        case ZORV_EAN13: return RenderEan13(measureOnly);
        case ZORV_EAN8: return RenderEan8(measureOnly);
        case ZORV_UPCA: return RenderUpcA(measureOnly);
        case ZORV_UPCE: return RenderUpcE(measureOnly);
        case ZORV_CODE39: return RenderCode39(measureOnly);
        case ZORV_CODE128: return RenderCode128(measureOnly);
        case ZORV_I2OF5: return RenderI2of5(measureOnly);
        case ZORV_CODABAR: return RenderCodabar(measureOnly);
        default: return kNoRenderer;
    }
}

// With RegionWidth 200 and width 151, room is 49: alignment 1 gives offset 49, alignment 2 gives
// 24 (the odd pixel goes to the right), and other values give 0. The width test comes first
// because the unsigned subtraction would otherwise wrap. On 44, *offset is left unset.
uint16_t PlaceSymbol(uint32_t width, uint32_t* offset) {
    if (width > State.RegionWidth) return kNoFit;
    const uint32_t room = State.RegionWidth - width;
    switch (State.Alignment) {
        case 1: *offset = room; break;
        case 2: *offset = room / 2; break;
        default: *offset = 0; break;
    }
    return kOk;
}

// At 1 bit, x0 = 13 gives 5: image column 13 is bit 5 of its byte, and so is scratch column 5. At
// 4 bits a byte holds two pixels, so only odd or even matters. From 8 bits up a pixel starts on a
// byte boundary and needs no shift.
uint32_t ScratchOffset(uint32_t x0, uint16_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return x0 & 7u;
        case 4: return x0 & 1u;
        case 8:
        case 16:
        case 24:
        case 32: return 0;
        default: return kNoScratchOffset;
    }
}

uint16_t DrawOnScratch(void* scratchBitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return kSurfaceFailed;
    State.DrawingContext = dc;
    // Cleared first, so that the deletion at the end can only meet a font set during this call.
    State.FontHandle = nullptr;

    // Each step that succeeds is undone in reverse order below; `done` counts
    // them. A failure of any call, setting or restoring, gives 32.
    uint32_t done = 0;
    bool failed = false;
    HGDIOBJ oldBitmap = nullptr;
    HGDIOBJ oldBrush = nullptr;
    COLORREF oldText = 0;
    COLORREF oldBack = 0;
    int oldMode = 0;
    UINT oldAlign = 0;
    HBRUSH bars = nullptr;
    HBRUSH spaces = nullptr;

    // A step runs only if `done` shows that the one before it succeeded. The first failure thus
    // skips the remaining setup and the renderer, and leaves `done` at the number of settings to
    // undo.
    if ((oldBitmap = SelectObject(dc, static_cast<HGDIOBJ>(scratchBitmap))) != nullptr) {
        done = 1;
        if ((oldText = SetTextColor(dc, kBlack)) != CLR_INVALID) done = 2;
    }
    if (done == 2 && (oldBack = SetBkColor(dc, kWhite)) != CLR_INVALID) done = 3;
    if (done == 3) {
        bars = CreateSolidBrush(kBlack);
        spaces = CreateSolidBrush(kWhite);
        // Only the brush found in the new context is kept for restoring. Selecting `spaces` next
        // returns `bars`, and putting oldBrush back releases whichever of the two is selected.
        if (bars && spaces && (oldBrush = SelectObject(dc, bars)) != nullptr) {
            done = 4;
            if (SelectObject(dc, spaces) != nullptr && (oldMode = SetBkMode(dc, OPAQUE)) != 0)
                done = 5;
        }
    }
    if (done == 5 && (oldAlign = GetTextAlign(dc)) != GDI_ERROR &&
        SetTextAlign(dc, TA_LEFT | TA_TOP) != GDI_ERROR)
        done = 6;

    // Stays 32 when the setup stopped early, since the renderer is then not run.
    uint16_t code = kSurfaceFailed;
    if (done == 6) {
        State.BarBrush = bars;
        State.SpaceBrush = spaces;
        code = RenderSymbol(0);
    }

    if (done >= 6 && SetTextAlign(dc, oldAlign) == GDI_ERROR) failed = true;
    if (done >= 5 && SetBkMode(dc, oldMode) == 0) failed = true;
    if (done >= 4 && SelectObject(dc, oldBrush) == nullptr) failed = true;
    if (done >= 3 && SetBkColor(dc, oldBack) == CLR_INVALID) failed = true;
    if (done >= 2 && SetTextColor(dc, oldText) == CLR_INVALID) failed = true;
    // WriteBarcode deletes this bitmap later, and GDI wants an object out of a context before it
    // is deleted.
    if (done >= 1 && SelectObject(dc, oldBitmap) == nullptr) failed = true;
    if (!DeleteDC(dc)) failed = true;
    // The drawing objects are deleted once no context holds them selected,
    // so that a failed restore above does not keep them alive.
    if (bars && !DeleteObject(bars)) failed = true;
    if (spaces && !DeleteObject(spaces)) failed = true;
    if (State.FontHandle && !DeleteObject(static_cast<HGDIOBJ>(State.FontHandle))) failed = true;
    State.FontHandle = nullptr;

    State.DrawingContext = nullptr;
    State.BarBrush = nullptr;
    State.SpaceBrush = nullptr;
    // A cleanup failure turns only a success into 32. If the renderer gave 44 and a restore failed
    // as well, the caller still gets 44.
    return code == kOk && failed ? kSurfaceFailed : code;
}

uint16_t MeasureBarcode() {
    State.FoundTop = State.RegionTop;
    State.FoundLeft = State.RegionLeft;
    State.FoundHeight = State.RegionHeight;
    if (const uint16_t code = MeasureSymbol()) return code;

    const uint32_t width = State.FoundWidth;
    // Testing FoundLeft first keeps ImageWidth - FoundLeft from wrapping. With ImageWidth 100 and
    // left 90, a width of 10 fits and 11 does not.
    if (State.FoundLeft > State.ImageWidth || width > State.ImageWidth - State.FoundLeft)
        return kNoFit;
    const uint32_t b = ScratchOffset(State.RegionLeft, State.ImageBpp);
    if (b == kNoScratchOffset) return kBadDepth;
    // The width reported is that of the scratch image, not of the bare symbol: at 1 bit with left
    // 13 and width 100, b is 5 and the result is 128.
    State.FoundWidth = ScratchWidth(width, b);
    return kOk;
}

uint16_t WriteBarcode() {
    if (const uint16_t code = MeasureSymbol()) return code;
    const uint32_t width = State.FoundWidth;

    uint32_t offset = 0;
    if (const uint16_t code = PlaceSymbol(width, &offset)) return code;
    const uint32_t x0 = State.RegionLeft + offset;
    const uint32_t y0 = State.RegionTop;

    const uint32_t b = ScratchOffset(x0, State.ImageBpp);
    if (b == kNoScratchOffset) return kBadDepth;
    const uint32_t scratchWidth = ScratchWidth(width, b);
    const uint32_t height = State.RegionHeight;
    // Exact, as scratchWidth is a multiple of 32. GDI pads the rows of such bitmaps to 16 bits, so
    // no padding arises here and rowLength * height is the count GetBitmapBits should return.
    const uint32_t rowLength = scratchWidth / 8;
    // The scratch image is addressed with LONG sizes: a block beyond that is
    // memory that cannot be had.
    const uint64_t bytes = uint64_t(rowLength) * height;
    if (bytes == 0 || bytes > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return kNoMemory;

    // GHND gives a movable, zeroed block, so the handle has to be locked to get an address and
    // unlocked before it is freed.
    HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(bytes));
    if (!block) return kNoMemory;
    auto* rows = static_cast<uint8_t*>(GlobalLock(block));
    if (!rows) {
        GlobalFree(block);
        return kNoMemory;
    }

    uint16_t code = kSurfaceFailed;
    HBITMAP scratch = CreateBitmap(static_cast<int>(scratchWidth), static_cast<int>(height), 1,
                                   1, nullptr);
    if (scratch) {
        // The renderers draw at RegionLeft and RegionTop, so both are redirected for the drawing
        // only and restored whatever DrawOnScratch returns.
        const uint32_t regionLeft = State.RegionLeft;
        const uint32_t regionTop = State.RegionTop;
        State.RegionLeft = b;  // the symbol's origin on the scratch image
        State.RegionTop = 0;
        code = DrawOnScratch(scratch);
        State.RegionLeft = regionLeft;
        State.RegionTop = regionTop;

        if (code == kOk && GetBitmapBits(scratch, static_cast<LONG>(bytes), rows) !=
                               static_cast<LONG>(bytes))
            code = kSurfaceFailed;
        // Released before composing, so that a failure still leaves the image
        // untouched.
        if (!DeleteObject(scratch) && code == kOk) code = kSurfaceFailed;
    }

    // Takes the image position x0, y0 together with b, the column where the symbol starts in the
    // scratch rows.
    if (code == kOk) ComposeRows(x0, y0, width, height, rows, rowLength, b);

    GlobalUnlock(block);
    GlobalFree(block);
    return code;
}

}  // namespace zorv
