// Shared pieces of the fuzz targets: the parameter blocks an input starts
// with, a BarcodeInfo allocated only as far as its StructSize reaches, and
// caller images whose buffers are exactly as large as their records say,
// so that AddressSanitizer sees every access outside them.
//
// An input is a parameter block (missing bytes read as 0) followed by a
// payload. The targets use only the public interface of the library.
#ifndef ZORV_FUZZ_SUPPORT_H
#define ZORV_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zorv32.h"
#include "zorv32_platform.h"

namespace fuzz {

constexpr uint32_t kMaxSide = 2048;   // images are at most 2048 x 2048 pixels
// Images that are read hold at most this many pixels (fewer lines when
// wide): a read of a noisy image tries every bar start of every scan line,
// a failed character with neighbour-line retries samples every line of the
// candidate again,
// and with the sanitizers and the fuzzer's hooks a large one runs for
// minutes, which would stall the fuzzing.
constexpr uint64_t kMaxReadArea = uint64_t{1} << 16;

#pragma pack(push, 1)

// The image: geometry, depth and how its pixels reach the library.
struct ImageParams {
    uint16_t width;        // % kMaxSide + 1
    uint16_t height;       // % kMaxSide + 1
    uint8_t depth;         // index into the target's list of depths
    uint8_t strideExtra;   // % 8: bytes beyond the row's pixels
    uint8_t flags;         // kLsbFirst, kZeroIsBar, kByHandle, kTakeLines, and the
                           // record's oddities kShortStride, kMaskedStride, kOddDepth, kPlanes
    uint8_t background;    // fill byte of the pixels before drawing
    uint16_t xdpi;
    uint16_t ydpi;
};
enum : uint8_t { kLsbFirst = 1, kZeroIsBar = 2, kByHandle = 4, kTakeLines = 8 };
// ImageInfo fields that do not describe the buffer as it is: a stride one
// byte short of a row, the ignored bits 29 and 30 of the stride set, a depth
// taken from the background byte (only where it asks for no more bytes than
// the buffer's own depth, or is not a depth at all), two planes.
enum : uint8_t { kShortStride = 0x10, kMaskedStride = 0x20, kOddDepth = 0x40, kPlanes = 0x80 };

// The BarcodeInfo fields a caller sets.
struct RequestParams {
    uint8_t structSize;    // selects StructSize, see RecordSize
    uint8_t operation;
    uint8_t symbology;
    uint8_t units;
    uint8_t checkDigit;
    uint8_t showText;
    uint8_t directions;
    uint8_t lineSkip;
    uint8_t minLength;
    uint8_t maxLength;
    uint8_t maxCount;      // % 8 + 1 result entries for a read-several
    uint8_t textLength;    // bytes of Text taken from the payload; > 63: all 64, no zero
    uint16_t traceGap;
    uint16_t left, top, width, height;
    uint32_t symbologyMask;
    uint32_t options;
    uint32_t barColor;
    uint32_t spaceColor;
    uint32_t barWidth;
};

// Bars and spaces drawn from run lengths (see DrawRuns).
struct PatternParams {
    uint8_t mode;          // kRaw, kAcross, kDown; + kNoisy
    uint8_t skew;          // signed shift of the runs per 16 lines
    uint16_t start;        // where the first bar starts along the runs
    uint16_t bandStart;    // the lines that carry the pattern
    uint16_t bandLength;
    uint8_t modulus;       // run length = byte % modulus + 1 (0: % 256)
    uint8_t reserved;
};
enum : uint8_t { kRaw = 0, kAcross = 1, kDown = 2, kNoisy = 4 };

// A device-independent bitmap or a GDI bitmap (fuzz_dib).
struct DibParams {
    uint8_t source;        // kInfoHeader, kCoreHeader, kOtherHeader, kBitmap
    uint8_t flags;         // kLsbFirst, kByHandle, kRampPalette, kNoInitialBits
    int16_t width;         // % (kMaxSide + 1), sign kept
    int16_t height;
    uint16_t planes;       // taken XOR 1, so that 0 gives one plane
    uint16_t bitCount;     // 0..5 pick 1, 4, 8, 16, 24, 32; above that the value - 6
    uint32_t compression;
    uint32_t headerSize;   // kOtherHeader: the size field
    uint16_t xdpi, ydpi;
};
enum : uint8_t { kInfoHeader = 0, kCoreHeader = 1, kOtherHeader = 2, kBitmap = 3 };
enum : uint8_t { kRampPalette = 0x10, kNoInitialBits = 0x20 };

#pragma pack(pop)

// Reads a parameter block from the front of the input; bytes beyond the end
// of the input are 0.
template <typename T>
T Take(const uint8_t*& data, size_t& size) {
    T value{};
    const size_t n = size < sizeof value ? size : sizeof value;
    __builtin_memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

// A BarcodeInfo on the heap, as large as its StructSize allows a caller to
// make it: the fields a gate leaves out are not allocated at all.
class Record {
public:
    Record(const RequestParams& p, const uint8_t*& data, size_t& size);
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    BarcodeInfo* get() { return info_; }

private:
    BarcodeInfo* info_ = nullptr;
    ZorvResultEntry* results_ = nullptr;
};

// A caller's image of 1 to 32 bits per pixel: rows strideExtra bytes longer
// than their pixels, the last row only as long as its pixels, reached by
// bmBits or by a movable global memory handle.
class Image {
public:
    // maxArea bounds width x height by dropping lines.
    Image(const ImageParams& p, uint16_t bpp, uint64_t maxArea = UINT64_MAX);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ImageInfo* info() { return &info_; }
    // Whether an oddity makes the record one that every call must refuse
    // (a stride short of a row, two planes, no depth at all).
    bool refused() const { return refused_; }
    uint8_t* bits() { return bits_; }
    uint32_t stride() const { return stride_; }   // the buffer's own, whatever the record says
    size_t size() const { return size_; }

private:
    ImageInfo info_{};
    bool refused_ = false;
    uint32_t stride_ = 0;
    uint8_t* bits_ = nullptr;
    size_t size_ = 0;
    HGLOBAL handle_ = nullptr;
};

// The input of a read target: ImageParams, RequestParams, PatternParams,
// then the Text bytes the request takes and the payload, which fills the
// image (kRaw) or is drawn as bars and spaces across or down it. The image
// is 1, 4, 8 or 24 bits a pixel and at most kMaxReadArea pixels; the
// operation is a read of one (0) or of several (2).
class ReadCase {
public:
    ReadCase(const uint8_t* data, size_t size);
    BarcodeInfo* record() { return record_->get(); }
    Image& image() { return *image_; }

private:
    std::optional<Record> record_;
    std::optional<Image> image_;
};

// A raster to draw into: row y starts at bits + y * stride.
struct Raster {
    uint8_t* bits;
    size_t size;
    uint32_t width, height, stride;
    uint16_t bpp;
    bool lsbFirst;
};

// Sets one pixel to value (a palette index, or a 24-bit colour).
void PutPixel(const Raster& r, uint32_t x, uint32_t y, uint32_t value);

// Fills the raster with the payload repeated (kRaw, or the ground under a
// kNoisy pattern) or with spaceValue, then draws the payload as run lengths
// of alternating bars and spaces, bar first: along every line of the band
// (kAcross: rows, so the bars stand upright; kDown: columns), each line
// shifted by skew / 16 pixels per line.
void DrawPattern(const Raster& r, const PatternParams& p, const uint8_t* payload, size_t length,
                 uint32_t barValue, uint32_t spaceValue);

// What a caller allocates for a record of the given StructSize: the gated
// fields it covers, whole; never less than the fields every operation may
// write back (up to the end of Text).
size_t AllocatedSize(uint32_t structSize);

// The record's StructSize from a selector: the sizes at and around the
// gates, else the full record.
uint32_t RecordSize(uint8_t selector);

}  // namespace fuzz

#endif  // ZORV_FUZZ_SUPPORT_H
