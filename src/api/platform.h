// The seam to the platform: the only header of the library that names the
// platform's own headers. On Windows the operations are the real kernel and
// GDI calls; elsewhere they are the library's own implementation
// (platform_own*.cpp, text_raster.cpp), exported under the same Win32 names.
//
// The library calls only these operations:
//   global memory  GlobalAlloc, GlobalLock, GlobalUnlock, GlobalFree,
//                  GlobalSize (the size of a caller's pixel handle)
//   bitmaps        GetObjectA, GetBitmapBits, SetBitmapBits, DeleteObject
//   drawing        CreateBitmap, CreateCompatibleDC, SelectObject, DeleteDC,
//                  SetTextColor, SetBkColor, SetBkMode, GetTextAlign,
//                  SetTextAlign, CreateSolidBrush, FillRect,
//                  CreateFontIndirectA, GetTextExtentPointA,
//                  SetTextJustification, TextOutA
#pragma once

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include "zorv32_platform.h"
#endif
