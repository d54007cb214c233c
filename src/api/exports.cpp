// The exported functions: defaults of a BarcodeInfo, the three image entry
// points (caller's pixels, a GDI bitmap, a device-independent bitmap), the
// write-size query and the version.
//
// Every image entry point runs the same frame around the operation:
// an ImageInfo, ValidateCall, the colour set-up, the read or the write,
// WriteBackResults, and the release of whatever the call allocated or
// locked, on every path.
#include <cstring>

#include "api/call_state.h"
#include "api/platform.h"
#include "api/validate.h"
#include "image/class_plane.h"
#include "image/colour.h"
#include "image/row_changes.h"
#include "reader/reader.h"
#include "writer/writer.h"
#include "zorv32.h"

namespace zorv {
namespace {

constexpr uint64_t kMaxBlock = 0xFFFFFFFFu;
constexpr uint32_t kVersion = 0x00040034u;   // 4.0.0.52

constexpr BarcodeInfo kDefaultInfo = {
    .StructSize = sizeof(BarcodeInfo),
    .Left = 0, .Top = 0, .Width = 0, .Height = 0,
    .ResultLeft = 0, .ResultTop = 0, .ResultWidth = 0, .ResultHeight = 0,
    .SymbologyMask = ZORV_MASK_ALL,
    .Directions = 0x0F,
    .Operation = ZORV_OP_READ,
    .Symbology = ZORV_NO_SYMBOLOGY,
    .Units = ZORV_UNITS_HUNDREDTHS,
    .CheckDigit = 0,
    .ShowText = 0,
    .ResultSymbology = ZORV_NO_SYMBOLOGY,
    .LineSkip = 9,
    .MinLength = 4,
    .MaxLength = 0,
    .Reserved50 = {0, 0},
    .ResultArray = nullptr,
    .MaxCount = 0,
    .ResultCount = 0,
    .TraceGap = 3,
    .Reserved66 = {0, 0},
    .Text = {},
    .Options = 0,
    .BarColor = 0,
    .SpaceColor = 0xFFFFFFFFu,
    .BarWidth = 0,
};

HGLOBAL ToHandle(uint32_t value) { return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(value)); }
uint32_t FromHandle(HGLOBAL handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }

// A locked block of movable, zero-filled global memory.
struct Block {
    HGLOBAL handle;
    uint8_t* bits;
};

// Allocates and locks size bytes; 92 when the size does not fit in 32 bits
// or either step fails (nothing is left allocated then).
uint16_t AllocateBlock(uint64_t size, Block& block, UINT flags = GHND) {
    block = {nullptr, nullptr};
    if (size > kMaxBlock) return ZORV_ERR_MEMORY;
    HGLOBAL handle = GlobalAlloc(flags, static_cast<SIZE_T>(size != 0 ? size : 1));
    if (handle == nullptr) return ZORV_ERR_MEMORY;
    void* bits = GlobalLock(handle);
    if (bits == nullptr) {
        GlobalFree(handle);
        return ZORV_ERR_MEMORY;
    }
    block = {handle, static_cast<uint8_t*>(bits)};
    return ZORV_OK;
}

void ReleaseBlock(Block& block) {
    if (block.handle == nullptr) return;
    GlobalUnlock(block.handle);
    GlobalFree(block.handle);
    block = {nullptr, nullptr};
}

// The working copy of the caller's pixels for a read, which paints over the
// candidates it examines. ImageStride is positive here. Only the bytes the
// record describes are read: full strides between rows, one row's pixels in
// the last.
// `mapRows`: the rows are read in their stored order, so the copying may
// also build the row-change map.
uint16_t MakeWorkingCopy(Block& copy, bool mapRows) {
    const uint64_t stride = static_cast<uint32_t>(State.ImageStride);
    // Not zero-filled on allocation: the copy overwrites all but the end of
    // the last row, which alone is cleared (one pass over the block, not two).
    const uint64_t size = static_cast<uint64_t>(State.ImageHeight) * stride;
    const uint16_t code = AllocateBlock(size, copy, GMEM_MOVEABLE);
    if (code != ZORV_OK) return code;
    const uint64_t rowBytes = (static_cast<uint64_t>(State.ImageWidth) * State.ImageBpp + 7) / 8;
    const uint64_t used = (static_cast<uint64_t>(State.ImageHeight) - 1) * stride + rowBytes;
    CopyImage(copy.bits, used, mapRows);
    if (size > used) std::memset(copy.bits + used, 0, static_cast<size_t>(size - used));
    return ZORV_OK;
}

uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// The class plane of a read of an 8- or 24-bit image, made the image read.
// `callersPixels`: the image is the caller's, which an in-place read paints;
// otherwise it is the library's own copy and is not painted. Without the
// memory for a plane a read of pixels it may paint is read on them as they
// are, with the same results; any other read fails with 92.
uint16_t MakeClassPlane(Block& plane, bool callersPixels) {
    const bool paints = !callersPixels || (State.Options & ZORV_OPT_IN_PLACE) != 0;
    // A copy could not have been made of pixels beyond 32 bits' reach.
    const uint64_t pixelBytes = static_cast<uint64_t>(State.ImageHeight) * Magnitude(State.ImageStride);
    if (!paints && pixelBytes > kMaxBlock) return ZORV_ERR_MEMORY;
    const uint16_t code = AllocateBlock(ClassPlaneSize(), plane, GMEM_MOVEABLE);
    if (code != ZORV_OK) return paints ? uint16_t{ZORV_OK} : code;
    ReadOnClassPlane(plane.bits, callersPixels && paints);
    return ZORV_OK;
}

// The image a read of the caller's pixels searches: a class plane, a
// working copy, or, in place, the pixels themselves.
uint16_t PrepareRead(Block& block, bool mapRows) {
    if (ReadsOnClassPlane()) return MakeClassPlane(block, true);
    if ((State.Options & ZORV_OPT_IN_PLACE) != 0) return ZORV_OK;
    return MakeWorkingCopy(block, mapRows);
}

// The end of every image entry point: the class plane or working copy and
// the caller's pixel handle, if this call locked it.
void ReleaseCall(Block& copy) {
    LeaveClassPlane();
    ReleaseBlock(copy);
    State.RowChanges = kRowChangesNone;
    if (State.LockedHandle != 0) {
        GlobalUnlock(ToHandle(State.LockedHandle));
        State.LockedHandle = 0;
    }
}


// The palette of a device-independent bitmap into PaletteInfo: count entries
// of entrySize bytes (blue, green, red[, reserved]); the reserved byte is
// not taken.
void CopyDibPalette(const uint8_t* table, uint32_t count, uint32_t entrySize) {
    for (uint32_t i = 0; i < count; ++i) {
        PaletteEntry& entry = State.PaletteInfo.colours[i];
        entry.blue = table[i * entrySize];
        entry.green = table[i * entrySize + 1];
        entry.red = table[i * entrySize + 2];
        entry.reserved = 0;
    }
}

uint32_t PaletteSize(uint16_t bitCount) {
    switch (bitCount) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

// Header and palette of a device-independent bitmap into PaletteInfo.
uint16_t TakeDibHeader(const uint8_t* header) {
    std::memset(&State.PaletteInfo, 0, sizeof State.PaletteInfo);
    DibHeader& dib = State.PaletteInfo.header;
    uint32_t size;
    std::memcpy(&size, header, sizeof size);
    if (size == sizeof(DibHeader)) {
        std::memcpy(&dib, header, sizeof dib);
        const uint16_t bits = dib.biBitCount;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return ZORV_ERR_DEPTH;
        // Compressed rows are shorter than the rows the library walks.
        const bool bitFields = dib.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32);
        if (dib.biCompression != BI_RGB && !bitFields) return ZORV_ERR_IMAGE_SOURCE;
        CopyDibPalette(header + sizeof(DibHeader), PaletteSize(bits), 4);
        return ZORV_OK;
    }
    if (size == 12) {
        // BITMAPCOREHEADER: size, u16 width, u16 height, u16 planes, u16 bit count.
        uint16_t fields[4];
        std::memcpy(fields, header + 4, sizeof fields);
        dib.biSize = 12;
        dib.biWidth = fields[0];
        dib.biHeight = fields[1];
        dib.biPlanes = fields[2];
        dib.biBitCount = fields[3];
        const uint16_t bits = dib.biBitCount;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return ZORV_ERR_DEPTH;
        CopyDibPalette(header + 12, PaletteSize(bits), 3);
        return ZORV_OK;
    }
    return ZORV_ERR_IMAGE_SOURCE;
}

}  // namespace
}  // namespace zorv

using namespace zorv;

extern "C" {

ZORV_API uint16_t ZORV_CALL ZorvInit32(BarcodeInfo* info, uint32_t size) {
    if (info == nullptr) return ZORV_ERR_NO_INFO;
    // A record shorter than StructSize has no room for the size it would
    // have to carry: it is refused, and nothing is written.
    if (size < sizeof info->StructSize) return ZORV_ERR_NO_INFO;
    const uint32_t n = size < sizeof(BarcodeInfo) ? size : sizeof(BarcodeInfo);
    std::memcpy(info, &kDefaultInfo, n);
    info->StructSize = n;
    return ZORV_OK;
}

ZORV_API uint16_t ZORV_CALL Zorv32(ImageInfo* image, BarcodeInfo* info) {
    Block copy = {nullptr, nullptr};
    uint16_t code = ValidateCall(image, info);
    if (code == ZORV_OK) {
        SetupColours(image);
        if (State.Operation == ZORV_OP_WRITE) {
            code = WriteBarcode();
            WriteBackResults(info, code);
        } else {
            code = PrepareRead(copy, true);
            if (code == ZORV_OK) {
                code = ReadBarcodes();
                WriteBackResults(info, code);
            }
        }
    }
    ReleaseCall(copy);
    return code;
}

ZORV_API uint16_t ZORV_CALL ZorvBitmap32(ImageInfo* image, BarcodeInfo* info, void* bitmap) {
    if (image == nullptr) return ZORV_ERR_NO_IMAGE;
    if (bitmap == nullptr) return ZORV_ERR_IMAGE_SOURCE;
    ImageInfo& local = State.LocalImageInfo;
    std::memset(&local, 0, sizeof local);
    if (GetObjectA(static_cast<HANDLE>(bitmap), 24, &local) == 0) return ZORV_ERR_IMAGE_SOURCE;
    local.Lines = local.bmHeight;
    local.XDpi = image->XDpi;
    local.YDpi = image->YDpi;
    local.InfoSize = sizeof(ImageInfo);
    local.LsbFirst = 0;
    local.ZeroIsBar = 1;   // in a monochrome bitmap pixel value 0 is black

    // Rows come from the bitmap bmWidthBytes apart; the block is sized with
    // rows rounded up to whole 32-bit words.
    const uint64_t size = ((static_cast<uint64_t>(local.bmWidthBytes) + 3) & ~uint64_t{3}) * local.bmHeight;
    Block block = {nullptr, nullptr};
    // GetBitmapBits and SetBitmapBits take the size as a signed 32-bit count.
    if (size > 0x7FFFFFFFu) return ZORV_ERR_MEMORY;
    uint16_t code = AllocateBlock(size, block);
    if (code != ZORV_OK) return code;
    local.bmBits = block.bits;
    local.BitsHandle = FromHandle(block.handle);
    HBITMAP handle = static_cast<HBITMAP>(bitmap);
    const LONG count = static_cast<LONG>(size);

    if (GetBitmapBits(handle, count, block.bits) == 0) {
        code = ZORV_ERR_IMAGE_SOURCE;
    } else {
        code = ValidateCall(&local, info);
        if (code == ZORV_OK) {
            SetupColours(&local);
            if (State.Operation == ZORV_OP_WRITE) {
                // The block already is a private copy; a write reaches the
                // bitmap only when it succeeded.
                code = WriteBarcode();
                if (code == ZORV_OK && SetBitmapBits(handle, static_cast<DWORD>(count), block.bits) == 0)
                    code = ZORV_ERR_IMAGE_SOURCE;
                WriteBackResults(info, code);
            } else {
                // The block is the library's own: it may be read as it is.
                Block plane = {nullptr, nullptr};
                if (ReadsOnClassPlane()) MakeClassPlane(plane, false);
                code = ReadBarcodes();
                WriteBackResults(info, code);
                LeaveClassPlane();
                ReleaseBlock(plane);
            }
        }
    }
    ReleaseBlock(block);
    local.bmBits = nullptr;
    local.BitsHandle = 0;
    return code;
}

ZORV_API uint16_t ZORV_CALL ZorvDIB32(ImageInfo* image, BarcodeInfo* info, const void* header) {
    if (image == nullptr) return ZORV_ERR_NO_IMAGE;
    if (header == nullptr) return ZORV_ERR_IMAGE_SOURCE;
    uint16_t code = TakeDibHeader(static_cast<const uint8_t*>(header));
    if (code != ZORV_OK) return code;

    const DibHeader& dib = State.PaletteInfo.header;
    ImageInfo& local = State.LocalImageInfo;
    std::memset(&local, 0, sizeof local);
    local.bmType = 0;
    local.bmWidth = Magnitude(dib.biWidth);
    local.bmHeight = Magnitude(dib.biHeight);
    // Rows of a device-independent bitmap are whole 32-bit words.
    const uint64_t rowBytes = (static_cast<uint64_t>(local.bmWidth) * dib.biBitCount + 31) / 32 * 4;
    if (rowBytes > kMaxBlock || rowBytes * local.bmHeight > kMaxBlock) return ZORV_ERR_MEMORY;
    local.bmWidthBytes = static_cast<uint32_t>(rowBytes);
    local.bmPlanes = dib.biPlanes;
    local.bmBitsPixel = dib.biBitCount;
    local.bmBits = image->bmBits;
    local.BitsHandle = image->BitsHandle;
    local.XDpi = image->XDpi;
    local.YDpi = image->YDpi;
    local.LsbFirst = image->LsbFirst;
    local.Lines = local.bmHeight;
    local.InfoSize = sizeof(ImageInfo);
    local.ZeroIsBar = dib.biBitCount == 1 ? DibZeroIsBar() : 1;

    Block copy = {nullptr, nullptr};
    code = ValidateCall(&local, info);
    if (code == ZORV_OK) {
        SetupDibColours();
        if (State.Operation == ZORV_OP_WRITE) {
            // The writer takes the row order from the header in PaletteInfo.
            code = WriteBarcode();
            WriteBackResults(info, code);
        } else {
            // A plane is classified from the rows in picture order, a working
            // copy copied in memory order.
            const bool plane = ReadsOnClassPlane();
            if (!plane && (State.Options & ZORV_OPT_IN_PLACE) == 0) code = MakeWorkingCopy(copy, dib.biHeight < 0);
            if (code == ZORV_OK) {
                // Rows stored bottom-up are walked from the last in memory,
                // so that line 0 is the top line of the picture for the reader.
                if (dib.biHeight >= 0) {
                    const uint32_t stride = static_cast<uint32_t>(State.ImageStride);
                    State.ImageBits += static_cast<size_t>(State.ImageHeight - 1) * stride;
                    State.ImageStride = -State.ImageStride;
                }
                BuildPaletteClass(State.BarColor, State.SpaceColor, State.LsbFirst);
                if (plane) code = MakeClassPlane(copy, true);
            }
            if (code == ZORV_OK) {
                code = ReadBarcodes();
                WriteBackResults(info, code);
            }
        }
    }
    ReleaseCall(copy);
    return code;
}

ZORV_API uint16_t ZORV_CALL ZorvWriteGetSize(ImageInfo* image, BarcodeInfo* info) {
    if (image == nullptr) return ZORV_ERR_NO_IMAGE;
    // An image as large as the fields allow, whose pixels are never touched.
    static uint8_t standInPixels[1];
    ImageInfo standIn;
    std::memset(&standIn, 0, sizeof standIn);
    standIn.bmWidth = 65535;
    standIn.bmHeight = 65535;
    standIn.bmWidthBytes = 8192;
    standIn.bmPlanes = 1;
    standIn.bmBitsPixel = image->bmBitsPixel;
    standIn.bmBits = standInPixels;
    standIn.Lines = 65535;
    standIn.XDpi = image->XDpi;
    standIn.YDpi = image->YDpi;
    standIn.InfoSize = sizeof(ImageInfo);

    uint16_t code = ValidateCall(&standIn, info, true);
    if (code != ZORV_OK) return code;
    if (State.Operation != ZORV_OP_WRITE) return ZORV_ERR_OPERATION;
    code = MeasureBarcode();
    if (code != ZORV_OK) return code;
    info->ResultLeft = PixelsToUnits(State.FoundLeft, State.XDpi);
    info->ResultTop = PixelsToUnits(State.FoundTop, State.YDpi);
    info->ResultWidth = PixelsToUnits(State.FoundWidth, State.XDpi);
    info->ResultHeight = PixelsToUnits(State.FoundHeight, State.YDpi);
    return ZORV_OK;
}

ZORV_API uint32_t ZORV_CALL ZorvGetVersion32(void) { return kVersion; }

}  // extern "C"
