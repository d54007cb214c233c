/*
 * zorv32.h - public interface of the Zorv32 linear-barcode library.
 *
 * The library reads and writes EAN-13, EAN-8, UPC-A, UPC-E, Code 39,
 * Code 128, Interleaved 2 of 5 and Codabar in raster images owned by the
 * caller. Everything crosses the interface as two plain records laid out
 * byte for byte (BarcodeInfo, ImageInfo) and 16-bit result codes.
 *
 * The library is 32-bit: pointers and handles in the records are 4 bytes.
 * Usable from C and C++.
 */
#ifndef ZORV32_H
#define ZORV32_H

#include <stdint.h>

#if defined(_WIN32)
#  define ZORV_CALL __stdcall
#  if defined(ZORV_BUILDING_LIBRARY)
#    define ZORV_API __declspec(dllexport)
#  else
#    define ZORV_API __declspec(dllimport)
#  endif
#else
#  define ZORV_CALL __attribute__((stdcall))
#  define ZORV_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ------------------------------------------------------ */
enum {
    ZORV_OK                  = 0,
    ZORV_ERR_NO_INFO         = 10, /* BarcodeInfo pointer is 0 */
    ZORV_ERR_NO_IMAGE        = 20, /* ImageInfo pointer is 0 */
    ZORV_ERR_WIDTH           = 21,
    ZORV_ERR_HEIGHT          = 22,
    ZORV_ERR_STRIDE          = 23, /* bytes per line 0, or too small for a row */
    ZORV_ERR_NO_PIXELS       = 24,
    ZORV_ERR_DEPTH           = 25,
    ZORV_ERR_PLANES          = 26,
    ZORV_ERR_NO_RESOLUTION   = 27,
    ZORV_ERR_IMAGE_SOURCE    = 32, /* bitmap/DIB unusable, drawing surface failed */
    ZORV_ERR_OPERATION       = 40,
    ZORV_ERR_SYMBOLOGY       = 41,
    ZORV_UNCONFIRMED         = 42, /* read, but not confirmed; results filled */
    ZORV_ERR_NO_FIT_X        = 44,
    ZORV_ERR_NO_FIT_Y        = 45,
    ZORV_ERR_TEXT            = 47,
    ZORV_NOT_FOUND           = 48,
    ZORV_ERR_NO_RESULT_ARRAY = 51,
    ZORV_ERR_NO_MAX_COUNT    = 52,
    ZORV_ERR_MEMORY          = 92
};

/* ---- Operations, units, directions ------------------------------------- */
enum {
    ZORV_OP_READ       = 0,
    ZORV_OP_WRITE      = 1,
    ZORV_OP_READ_MANY  = 2
};
enum {
    ZORV_UNITS_PIXELS     = 0,
    ZORV_UNITS_HUNDREDTHS = 1, /* hundredths of an inch */
    ZORV_UNITS_MM         = 2
};
enum {
    ZORV_DIR_LEFT_TO_RIGHT = 0x1,
    ZORV_DIR_RIGHT_TO_LEFT = 0x2,
    ZORV_DIR_TOP_TO_BOTTOM = 0x4,
    ZORV_DIR_BOTTOM_TO_TOP = 0x8
};

/* ---- Symbology ids and read-mask bits ---------------------------------- */
enum {
    ZORV_EAN13     = 0,
    ZORV_EAN8      = 1,
    ZORV_UPCA      = 2,
    ZORV_UPCE      = 3,
    ZORV_CODE39    = 4,
    ZORV_CODE128   = 6,
    ZORV_I2OF5     = 7,
    ZORV_CODABAR   = 8,
    ZORV_NO_SYMBOLOGY = 0xFF
};
#define ZORV_MASK(id) (1u << (id))
#define ZORV_MASK_ALL 0xFFFFFFFFu

/* ---- Option bits of BarcodeInfo.Options --------------------------------- */
enum {
    ZORV_OPT_IN_PLACE        = 0x0001, /* read on the caller's pixels (they get painted over) */
    ZORV_OPT_UNCONFIRMED     = 0x0002, /* accept unconfirmed reads (result 42) */
    ZORV_OPT_RETRY_LINES     = 0x0004, /* retry a failed character on neighbouring lines */
    ZORV_OPT_FIXED_BAR_WIDTH = 0x0008, /* write: module width from BarWidth */
    ZORV_OPT_ALIGN_RIGHT     = 0x0010, /* write, with 0x8 */
    ZORV_OPT_ALIGN_CENTRE    = 0x0020, /* write, with 0x8, without 0x10 */
    ZORV_OPT_COLOURS         = 0x0200, /* BarColor / SpaceColor are given */
    ZORV_OPT_BARS_ONLY       = 0x0400, /* write: keep the image under the spaces */
    ZORV_OPT_KEEP_CHECK      = 0x1000  /* read: keep a verified check character */
};

/* ---- Records ------------------------------------------------------------ */
#pragma pack(push, 1)

/* The caller's request-and-result record, 148 bytes in its full form.
 * StructSize gates the fields from offset 132 on. */
typedef struct BarcodeInfo {
    uint32_t StructSize;      /*   0 */
    uint32_t Left;            /*   4 */
    uint32_t Top;             /*   8 */
    uint32_t Width;           /*  12 */
    uint32_t Height;          /*  16 */
    uint32_t ResultLeft;      /*  20 */
    uint32_t ResultTop;       /*  24 */
    uint32_t ResultWidth;     /*  28 */
    uint32_t ResultHeight;    /*  32 */
    uint32_t SymbologyMask;   /*  36 */
    uint8_t  Directions;      /*  40 */
    uint8_t  Operation;       /*  41 */
    uint8_t  Symbology;       /*  42 */
    uint8_t  Units;           /*  43 */
    uint8_t  CheckDigit;      /*  44 */
    uint8_t  ShowText;        /*  45 */
    uint8_t  ResultSymbology; /*  46 */
    uint8_t  LineSkip;        /*  47 */
    uint8_t  MinLength;       /*  48 */
    uint8_t  MaxLength;       /*  49 */
    uint8_t  Reserved50[2];   /*  50 */
    void*    ResultArray;     /*  52 */
    uint32_t MaxCount;        /*  56 */
    uint32_t ResultCount;     /*  60 */
    uint16_t TraceGap;        /*  64 */
    uint8_t  Reserved66[2];   /*  66 */
    char     Text[64];        /*  68 */
    uint32_t Options;         /* 132 */
    uint32_t BarColor;        /* 136 */
    uint32_t SpaceColor;      /* 140 */
    uint32_t BarWidth;        /* 144 */
} BarcodeInfo;

/* The caller's image description, 48 bytes; the first 24 follow BITMAP. */
typedef struct ImageInfo {
    uint32_t bmType;          /*  0 */
    uint32_t bmWidth;         /*  4 */
    uint32_t bmHeight;        /*  8 */
    uint32_t bmWidthBytes;    /* 12 */
    uint16_t bmPlanes;        /* 16 */
    uint16_t bmBitsPixel;     /* 18 */
    void*    bmBits;          /* 20 */
    uint32_t Lines;           /* 24 */
    uint32_t XDpi;            /* 28 */
    uint32_t YDpi;            /* 32 */
    uint32_t InfoSize;        /* 36 */
    uint32_t BitsHandle;      /* 40: a global memory handle */
    uint8_t  LsbFirst;        /* 44 */
    uint8_t  ZeroIsBar;       /* 45 */
    uint8_t  Reserved46[2];   /* 46 */
} ImageInfo;

/* One entry of the result array of a read-several call, 128 bytes. */
typedef struct ZorvResultEntry {
    uint32_t Code;            /*   0: 0, or 42 for an unconfirmed read */
    uint32_t Symbology;       /*   4 */
    uint32_t Group;           /*   8: shared by entries of equal symbology and text */
    uint32_t Left;            /*  12 */
    uint32_t Top;             /*  16 */
    uint32_t Width;           /*  20 */
    uint32_t Height;          /*  24 */
    char     Text[64];        /*  28 */
    uint8_t  Unused[36];      /*  92 */
} ZorvResultEntry;

#pragma pack(pop)

#if defined(__cplusplus)
#  define ZORV_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#  define ZORV_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
#include <stddef.h>
#if UINTPTR_MAX == 0xFFFFFFFFu
ZORV_STATIC_ASSERT(sizeof(BarcodeInfo) == 148, "BarcodeInfo is 148 bytes");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, Left) == 4, "Left");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, Top) == 8, "Top");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, Width) == 12, "Width");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, Height) == 16, "Height");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, ResultLeft) == 20, "ResultLeft");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, ResultTop) == 24, "ResultTop");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, ResultWidth) == 28, "ResultWidth");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, ResultHeight) == 32, "ResultHeight");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, SymbologyMask) == 36, "SymbologyMask");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, Directions) == 40, "Directions");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, Operation) == 41, "Operation");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, Symbology) == 42, "Symbology");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, Units) == 43, "Units");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, CheckDigit) == 44, "CheckDigit");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, ShowText) == 45, "ShowText");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, ResultSymbology) == 46, "ResultSymbology");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, LineSkip) == 47, "LineSkip");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, MinLength) == 48, "MinLength");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, MaxLength) == 49, "MaxLength");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, ResultArray) == 52, "ResultArray");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, MaxCount) == 56, "MaxCount");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, ResultCount) == 60, "ResultCount");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, TraceGap) == 64, "TraceGap");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, Text) == 68, "Text");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, Options) == 132, "Options");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, BarColor) == 136, "BarColor");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, SpaceColor) == 140, "SpaceColor");
ZORV_STATIC_ASSERT(offsetof(BarcodeInfo, BarWidth) == 144, "BarWidth");

ZORV_STATIC_ASSERT(sizeof(ImageInfo) == 48, "ImageInfo is 48 bytes");
ZORV_STATIC_ASSERT(offsetof(ImageInfo, bmWidth) == 4, "bmWidth");
ZORV_STATIC_ASSERT(offsetof(ImageInfo, bmHeight) == 8, "bmHeight");
ZORV_STATIC_ASSERT(offsetof(ImageInfo, bmWidthBytes) == 12, "bmWidthBytes");
ZORV_STATIC_ASSERT(offsetof(ImageInfo, bmPlanes) == 16, "bmPlanes");
ZORV_STATIC_ASSERT(offsetof(ImageInfo, bmBitsPixel) == 18, "bmBitsPixel");
ZORV_STATIC_ASSERT(offsetof(ImageInfo, bmBits) == 20, "bmBits");
ZORV_STATIC_ASSERT(offsetof(ImageInfo, Lines) == 24, "Lines");
ZORV_STATIC_ASSERT(offsetof(ImageInfo, XDpi) == 28, "XDpi");
ZORV_STATIC_ASSERT(offsetof(ImageInfo, YDpi) == 32, "YDpi");
ZORV_STATIC_ASSERT(offsetof(ImageInfo, InfoSize) == 36, "InfoSize");
ZORV_STATIC_ASSERT(offsetof(ImageInfo, BitsHandle) == 40, "BitsHandle");
ZORV_STATIC_ASSERT(offsetof(ImageInfo, LsbFirst) == 44, "LsbFirst");
ZORV_STATIC_ASSERT(offsetof(ImageInfo, ZeroIsBar) == 45, "ZeroIsBar");

ZORV_STATIC_ASSERT(sizeof(ZorvResultEntry) == 128, "ZorvResultEntry is 128 bytes");
ZORV_STATIC_ASSERT(offsetof(ZorvResultEntry, Text) == 28, "entry Text");
#endif

/* ---- Exports ------------------------------------------------------------ */

/* Fills the first min(size, 148) bytes of info with the defaults. */
ZORV_API uint16_t ZORV_CALL ZorvInit32(BarcodeInfo* info, uint32_t size);

/* Reads or writes on the pixels described by image. */
ZORV_API uint16_t ZORV_CALL Zorv32(ImageInfo* image, BarcodeInfo* info);

/* The same on a GDI bitmap handle (an HBITMAP); of image only the
 * resolution is used. */
ZORV_API uint16_t ZORV_CALL ZorvBitmap32(ImageInfo* image, BarcodeInfo* info, void* bitmap);

/* The same on a device-independent bitmap: header points to a 40-byte
 * BITMAPINFOHEADER or a 12-byte BITMAPCOREHEADER followed by its colour
 * table; the pixels are at image->bmBits (or image->BitsHandle). */
ZORV_API uint16_t ZORV_CALL ZorvDIB32(ImageInfo* image, BarcodeInfo* info, const void* header);

/* The rectangle a write with info would cover, without touching any image. */
ZORV_API uint16_t ZORV_CALL ZorvWriteGetSize(ImageInfo* image, BarcodeInfo* info);

/* 0x00040034: version 4, build 52. */
ZORV_API uint32_t ZORV_CALL ZorvGetVersion32(void);

#ifdef __cplusplus
}
#endif

#endif /* ZORV32_H */
