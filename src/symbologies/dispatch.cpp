// Decode dispatch: offers each candidate bar start to the enabled symbology
// families in their fixed order, and lets a full decode continue on a
// neighbouring line of the multi-line family when a character fails.
#include "symbologies/dispatch.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "api/call_state.h"
#include "image/class_plane.h"
#include "image/hot_paths.h"
#include "reader/line_cache.h"
#include "reader/line_step.h"
#include "reader/work_meter.h"
#include "symbologies/catalogue.h"
#include "symbologies/decoders.h"
#include "symbologies/start_tests.h"

namespace zorv {

namespace {

// The first step of both dispatch routines: 48 when the candidate bar has no
// end inside the line (EdgeStart moves by one), else the candidate is taken
// and EdgeStart moves to the next bar start.
[[gnu::always_inline]] inline bool TakeCandidate() {
    CallState& s = State;
    if (s.EdgeIndex + 1 >= kEdgeCapacity || s.Edges[s.EdgeIndex + 1] >= s.LineLength) {
        s.Text[0] = '\0';
        s.EdgeStart += 1;
        return false;
    }
    s.CandidateStart = s.Edges[s.EdgeIndex];
    s.EdgeStart += 2;
    return true;
}

// A full decode of one family at the candidate, followed by the return to
// the reader's own line whatever the family left in Edges. The fast form
// passes over a family whose start certainly fails here (not tested when it
// has passed on this line).
template <uint16_t (*Decode)(), bool (*CannotStart)()>
[[gnu::always_inline]] inline uint16_t RunFullDecode(bool passed = false) {
    CallState& s = State;
    s.EdgeIndex = s.EdgeStart - 2;
    s.CurrentLine = s.ScanLineIndex;
    if (FastPaths() && !passed && CannotStart()) return 48;
    const uint16_t r = Decode();
    RestoreReaderLine();
    return r;
}

// The pixel at (x, y), inside the image, as its bytes hold it.
uint32_t RawPixel(uint32_t x, uint32_t y) {
    const uint8_t* row = State.ImageBits + static_cast<ptrdiff_t>(int64_t{y} * State.ImageStride);
    switch (State.ImageBpp) {
        case 1: return State.LsbFirst ? row[x >> 3] >> (x & 7) & 1 : row[x >> 3] >> (7 - (x & 7)) & 1;
        case 8: return row[x];
        default: {
            const uint8_t* p = row + size_t{x} * 3;
            return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
        }
    }
}

// Whether lines a and b of the current group are sampled from the same
// pixels, so that their transitions are the same: lines of a family of whole
// rows (or, at 1, 8 and 24 bits, columns) inside the image whose pixels over
// the line's stretch are equal. False whenever that is not plain.
bool GroupLinesAlike(uint32_t a, uint32_t b) {
    const CallState& s = State;
    const bool rows = s.ScanStartY == s.ScanEndY && s.StepToX == s.ScanStartX;
    const bool columns = s.ScanStartX == s.ScanEndX && s.StepToY == s.ScanStartY;
    if (rows == columns) return false;
    const int64_t sign = (rows ? s.StepToY - s.ScanStartY : s.StepToX - s.ScanStartX) < 0 ? -1 : 1;
    const int64_t across = rows ? s.ScanStartY : s.ScanStartX;
    const int64_t la = across + sign * (int64_t{s.LineOffset} + a), lb = across + sign * (int64_t{s.LineOffset} + b);
    const int64_t lines = rows ? s.ImageHeight : s.ImageWidth, length = rows ? s.ImageWidth : s.ImageHeight;
    if (la < 0 || lb < 0 || la >= lines || lb >= lines) return false;
    const int64_t p0 = rows ? s.ScanStartX : s.ScanStartY, p1 = rows ? s.ScanEndX : s.ScanEndY;
    if (p0 < 0 || p0 >= length) return false;
    const uint32_t lo = static_cast<uint32_t>(std::max<int64_t>(std::min(p0, p1), 0));
    const uint32_t hi = static_cast<uint32_t>(std::min<int64_t>(std::max(p0, p1), length - 1));
    // A class plane's tiles of both stretches (a line about to be retried
    // may not have been read yet).
    PlaneSpan(columns, static_cast<uint32_t>(la), lo, hi);
    PlaneSpan(columns, static_cast<uint32_t>(lb), lo, hi);
    if (rows) {
        // Whole bytes from the one holding pixel lo to the one holding pixel hi.
        const uint64_t first = uint64_t{lo} * s.ImageBpp / 8, last = (uint64_t{hi} * s.ImageBpp + s.ImageBpp - 1) / 8;
        const uint8_t* ra = s.ImageBits + static_cast<ptrdiff_t>(la * s.ImageStride);
        const uint8_t* rb = s.ImageBits + static_cast<ptrdiff_t>(lb * s.ImageStride);
        return std::memcmp(ra + first, rb + first, static_cast<size_t>(last - first + 1)) == 0;
    }
    if (s.ImageBpp != 1 && s.ImageBpp != 8 && s.ImageBpp != 24) return false;
    for (uint32_t y = lo; y <= hi; ++y)
        if (RawPixel(static_cast<uint32_t>(la), y) != RawPixel(static_cast<uint32_t>(lb), y)) return false;
    return true;
}

// GroupLinesAlike, remembering the lines found alike next to each other
// while a candidate's lines are decoded (nothing paints then): a run of
// lines each alike to the next are all alike, so a retry that walks along
// them compares their pixels once. Two kept lines whose lists differ in
// length are not alike, and their pixels are not compared.
[[gnu::always_inline]] inline bool GroupLinesAlikeKept(uint32_t a, uint32_t b) {
    CallState& s = State;
    if (s.LineCacheOpen == 0) return GroupLinesAlike(a, b);
    const uint32_t lo = s.LineOffset + std::min(a, b), hi = s.LineOffset + std::max(a, b);
    const bool kept = s.AlikeGeneration == s.LineCacheGeneration;
    if (kept && lo >= s.AlikeFirst && hi <= s.AlikeLast) return true;
    if (CachedLinesDiffer(lo, hi) || !GroupLinesAlike(a, b)) return false;
    if (hi != lo + 1) return true;   // lines between may differ
    if (kept && hi == s.AlikeFirst) {
        s.AlikeFirst = lo;
    } else if (kept && lo == s.AlikeLast) {
        s.AlikeLast = hi;
    } else {
        s.AlikeGeneration = s.LineCacheGeneration;
        s.AlikeFirst = lo;
        s.AlikeLast = hi;
    }
    return true;
}

// One family's verification at the candidate; the fast form passes over a
// family whose start certainly fails here (not tested when it has passed).
template <uint16_t (*Verify)(), bool (*CannotStart)()>
[[gnu::always_inline]] inline bool Verifies(bool passed = false) {
    CallState& s = State;
    s.EdgeIndex = s.EdgeStart - 2;
    if (FastPaths() && !passed && CannotStart()) return false;
    return Verify() == 0;
}

// The first of entries[0 .. count) at or after p (count when none is), in
// ascending entries, searched from `from` outwards in doubling steps and
// then by halving: a line next to the last one searched has its entry near
// the same place.
uint32_t FirstAtOrAfter(const uint32_t* entries, uint32_t count, uint32_t p, uint32_t from) {
    uint32_t lo, hi;   // the answer lies in [lo, hi]
    if (from < count && entries[from] < p) {
        lo = from + 1;
        uint32_t step = 1;
        while (step <= count - lo && entries[lo + step - 1] < p) {
            lo += step;
            step *= 2;
        }
        hi = std::min(lo + step - 1, count);
    } else {
        hi = std::min(from, count);
        uint32_t step = 1;
        while (step <= hi && entries[hi - step] >= p) {
            hi -= step;
            step *= 2;
        }
        lo = step <= hi ? hi - step + 1 : 0;
    }
    return static_cast<uint32_t>(std::lower_bound(entries + lo, entries + hi, p) - entries);
}

// Family line n found from the family's first and sampled (through the
// line cache).
[[gnu::always_inline]] inline uint32_t SampleFamilyLine(uint32_t n) {
    const CallState& s = State;
    int32_t x0 = s.ScanStartX, y0 = s.ScanStartY;
    int32_t x1 = s.ScanEndX, y1 = s.ScanEndY;
    LineStep step = LineStep::Towards(s.StepToX - s.ScanStartX, s.StepToY - s.ScanStartY);
    step.Advance(s.LineOffset + n, x0, y0, x1, y1);
    return SampleCachedLine(s.LineOffset + n, x0, y0, x1, y1);
}

// LoadScanLine, inlined where retries load lines.
[[gnu::always_inline]] inline void LoadGroupLine(uint32_t n) {
    CallState& s = State;
    // Every line of the family has the steps of its first; a kept line of
    // the cache's one family takes them from the family's note.
    uint32_t count;
    if (ServeKeptLine(s.LineOffset + n, count)) {
        s.EdgeEntries = count;
        CountWork(s.Work.sampledSteps, s.CacheFamilySteps);
        return;
    }
    s.EdgeEntries = SampleFamilyLine(n);
    CountWork(s.Work.sampledSteps, LineSteps(s.ScanStartX, s.ScanStartY, s.ScanEndX, s.ScanEndY));
}

}  // namespace

uint16_t VerifyCandidate() {
    CallState& s = State;
    if (!TakeCandidate()) return 48;
    const uint32_t mask = s.SymbologyMask;
    // The fast form first tells the first family whose test passes: most bar
    // starts pass none, and the families before it are passed over, leaving
    // the cursor where it stands.
    uint32_t first = kFirstCode39;
    if (FastPaths()) {
        first = FirstFamilyThatMayStart<false>(s.EdgeStart - 2, mask);
        if (first == 0) return 48;
    }
    // The first family is not tested again.
    if (first <= kFirstCode39 && (mask & MaskBit(kCode39)) &&
        Verifies<VerifyCode39, Code39CannotStart>(first == kFirstCode39))
        return 0;
    if (first <= kFirstCode128 && (mask & MaskBit(kCode128)) &&
        Verifies<VerifyCode128, Code128CannotStart>(first == kFirstCode128))
        return 0;
    if (first <= kFirstI2of5 && (mask & MaskBit(kI2of5)) &&
        Verifies<VerifyI2of5, I2of5CannotStart<false>>(first == kFirstI2of5))
        return 0;
    if (first <= kFirstUpcEan && (mask & kUpcEanMask) &&
        Verifies<VerifyUpcEan, UpcEanCannotStart<false>>(first == kFirstUpcEan))
        return 0;
    if ((mask & MaskBit(kCodabar)) && Verifies<VerifyCodabar, CodabarCannotStart<false>>(first == kFirstCodabar))
        return 0;
    return 48;
}

uint16_t DecodeNextCandidate() {
    CallState& s = State;
    s.EdgeIndex = s.EdgeStart;
    if (!TakeCandidate()) return 48;
    const uint32_t mask = s.SymbologyMask;
    // As in VerifyCandidate. A family passed over leaves the cursor at the
    // candidate and CurrentLine at the reader's line, as the first decode
    // that runs sets them again.
    uint32_t first = kFirstCode39;
    if (FastPaths() && (mask & kAnyFamilyMask) != 0) {
        first = FirstFamilyThatMayStart<true>(s.EdgeStart - 2, mask);
        if (first == 0) {
            s.CurrentLine = s.ScanLineIndex;
            return 48;
        }
    }
    uint16_t r;
    // A clean (0) or unconfirmed (42) read of one family ends the trial here.
    if (first <= kFirstCode39 && (mask & MaskBit(kCode39))) {
        r = RunFullDecode<DecodeCode39, Code39CannotStart>(first == kFirstCode39);
        if (r == 0 || r == 42) return r;
    }
    if (first <= kFirstCode128 && (mask & MaskBit(kCode128))) {
        r = RunFullDecode<DecodeCode128, Code128CannotStart>(first == kFirstCode128);
        if (r == 0 || r == 42) return r;
    }
    if (first <= kFirstI2of5 && (mask & MaskBit(kI2of5))) {
        r = RunFullDecode<DecodeI2of5, I2of5CannotStart<true>>(first == kFirstI2of5);
        if (r == 0 || r == 42) return r;
    }
    if (first <= kFirstUpcEan && (mask & kUpcEanMask)) {
        r = RunFullDecode<DecodeUpcEan, UpcEanCannotStart<true>>(first == kFirstUpcEan);
        if (r == 0 || r == 42) return r;
    }
    if (mask & MaskBit(kCodabar)) {
        r = RunFullDecode<DecodeCodabar, CodabarCannotStart<true>>(first == kFirstCodabar);
        if (r == 0 || r == 42) return r;
    }
    return 48;
}

void SetVerifiedCandidate(uint32_t end, uint8_t symbology) {
    CallState& s = State;
    s.FoundLeft = s.CandidateStart;
    s.FoundTop = s.ScanLinePos;
    s.FoundWidth = end - s.CandidateStart;
    s.FoundHeight = 0;
    s.Symbology = symbology;
}

void RestoreReaderLine() {
    CallState& s = State;
    if (s.CurrentLine != s.ScanLineIndex) {
        LoadScanLine(s.ScanLineIndex);
        s.CurrentLine = s.ScanLineIndex;
    }
}

uint32_t RetryNeighbourLine(uint32_t wantBarStart) {
    CallState& s = State;
    if (!s.OptionBit2) return 0;
    for (;;) {
        s.RetryCount += 1;
        if (s.RetryCount >= s.LineCount) return 0;
        if (!SpendDecode()) return 0;   // the candidate's work bound is spent
        // The lines after the last good one in turn, then those before it,
        // mirrored from the end of the group.
        uint32_t line = s.ResyncLine + s.RetryCount;
        s.RetryReach = std::max(s.RetryReach, line);
        if (line >= s.LineCount) line = s.LineCount - s.RetryCount - 1;
        const uint32_t failed = s.CurrentLine;
        s.CurrentLine = line;
        // From the second retry on, the character failed on a line loaded
        // here. Where it was loaded for the same ResyncPos and kind (a
        // UPC/EAN centre guard met on it moves both, and the next line's
        // decode ends at the guard's end), a line of the same pixels has the
        // same transitions, gives the same cursor, and fails the same way.
        // It is passed over, its work counted as if it had been loaded
        // (Edges already holds its list).
        const bool sameCursor = s.RetryCount >= 2 && s.RetryPos == s.ResyncPos && s.RetryWant == wantBarStart;
        s.RetryPos = s.ResyncPos;
        s.RetryWant = wantBarStart;
        if (FastPaths() && sameCursor && GroupLinesAlikeKept(failed, line)) {
            int32_t x0 = s.ScanStartX, y0 = s.ScanStartY, x1 = s.ScanEndX, y1 = s.ScanEndY;
            CountWork(s.Work.sampledSteps, LineSteps(x0, y0, x1, y1));
            if (WorkSpent()) return 0;
            continue;
        }
        LoadGroupLine(line);
        if (WorkSpent()) return 0;   // the read's work bound is spent

        // An empty line (a start outside the image) or one without a single
        // transition cannot continue the symbol: try the next one.
        const uint32_t entries = s.EdgeEntries;
        if (entries < 6 || entries > kEdgeCapacity) continue;

        // First entry at or after the resync position; the search ends at
        // the first closing entry, and a line that ends before the position
        // cannot continue the symbol either.
        const uint32_t p = s.ResyncPos;
        const uint32_t lastSearch = entries - 4;
        uint32_t k = 0;
        if (FastPaths()) {   // the entries ascend: a search from the last one found finds the same one
            k = FirstAtOrAfter(s.Edges, lastSearch, p, s.RetryIndex);
            s.RetryIndex = k;
        } else {
            while (k < lastSearch && s.Edges[k] < p) ++k;
        }
        if (s.Edges[k] < p) continue;   // the whole line lies before the resync position

        const bool wantOdd = wantBarStart != 0;
        if (((k & 1) != 0) == wantOdd) {
            // k itself has the wanted kind; the other candidate is k - 2.
            s.EdgeIndex = (k >= 2 && p - s.Edges[k - 2] < s.Edges[k] - p) ? k - 2 : k;
        } else {
            s.EdgeIndex = (k >= 1 && p - s.Edges[k - 1] < s.Edges[k + 1] - p) ? k - 1 : k + 1;
        }
        return 1;
    }
}

uint32_t SampleGroupLine(uint32_t n) {
    uint32_t count;
    if (ServeKeptLine(State.LineOffset + n, count)) return count;   // its ends need not be found
    return SampleFamilyLine(n);
}

void LoadScanLine(uint32_t n) { LoadGroupLine(n); }

}  // namespace zorv
