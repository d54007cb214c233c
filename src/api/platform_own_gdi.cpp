// Bitmap objects and a black-and-white drawing surface for builds without
// Windows, with Win32's answers.
//
// Every GDI object (bitmap, memory DC, solid brush, font) lives in one
// registry. A handle names a slot together with a generation number, so a
// deleted or made-up handle is recognised and answered with Win32's failure
// value; its three lowest bits are 2, which keeps it apart from global memory
// handles (4) and heap addresses (multiples of 8). Slots are reused as late as
// possible, never while their object lives.
//
// Bitmaps keep their bits in Win32's GetBitmapBits layout: rows top first,
// each padded to a whole number of 16-bit words. Only 1-bit bitmaps can be
// selected into a DC (the DCs here are those of a monochrome device); there
// colours map to white when they are nearer white than black.
//
// Stock objects (the 1x1 monochrome bitmap a new DC starts with, its white
// brush and its system font) are shared, never deleted and not counted as
// live.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "api/platform.h"
#include "api/platform_test_hooks.h"
#include "api/text_raster.h"

namespace {

using zorv::RasterFont;

enum class Kind : uint8_t { Free, Bitmap, Dc, Brush, Font };

struct Object {
    Kind kind;
    bool stock;
    uint16_t generation;  // 1..kGenerationLimit-1 while in use
    uint32_t selections;  // DCs this object is selected into
    // Bitmap
    int32_t width;
    int32_t height;
    int32_t widthBytes;
    uint16_t bitsPixel;
    uint8_t* bits;
    // Brush
    COLORREF colour;
    // Font (a stock font opens its face on first use)
    RasterFont* raster;
    LOGFONTA logfont;
    // DC
    uint32_t bitmap, brush, font;
    COLORREF textColour, bkColour;
    int bkMode;
    UINT textAlign;
    int32_t justifyExtra;
    int64_t penX, penY;  // current position, for TA_UPDATECP
};

constexpr uint32_t kHandleTag = 2;
constexpr uint32_t kSlotShift = 3;
constexpr uint32_t kSlotBits = 16;
constexpr uint32_t kSlotLimit = 1u << kSlotBits;
constexpr uint32_t kGenerationShift = kSlotShift + kSlotBits;
constexpr uint32_t kGenerationLimit = 1u << (32 - kGenerationShift);
constexpr int64_t kLargestBits = 0x7FFFFFF0;  // no 32-bit process gets more
constexpr int32_t kStockFontHeight = 16;

struct Registry {
    std::mutex lock;
    Object* slots = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;   // slots in use, stock included
    uint32_t live = 0;   // objects in use, stock excluded
    uint32_t cursor = 0;
    uint32_t stockBitmap = 0, stockBrush = 0, stockFont = 0;
    int failGdiAfter = -1;
};

constinit Registry registry;

uint32_t HandleValue(uint32_t index, uint16_t generation) {
    return (static_cast<uint32_t>(generation) << kGenerationShift) | (index << kSlotShift) | kHandleTag;
}

uint32_t ValueOf(const void* handle) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

template <typename H>
H HandleOf(uint32_t value) {
    return reinterpret_cast<H>(static_cast<uintptr_t>(value));
}

// The object a handle names, of the given kind (Free: any kind), or 0.
Object* Find(uint32_t value, Kind kind) {
    if ((value & 7u) != kHandleTag) return nullptr;
    const uint32_t index = (value >> kSlotShift) & (kSlotLimit - 1);
    if (index >= registry.capacity) return nullptr;
    Object& o = registry.slots[index];
    if (o.kind == Kind::Free || HandleValue(index, o.generation) != value) return nullptr;
    if (kind != Kind::Free && o.kind != kind) return nullptr;
    return &o;
}

// A new object of `kind` in a free slot (the table may move: pointers into
// it are stale afterwards). Its handle value in *value; 0 when none is left.
Object* Create(Kind kind, bool stock, uint32_t* value) {
    if (registry.used == registry.capacity) {
        if (registry.capacity == kSlotLimit) return nullptr;
        const uint32_t grown = registry.capacity == 0 ? 64 : registry.capacity * 2;
        auto* slots = static_cast<Object*>(std::realloc(registry.slots, grown * sizeof(Object)));
        if (!slots) return nullptr;
        std::memset(static_cast<void*>(slots + registry.capacity), 0,
                    (grown - registry.capacity) * sizeof(Object));
        registry.cursor = registry.capacity;
        registry.slots = slots;
        registry.capacity = grown;
    }
    for (uint32_t n = 0; n < registry.capacity; ++n) {
        const uint32_t i = (registry.cursor + n) % registry.capacity;
        Object& o = registry.slots[i];
        if (o.kind != Kind::Free) continue;
        registry.cursor = (i + 1) % registry.capacity;
        const uint16_t generation =
            static_cast<uint16_t>(o.generation + 1u < kGenerationLimit ? o.generation + 1u : 1u);
        std::memset(static_cast<void*>(&o), 0, sizeof o);
        o.kind = kind;
        o.stock = stock;
        o.generation = generation;
        ++registry.used;
        if (!stock) ++registry.live;
        *value = HandleValue(i, generation);
        return &o;
    }
    return nullptr;
}

void Destroy(Object* o) {
    std::free(o->bits);
    zorv::CloseRasterFont(o->raster);
    const uint16_t generation = o->generation;
    const bool stock = o->stock;
    std::memset(static_cast<void*>(o), 0, sizeof *o);
    o->generation = generation;
    --registry.used;
    if (!stock) --registry.live;
}

// Counts down the test hook; true when this call is the one to fail.
bool HookFires() {
    if (registry.failGdiAfter < 0) return false;
    return registry.failGdiAfter-- == 0;
}

// Rounds a bit depth up to one Win32 keeps (1, 4, 8, 16, 24, 32); 0 for
// one it refuses.
uint16_t KeptDepth(UINT bpp) {
    if (bpp == 0 || bpp > 32) return 0;
    if (bpp == 1) return 1;
    if (bpp <= 4) return 4;
    if (bpp <= 8) return 8;
    if (bpp <= 16) return 16;
    if (bpp <= 24) return 24;
    return 32;
}

// A bitmap with zeroed or copied bits; 0 when it cannot be had.
uint32_t NewBitmap(int32_t width, int32_t height, uint16_t bpp, const void* initial, bool stock) {
    const int64_t widthBytes = (static_cast<int64_t>(width) * bpp + 15) / 16 * 2;
    const int64_t size = widthBytes * height;
    if (widthBytes > kLargestBits || size > kLargestBits) return 0;
    auto* bits = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(size)));
    if (!bits) return 0;
    if (initial) std::memcpy(bits, initial, static_cast<size_t>(size));
    uint32_t value = 0;
    Object* o = Create(Kind::Bitmap, stock, &value);
    if (!o) {
        std::free(bits);
        return 0;
    }
    o->width = width;
    o->height = height;
    o->widthBytes = static_cast<int32_t>(widthBytes);
    o->bitsPixel = bpp;
    o->bits = bits;
    return value;
}

// The stock objects, made on first need; false when they cannot be made.
bool EnsureStock() {
    if (!registry.stockBitmap) registry.stockBitmap = NewBitmap(1, 1, 1, nullptr, true);
    if (!registry.stockBitmap) return false;
    if (!registry.stockBrush) {
        uint32_t value = 0;
        Object* o = Create(Kind::Brush, true, &value);
        if (!o) return false;
        o->colour = 0xFFFFFF;
        registry.stockBrush = value;
    }
    if (!registry.stockFont) {
        uint32_t value = 0;
        Object* o = Create(Kind::Font, true, &value);
        if (!o) return false;
        o->logfont.lfHeight = kStockFontHeight;
        o->logfont.lfWeight = FW_BOLD;
        std::memcpy(o->logfont.lfFaceName, "sans-serif", 11);
        registry.stockFont = value;
    }
    return true;
}

// Moves one selection of a DC from the object `from` to `to`.
void Reselect(uint32_t& slot, uint32_t to) {
    if (Object* previous = Find(slot, Kind::Free)) --previous->selections;
    if (Object* next = Find(to, Kind::Free)) ++next->selections;
    slot = to;
}

// The DC's selected font, its face opened if it is the stock font; 0 when
// no face can be had.
RasterFont* FontOf(const Object* dc) {
    Object* font = Find(dc->font, Kind::Font);
    if (!font) return nullptr;
    if (!font->raster && font->stock) font->raster = zorv::OpenRasterFont(font->logfont);
    return font->raster;
}

// The DC's selected bitmap as a 1-bit raster (only 1-bit bitmaps are selected).
zorv::MonoRaster SurfaceOf(const Object* dc) {
    Object* bitmap = Find(dc->bitmap, Kind::Bitmap);
    if (!bitmap) return {nullptr, 0, 0, 0};
    return {bitmap->bits, bitmap->width, bitmap->height, bitmap->widthBytes};
}

// A colour on a monochrome surface: 1 (white) when nearer white than black
// by squared distance, which is when red + green + blue > 382.
uint8_t MonoOf(COLORREF colour) {
    const uint32_t sum = (colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF);
    return sum > 382 ? 1 : 0;
}

bool TextArgumentsValid(LPCSTR text, int length) {
    return length >= 0 && (length == 0 || text != nullptr);
}

LONG ClampLong(int64_t v) {
    if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
    if (v < -0x7FFFFFFF - 1) return -0x7FFFFFFF - 1;
    return static_cast<LONG>(v);
}

// Everything still registered is released when the library is unloaded.
__attribute__((destructor)) void ReleaseGdi() {
    std::lock_guard<std::mutex> guard(registry.lock);
    for (uint32_t i = 0; i < registry.capacity; ++i)
        if (registry.slots[i].kind != Kind::Free) Destroy(&registry.slots[i]);
    std::free(registry.slots);
    registry.slots = nullptr;
    registry.capacity = registry.used = registry.live = registry.cursor = 0;
    registry.stockBitmap = registry.stockBrush = registry.stockFont = 0;
    zorv::ReleaseTextRaster();
}

}  // namespace

extern "C" {

// ---- Bitmap objects --------------------------------------------------------

ZORV_PLATFORM_API HBITMAP ZORV_WINAPI CreateBitmap(int width, int height, UINT planes,
                                                   UINT bitsPerPixel, const void* bits) {
    std::lock_guard<std::mutex> guard(registry.lock);
    if (HookFires()) return nullptr;
    const uint16_t bpp = KeptDepth(bitsPerPixel);
    if (width < 0 || height < 0 || planes != 1 || bpp == 0) return nullptr;
    if (width == 0 || height == 0) {  // Win32 hands out its stock 1x1 bitmap
        if (!EnsureStock()) return nullptr;
        return HandleOf<HBITMAP>(registry.stockBitmap);
    }
    return HandleOf<HBITMAP>(NewBitmap(width, height, bpp, bits, false));
}

ZORV_PLATFORM_API int ZORV_WINAPI GetObjectA(HANDLE object, int size, LPVOID buffer) {
    std::lock_guard<std::mutex> guard(registry.lock);
    const Object* o = Find(ValueOf(object), Kind::Free);
    if (!o) return 0;
    switch (o->kind) {
    case Kind::Bitmap: {
        if (!buffer) return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP))) return 0;
        BITMAP bm{};
        bm.bmType = 0;
        bm.bmWidth = o->width;
        bm.bmHeight = o->height;
        bm.bmWidthBytes = o->widthBytes;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = o->bitsPixel;
        bm.bmBits = nullptr;  // not a DIB section: the bits are reached through GetBitmapBits
        std::memcpy(buffer, &bm, sizeof bm);
        return sizeof(BITMAP);
    }
    case Kind::Brush: {  // LOGBRUSH: style BS_SOLID, colour, hatch
        const uint32_t logbrush[3] = {0, o->colour, 0};
        if (!buffer) return sizeof logbrush;
        int n = size < static_cast<int>(sizeof logbrush) ? size : static_cast<int>(sizeof logbrush);
        if (n <= 0) return 0;
        std::memcpy(buffer, logbrush, static_cast<size_t>(n));
        return n;
    }
    case Kind::Font: {
        if (!buffer) return sizeof(LOGFONTA);
        int n = size < static_cast<int>(sizeof(LOGFONTA)) ? size : static_cast<int>(sizeof(LOGFONTA));
        if (n <= 0) return 0;
        std::memcpy(buffer, &o->logfont, static_cast<size_t>(n));
        return n;
    }
    default:
        return 0;
    }
}

ZORV_PLATFORM_API LONG ZORV_WINAPI GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
    std::lock_guard<std::mutex> guard(registry.lock);
    if (HookFires()) return 0;
    const Object* o = Find(ValueOf(bitmap), Kind::Bitmap);
    if (!o) return 0;
    const int64_t total = static_cast<int64_t>(o->widthBytes) * o->height;
    if (!bits) return static_cast<LONG>(total);
    if (size <= 0) return 0;
    const int64_t n = size < total ? size : total;
    std::memcpy(bits, o->bits, static_cast<size_t>(n));
    return static_cast<LONG>(n);
}

ZORV_PLATFORM_API LONG ZORV_WINAPI SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
    std::lock_guard<std::mutex> guard(registry.lock);
    if (HookFires()) return 0;
    Object* o = Find(ValueOf(bitmap), Kind::Bitmap);
    if (!o || !bits) return 0;
    const int64_t total = static_cast<int64_t>(o->widthBytes) * o->height;
    const int64_t n = static_cast<int64_t>(size) < total ? static_cast<int64_t>(size) : total;
    std::memcpy(o->bits, bits, static_cast<size_t>(n));
    return static_cast<LONG>(n);
}

ZORV_PLATFORM_API BOOL ZORV_WINAPI DeleteObject(HGDIOBJ object) {
    std::lock_guard<std::mutex> guard(registry.lock);
    Object* o = Find(ValueOf(object), Kind::Free);
    if (!o || o->kind == Kind::Dc) return FALSE;
    if (o->stock) return TRUE;
    if (o->selections > 0) return FALSE;  // still selected into a DC
    Destroy(o);
    return TRUE;
}

// ---- Drawing contexts --------------------------------------------------------

ZORV_PLATFORM_API HDC ZORV_WINAPI CreateCompatibleDC(HDC dc) {
    std::lock_guard<std::mutex> guard(registry.lock);
    if (HookFires()) return nullptr;
    if (dc && !Find(ValueOf(dc), Kind::Dc)) return nullptr;
    if (!EnsureStock()) return nullptr;
    uint32_t value = 0;
    Object* o = Create(Kind::Dc, false, &value);
    if (!o) return nullptr;
    o->textColour = 0x000000;
    o->bkColour = 0xFFFFFF;
    o->bkMode = OPAQUE;
    o->textAlign = TA_LEFT | TA_TOP;
    Reselect(o->bitmap, registry.stockBitmap);
    Reselect(o->brush, registry.stockBrush);
    Reselect(o->font, registry.stockFont);
    return HandleOf<HDC>(value);
}

ZORV_PLATFORM_API BOOL ZORV_WINAPI DeleteDC(HDC dc) {
    std::lock_guard<std::mutex> guard(registry.lock);
    Object* o = Find(ValueOf(dc), Kind::Dc);
    if (!o) return FALSE;
    Reselect(o->bitmap, 0);
    Reselect(o->brush, 0);
    Reselect(o->font, 0);
    Destroy(o);
    return TRUE;
}

ZORV_PLATFORM_API HGDIOBJ ZORV_WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard<std::mutex> guard(registry.lock);
    if (HookFires()) return nullptr;
    Object* d = Find(ValueOf(dc), Kind::Dc);
    const uint32_t value = ValueOf(object);
    Object* o = Find(value, Kind::Free);
    if (!d || !o) return nullptr;
    uint32_t* slot = nullptr;
    switch (o->kind) {
    case Kind::Bitmap:
        if (o->bitsPixel != 1) return nullptr;  // not compatible with a monochrome DC
        if (d->bitmap != value && !o->stock && o->selections > 0) return nullptr;  // in another DC
        slot = &d->bitmap;
        break;
    case Kind::Brush:
        slot = &d->brush;
        break;
    case Kind::Font:
        slot = &d->font;
        break;
    default:
        return nullptr;
    }
    const uint32_t previous = *slot;
    if (previous != value) Reselect(*slot, value);
    return HandleOf<HGDIOBJ>(previous);
}

ZORV_PLATFORM_API COLORREF ZORV_WINAPI SetTextColor(HDC dc, COLORREF colour) {
    std::lock_guard<std::mutex> guard(registry.lock);
    Object* d = Find(ValueOf(dc), Kind::Dc);
    if (!d) return CLR_INVALID;
    const COLORREF previous = d->textColour;
    d->textColour = colour;
    return previous;
}

ZORV_PLATFORM_API COLORREF ZORV_WINAPI SetBkColor(HDC dc, COLORREF colour) {
    std::lock_guard<std::mutex> guard(registry.lock);
    Object* d = Find(ValueOf(dc), Kind::Dc);
    if (!d) return CLR_INVALID;
    const COLORREF previous = d->bkColour;
    d->bkColour = colour;
    return previous;
}

ZORV_PLATFORM_API int ZORV_WINAPI SetBkMode(HDC dc, int mode) {
    std::lock_guard<std::mutex> guard(registry.lock);
    Object* d = Find(ValueOf(dc), Kind::Dc);
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int previous = d->bkMode;
    d->bkMode = mode;
    return previous;
}

ZORV_PLATFORM_API UINT ZORV_WINAPI GetTextAlign(HDC dc) {
    std::lock_guard<std::mutex> guard(registry.lock);
    const Object* d = Find(ValueOf(dc), Kind::Dc);
    return d ? d->textAlign : GDI_ERROR;
}

ZORV_PLATFORM_API UINT ZORV_WINAPI SetTextAlign(HDC dc, UINT align) {
    std::lock_guard<std::mutex> guard(registry.lock);
    Object* d = Find(ValueOf(dc), Kind::Dc);
    if (!d) return GDI_ERROR;
    const UINT previous = d->textAlign;
    d->textAlign = align;
    return previous;
}

// ---- Brushes and fills ------------------------------------------------------

ZORV_PLATFORM_API HBRUSH ZORV_WINAPI CreateSolidBrush(COLORREF colour) {
    std::lock_guard<std::mutex> guard(registry.lock);
    if (HookFires()) return nullptr;
    uint32_t value = 0;
    Object* o = Create(Kind::Brush, false, &value);
    if (!o) return nullptr;
    o->colour = colour;
    return HandleOf<HBRUSH>(value);
}

ZORV_PLATFORM_API int ZORV_WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    std::lock_guard<std::mutex> guard(registry.lock);
    const Object* d = Find(ValueOf(dc), Kind::Dc);
    const Object* b = Find(ValueOf(brush), Kind::Brush);
    if (!d || !b || !rect) return 0;
    const zorv::MonoRaster surface = SurfaceOf(d);
    if (!surface.bits) return 0;
    zorv::FillMono(surface, rect->left, rect->top, rect->right, rect->bottom, MonoOf(b->colour));
    return 1;
}

// ---- Fonts and text -----------------------------------------------------------

ZORV_PLATFORM_API HFONT ZORV_WINAPI CreateFontIndirectA(const LOGFONTA* font) {
    std::lock_guard<std::mutex> guard(registry.lock);
    if (HookFires()) return nullptr;
    if (!font) return nullptr;
    RasterFont* raster = zorv::OpenRasterFont(*font);
    if (!raster) return nullptr;
    uint32_t value = 0;
    Object* o = Create(Kind::Font, false, &value);
    if (!o) {
        zorv::CloseRasterFont(raster);
        return nullptr;
    }
    o->raster = raster;
    o->logfont = *font;
    return HandleOf<HFONT>(value);
}

ZORV_PLATFORM_API BOOL ZORV_WINAPI GetTextExtentPointA(HDC dc, LPCSTR text, int length, SIZE* size) {
    std::lock_guard<std::mutex> guard(registry.lock);
    const Object* d = Find(ValueOf(dc), Kind::Dc);
    if (!d || !size || !TextArgumentsValid(text, length)) return FALSE;
    RasterFont* font = FontOf(d);
    if (!font) return FALSE;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    size->cx = ClampLong(zorv::TextWidth(font, bytes, length, d->justifyExtra));
    size->cy = zorv::FontCellHeight(font);
    return TRUE;
}

// The extra pixels go to the space characters of every following text
// output until reset with 0; a text without spaces spreads them over the
// gaps between its characters (text_raster.cpp), so the output always
// widens by exactly `extra`, whatever `breaks` says.
ZORV_PLATFORM_API BOOL ZORV_WINAPI SetTextJustification(HDC dc, int extra, int breaks) {
    std::lock_guard<std::mutex> guard(registry.lock);
    Object* d = Find(ValueOf(dc), Kind::Dc);
    if (!d || breaks < 0) return FALSE;
    d->justifyExtra = extra;
    return TRUE;
}

ZORV_PLATFORM_API BOOL ZORV_WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    std::lock_guard<std::mutex> guard(registry.lock);
    Object* d = Find(ValueOf(dc), Kind::Dc);
    if (!d || !TextArgumentsValid(text, length)) return FALSE;
    RasterFont* font = FontOf(d);
    const zorv::MonoRaster surface = SurfaceOf(d);
    if (!font || !surface.bits) return FALSE;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const int64_t width = zorv::TextWidth(font, bytes, length, d->justifyExtra);

    // The reference point: left, right or centre; top, bottom or baseline.
    const bool updateCp = (d->textAlign & TA_UPDATECP) != 0;
    int64_t left = updateCp ? d->penX : x;
    int64_t top = updateCp ? d->penY : y;
    const UINT horizontal = d->textAlign & TA_CENTER;
    if (horizontal == TA_CENTER) left -= width / 2;
    else if (horizontal == TA_RIGHT) left -= width;
    const UINT vertical = d->textAlign & TA_BASELINE;
    if (vertical == TA_BASELINE) top -= zorv::FontAscent(font);
    else if (vertical == TA_BOTTOM) top -= zorv::FontCellHeight(font);
    if (updateCp) {
        if (horizontal == TA_RIGHT) d->penX -= width;
        else if (horizontal != TA_CENTER) d->penX += width;
    }

    zorv::DrawText(font, bytes, length, d->justifyExtra, left, top, surface, d->bkMode == OPAQUE,
                   MonoOf(d->bkColour), MonoOf(d->textColour));
    return TRUE;
}

}  // extern "C"

namespace zorv::testing {

void FailGdiAfter(int n) {
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.failGdiAfter = n < 0 ? -1 : n;
}

uint32_t LiveGdiObjects() {
    std::lock_guard<std::mutex> guard(registry.lock);
    return registry.live;
}

void UseFontConfigFile(const char* path) {
    std::lock_guard<std::mutex> guard(registry.lock);
    // The stock font keeps a face of the old configuration open; let it
    // open a new one on next use.
    if (Object* stock = Find(registry.stockFont, Kind::Font)) {
        zorv::CloseRasterFont(stock->raster);
        stock->raster = nullptr;
    }
    zorv::UseFontConfigFile(path);
}

}  // namespace zorv::testing
