// Test-only controls of the library's own platform layer (builds without
// Windows): make a chosen call fail, and count what is still allocated, so
// that tests can drive the failure paths and prove that every call releases
// what it took. Not part of the public interface.
#pragma once

#include <cstdint>

namespace zorv::testing {

// Global memory. The (n + 1)-th GlobalAlloc (GlobalLock) from now on fails,
// once; -1 disarms.
void FailAllocAfter(int n);
void FailLockAfter(int n);
// Handles allocated and not yet freed.
uint32_t LiveGlobalHandles();

// GDI. The (n + 1)-th creation, selection or bits call from now on fails,
// once; -1 disarms. Counted: CreateBitmap, CreateCompatibleDC,
// CreateSolidBrush, CreateFontIndirectA, SelectObject, GetBitmapBits,
// SetBitmapBits.
void FailGdiAfter(int n);
// Bitmaps, DCs, brushes and fonts created and not yet deleted (stock objects
// not counted).
uint32_t LiveGdiObjects();
// Fonts are looked up with this fontconfig file from now on (nullptr: the
// system configuration again).
void UseFontConfigFile(const char* path);

}  // namespace zorv::testing
