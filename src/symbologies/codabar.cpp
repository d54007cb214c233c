// Codabar decoder.
//
// A symbol is a start character (A..D, carried as "a".."d"), data
// characters, an optional check digit and a stop character (A..D), seven
// narrow or wide elements each, separated by gaps. The two reference widths
// (one narrow plus one wide bar, one narrow plus one wide space) come from
// the start character; the symbol ends at a stop character, or at a gap too
// wide to lie between two characters.
#include <cstring>

#include "api/call_state.h"
#include "image/hot_paths.h"
#include "symbologies/catalogue.h"
#include "symbologies/decoders.h"
#include "symbologies/dispatch.h"
#include "symbologies/start_tests.h"

namespace zorv {

namespace {

// A cursor past this index can no longer have its look-ahead inside Edges;
// a well-formed list closes long before it.
constexpr uint32_t kCursorLimit = kEdgeCapacity - 16;

constexpr uint32_t kMaxChars = 128;        // a symbol this long without a stop is cut
constexpr uint32_t kLongSymbolKeep = 63;
constexpr uint32_t kMinChars = 4;          // start, one data character, check or data, stop

bool IsStartStop(uint16_t v) { return v >= kCodabarFirstStartStop && v < kCodabarCount; }

// What the start reader's early end relies on.
constexpr bool StartsNarrowWithWideSecondSpace() {
    for (uint32_t v = kCodabarFirstStartStop; v < kCodabarCount; ++v)
        if (kCodabarElements[v][0] != 'n' || kCodabarElements[v][3] != 'w') return false;
    return true;
}
static_assert(StartsNarrowWithWideSecondSpace());

// Widest gap that still separates two characters: two thirds of the start
// character's width.
uint32_t GapLimit() { return CodabarGapLimit(State.CharWidth); }

void EndTextAt(uint32_t n) { std::memset(State.Text + n, 0, kTextSize - n); }

// The stop character was appended as the n-th character.
uint16_t FinishWithStop(uint32_t n) {
    char* text = State.Text;
    if (n < State.MinLength || n < kMinChars) return ZORV_NOT_FOUND;
    text[n] = '\0';
    uint16_t result = ZORV_OK;
    if (State.CheckDigit != 0) {
        // The check digit stands before the stop; the start character and
        // every other non-digit count nothing.
        if (CodabarCheckDigit(text, n - 2) != text[n - 2]) {
            result = ZORV_UNCONFIRMED;
        } else if (State.OptionBit12 == 0) {
            text[n - 2] = text[n - 1];
            text[--n] = '\0';
        }
    }
    if (n > State.MaxLength) return ZORV_NOT_FOUND;
    State.Symbology = kCodabar;
    return result;
}

// A symbol without its stop: reported unconfirmed only when allowed and
// when its length fits.
uint16_t FinishIncomplete(uint32_t n) {
    if (State.OptionBit1 == 0 || n < State.MinLength || n > State.MaxLength || n < kMinChars)
        return ZORV_NOT_FOUND;
    EndTextAt(n);
    State.Symbology = kCodabar;
    return ZORV_UNCONFIRMED;
}

// A symbol is a whole run of characters: the space at the cursor (after a
// character's last bar) is wider than an inter-character gap, or no bar
// follows it on the line. Inside another symbol's bars, or a Codabar symbol
// read backwards, start and stop characters turn up in the middle of a run;
// read as a symbol, such a part would be a text that is not there.
bool EndsRun(uint32_t gapLimit) {
    if (State.EdgeIndex >= kCursorLimit) return true;
    const uint32_t* e = State.Edges + State.EdgeIndex;
    return e[1] >= State.LineLength || e[1] - e[0] > gapLimit;
}

uint16_t DecodeCodabarChars() {
    char* text = State.Text;
    std::memset(text, 0, kTextSize);
    text[0] = kCodabarChars[State.CharValue];
    text[1] = kCodabarChars[State.CharValue2];
    uint32_t n = 2;
    State.RetryCount = 0;
    State.CurrentLine = State.ResyncLine = State.ScanLineIndex;
    State.ResyncPos = State.Edges[State.EdgeIndex];
    const uint32_t gapLimit = GapLimit();

    while (n < kMaxChars) {
        if (State.EdgeIndex >= kCursorLimit) break;
        const uint32_t* e = State.Edges + State.EdgeIndex;
        if (e[0] > State.LineLength) break;
        uint16_t v;
        if (e[1] - e[0] > gapLimit) {
            v = EndOfSymbol;
        } else {
            State.EdgeIndex += 1;
            v = ReadCodabarChar();
        }
        if (v == EndOfSymbol) return FinishIncomplete(n);
        if (v == InvalidChar) {
            // Characters end at a bar end.
            if (RetryNeighbourLine(0) != 0) continue;
            return FinishIncomplete(n);
        }
        text[n++] = kCodabarChars[v];
        if (IsStartStop(v)) {
            State.ResyncPos = State.Edges[State.EdgeIndex];
            // Bars after the stop within a gap belong to the same run of
            // characters: this is not the symbol's end.
            if (!EndsRun(gapLimit)) return ZORV_NOT_FOUND;
            return FinishWithStop(n);
        }
        State.ResyncPos = State.Edges[State.EdgeIndex];
        State.ResyncLine = State.CurrentLine;
        State.RetryCount = 0;
    }
    if (n < kMaxChars) return ZORV_NOT_FOUND;
    EndTextAt(kLongSymbolKeep);
    State.Symbology = kCodabar;
    return ZORV_UNCONFIRMED;
}

// The start character as ReadCodabarChar reads it at e (State.Edges +
// State.EdgeIndex), its seven elements in one pass: every way out of that
// loop is a failure, so the order of the tests changes no outcome, and with
// the references below 2^30 a doubled width fits 32 bits. The cursor moves
// as there when all seven are measured.
uint16_t ReadStartCharFast(const uint32_t* e, uint32_t barRef, uint32_t spaceRef) {
    const uint32_t length = State.LineLength;
    if (State.EdgeIndex + 6 >= kCursorLimit) return InvalidChar;
    if (e[0] >= length || e[2] >= length || e[4] >= length || e[6] >= length) return InvalidChar;
    uint32_t wide, amb;
    if (!CodabarElementBits(e, barRef, spaceRef, wide, amb)) return InvalidChar;
    State.EdgeIndex += 7;
    return CodabarCharOf(wide, amb);
}

}  // namespace

uint16_t ReadCodabarChar() {
    // The cursor and the references are kept in locals while the seven
    // elements are measured (stores to Edges could otherwise alias them);
    // the cursor is written back where it stopped.
    const uint32_t* const edges = State.Edges;
    const uint32_t length = State.LineLength;
    const uint32_t barRef = State.BarRef, spaceRef = State.SpaceRef;
    uint32_t i = State.EdgeIndex;
    uint32_t wide = 0, amb = 0;
    for (uint32_t k = 0; k < 7; ++k, ++i) {
        const uint32_t bit = 64u >> k;
        const bool bar = k % 2 == 0;
        // A character cut short by the end of the line is no character.
        if (bar && (i >= kCursorLimit || edges[i] >= length)) break;
        const uint32_t w = edges[i + 1] - edges[i];
        const uint32_t ref = bar ? barRef : spaceRef;
        if (w > ref) break;
        // 2w > ref and 2w = ref, without the doubling's overflow.
        if (w > ref / 2) wide |= bit;
        else if (w == ref / 2 && ref % 2 == 0) amb |= bit;
        if (k == 6) {
            State.EdgeIndex = i + 1;
            uint16_t v = kCodabarLookup[wide];
            // Elements exactly at the threshold are taken as narrow first, then as wide.
            if (v == InvalidChar && amb != 0) v = kCodabarLookup[wide | amb];
            return v;
        }
    }
    State.EdgeIndex = i;
    return InvalidChar;
}

namespace {

// The start reader, inlined where a verification begins with it.
[[gnu::always_inline]] inline uint16_t ReadStart() {
    if (State.EdgeIndex >= kCursorLimit) return InvalidChar;
    const uint32_t* e = State.Edges + State.EdgeIndex;
    const uint32_t e1 = e[2] - e[1], e2 = e[3] - e[2], e4 = e[5] - e[4];
    const uint32_t e5 = e[6] - e[5], e6 = e[7] - e[6];
    // Every start/stop character has one narrow and one wide bar among
    // elements 2, 4, 6 so taken, and one of each among spaces 1 and 5.
    const uint32_t bars = e2 + (e4 > e6 ? e4 : e6), spaces = e1 + e5;
    State.BarRef = bars;
    State.SpaceRef = spaces;
    // Every start/stop character begins with a narrow bar and has a wide
    // second space: a first bar wider than half the reference, or a second
    // space narrower, reads as no start/stop (or none at all) whichever
    // way its elements at the threshold are taken. Below 2^30 the products
    // fit 32 bits.
    const uint32_t e0 = e[1] - e[0], e3 = e[4] - e[3];
    uint16_t v;
    if (FastPaths() && (bars | spaces | e0 | e3) < (1u << 30)) {
        if (bars > 4 * spaces || spaces > 4 * bars || 2 * e0 > bars || 2 * e3 < spaces) return InvalidChar;
        v = ReadStartCharFast(e, bars, spaces);
    } else {
        const uint64_t barRef = bars, spaceRef = spaces;
        if (barRef > 4 * spaceRef || spaceRef > 4 * barRef) return InvalidChar;
        if (FastPaths() && (2 * uint64_t{e0} > barRef || 2 * uint64_t{e3} < spaceRef)) return InvalidChar;
        v = ReadCodabarChar();
    }
    if (!IsStartStop(v)) return InvalidChar;
    State.CharWidth = State.Edges[State.EdgeIndex] - State.Edges[State.EdgeIndex - 7];
    return v;
}

}  // namespace

uint16_t ReadCodabarStart() { return ReadStart(); }

namespace {

// The verification, inlined where the full decode begins with it.
[[gnu::always_inline]] inline uint16_t Verify() {
    State.CharValue = ReadStart();
    if (State.CharValue == InvalidChar) return ZORV_NOT_FOUND;
    const uint32_t* e = State.Edges + State.EdgeIndex;
    if (e[1] - e[0] > GapLimit()) return ZORV_NOT_FOUND;
    State.EdgeIndex += 1;
    State.CharValue2 = ReadCodabarChar();
    if (State.CharValue2 == InvalidChar) return ZORV_NOT_FOUND;

    SetVerifiedCandidate(State.Edges[State.EdgeIndex], kCodabar);
    return ZORV_OK;
}

}  // namespace

uint16_t VerifyCodabar() { return Verify(); }

uint16_t DecodeCodabar() {
    // The start character must begin the run: the line's first bar, or a bar
    // after a space wider than an inter-character gap.
    const uint32_t start = State.EdgeIndex;
    if (Verify() != ZORV_OK) return ZORV_NOT_FOUND;
    if (start >= 3 && State.Edges[start] - State.Edges[start - 1] <= GapLimit()) return ZORV_NOT_FOUND;
    const uint16_t result = DecodeCodabarChars();
    RestoreReaderLine();
    return result;
}

}  // namespace zorv
