// CallState: the library's one working state of a call.
//
// A single instance with static storage, overwritten at the start of every
// call; nothing in it carries meaning from one call to the next. Members are
// grouped by the part of the library that owns them. Calls must not overlap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zorv32.h"

namespace zorv {

// ---- Edge lists -----------------------------------------------------------
// An EdgeList is the transition list of one line: entry 0 is 0, then the
// ascending positions where the line changes between space and bar (odd
// entries start bars), then four closing entries equal to the line length.
//
// Edges has kEdgeCapacity entries and is preceded by kEdgeGuard zero entries
// (decoders look up to 13 entries behind their cursor). Extractors stop
// recording transitions at kEdgeMaxTransitions so that the closing entries
// and everything a decoder reads ahead (up to 14 entries past the cursor,
// one extra written by ReverseEdges) always lie inside the array.
inline constexpr uint32_t kEdgeCapacity = 8192;
inline constexpr uint32_t kEdgeGuard = 16;
inline constexpr uint32_t kEdgeReserve = 32;   // room kept after the closing entries
inline constexpr uint32_t kEdgeMaxTransitions = kEdgeCapacity - kEdgeReserve - 5;
// Entries equal to the line length that the extractors write after the last
// transition: the four counted closing entries and more for reading ahead,
// so that a read past the count sees the length, never an older line.
inline constexpr uint32_t kEdgeTail = 20;
// Room for the transitions of a block of scan columns, and the most
// columns in a block.
inline constexpr uint32_t kColumnEdgePool = 128 * 1024;
inline constexpr uint32_t kColumnBlock = 64;

// Whole 1-bit row lists kept during a read (reader/scan_lines.h): slot
// y % kRowListSlots for row y, the first `stored` entries of its list (every
// one the extraction wrote).
inline constexpr uint32_t kRowListSlots = 16;
inline constexpr uint32_t kRowListEntries = 1024;
struct RowListSlot {
    uint32_t y;   // UINT32_MAX when the slot holds no row
    uint32_t length, count, stored;
    uint32_t entries[kRowListEntries];
};

// The lines of a candidate's family kept while its lines are decoded
// (reader/line_cache.h): slot n % kLineCacheSlots for family line n, its
// list at ColumnEdgePool + at (the first `stored` entries: every one the
// sampling wrote that a reader of the list can reach, after kEdgeGuard
// zeros), and the line's ends.
// Kept lines next to each other with the same list form a run: each slot
// names the first line of its run, and the first line's slot the last.
inline constexpr uint32_t kLineCacheSlots = 2048;
struct LineCacheSlot {
    uint32_t generation;   // the candidate's; other values are free slots
    uint32_t at, count, stored;
    int32_t x0, y0, x1, y1;
    uint32_t line, first, last;
};
// The line family a cache holds lines of: the first line's ends and the
// point the lines step towards.
struct LineCacheFamily {
    int32_t startX, startY, endX, endY, stepToX, stepToY;
    bool operator==(const LineCacheFamily&) const = default;
};

// Lines kept for the whole read (reader/line_cache.h): a line sampled
// again, by a later candidate's family or a later look at the same one,
// takes its kept list while nothing has painted the pixels it reads.
// Slot h(ends) % kLineStoreSlots, its list at LineStorePool + at (every
// entry the sampling wrote), and the box of the pixels it reads; the slots
// in use are listed in LineStoreLive, each knowing its place there.
inline constexpr uint32_t kLineStoreSlots = 1024;
inline constexpr uint32_t kLineStorePool = 64 * 1024;
inline constexpr uint32_t kLineStoreLongest = 2048;   // longer lists are not kept
struct LineStoreSlot {
    uint32_t generation;   // the read's; other values are free slots
    int32_t x0, y0, x1, y1;
    int64_t left, top, right, bottom;   // the box of the pixels read, both ends included
    uint32_t at, count, stored;
    uint32_t place;   // index in LineStoreLive
};

// Bar traces kept for the whole read (reader/box_trace.h): a trace made
// again from the same start takes its kept end while no paint has met the
// pixels it read. Slot h(start) % kTraceMemoSlots; the box of the pixels
// read in tiles of TraceTileShift bits a side. TraceTileStamps holds, per
// tile, the number of the last paint that met it (0: none in this read).
inline constexpr uint32_t kTraceMemoSlots = 1024;
inline constexpr uint32_t kTraceTiles = 4096;   // tiles at most
struct TraceMemoSlot {
    uint32_t generation;   // the read's; other values are free slots
    uint32_t along;
    int32_t line0;
    uint32_t kind;     // 1: columns, 2: forwards
    int32_t x, y;      // the trace's end, as TraceBar returns it
    uint32_t width;
    uint32_t paints;   // the read's paints before the trace
    uint64_t charged;  // trace pixels charged
    uint16_t tileLeft, tileTop, tileRight, tileBottom;   // both ends included
};

// The row-change map of the image being read: per band of 64 columns, one
// bit per row, set when the row's bytes in the band differ from the row
// before (always for row 0). Images whose map would not fit are read
// without one.
inline constexpr uint32_t kRowChangeWords = 64 * 1024;
inline constexpr uint32_t kRowChangeBand = 64;

// Columns of a 1-bit image kept turned into rows, a band of 32 columns at a
// time (each column's pixels as the bits of consecutive words), for the
// column lists of a read with a row-change map: up to kColumnTileSlots
// bands, as many as kColumnTileWords words hold.
inline constexpr uint32_t kColumnTileWords = 64 * 1024;
inline constexpr uint32_t kColumnTileSlots = 64;

// The line decodes the reading of one candidate (with the search in the
// other direction across its box) may spend: bar starts tried on the lines
// across it and neighbouring lines loaded to retry a character. A clean symbol needs a few hundred, a noisy one read with
// retries up to some forty thousand; a candidate in stripes, or a damaged
// symbol read with retries (every line retried on every other), millions.
inline constexpr uint32_t kDecodeBudget = 100000;
static_assert(1 + kEdgeMaxTransitions + 2 + kEdgeTail <= kEdgeCapacity);

// The work a read does, counted where it is done: pixels of the lines
// searched for candidates (scan lines and confirmation bands), pixels
// classified while tracing bars, steps of the lines sampled across
// candidates (and of the neighbouring lines loaded to retry a character),
// steps walked across boxes, and bar starts decoded on those lines.
struct ReadWork {
    uint64_t scanPixels, tracePixels, sampledSteps, walkSteps, lineDecodes;
};
// The last family of lines the search in the other direction read in vain
// (reader/read_driver.cpp): the reader's state just before and just after
// that decode, as the driver's spans of CallState lay it out, what the
// decode wrote before reading it, what it spent, and the box of its lines.
inline constexpr size_t kRepeatStateBytes = 2560;
inline constexpr size_t kRepeatWrittenBytes = 64;
struct RepeatMemo {
    bool valid;
    uint8_t before[kRepeatStateBytes];
    uint8_t after[kRepeatStateBytes];
    uint8_t written[kRepeatWrittenBytes];
    uint32_t decodes;
    uint64_t charged;
    ReadWork work;
    int64_t left, top, right, bottom;   // the pixels its lines read, with a margin
    uint32_t hits;                      // decodes not made again in the read
};

// A read's budget: so much work per pixel of its region, and a floor that
// small regions get whatever their size.
inline constexpr uint64_t kWorkPerPixel = 64;
inline constexpr uint64_t kWorkFloor = 1000000;

// Special character values of the decoders.
inline constexpr uint16_t InvalidChar = 0xFFFF;
inline constexpr uint16_t EndOfSymbol = 0xFFFE;
inline constexpr uint16_t StopPattern = 0xEEEE;

// Internal result code: a candidate was located but not accepted.
inline constexpr uint16_t kRejected = 0xFFF0;

// Symbology ids (ZORV_* in zorv32.h) plus the internal family id.
inline constexpr uint8_t UpcEanFamily = 10;

// Text buffers. Text is 256 bytes as the record defines; the vote slots and
// ScratchText are internal and sized to hold any text a decoder can produce.
inline constexpr uint32_t kTextSize = 256;
inline constexpr uint32_t kVoteSlots = 7;

struct Point {
    int32_t x;
    int32_t y;
};

// Per-depth point test, chosen once per walk by SelectPointTest.
using PointTestFn = uint32_t (*)(uint32_t x, uint32_t y);

// The 40-byte BITMAPINFOHEADER followed by 256 RGBQUAD entries (blue, green,
// red, reserved), 1064 bytes. A negative biHeight means line 0 is the top.
#pragma pack(push, 1)
struct DibHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
struct PaletteEntry {
    uint8_t blue, green, red, reserved;
};
struct PaletteInfoBlock {
    DibHeader header;
    PaletteEntry colours[256];
};
#pragma pack(pop)
static_assert(sizeof(DibHeader) == 40);
static_assert(sizeof(PaletteInfoBlock) == 1064);

// Writer records with the layouts of the platform's RECT and LOGFONTA
// (checked against them in writer/layout.cpp).
struct WriterRect {
    int32_t left, top, right, bottom;
};
struct WriterFont {
    int32_t lfHeight;
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(sizeof(WriterRect) == 16);
static_assert(sizeof(WriterFont) == 60);

// TextLine holds one text group, its characters separated by single spaces:
// a group of every byte of Text (255) needs 509 characters.
inline constexpr uint32_t kTextLineSize = 512;
// SymbolPatterns: one entry per drawn character; the longest symbol (Code 128
// at its 97-character capacity plus check, stop and closing entries) fits.
inline constexpr uint32_t kSymbolPatternCapacity = 128;

struct CallState {
    // ---- Image (from ImageInfo; validation) ----
    uint32_t ImageWidth;
    uint32_t ImageHeight;
    int32_t ImageStride;
    uint8_t* ImageBits;
    uint32_t LockedHandle;      // BitsHandle locked by this call, else 0
    uint16_t ImageBpp;
    uint8_t LsbFirst;
    uint8_t ZeroIsBar;
    uint32_t XDpi;
    uint32_t YDpi;

    // ---- Request (from BarcodeInfo; validation) ----
    uint8_t Operation;
    uint8_t Symbology;          // id to write; the reader stores the id found
    uint8_t Units;
    uint8_t CheckDigit;
    uint8_t ShowText;
    uint32_t Directions;
    uint32_t SymbologyMask;
    uint16_t ScanSpacing;
    uint16_t MinLength;
    uint16_t MaxLength;
    uint16_t TraceGapLimit;
    uint8_t* ResultArray;       // write position in the caller's array
    uint32_t MaxCount;
    uint32_t FoundCount;
    uint32_t Options;
    uint32_t BarColor;
    uint32_t SpaceColor;
    uint32_t OptionBit1;
    uint32_t OptionBit2;
    uint32_t OptionBit10;
    uint32_t OptionBit12;
    uint32_t BarWidthPixels;
    uint32_t Alignment;

    // ---- Region (pixels, clipped to the image) ----
    uint32_t RegionLeft;
    uint32_t RegionTop;
    uint32_t RegionWidth;
    uint32_t RegionHeight;

    // ---- Results ----
    uint32_t FoundLeft;
    uint32_t FoundTop;
    uint32_t FoundWidth;
    uint32_t FoundHeight;
    char Text[kTextSize];

    // ---- Colour model and point test (image/) ----
    uint32_t BarIndex;
    uint32_t SpaceIndex;
    PaletteInfoBlock PaletteInfo;
    uint8_t PaletteClass[256];
    uint8_t FirstPixelClass[256];
    uint8_t SecondPixelClass[256];
    PointTestFn PointTest;
    uint32_t PointRow;
    uint8_t* PointRowBits;
    uint8_t BitMasks[8];

    // ---- Class plane (image/class_plane) ----
    // While a read searches a class plane, which then is the image above:
    // the depth it classifies (0 while none is read), and the caller's
    // image, which the masks paint as well when PaintCaller is set.
    uint16_t PlaneOf;
    uint8_t PaintCaller;
    uint8_t CallerLsbFirst;
    uint8_t CallerZeroIsBar;
    uint8_t* CallerBits;
    int32_t CallerStride;
    uint32_t CallerSpaceIndex;
    // Tiles of a row (kPlaneTile pixels of it) are classified the first time
    // a stage reaches them: PlaneTileDone (one byte a tile, row by row, after
    // the plane's rows; PlaneTilesPerRow of them a row) tells which are (and
    // which the masks paint), and PlaneTilesLeft how many are not (0: the
    // whole plane is). The 8-bit classes as a threshold when they are one
    // (PlaneThreshold set).
    uint8_t* PlaneTileDone;
    uint32_t PlaneTilesLeft;    // (a plane of 2^32 tiles could not be allocated)
    uint32_t PlaneTilesPerRow;
    uint32_t PlaneLastRow;      // the row of the tiles classified last, UINT32_MAX for none
    uint8_t PlaneThreshold;
    uint8_t PlaneThresholdValue;
    uint8_t PlaneThresholdBelow;
    int32_t PlaneWeights[4];    // the 24-bit linear test: weights of the three bytes, and K

    // ---- Transition list ----
    uint32_t EdgeStore[kEdgeGuard + kEdgeCapacity];  // guard zeros, then Edges
    // The current list: EdgeStore + kEdgeGuard, or a kept line's list in
    // ColumnEdgePool while the line cache serves it in place.
    uint32_t* Edges;
    uint32_t LineLength;
    uint32_t EdgeEntries;
    uint32_t EdgeStart;
    uint32_t EdgeIndex;
    // Transitions of a block of scan columns, found row by row so that the
    // vertical search reads the image in its own order: column i of the
    // block at ColumnEdgePool + i * capacity, its count in ColumnEdgeCounts.
    // While a candidate's lines are decoded no search runs, and the pool
    // holds the line cache instead.
    uint32_t ColumnEdgePool[kColumnEdgePool];
    uint32_t ColumnEdgeCounts[kColumnBlock];
    LineCacheSlot LineCache[kLineCacheSlots];
    // Rows searched again before anything paints them take their kept list.
    RowListSlot RowLists[kRowListSlots];
    uint8_t RowListsOpen;
    LineStoreSlot LineStore[kLineStoreSlots];
    uint32_t LineStorePool[kLineStorePool];
    uint16_t LineStoreLive[kLineStoreSlots];
    uint32_t LineStoreLiveCount;
    uint32_t LineStoreUsed;         // pool entries taken
    uint32_t LineStoreGeneration;   // of the read
    uint8_t LineStoreOpen;          // 1 while the store serves
    TraceMemoSlot TraceMemo[kTraceMemoSlots];
    uint32_t TraceTileStamps[kTraceTiles];
    uint32_t TraceTilesAcross;      // tiles in a row of the image
    uint32_t TraceTileShift;
    uint32_t TracePaints;           // paints of the read so far
    uint32_t TraceMemoGeneration;   // of the read
    uint8_t TraceMemoOpen;          // 1 while the memo serves
    uint8_t TraceMemoArmed;         // 1 while a paint of the read opens it
    uint32_t LineCacheGeneration;   // of the candidate being decoded, 0 when none is
    uint32_t LineCacheOpen;         // 1 while the cache serves
    uint32_t LineCacheUsed;         // pool entries taken
    // The family of the kept lines, and how many families they have (0, 1,
    // or 2 for more than one); the steps of each line of CacheFamily.
    LineCacheFamily CacheFamily;
    uint32_t CacheFamilies;
    uint64_t CacheFamilySteps;
    // The row-change map: band b's bits at RowChangeWords + b * RowChangeStride;
    // RowChanges 0 = none, 1 = may be built in this read, 2 = built.
    uint32_t RowChangeWords[kRowChangeWords];
    uint32_t RowChangeStride;
    uint8_t RowChanges;
    // The turned column bands: slot i at ColumnTiles + i * 32 * RowChangeStride
    // holds band ColumnTileBand[i] - 1 (0 for none); ColumnTileSlotCount slots
    // are in use (0: the image's bands do not fit). Until a band is turned,
    // ColumnTileSpent[i] is the estimated work its columns' walks took since
    // band ColumnTileOwner[i] - 1 took the slot, ColumnTileCost[i] that of
    // turning it and ColumnTileVisited[i] the rows set in its map then.
    uint32_t ColumnTiles[kColumnTileWords];
    uint32_t ColumnTileBand[kColumnTileSlots];
    uint32_t ColumnTileOwner[kColumnTileSlots];
    uint32_t ColumnTileSpent[kColumnTileSlots];
    uint32_t ColumnTileCost[kColumnTileSlots];
    uint32_t ColumnTileVisited[kColumnTileSlots];
    uint32_t ColumnTileSlotCount;

    // ---- Reader (reader/) ----
    uint32_t GroupCounter;
    uint32_t ScanLinePos;
    uint32_t ScanColumnPos;
    uint32_t FoundDirection;
    Point BoxCorners[4];
    Point MarginLines[4];       // N1, N2, F1, F2
    int32_t ScanStartX;
    int32_t ScanStartY;
    int32_t ScanEndX;
    int32_t ScanEndY;
    int32_t StepToX;
    int32_t StepToY;
    uint32_t LineCount;
    uint32_t LineOffset;
    uint32_t ScanLineIndex;
    char ScratchText[kTextSize];
    char VoteText[kVoteSlots][kTextSize];
    uint8_t VoteSymbology[kVoteSlots];
    uint32_t VoteResult[kVoteSlots];
    uint32_t Votes[kVoteSlots];
    // Per slot: the line of the family its first read came from, and whether
    // a read from another line has voted for it too.
    uint32_t VoteLine[kVoteSlots];
    bool VoteSeenTwice[kVoteSlots];
    // The line of the family (counted from line 0) whose decode gave the
    // read DecodeLines returned, and whether the line being decoded starts
    // on the image's border (what lies before a symbol there may have been
    // cut off; a line decoded on its own is taken as all there is).
    uint32_t ReadLine;
    bool LineStartsAtBorder;  // true at rest

    // ---- Decoders (symbologies/) ----
    uint32_t CandidateStart;
    uint32_t CharWidth;
    uint32_t CharWidthMin;
    uint32_t CharWidthMax;
    uint16_t CharValue;
    uint16_t CharValue2;
    uint32_t BarRef;
    uint32_t SpaceRef;
    uint32_t GuardBarMax;
    uint32_t GuardSpaceMax;
    uint32_t ResyncPos;
    uint32_t ResyncLine;
    uint32_t CurrentLine;
    uint32_t RetryCount;
    // The farthest group line a retry of the line being decoded aimed at
    // (ResyncLine + RetryCount, before a mirror), set to the reader's line
    // before its decode; left there, the line was decoded from its own list.
    uint32_t RetryReach;
    // The resync position and wanted kind (bar start or not) the last
    // retry's line was loaded for.
    uint32_t RetryPos, RetryWant;
    // The entry the last retry's search found: the next search starts there.
    uint32_t RetryIndex;
    // Family lines AlikeFirst..AlikeLast, each found with the same pixels
    // as the next, while the line cache's generation is AlikeGeneration.
    uint32_t AlikeGeneration, AlikeFirst, AlikeLast;
    // What is left of kDecodeBudget for the candidate being read (reader/);
    // whole between candidates.
    uint32_t DecodeBudget;  // kDecodeBudget at rest
    // The work of the read in progress (reader/work_meter.h): what is left
    // of its budget, unlimited outside a read, and what it has done so far.
    uint64_t WorkLeft;  // UINT64_MAX at rest
    ReadWork Work;
    RepeatMemo Repeat;

    // ---- Entry points (api/) ----
    ImageInfo LocalImageInfo;

    // ---- Writer (writer/) ----
    // The drawing state of a write, valid while DrawOnScratch runs. The
    // handles are the platform's drawing objects, held opaque here.
    void* DrawingContext;       // context with the scratch image selected
    void* BarBrush;             // solid black
    void* SpaceBrush;           // solid white
    void* FontHandle;           // TextFont while text is drawn, else 0
    void* SavedFont;            // the font it replaced in the context
    WriterRect SymbolRect;      // left/right walk along the bars while drawing
    uint32_t ModulePixels;      // mw, pixels per module
    WriterFont TextFont;
    char TextLine[kTextLineSize];
    uint16_t SymbolPatterns[kSymbolPatternCapacity];
    uint32_t SymbolPatternCount;
};

// The one library-wide instance.
extern CallState State;

}  // namespace zorv
