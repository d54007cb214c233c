// Image access and line sampling on arbitrary small images of 1, 4, 8 or 24
// bits per pixel (top-down or bottom-up, rows padded or not): the row and
// column extractors, the reversal of a list, and SampleLine and
// SampleSlantedLine between arbitrary points in and around the image.
//
// Each list is checked for its shape (entry 0 is 0, positions ascending and
// within the line, closing entries equal to the length, the count bounded),
// and whole rows and columns are checked against the point test pixel by
// pixel. The pixel buffer is exactly as large as the image, and the
// extractors write into lists of exactly kEdgeCapacity entries, so that
// AddressSanitizer sees any access outside either.
//
// Input: EdgeParams, then the pixel bytes (repeated to fill the image).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/call_state.h"
#include "image/colour.h"
#include "image/point_test.h"
#include "image/row_edges.h"
#include "reader/sample_line.h"
#include "zorv32.h"

using namespace zorv;

namespace {

#pragma pack(push, 1)
struct EdgeParams {
    uint8_t depth;         // % 4: 1, 4, 8, 24 bits per pixel
    uint8_t flags;         // kLsbFirst, kZeroIsBar, kBottomUp, kColours, kRuns
    uint16_t width;        // % kMaxWidth + 1
    uint8_t height;        // % kMaxHeight + 1
    uint8_t strideExtra;   // % 8 bytes after each row's pixels
    uint32_t barColor;     // kColours: the colours of a read, else the defaults
    uint32_t spaceColor;
    int16_t lines[4][4];   // x0, y0, x1, y1 of four sampled lines
    uint8_t scale;         // coordinates are multiplied by scale % 4 + 1
};
#pragma pack(pop)
enum : uint8_t { kLsbFirst = 1, kZeroIsBar = 2, kBottomUp = 4, kColours = 8, kRuns = 16 };

// Wide enough for rows of more transitions than a list can hold.
constexpr uint32_t kMaxWidth = 20000;
constexpr uint32_t kMaxHeight = 48;

// Stops the run at a broken expectation, naming its line.
void Check(bool condition, int line = __builtin_LINE()) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_edges: check at line %d failed\n", line);
    std::abort();
}

// Whether a list of count entries for a line of the given length has the
// shape every consumer relies on.
bool WellFormed(const uint32_t* list, uint32_t count, uint32_t length) {
    if (count == 0) {
        for (uint32_t i = 0; i < 16; ++i)
            if (list[i] != 0) return false;
        for (uint32_t i = 16; i < 20; ++i)
            if (list[i] != length) return false;
        return true;
    }
    if (count < 5 || count > 1 + kEdgeMaxTransitions + 5 || list[0] != 0) return false;
    // Strictly ascending up to the first entry equal to the length; a row
    // whose leading pixels were dropped reports the count of its extraction,
    // and the entries it no longer needs hold the length as well.
    for (uint32_t i = 1; i + 4 < count; ++i) {
        if (list[i] > length) return false;
        if (i > 1 && list[i] <= list[i - 1] && !(list[i] == length && list[i - 1] == length)) return false;
    }
    for (uint32_t i = count - 4; i < count; ++i)
        if (list[i] != length) return false;
    return true;
}

// Checks the shape of a list, printing it when it is broken.
void CheckList(const uint32_t* list, uint32_t count, uint32_t length, int line = __builtin_LINE()) {
    if (WellFormed(list, count, length)) return;
    std::fprintf(stderr, "fuzz_edges: list of line %d, length %u, count %u:", line, length, count);
    for (uint32_t i = 0; i < std::min<uint32_t>(count + 20, 24); ++i) std::fprintf(stderr, " %u", list[i]);
    for (uint32_t i = 2; i + 4 < count; ++i)
        if ((list[i] <= list[i - 1] && list[i] != length) || list[i] > length) {
            std::fprintf(stderr, " ... [%u] %u %u %u", i - 1, list[i - 1], list[i], list[i + 1]);
            break;
        }
    std::fprintf(stderr, " ...");
    for (uint32_t i = count > 24 ? count - 8 : 24; i < count + 4; ++i) std::fprintf(stderr, " %u", list[i]);
    std::fprintf(stderr, "\n");
    std::abort();
}

// The transitions below length of a line whose pixel classes are given.
std::vector<uint32_t> Transitions(const std::vector<uint8_t>& classes) {
    std::vector<uint32_t> out;
    uint8_t last = 0;
    for (uint32_t i = 0; i < classes.size(); ++i) {
        if (classes[i] != last) out.push_back(i);
        last = classes[i];
    }
    return out;
}

// The entries of a list below length that the extractor recorded, when it
// did not stop at the transition limit.
bool SameTransitions(const uint32_t* list, uint32_t count, uint32_t length, const std::vector<uint32_t>& expected) {
    if (count == 0) return expected.empty();
    if (count - 5 >= kEdgeMaxTransitions) return true;   // cut at the limit
    std::vector<uint32_t> got;
    for (uint32_t i = 1; i + 4 < count && list[i] < length; ++i) got.push_back(list[i]);
    // A bar starting at 0 appears as entry 1 = 0 in both.
    return got == expected;
}

struct Image {
    std::vector<uint8_t> bits;
    uint32_t width, height, stride;
    uint16_t bpp;
};

void Install(Image& img, const EdgeParams& p) {
    const bool bottomUp = p.flags & kBottomUp;
    State.ImageWidth = img.width;
    State.ImageHeight = img.height;
    State.ImageStride = bottomUp ? -int32_t(img.stride) : int32_t(img.stride);
    State.ImageBits = img.bits.data() + (bottomUp ? size_t{img.height - 1} * img.stride : 0);
    State.ImageBpp = img.bpp;
    State.ZeroIsBar = (p.flags & kZeroIsBar) ? 1 : 0;
    State.LsbFirst = (p.flags & kLsbFirst) ? 1 : 0;
    State.Operation = 0;
    State.BarColor = (p.flags & kColours) ? p.barColor : 0;
    State.SpaceColor = (p.flags & kColours) ? p.spaceColor : 0xFFFFFFFF;
    ImageInfo info{};
    info.bmWidth = img.width;
    info.bmHeight = img.height;
    info.bmWidthBytes = img.stride;
    info.bmPlanes = 1;
    info.bmBitsPixel = img.bpp;
    info.LsbFirst = State.LsbFirst;
    info.ZeroIsBar = State.ZeroIsBar;
    SetupColours(&info);
    SelectPointTest();
}

const uint8_t* LineAddress(uint32_t y) { return State.ImageBits + ptrdiff_t(int64_t{y} * State.ImageStride); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr uint16_t kDepths[] = {1, 4, 8, 24};
    EdgeParams p{};
    const size_t head = std::min(size, sizeof p);
    std::memcpy(&p, data, head);
    data += head;
    size -= head;

    Image img;
    img.bpp = kDepths[p.depth % 4];
    img.width = p.width % kMaxWidth + 1;
    // Wide images stay short, so that an input runs quickly.
    img.height = p.height % (img.width > 2048 ? 4 : kMaxHeight) + 1;
    const uint32_t rowBytes = (img.width * img.bpp + 7) / 8;
    img.stride = rowBytes + p.strideExtra % 8;
    // The last row only as long as its pixels: nothing past them is ours.
    img.bits.resize(size_t{img.height - 1} * img.stride + rowBytes);
    if (size != 0) {
        if (p.flags & kRuns) {
            // Busy rows: every payload bit is one 1-bit pixel's worth of
            // alternation, the bytes repeated.
            for (size_t i = 0; i < img.bits.size(); ++i)
                img.bits[i] = static_cast<uint8_t>(data[i % size] ^ (i % 2 ? 0xAA : 0x55));
        } else {
            for (size_t i = 0; i < img.bits.size(); ++i) img.bits[i] = data[i % size];
        }
    }
    Install(img, p);

    // Exactly kEdgeCapacity entries: an extractor writing past them is caught.
    std::vector<uint32_t> list(kEdgeCapacity);
    std::vector<uint8_t> classes;

    // Rows: the whole row against the point test, and the row reversed.
    const uint32_t rowStep = std::max<uint32_t>(1, img.height / 6);
    for (uint32_t y = 0; y < img.height; y += rowStep) {
        const uint32_t n = RowEdges(LineAddress(y), list.data(), img.width, img.bpp, State.ZeroIsBar, State.LsbFirst);
        CheckList(list.data(), n, img.width);
        // A 4-bit row is taken in whole bytes, high nibble first whatever
        // LsbFirst says (which orders the nibbles of points and columns).
        const bool fourBit = img.bpp == 4;
        if (!fourBit || !State.LsbFirst) {
            const uint32_t examined = fourBit ? img.width & ~1u : img.width;
            classes.resize(examined);
            for (uint32_t x = 0; x < examined; ++x) classes[x] = static_cast<uint8_t>(IsBarPixel(x, y));
            Check(SameTransitions(list.data(), n, examined, Transitions(classes)));
        }
        if (n != 0) {
            // A row ending inside a bar gains a bar start at 0 and one entry
            // (at index n, which the caller counts).
            const bool endsInBar = (n - 5) % 2 == 1;
            ReverseEdges(list.data(), img.width, n);
            CheckList(list.data(), endsInBar ? n + 1 : n, img.width);
        }
    }

    // Columns, likewise.
    const uint32_t columnStep = std::max<uint32_t>(1, img.width / 8);
    for (uint32_t x = 0; x < img.width; x += columnStep) {
        const uint8_t* start = LineAddress(0) + size_t{x} * img.bpp / 8;
        const uint32_t n = ColumnEdges(start, list.data(), State.ImageStride, img.height, x, img.bpp, State.ZeroIsBar,
                                       State.LsbFirst);
        CheckList(list.data(), n, img.height);
        classes.resize(img.height);
        for (uint32_t y = 0; y < img.height; ++y) classes[y] = static_cast<uint8_t>(IsBarPixel(x, y));
        Check(SameTransitions(list.data(), n, img.height, Transitions(classes)));
    }

    // Lines between arbitrary points, into Edges.
    const int32_t scale = p.scale % 4 + 1;
    for (const auto& l : p.lines) {
        const int32_t x0 = l[0] * scale, y0 = l[1] * scale, x1 = l[2] * scale, y1 = l[3] * scale;
        const uint32_t length = static_cast<uint32_t>(
            std::max(std::llabs(int64_t{x1} - x0), std::llabs(int64_t{y1} - y0)));
        if (std::getenv("ZORV_FUZZ_VERBOSE"))
            std::fprintf(stderr, "line %d,%d - %d,%d in %ux%u\n", x0, y0, x1, y1, img.width, img.height);
        // A row read right to left starts its extraction at the byte holding
        // x1, and its list then also covers the pixels of that byte before x1
        // (an empty list closes with the line's own length).
        uint32_t rowLength = length;
        if (y0 == y1 && x1 < x0 && x1 >= 0) {
            const int32_t perByte = img.bpp == 1 ? 8 : img.bpp == 4 ? 2 : 1;
            rowLength = static_cast<uint32_t>(x0 - x1 / perByte * perByte);
        }
        uint32_t n = SampleLine(x0, y0, x1, y1);
        CheckList(State.Edges, n, n == 0 ? length : rowLength);
        n = SampleSlantedLine(x0, y0, x1, y1);
        CheckList(State.Edges, n, length);
    }
    return 0;
}
