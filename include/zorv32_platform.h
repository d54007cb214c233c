/*
 * zorv32_platform.h - the Win32 services the library relies on, for builds
 * without Windows.
 *
 * On Linux the library carries its own implementation of the few kernel and
 * GDI operations it needs (movable global memory, bitmap objects, a 1-bit
 * drawing surface with text) and exports them under their Win32 names, with
 * the stdcall convention and Win32 semantics, so host code written for
 * Windows builds unchanged. On Windows include <windows.h> instead.
 */
#ifndef ZORV32_PLATFORM_H
#define ZORV32_PLATFORM_H

#if defined(_WIN32)
#  include <windows.h>
#else

#include <stddef.h>
#include <stdint.h>

/* With stdcall the called function pops its own arguments, so a declaration and its definition
   must both carry this attribute. A mismatch leaves the stack pointer wrong after the call. */
#define ZORV_WINAPI __attribute__((stdcall))
#define ZORV_PLATFORM_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t  BOOL;
typedef uint8_t  BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
/* Fixed at 32 bits because a plain long is 64 bits on 64-bit Linux, which would change the layout
   of every record below. */
typedef int32_t  LONG;
typedef uint32_t UINT;
typedef size_t   SIZE_T;
typedef DWORD    COLORREF;
typedef void*    HANDLE;
typedef void*    LPVOID;
typedef const void* LPCVOID;
typedef const char* LPCSTR;
typedef HANDLE   HGLOBAL;
typedef void*    HGDIOBJ;

/* Each handle points to its own struct type, so passing an HFONT where an HBRUSH is expected does
   not compile. All of them still convert to the untyped HGDIOBJ. */
#define ZORV_DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__* name
ZORV_DECLARE_HANDLE(HBITMAP);
ZORV_DECLARE_HANDLE(HDC);
ZORV_DECLARE_HANDLE(HBRUSH);
ZORV_DECLARE_HANDLE(HFONT);
#undef ZORV_DECLARE_HANDLE

#ifndef TRUE
#  define TRUE 1
#  define FALSE 0
#endif

/* GlobalAlloc flags */
#define GMEM_FIXED        0x0000
#define GMEM_MOVEABLE     0x0002
#define GMEM_ZEROINIT     0x0040
#define GHND              (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GMEM_DISCARDED    0x4000
#define GMEM_INVALID_HANDLE 0x8000
/* Masks the lock count out of a GlobalFlags result, where a low byte of 2 means two locks, not
   GMEM_MOVEABLE. */
#define GMEM_LOCKCOUNT    0x00FF

/* Background modes, text alignment */
#define TRANSPARENT 1
#define OPAQUE      2
#define TA_LEFT     0
#define TA_TOP      0
#define TA_UPDATECP 1
#define TA_RIGHT    2
/* Alignments are not independent bits: 6 includes TA_RIGHT (2), and TA_BASELINE (24) includes
   TA_BOTTOM (8). Mask the whole group and compare, as in (align & 6) == TA_CENTER. */
#define TA_CENTER   6
#define TA_BOTTOM   8
#define TA_BASELINE 24
#define GDI_ERROR   0xFFFFFFFFu
#define CLR_INVALID 0xFFFFFFFFu
#define OBJ_BITMAP  7

#define FW_NORMAL 400
#define FW_BOLD   700
#define LF_FACESIZE 32

/* FillRect leaves out the right and bottom edges, so {0, 0, 8, 2} covers 16 pixels. */
typedef struct tagRECT { LONG left, top, right, bottom; } RECT;
typedef struct tagSIZE { LONG cx, cy; } SIZE;

typedef struct tagBITMAP {
    LONG   bmType;
    LONG   bmWidth;
    LONG   bmHeight;
    LONG   bmWidthBytes;
    WORD   bmPlanes;
    WORD   bmBitsPixel;
    LPVOID bmBits;
} BITMAP;

typedef struct tagLOGFONTA {
    /* In Win32 a negative height asks for a character height, a positive one for a cell height. */
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
} LOGFONTA;

#pragma pack(push, 2)
typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG  biWidth;
    /* Positive means the bottom row is stored first, negative the top row first. The row count is
       the absolute value. */
    LONG  biHeight;
    WORD  biPlanes;
    WORD  biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG  biXPelsPerMeter;
    LONG  biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagBITMAPCOREHEADER {
    DWORD bcSize;
    WORD  bcWidth;
    WORD  bcHeight;
    WORD  bcPlanes;
    WORD  bcBitCount;
} BITMAPCOREHEADER;

/* Blue comes first here, while a COLORREF keeps red in its low byte, so converting between them
   swaps the two. */
typedef struct tagRGBQUAD { BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved; } RGBQUAD;
/* Colour tables after a 12-byte header use these 3-byte entries: 16 colours take 48 bytes, against
   64 with RGBQUAD. */
typedef struct tagRGBTRIPLE { BYTE rgbtBlue, rgbtGreen, rgbtRed; } RGBTRIPLE;
#pragma pack(pop)

#define BI_RGB       0
#define BI_RLE8      1
#define BI_RLE4      2
#define BI_BITFIELDS 3

/* ---- Movable global memory (kernel) ---- */
ZORV_PLATFORM_API HGLOBAL ZORV_WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
ZORV_PLATFORM_API LPVOID  ZORV_WINAPI GlobalLock(HGLOBAL mem);
/* Balances one GlobalLock. A zero result also occurs when the last lock is released, so it does
   not by itself mean failure. */
ZORV_PLATFORM_API BOOL    ZORV_WINAPI GlobalUnlock(HGLOBAL mem);
/* Returns null on success and the handle itself on failure. */
ZORV_PLATFORM_API HGLOBAL ZORV_WINAPI GlobalFree(HGLOBAL mem);
ZORV_PLATFORM_API UINT    ZORV_WINAPI GlobalFlags(HGLOBAL mem);
ZORV_PLATFORM_API SIZE_T  ZORV_WINAPI GlobalSize(HGLOBAL mem);

/* ---- Bitmap objects (GDI) ---- */
ZORV_PLATFORM_API HBITMAP ZORV_WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
ZORV_PLATFORM_API int     ZORV_WINAPI GetObjectA(HANDLE object, int size, LPVOID buffer);
ZORV_PLATFORM_API LONG    ZORV_WINAPI GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);
ZORV_PLATFORM_API LONG    ZORV_WINAPI SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits);
ZORV_PLATFORM_API BOOL    ZORV_WINAPI DeleteObject(HGDIOBJ object);

/* ---- A black-and-white drawing surface with text (GDI) ---- */
ZORV_PLATFORM_API HDC      ZORV_WINAPI CreateCompatibleDC(HDC dc);
ZORV_PLATFORM_API BOOL     ZORV_WINAPI DeleteDC(HDC dc);
/* Returns the object previously selected. Select that one back before deleting the new one, since
   an object still in use by a DC must not be deleted. */
ZORV_PLATFORM_API HGDIOBJ  ZORV_WINAPI SelectObject(HDC dc, HGDIOBJ object);
ZORV_PLATFORM_API COLORREF ZORV_WINAPI SetTextColor(HDC dc, COLORREF colour);
ZORV_PLATFORM_API COLORREF ZORV_WINAPI SetBkColor(HDC dc, COLORREF colour);
ZORV_PLATFORM_API int      ZORV_WINAPI SetBkMode(HDC dc, int mode);
ZORV_PLATFORM_API UINT     ZORV_WINAPI GetTextAlign(HDC dc);
ZORV_PLATFORM_API UINT     ZORV_WINAPI SetTextAlign(HDC dc, UINT align);
ZORV_PLATFORM_API HBRUSH   ZORV_WINAPI CreateSolidBrush(COLORREF colour);
ZORV_PLATFORM_API int      ZORV_WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
ZORV_PLATFORM_API HFONT    ZORV_WINAPI CreateFontIndirectA(const LOGFONTA* font);
ZORV_PLATFORM_API BOOL     ZORV_WINAPI GetTextExtentPointA(HDC dc, LPCSTR text, int length, SIZE* size);
/* The extra width stays in force for later text until it is reset with (dc, 0, 0). */
ZORV_PLATFORM_API BOOL     ZORV_WINAPI SetTextJustification(HDC dc, int extra, int breaks);
ZORV_PLATFORM_API BOOL     ZORV_WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length);

#ifdef __cplusplus
}
#endif

#endif /* !_WIN32 */
#endif /* ZORV32_PLATFORM_H */
