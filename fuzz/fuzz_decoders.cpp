// The decode dispatch and every symbology decoder on an arbitrary transition
// list, laid out as the extractors lay it out: the guard zeros before Edges,
// entry 0, ascending transitions (at most kEdgeMaxTransitions), then
// kEdgeTail entries equal to the line length. The list is offered bar start
// by bar start first to the verification, as the scan-line search does, and
// then to the full decode, as the line family does.
//
// Without neighbour-line retries nothing reloads Edges during a decode, so
// everything past the closing entries is poisoned: a decoder that reads past
// them (an older line, in a real read) fails at once. With retries the runs
// are also painted into the rows of a small image, each row shifted, and the
// family of lines walks down that image.
//
// Input: DecoderParams, then the runs: the leading space (may be 0: the line
// starts inside a bar), then alternating bar and space widths of 1 or more.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/call_state.h"
#include "image/colour.h"
#include "image/point_test.h"
#include "symbologies/dispatch.h"
#include "zorv32.h"

using namespace zorv;

namespace {

#pragma pack(push, 1)
struct DecoderParams {
    uint32_t symbologyMask;
    uint8_t flags;         // kCheckDigit, kUnconfirmed, kRetry, kKeepCheck, kWideRuns
    uint8_t minLength;
    uint8_t maxLength;
    uint8_t lines;         // % 16 + 1: lines of the family (rows of the image)
    uint8_t jitter;        // signed shift of row y of the image: jitter * y / 8
    uint8_t modulus;       // run = byte % modulus + 1 (0: byte + 1)
    uint16_t trailing;     // space after the last run
    uint16_t scanLinePos;
};
#pragma pack(pop)
enum : uint8_t { kCheckDigit = 1, kUnconfirmed = 2, kRetry = 4, kKeepCheck = 8, kWideRuns = 16 };

constexpr uint32_t kImageWidthLimit = 16384;
constexpr uint32_t kCursorLimit = kEdgeCapacity - kEdgeReserve;

// Stops the run at a broken expectation, naming its line.
void Check(bool condition, int line = __builtin_LINE()) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_decoders: check at line %d failed\n", line);
    std::abort();
}

// The text a decode leaves must end inside Text.
void CheckText() { Check(std::memchr(State.Text, 0, kTextSize) != nullptr); }

// A 1-bit image, bar = 1, holding the runs on every row, row y shifted by
// jitter * y / 8 pixels; its lines are the family the retries walk.
struct RetryImage {
    std::vector<uint8_t> bits;

    RetryImage(const std::vector<uint32_t>& positions, uint32_t length, const DecoderParams& p) {
        const uint32_t width = std::min(length, kImageWidthLimit);
        const uint32_t height = p.lines % 16 + 1;
        const uint32_t stride = (width + 31) / 32 * 4;
        bits.assign(size_t{stride} * height, 0);
        for (uint32_t y = 0; y < height; ++y) {
            const int64_t shift = static_cast<int8_t>(p.jitter) * int64_t{y} / 8;
            uint8_t* row = bits.data() + size_t{y} * stride;
            for (size_t i = 0; i + 1 <= positions.size(); i += 2) {
                const int64_t from = positions[i] + shift;
                const int64_t to = (i + 1 < positions.size() ? positions[i + 1] : length) + shift;
                for (int64_t x = std::max<int64_t>(from, 0); x < to && x < width; ++x)
                    row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80u >> (x % 8)));
            }
        }
        State.ImageWidth = width;
        State.ImageHeight = height;
        State.ImageStride = static_cast<int32_t>(stride);
        State.ImageBits = bits.data();
        State.ImageBpp = 1;
        State.ZeroIsBar = 0;
        State.LsbFirst = 0;
        State.Operation = 0;
        State.BarColor = 0;
        State.SpaceColor = 0xFFFFFFFF;
        ImageInfo info{};
        info.bmWidth = width;
        info.bmHeight = height;
        info.bmWidthBytes = stride;
        info.bmPlanes = 1;
        info.bmBitsPixel = 1;
        SetupColours(&info);
        SelectPointTest();

        // Line n of the family is row n, from the left edge to the length.
        State.ScanStartX = 0;
        State.ScanStartY = 0;
        State.ScanEndX = static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX));
        State.ScanEndY = 0;
        State.StepToX = 0;
        State.StepToY = static_cast<int32_t>(height - 1);
        State.LineOffset = 0;
        State.LineCount = height;
    }
};

// Writes the list into Edges as an extractor does; returns the end of the
// closing entries and tail.
uint32_t LoadList(const std::vector<uint32_t>& positions, uint32_t length) {
    uint32_t* e = State.Edges;
    std::memset(State.EdgeStore, 0, sizeof State.EdgeStore);
    e[0] = 0;
    for (size_t i = 0; i < positions.size(); ++i) e[1 + i] = positions[i];
    const uint32_t count = static_cast<uint32_t>(1 + positions.size() + 4);
    for (uint32_t i = 0; i < kEdgeTail; ++i) e[count - 4 + i] = length;
    State.LineLength = length;
    State.EdgeEntries = count;
    return count - 4 + kEdgeTail;
}

// Poisons Edges from entry `from` (rounded up to a whole shadow granule) to
// the end of the array; returns the poisoned range for unpoisoning.
struct Poison {
    uint8_t* begin = nullptr;
    size_t size = 0;

    explicit Poison(uint32_t from) {
        auto at = reinterpret_cast<uintptr_t>(State.Edges + from);
        at = (at + 7) & ~uintptr_t{7};
        const auto end = reinterpret_cast<uintptr_t>(State.Edges + kEdgeCapacity);
        if (at >= end) return;
        begin = reinterpret_cast<uint8_t*>(at);
        size = end - at;
        ASAN_POISON_MEMORY_REGION(begin, size);
    }
    ~Poison() {
        if (begin != nullptr) ASAN_UNPOISON_MEMORY_REGION(begin, size);
    }
};

void SetRequest(const DecoderParams& p) {
    State.SymbologyMask = p.symbologyMask;
    State.CheckDigit = (p.flags & kCheckDigit) ? 1 : 0;
    State.OptionBit1 = (p.flags & kUnconfirmed) ? 1 : 0;
    State.OptionBit2 = (p.flags & kRetry) ? 1 : 0;
    State.OptionBit12 = (p.flags & kKeepCheck) ? 1 : 0;
    State.MinLength = p.minLength == 0 ? 4 : p.minLength;
    State.MaxLength = p.maxLength < State.MinLength ? 63 : p.maxLength;
    State.ScanLinePos = p.scanLinePos;
    State.Directions = 1;
    State.ScanLineIndex = 0;
    State.CurrentLine = 0;
    State.RetryCount = 0;
    State.LineCount = 1;
    State.LineOffset = 0;
    std::memset(State.Text, 0, kTextSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecoderParams p{};
    const size_t head = std::min(size, sizeof p);
    std::memcpy(&p, data, head);
    data += head;
    size -= head;

    // Ascending transitions from the runs: the leading space may be empty,
    // every later element is at least one sample wide.
    const bool wide = p.flags & kWideRuns;
    std::vector<uint32_t> positions;
    uint64_t pos = 0;
    bool first = true;
    while (size >= (wide ? 2u : 1u) && positions.size() < kEdgeMaxTransitions) {
        uint32_t v = data[0];
        if (wide) v |= uint32_t{data[1]} << 8;
        data += wide ? 2 : 1;
        size -= wide ? 2 : 1;
        const uint32_t run = first ? v : (p.modulus != 0 ? v % p.modulus : v) + 1;
        first = false;
        pos += run;
        if (pos >= UINT32_MAX / 2) break;
        if (!positions.empty() && pos == positions.back()) continue;
        positions.push_back(static_cast<uint32_t>(pos));
    }
    // A leading space of 0 puts the first bar start at 0, as a line that
    // starts inside a bar has it.
    const uint32_t last = positions.empty() ? 0 : positions.back();
    const uint32_t length = last + std::max<uint32_t>(p.trailing, 1);

    SetRequest(p);
    const bool retry = State.OptionBit2 != 0;
    std::vector<RetryImage> image;
    if (retry) image.emplace_back(positions, length, p);

    // The verification, bar start by bar start.
    {
        const uint32_t end = LoadList(positions, length);
        Poison poison(retry ? kEdgeCapacity : end);
        State.EdgeStart = 1;
        while (State.EdgeStart < kCursorLimit && uint64_t{State.Edges[State.EdgeStart]} + 50 < State.LineLength) {
            const uint32_t before = State.EdgeStart;
            State.EdgeIndex = State.EdgeStart;
            const uint16_t r = VerifyCandidate();
            Check(r == 0 || r == 48);
            Check(State.EdgeStart > before);
            if (r == 0) Check(State.FoundLeft == State.CandidateStart && State.FoundHeight == 0);
        }
    }

    // The full decode, as the line family runs it on its first line.
    {
        const uint32_t end = LoadList(positions, length);
        Poison poison(retry ? kEdgeCapacity : end);
        State.EdgeStart = 1;
        while (State.EdgeStart < kCursorLimit && uint64_t{State.Edges[State.EdgeStart]} + 50 < State.LineLength) {
            const uint32_t before = State.EdgeStart;
            State.RetryCount = 0;
            const uint16_t r = DecodeNextCandidate();
            Check(r == 0 || r == 42 || r == 48);
            Check(State.EdgeStart > before);
            // Every decode leaves the reader's own line in Edges.
            Check(State.CurrentLine == State.ScanLineIndex);
            CheckText();
            if (r != 48 && std::getenv("ZORV_FUZZ_VERBOSE"))
                std::fprintf(stderr, "decode: %u, symbology %u, text %s\n", r, State.Symbology, State.Text);
        }
    }
    return 0;
}
