// The test controls of platform_test_hooks.h on Windows, where the library
// calls the system's kernel and GDI: the entries of this executable's import
// address table for the counted calls are pointed at wrappers that count
// what is created and freed and make a chosen call fail once, so that the
// shared tests of every failure path run against the real system. The
// wrappers are installed before main, for the whole process.
#include <windows.h>

#include <cstring>
#include <unordered_set>

#include "api/platform_test_hooks.h"

namespace zorv::testing {
namespace {

// Countdown to the call that fails: -1 disarmed.
int allocFailure = -1;
int lockFailure = -1;
int gdiFailure = -1;

// Handles created through the wrappers and not yet freed or deleted.
std::unordered_set<HGLOBAL>& LiveMemory() {
    static std::unordered_set<HGLOBAL> live;
    return live;
}
std::unordered_set<HGDIOBJ>& LiveObjects() {
    static std::unordered_set<HGDIOBJ> live;
    return live;
}

// True when the armed countdown has reached this call (which then fails).
bool FailsNow(int& countdown) {
    if (countdown < 0) return false;
    if (countdown-- > 0) return false;
    countdown = -1;
    return true;
}

// The system's functions, as resolved before the table was changed.
decltype(&::GlobalAlloc) realGlobalAlloc;
decltype(&::GlobalLock) realGlobalLock;
decltype(&::GlobalFree) realGlobalFree;
decltype(&::CreateBitmap) realCreateBitmap;
decltype(&::CreateCompatibleDC) realCreateCompatibleDC;
decltype(&::CreateSolidBrush) realCreateSolidBrush;
decltype(&::CreateFontIndirectA) realCreateFontIndirectA;
decltype(&::SelectObject) realSelectObject;
decltype(&::GetBitmapBits) realGetBitmapBits;
decltype(&::SetBitmapBits) realSetBitmapBits;
decltype(&::DeleteObject) realDeleteObject;
decltype(&::DeleteDC) realDeleteDC;

HGLOBAL WINAPI HookGlobalAlloc(UINT flags, SIZE_T bytes) {
    if (FailsNow(allocFailure)) return nullptr;
    HGLOBAL h = realGlobalAlloc(flags, bytes);
    if (h) LiveMemory().insert(h);
    return h;
}
LPVOID WINAPI HookGlobalLock(HGLOBAL h) {
    if (FailsNow(lockFailure)) return nullptr;
    return realGlobalLock(h);
}
HGLOBAL WINAPI HookGlobalFree(HGLOBAL h) {
    HGLOBAL result = realGlobalFree(h);
    if (result == nullptr) LiveMemory().erase(h);
    return result;
}

template <class H>
H Created(H h) {
    if (h) LiveObjects().insert(h);
    return h;
}
HBITMAP WINAPI HookCreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
    return FailsNow(gdiFailure) ? nullptr : Created(realCreateBitmap(w, h, planes, bpp, bits));
}
HDC WINAPI HookCreateCompatibleDC(HDC dc) {
    return FailsNow(gdiFailure) ? nullptr : Created(realCreateCompatibleDC(dc));
}
HBRUSH WINAPI HookCreateSolidBrush(COLORREF colour) {
    return FailsNow(gdiFailure) ? nullptr : Created(realCreateSolidBrush(colour));
}
HFONT WINAPI HookCreateFontIndirectA(const LOGFONTA* font) {
    return FailsNow(gdiFailure) ? nullptr : Created(realCreateFontIndirectA(font));
}
HGDIOBJ WINAPI HookSelectObject(HDC dc, HGDIOBJ object) {
    return FailsNow(gdiFailure) ? nullptr : realSelectObject(dc, object);
}
LONG WINAPI HookGetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
    return FailsNow(gdiFailure) ? 0 : realGetBitmapBits(bitmap, size, bits);
}
LONG WINAPI HookSetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
    return FailsNow(gdiFailure) ? 0 : realSetBitmapBits(bitmap, size, bits);
}
BOOL WINAPI HookDeleteObject(HGDIOBJ object) {
    const BOOL ok = realDeleteObject(object);
    if (ok) LiveObjects().erase(object);
    return ok;
}
BOOL WINAPI HookDeleteDC(HDC dc) {
    const BOOL ok = realDeleteDC(dc);
    if (ok) LiveObjects().erase(dc);
    return ok;
}

// Points every import address table entry of this executable that holds
// real at hook instead.
void Redirect(void* real, void* hook) {
    auto* base = reinterpret_cast<uint8_t*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        for (auto* slot = reinterpret_cast<void**>(base + d->FirstThunk); *slot; ++slot) {
            if (*slot != real) continue;
            DWORD old = 0;
            VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
            *slot = hook;
            VirtualProtect(slot, sizeof *slot, old, &old);
        }
    }
}

template <class F>
void Install(F& real, HMODULE module, const char* name, F hook) {
    real = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (real) Redirect(reinterpret_cast<void*>(real), reinterpret_cast<void*>(hook));
}

const bool installed = [] {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    HMODULE gdi = GetModuleHandleA("gdi32.dll");
    Install(realGlobalAlloc, kernel, "GlobalAlloc", &HookGlobalAlloc);
    Install(realGlobalLock, kernel, "GlobalLock", &HookGlobalLock);
    Install(realGlobalFree, kernel, "GlobalFree", &HookGlobalFree);
    Install(realCreateBitmap, gdi, "CreateBitmap", &HookCreateBitmap);
    Install(realCreateCompatibleDC, gdi, "CreateCompatibleDC", &HookCreateCompatibleDC);
    Install(realCreateSolidBrush, gdi, "CreateSolidBrush", &HookCreateSolidBrush);
    Install(realCreateFontIndirectA, gdi, "CreateFontIndirectA", &HookCreateFontIndirectA);
    Install(realSelectObject, gdi, "SelectObject", &HookSelectObject);
    Install(realGetBitmapBits, gdi, "GetBitmapBits", &HookGetBitmapBits);
    Install(realSetBitmapBits, gdi, "SetBitmapBits", &HookSetBitmapBits);
    Install(realDeleteObject, gdi, "DeleteObject", &HookDeleteObject);
    Install(realDeleteDC, gdi, "DeleteDC", &HookDeleteDC);
    return true;
}();

}  // namespace

void FailAllocAfter(int n) { allocFailure = n; }
void FailLockAfter(int n) { lockFailure = n; }
uint32_t LiveGlobalHandles() { return uint32_t(LiveMemory().size()); }
void FailGdiAfter(int n) { gdiFailure = n; }
uint32_t LiveGdiObjects() { return uint32_t(LiveObjects().size()); }
// Fonts are the system's here: there is no font configuration to choose.
void UseFontConfigFile(const char*) {}

}  // namespace zorv::testing
