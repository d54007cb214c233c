// The read driver: a horizontal pass and, when that finds nothing more, a
// vertical pass; each pass searches for barcode after barcode, paints every
// located candidate over, and narrows the region after every find. Read
// several stores each accepted barcode in the caller's result array.
#include "reader/read_driver.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "api/call_state.h"
#include "api/validate.h"
#include "image/hot_paths.h"
#include "image/row_changes.h"
#include "reader/box_trace.h"
#include "reader/line_cache.h"
#include "reader/mask.h"
#include "reader/reader.h"
#include "reader/scan_lines.h"
#include "reader/vote.h"
#include "reader/work_meter.h"

namespace zorv {

namespace {

constexpr uint32_t kEntrySize = 128;
// Candidates read across by the search in the other direction across one
// rejected box.
constexpr uint32_t kOtherDirectionReads = 4;
constexpr uint32_t kEntryTextSize = 64;

struct Region {
    uint32_t left, top, width, height;

    static Region Keep() { return {State.RegionLeft, State.RegionTop, State.RegionWidth, State.RegionHeight}; }

    void Restore() const {
        State.RegionLeft = left;
        State.RegionTop = top;
        State.RegionWidth = width;
        State.RegionHeight = height;
    }
};

int32_t Signed(uint64_t v) { return static_cast<int32_t>(std::min<uint64_t>(v, INT32_MAX)); }

// The line family of the multi-line pass: from the near margin line to the
// far one, or the other way round for a symbol read in the reversed direction.
void SetLineFamily(bool reversed) {
    const Point n1 = State.MarginLines[0], n2 = State.MarginLines[1];
    const Point f1 = State.MarginLines[2], f2 = State.MarginLines[3];
    const Point start = reversed ? f1 : n1, end = reversed ? n1 : f1, stepTo = reversed ? f2 : n2;
    State.ScanStartX = start.x;
    State.ScanStartY = start.y;
    State.ScanEndX = end.x;
    State.ScanEndY = end.y;
    State.StepToX = stepTo.x;
    State.StepToY = stepTo.y;
}

// The lines of the multi-line pass across a candidate's box.
struct LineFamily {
    int32_t startX, startY, endX, endY, stepToX, stepToY;

    static LineFamily Current() {
        return {State.ScanStartX, State.ScanStartY, State.ScanEndX, State.ScanEndY, State.StepToX, State.StepToY};
    }
    bool operator==(const LineFamily&) const = default;
};

// What the search in the other direction across one rejected box has looked
// at: the scan line of its last candidate, and the lines of the last box it
// read across in vain.
struct Examined {
    uint32_t line = 0;
    bool read = false;
    LineFamily family{};
    uint32_t reads = 0;   // candidates read across
};

uint16_t FindOriented(bool vertical, bool second = false, Examined* examined = nullptr);

// The last family the search in the other direction read across in vain,
// kept across the candidates that start that search (fast form only). A
// rejected candidate's strip is often painted away from that family's box,
// and the next candidate on the same rows locates, traces and reads the
// same family again. When the reader's state that the decode reads is byte
// for byte as it was when that family was read, and nothing has been
// painted near the family's lines since, the decode would end as it ended
// then: rejected, leaving the state it left then. That state is put back
// and the work charged as done instead.
//
// The parts of CallState compared and put back: everything but the image,
// the region searched and the found values (no decode decides by them; the
// caller sets the found values after it), the caches (edge lists, line
// cache, line store, row lists, plane tiles, point row), the vote slots and
// kept text (each decode clears or writes them before it reads them), what
// every decode writes before it reads it (kWritten), and the work meter.
struct StateSpan {
    size_t from, to;
};
constexpr StateSpan kCompared[] = {
    {offsetof(CallState, Operation), offsetof(CallState, RegionLeft)},
    {offsetof(CallState, Text), offsetof(CallState, PointRow)},
    {offsetof(CallState, BitMasks), offsetof(CallState, PlaneTileDone)},
    {offsetof(CallState, PlaneThreshold), offsetof(CallState, EdgeStore)},
    {offsetof(CallState, EdgeStart), offsetof(CallState, ColumnEdgePool)},
    {offsetof(CallState, GroupCounter), offsetof(CallState, LineCount)},
    {offsetof(CallState, ReadLine), offsetof(CallState, CharWidthMin)},
    {offsetof(CallState, CharValue), offsetof(CallState, BarRef)},
    {offsetof(CallState, GuardBarMax), offsetof(CallState, ResyncLine)},
    {offsetof(CallState, RetryCount), offsetof(CallState, RetryReach)},
    {offsetof(CallState, RetryPos), offsetof(CallState, AlikeGeneration)},
};
// What every such decode writes before it reads it: the length and count of
// its lines and where in the family they lie; the width bounds and
// references of a start character; the line it resynchronises on and the
// line loaded; the reach of its retries. Put back as the decode left them.
constexpr StateSpan kWritten[] = {
    {offsetof(CallState, LineLength), offsetof(CallState, EdgeStart)},
    {offsetof(CallState, LineCount), offsetof(CallState, ScratchText)},
    {offsetof(CallState, CharWidthMin), offsetof(CallState, CharValue)},
    {offsetof(CallState, BarRef), offsetof(CallState, GuardBarMax)},
    {offsetof(CallState, ResyncLine), offsetof(CallState, RetryCount)},
    {offsetof(CallState, RetryReach), offsetof(CallState, RetryPos)},
};

template <size_t N>
constexpr size_t SpanBytes(const StateSpan (&spans)[N]) {
    size_t n = 0;
    for (const StateSpan& span : spans) n += span.to - span.from;
    return n;
}

template <size_t N>
constexpr bool OutsideMemo(const StateSpan (&spans)[N]) {
    const size_t from = offsetof(CallState, Repeat), to = from + sizeof(RepeatMemo);
    for (const StateSpan& span : spans)
        if (span.from < to && span.to > from) return false;
    return true;
}

static_assert(SpanBytes(kCompared) <= kRepeatStateBytes && SpanBytes(kWritten) <= kRepeatWrittenBytes,
              "the spans outgrow the memo's room");
static_assert(OutsideMemo(kCompared) && OutsideMemo(kWritten), "the memo lies outside the spans it keeps");

// The spans of State, copied out one after another.
template <size_t N>
void CaptureSpans(const StateSpan (&spans)[N], uint8_t* out) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(&State);
    for (const StateSpan& span : spans) {
        std::memcpy(out, s + span.from, span.to - span.from);
        out += span.to - span.from;
    }
}

// The spans of State, put back from `in`.
template <size_t N>
void PutSpans(const StateSpan (&spans)[N], const uint8_t* in) {
    uint8_t* s = reinterpret_cast<uint8_t*>(&State);
    for (const StateSpan& span : spans) {
        std::memcpy(s + span.from, in, span.to - span.from);
        in += span.to - span.from;
    }
}

// The box of every line of the current family: from the first line to the
// one through StepTo, with a margin wider than a sampling reads past a line.
void NoteFamilyBox() {
    const CallState& s = State;
    const int64_t dx = int64_t{s.StepToX} - s.ScanStartX, dy = int64_t{s.StepToY} - s.ScanStartY;
    const int64_t xs[4] = {s.ScanStartX, s.ScanEndX, s.StepToX, s.ScanEndX + dx};
    const int64_t ys[4] = {s.ScanStartY, s.ScanEndY, s.StepToY, s.ScanEndY + dy};
    constexpr int64_t kMargin = 16;
    RepeatMemo& m = State.Repeat;
    m.left = *std::min_element(xs, xs + 4) - kMargin;
    m.right = *std::max_element(xs, xs + 4) + kMargin;
    m.top = *std::min_element(ys, ys + 4) - kMargin;
    m.bottom = *std::max_element(ys, ys + 4) + kMargin;
}

// DecodeAndVote(mask) for the search in the other direction: in the fast
// form, a repeat of the family kept in State.Repeat is not decoded again.
uint16_t DecodeAcrossOther(uint32_t mask) {
    if (!FastPaths()) return DecodeAndVote(mask);
    CallState& s = State;
    RepeatMemo& m = s.Repeat;
    uint8_t now[SpanBytes(kCompared)];
    CaptureSpans(kCompared, now);
    if (m.valid && s.WorkLeft > m.charged && s.DecodeBudget > m.decodes && std::memcmp(now, m.before, sizeof now) == 0) {
        PutSpans(kCompared, m.after);
        PutSpans(kWritten, m.written);
        s.DecodeBudget -= m.decodes;
        ReplayWork(m.charged, m.work);
        { const LineCacheScope pass; }   // as the decode's own scope leaves the cache
        ++m.hits;
        return kRejected;
    }
    const uint64_t left = s.WorkLeft;
    const ReadWork work = s.Work;
    const uint32_t budget = s.DecodeBudget;
    const uint16_t r = DecodeAndVote(mask);
    // Kept when it was rejected with work and line decodes left all along
    // (no charge fell short, no decode was refused).
    m.valid = r == kRejected && s.WorkLeft > 0 && s.DecodeBudget > 0;
    if (m.valid) {
        std::memcpy(m.before, now, sizeof now);
        CaptureSpans(kCompared, m.after);
        CaptureSpans(kWritten, m.written);
        m.decodes = budget - s.DecodeBudget;
        m.charged = left - s.WorkLeft;
        m.work = WorkSince(work);
        NoteFamilyBox();
    }
    return r;
}

}  // namespace

void ForgetRepeat(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    // A margin beyond the painters' own bounds, on top of the family box's.
    constexpr int64_t kReach = 16;
    RepeatMemo& m = State.Repeat;
    if (m.valid && x1 - kReach <= m.right && x2 + kReach >= m.left && y1 - kReach <= m.bottom &&
        y2 + kReach >= m.top)
        m.valid = false;
}

namespace {

// A symbol printed the other way round can be located, on the lines that
// meet it first, by a start pattern that another family's verification sees
// in its reversed bars; that candidate is then rejected and painted over, and
// the symbol with it. Before that happens, the lines that cross the rejected
// box are searched once in the other direction of the pass (if the caller
// allows it), so that the symbol is met from its own start. The lines that
// cross the symbol's quiet zones or its human-readable text meet fragments
// first, as the lines of the first direction did: a rejected candidate of
// this search does not end it, the search goes on from the next scan line.
// (Nothing is painted meanwhile, so the next lines often locate the same
// candidate again and trace the same box: its lines are not read again.)
// region is the search region of the rejected candidate's search; it is in
// force again afterwards. Returns the result of that search; on 0 or 42 the
// found values are its symbol's.
uint16_t SearchOtherDirection(bool vertical, const Region& region, uint32_t locatedDirection, uint32_t left,
                              uint32_t top, uint32_t width, uint32_t height) {
    const uint32_t directions = State.Directions;
    const uint32_t orientation = vertical ? 0xCu : 0x3u;
    const uint32_t other = directions & orientation & ~locatedDirection;
    if (other == 0 || width == 0 || height == 0) return kRejected;
    region.Restore();
    const Point corners[4] = {State.BoxCorners[0], State.BoxCorners[1], State.BoxCorners[2], State.BoxCorners[3]};
    // Only the lines across the box; each keeps its whole length in the region.
    if (vertical) {
        const uint64_t end = std::min<uint64_t>(uint64_t{left} + width, uint64_t{region.left} + region.width);
        State.RegionLeft = std::max(left, region.left);
        State.RegionWidth = end > State.RegionLeft ? static_cast<uint32_t>(end - State.RegionLeft) : 0;
    } else {
        const uint64_t end = std::min<uint64_t>(uint64_t{top} + height, uint64_t{region.top} + region.height);
        State.RegionTop = std::max(top, region.top);
        State.RegionHeight = end > State.RegionTop ? static_cast<uint32_t>(end - State.RegionTop) : 0;
    }
    const uint32_t spacing = State.ScanSpacing != 0 ? State.ScanSpacing : 1;
    uint16_t r = kRejected;
    Examined examined;
    // A symbol met from its own start is met on one of the first lines
    // across the box, after the fragments of its quiet zone and text, which
    // are rejected before they are read across; a box in noise or stripes
    // yields a new candidate on nearly every line, each with a box of its own
    // to read across. The candidates read across are bounded.
    while (examined.reads < kOtherDirectionReads && State.RegionWidth != 0 && State.RegionHeight != 0) {
        State.Directions = other;
        r = FindOriented(vertical, true, &examined);
        State.Directions = directions;
        if (r != kRejected) break;
        uint32_t& start = vertical ? State.RegionLeft : State.RegionTop;
        uint32_t& size = vertical ? State.RegionWidth : State.RegionHeight;
        const uint64_t end = uint64_t{start} + size;
        const uint64_t next = uint64_t{examined.line} + spacing;
        size = next < end ? static_cast<uint32_t>(end - next) : 0;
        start = static_cast<uint32_t>(std::min(next, end));
    }
    region.Restore();
    for (int i = 0; i < 4; ++i) State.BoxCorners[i] = corners[i];
    return r;
}

// One search for a candidate and its examination; rows (or columns when
// `vertical`), the roles of x and y exchanged between the two. `second`
// marks the search in the other direction across a rejected box, which
// keeps in `examined` what it has looked at.
// A located candidate, and the search in the other direction across its
// box if it is rejected, share one budget of line decodes (kDecodeBudget);
// a whole one is left for the next candidate and for the routines used on
// their own.
struct CandidateBudget {
    bool owner;
    explicit CandidateBudget(bool second) : owner(!second) {
        if (owner) State.DecodeBudget = kDecodeBudget;
    }
    ~CandidateBudget() {
        if (owner) State.DecodeBudget = kDecodeBudget;
    }
};

uint16_t FindOriented(bool vertical, bool second, Examined* examined) {
    const Region region = Region::Keep();
    uint16_t r = ScanLines();
    if (r != 0) {
        region.Restore();
        return r;
    }
    const CandidateBudget budget(second);

    // The candidate as the search left it, and the strip where the scan line met it.
    const uint32_t locatedDirection = State.FoundDirection;
    const uint32_t l0 = State.FoundLeft, t0 = State.FoundTop;
    const uint32_t located = vertical ? State.FoundHeight : State.FoundWidth;
    const uint32_t stripLength = std::max<uint32_t>(located, 50);
    const int32_t stripRight = vertical ? Signed(uint64_t{l0} + 4) : Signed(uint64_t{l0} + stripLength);
    const int32_t stripBottom = vertical ? Signed(uint64_t{t0} + stripLength) : Signed(uint64_t{t0} + 4);

    if (examined != nullptr) examined->line = vertical ? l0 : t0;
    const uint16_t spacing = State.ScanSpacing;
    State.ScanSpacing = 1;
    if (vertical) TraceBoxVertical();
    else TraceBoxHorizontal();

    uint32_t left, top, width, height;
    const bool accepted = vertical ? (State.FoundWidth >= 5 && State.FoundHeight >= 50)
                                   : (State.FoundHeight >= 5 && State.FoundWidth >= 50);
    if (accepted) {
        left = State.FoundLeft;
        top = State.FoundTop;
        width = State.FoundWidth;
        height = State.FoundHeight;
        SetLineFamily(State.FoundDirection == (vertical ? 0x8u : 0x2u));
        const LineFamily family = LineFamily::Current();
        if (examined != nullptr && examined->read && examined->family == family) {
            r = kRejected;   // the same lines, read in vain just before
        } else {
            // Lines across noise or a texture share nothing; they are
            // not worth decoding.
            r = LinesRepeat() ? (second ? DecodeAcrossOther(State.SymbologyMask) : DecodeAndVote(State.SymbologyMask))
                              : kRejected;
            if (examined != nullptr) ++examined->reads;
            if (examined != nullptr && r == kRejected) {
                examined->read = true;
                examined->family = family;
            }
        }
    } else {
        r = kRejected;
        left = l0;
        top = t0;
        width = vertical ? 4 : located;
        height = vertical ? located : 4;
    }

    State.ScanSpacing = spacing;
    State.FoundLeft = left;
    State.FoundTop = top;
    State.FoundWidth = width;
    State.FoundHeight = height;

    if (r == kRejected && !second) {
        const uint16_t other = SearchOtherDirection(vertical, region, locatedDirection, left, top, width, height);
        if (other == 0 || other == 42) {
            // The symbol met from its own start has been read and painted over;
            // the rejected candidate's box and strip are painted below as well.
            r = other;
            left = State.FoundLeft;
            top = State.FoundTop;
            width = State.FoundWidth;
            height = State.FoundHeight;
        }
    }

    // Every located candidate is painted over, accepted or not: its box, and
    // the strip where the scan line met it. A box too small to be a symbol
    // belongs to a fragment that may lie inside a real symbol met from its
    // other end; only the strip is painted then, so that the symbol stays
    // readable while the search still gets past the fragment.
    // The search in the other direction only looks: what it rejects is left
    // for the candidate that started it.
    if (!(second && r == kRejected)) {
        if (accepted) MaskBox();
        MaskStrip(Signed(l0), Signed(t0), stripRight, stripBottom);
    }
    State.FoundLeft = left;
    State.FoundTop = top;
    State.FoundWidth = width;
    State.FoundHeight = height;

    region.Restore();
    return r;
}

void PutU32(uint8_t* entry, uint32_t offset, uint32_t v) { std::memcpy(entry + offset, &v, sizeof v); }

uint32_t GetU32(const uint8_t* entry, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, entry + offset, sizeof v);
    return v;
}

}  // namespace

uint16_t FindHorizontal() { return FindOriented(false); }

uint16_t FindVertical() { return FindOriented(true); }

uint16_t FindBarcode() {
    const uint32_t keep = State.Directions;
    uint16_t r = 48;
    if ((keep & 0x3) != 0) {
        State.Directions = keep & 0x3;
        r = FindHorizontal();
    }
    if (r == 48 && (keep & 0xC) != 0) {
        State.Directions = keep & 0xC;
        r = FindVertical();
    }
    State.Directions = keep;
    return r;
}

bool StoreResult(uint16_t code) {
    uint8_t* entry = State.ResultArray;
    PutU32(entry, 0, code);
    PutU32(entry, 4, State.Symbology);
    PutU32(entry, 8, 0);
    PutU32(entry, 12, PixelsToUnits(State.FoundLeft, State.XDpi));
    PutU32(entry, 16, PixelsToUnits(State.FoundTop, State.YDpi));
    PutU32(entry, 20, PixelsToUnits(State.FoundWidth, State.XDpi));
    PutU32(entry, 24, PixelsToUnits(State.FoundHeight, State.YDpi));
    char* text = reinterpret_cast<char*>(entry + 28);
    const size_t n = strnlen(State.Text, kEntryTextSize);
    std::memcpy(text, State.Text, n);
    std::memset(text + n, 0, kEntryTextSize - n);

    // The most recent earlier entry with the same symbology and text.
    for (uint32_t back = 1; back <= State.FoundCount; ++back) {
        uint8_t* earlier = entry - size_t{back} * kEntrySize;
        if (GetU32(earlier, 4) != State.Symbology || std::memcmp(earlier + 28, text, kEntryTextSize) != 0) continue;
        uint32_t group = GetU32(earlier, 8);
        if (group == 0) {
            group = ++State.GroupCounter;
            PutU32(earlier, 8, group);
        }
        PutU32(entry, 8, group);
        break;
    }

    State.ResultArray += kEntrySize;
    ++State.FoundCount;
    return State.FoundCount < State.MaxCount;
}

uint16_t ReadPass(bool vertical) {
    const Region kept = Region::Keep();
    uint16_t code = 0;
    while (State.FoundCount < State.MaxCount) {
        if (State.RegionHeight == 0 || State.RegionWidth == 0) break;
        const uint16_t r = FindBarcode();
        if (r == 48) {
            code = 48;
            break;
        }
        if (r == kRejected) {
            code = 48;   // painted over; the search goes on
        } else {
            code = r;
            // Read one reports the barcode without storing it. Read several
            // stores every find, also into an array of one entry.
            if (State.Operation == 0) break;
            if (!StoreResult(r)) {
                code = 48;
                break;
            }
        }
        // Go on from the found barcode onwards; the far edge stays.
        if (vertical) {
            const uint32_t left = std::max(State.RegionLeft, State.FoundLeft);
            const uint64_t end = uint64_t{kept.left} + kept.width;
            State.RegionWidth = left < end ? static_cast<uint32_t>(end - left) : 0;
            State.RegionLeft = left;
        } else {
            const uint32_t top = std::max(State.RegionTop, State.FoundTop);
            const uint64_t end = uint64_t{kept.top} + kept.height;
            State.RegionHeight = top < end ? static_cast<uint32_t>(end - top) : 0;
            State.RegionTop = top;
        }
    }
    kept.Restore();
    return code;
}

uint16_t ReadBarcodes() {
    State.GroupCounter = 0;
    State.Repeat.valid = false;
    State.Repeat.hits = 0;
    // The row-change map is built for this read when columns are first
    // searched, unless the working copy built it already.
    if (State.RowChanges != kRowChangesBuilt) State.RowChanges = FastPaths() ? kRowChangesAllowed : kRowChangesNone;
    const uint32_t keep = State.Directions;
    StartWork(uint64_t{State.RegionWidth} * State.RegionHeight);
    OpenRowLists();
    OpenLineStore();
    OpenTraceMemo();
    uint16_t code = 48;
    State.Directions = keep & 0x3;
    if (State.Directions != 0) code = ReadPass(false);
    if (code == 48) {
        State.Directions = keep & 0xC;
        if (State.Directions != 0) code = ReadPass(true);
    }
    State.Directions = keep;
    EndWork();
    CloseRowLists();
    CloseLineStore();
    CloseTraceMemo();
    State.RowChanges = kRowChangesNone;
    if (code == 48 && State.FoundCount >= 1) return 0;
    return code;
}

}  // namespace zorv
