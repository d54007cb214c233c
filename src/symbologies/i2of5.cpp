// Interleaved 2 of 5 decoder.
//
// A symbol is the start pattern (four narrow elements), digit pairs of ten
// elements (the first digit in the five bars, the second in the five
// interleaved spaces, two of each five wide), an optional check digit as the
// last digit, and the stop pattern (wide bar, narrow space, narrow bar). The
// first references come from the narrow elements of the start pattern and
// are refined by the first wide bar and the first wide space; every pair
// must have about the width of the first.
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

constexpr uint32_t kMaxDigits = 128;
constexpr uint32_t kLongSymbolKeep = 63;

void EndTextAt(uint32_t n) { std::memset(State.Text + n, 0, kTextSize - n); }

// The stop pattern ended n collected digits.
uint16_t FinishWithStop(uint32_t n) {
    char* text = State.Text;
    if (n < State.MinLength) return ZORV_NOT_FOUND;
    text[n] = '\0';
    uint16_t result = ZORV_OK;
    if (State.CheckDigit != 0) {
        if (I2of5CheckDigit(text, n - 1) != text[n - 1]) {
            result = ZORV_UNCONFIRMED;   // the wrong check digit stays
        } else if (State.OptionBit12 == 0) {
            text[--n] = '\0';
        }
    }
    if (n > State.MaxLength) return ZORV_NOT_FOUND;
    State.Symbology = kI2of5;
    return result;
}

// A symbol stands apart from other bars: the space from Edges[k] to
// Edges[k + 1] is at least half a pair wide, or no bar follows it on the
// line. A space wider than a pair's wide space ends a pair, and other
// symbologies have such spaces inside their characters: a stop pattern
// found before one of them, or a start pattern after one, lies inside other
// bars, and the digits between would be a text that is not there.
bool QuietAt(uint32_t k) {
    if (k + 1 >= kCursorLimit) return true;
    const uint32_t* e = State.Edges;
    return e[k + 1] >= State.LineLength || e[k + 1] - e[k] >= State.CharWidth / 2;
}

uint16_t DecodeI2of5Pairs() {
    char* text = State.Text;
    std::memset(text, 0, kTextSize);
    text[0] = static_cast<char>(State.CharValue);
    text[1] = static_cast<char>(State.CharValue2);
    uint32_t n = 2;
    State.ResyncPos = State.Edges[State.EdgeIndex];
    State.RetryCount = 0;
    State.CurrentLine = State.ResyncLine = State.ScanLineIndex;

    while (n < kMaxDigits) {
        if (State.EdgeIndex >= kCursorLimit || State.Edges[State.EdgeIndex] > State.LineLength) break;
        ReadI2of5Pair();
        if (State.CharValue == StopPattern) {
            State.ResyncPos = State.Edges[State.EdgeIndex];
            if (!QuietAt(State.EdgeIndex)) return ZORV_NOT_FOUND;
            return FinishWithStop(n);
        }
        // Both digits must be read for the pair to count.
        if (State.CharValue == InvalidChar || State.CharValue2 == InvalidChar) {
            // Pairs end at a bar start.
            if (RetryNeighbourLine(1) != 0) continue;
            if (State.OptionBit1 == 0 || n < State.MinLength || n > State.MaxLength) return ZORV_NOT_FOUND;
            EndTextAt(n);
            State.Symbology = kI2of5;
            return ZORV_UNCONFIRMED;
        }
        text[n++] = static_cast<char>(State.CharValue);
        text[n++] = static_cast<char>(State.CharValue2);
        State.RetryCount = 0;
        State.ResyncPos = State.Edges[State.EdgeIndex];
        State.ResyncLine = State.CurrentLine;
    }
    if (n < kMaxDigits) return ZORV_NOT_FOUND;
    EndTextAt(kLongSymbolKeep);
    State.Symbology = kI2of5;
    return ZORV_UNCONFIRMED;
}

// The start pattern and the first pair, element by element (the reference
// form of ReadI2of5Start).
void ReadI2of5StartPlain() {
    State.BarRef = State.SpaceRef = 0;
    State.CharValue = InvalidChar;
    const uint32_t i = State.EdgeIndex;
    if (i >= kCursorLimit) return;
    const uint32_t* e = State.Edges;
    const uint32_t nb = e[i + 1] - e[i];       // first narrow bar
    const uint32_t ns = e[i + 2] - e[i + 1];   // first narrow space
    uint64_t barLimit = 3 * uint64_t{nb};
    uint64_t spaceLimit = 3 * uint64_t{ns};
    State.EdgeIndex = i + 2;
    if (uint64_t{nb} > 4 * uint64_t{ns} || uint64_t{ns} > 4 * uint64_t{nb}) return;

    // Six bar/space pairs: the start pattern's second bar and space (both
    // narrow), then the five bars and spaces of the first digit pair.
    uint32_t barMask = 0, spaceMask = 0;
    for (uint32_t bit = 32; bit != 0; bit >>= 1) {
        const uint32_t c = State.EdgeIndex;
        // A first pair cut short by the end of the line is no pair.
        if (e[c] >= State.LineLength) return;
        const uint64_t bar = e[c + 1] - e[c];
        if (2 * bar > barLimit) {
            if (bit == 32) return;
            barMask |= bit;
            if (State.BarRef == 0) {
                State.BarRef = static_cast<uint32_t>(bar + nb);
                barLimit = State.BarRef;
            }
        }
        const uint64_t space = e[c + 2] - e[c + 1];
        if (2 * space > spaceLimit) {
            if (bit == 32) return;
            spaceMask |= bit;
            if (State.SpaceRef == 0) {
                State.SpaceRef = static_cast<uint32_t>(space + ns);
                spaceLimit = State.SpaceRef;
            }
        }
        State.EdgeIndex = c + 2;
    }
    State.BarRef = static_cast<uint32_t>(barLimit);
    State.SpaceRef = static_cast<uint32_t>(spaceLimit);
    const uint64_t barRef = State.BarRef, spaceRef = State.SpaceRef;
    if (barRef > 4 * spaceRef || spaceRef > 4 * barRef) return;
    State.CharValue = kI2of5Lookup[barMask];
    State.CharValue2 = kI2of5Lookup[spaceMask];
}

// The fast form: the same reading with its tests taken cheapest first. Every way out of the
// plain loop is a failure, so their order changes no outcome: the first
// narrow pair and the start pattern's ratio are told from four widths, the
// digit of the bars before the spaces are measured. With the widths a test
// uses below 2^27 (else the plain form runs) its sums and products fit 32
// bits. A success leaves State as the plain form does; a failure leaves
// CharValue InvalidChar as there (the references and the cursor a failure
// leaves are set anew by every reader before their use).
// The start reader, inlined where the verification begins with it.
[[gnu::always_inline]] inline void ReadStart() {
    if (!FastPaths()) return ReadI2of5StartPlain();
    State.CharValue = InvalidChar;
    const uint32_t i = State.EdgeIndex;
    if (i >= kCursorLimit) return;
    const uint32_t* e = State.Edges + i;
    constexpr uint32_t kLarge = 1u << 27;
    const uint32_t nb = e[1] - e[0], ns = e[2] - e[1];
    const uint32_t b1 = e[3] - e[2], s1 = e[4] - e[3];
    if ((nb | ns | b1 | s1) >= kLarge) return ReadI2of5StartPlain();
    if (nb > 4 * ns || ns > 4 * nb) return;
    if (2 * b1 > 3 * nb || 2 * s1 > 3 * ns) return;
    const uint32_t length = State.LineLength;
    if (e[2] >= length || e[4] >= length || e[6] >= length || e[8] >= length || e[10] >= length ||
        e[12] >= length)
        return;
    uint32_t barLimit = 3 * nb, large = 0;
    const uint32_t barMask = I2of5PairWideMask(e + 4, nb, barLimit, large);
    if (large >= kLarge) return ReadI2of5StartPlain();
    if (kI2of5Lookup[barMask] == InvalidChar) return;
    uint32_t spaceLimit = 3 * ns;
    const uint32_t spaceMask = I2of5PairWideMask(e + 5, ns, spaceLimit, large);
    if (large >= kLarge) return ReadI2of5StartPlain();
    State.EdgeIndex = i + 14;
    State.BarRef = barLimit;
    State.SpaceRef = spaceLimit;
    if (barLimit > 4 * spaceLimit || spaceLimit > 4 * barLimit) return;
    State.CharValue = kI2of5Lookup[barMask];
    State.CharValue2 = kI2of5Lookup[spaceMask];
}

}  // namespace

void ReadI2of5Start() { ReadStart(); }

void ReadI2of5Pair() {
    State.CharValue = InvalidChar;
    State.CharValue2 = 0;
    uint32_t barMask = 0, spaceMask = 0, barAmb = 0, spaceAmb = 0;
    const uint32_t* e = State.Edges;
    const uint64_t barRef = State.BarRef, spaceRef = State.SpaceRef;
    for (uint32_t bit = 16; bit != 0; bit >>= 1) {
        uint32_t c = State.EdgeIndex;
        // A pair cut short by the end of the line is no pair.
        if (c >= kCursorLimit || e[c] >= State.LineLength) return;
        const uint64_t bar = e[c + 1] - e[c];
        if (bar > barRef) return;
        if (2 * bar > barRef) barMask |= bit;
        else if (2 * bar == barRef) barAmb |= bit;
        State.EdgeIndex = ++c;

        const uint64_t space = e[c + 1] - e[c];
        if (space > spaceRef || space == 0) {
            // A space too wide for a pair (a quiet zone) or the end of the
            // list after wide bar, narrow space, narrow bar: the stop pattern.
            if (bit == 8 && barMask == 16 && spaceMask == 0) State.CharValue = StopPattern;
            return;
        }
        if (2 * space > spaceRef) spaceMask |= bit;
        else if (2 * space == spaceRef) spaceAmb |= bit;
        State.EdgeIndex = c + 1;
    }
    const uint32_t c = State.EdgeIndex;
    const uint32_t width = e[c] - e[c - 10];
    if (width <= State.CharWidthMin || width >= State.CharWidthMax) return;
    // Elements exactly at the threshold are taken as narrow first, then as wide.
    uint16_t first = kI2of5Lookup[barMask];
    if (first == InvalidChar) first = kI2of5Lookup[barMask | barAmb];
    uint16_t second = kI2of5Lookup[spaceMask];
    if (second == InvalidChar) second = kI2of5Lookup[spaceMask | spaceAmb];
    State.CharValue = first;
    State.CharValue2 = second;
}

namespace {

// The verification, inlined where the full decode begins with it.
[[gnu::always_inline]] inline uint16_t Verify() {
    ReadStart();
    if (State.CharValue == InvalidChar || State.CharValue2 == InvalidChar) return ZORV_NOT_FOUND;
    const uint32_t c = State.EdgeIndex;
    const uint32_t* e = State.Edges;
    State.CharWidth = e[c] - e[c - 10];
    // The start pattern's first space and second bar: two narrow elements.
    const uint32_t d = e[c - 11] - e[c - 13];
    State.CharWidthMin = State.CharWidth - d;
    State.CharWidthMax = State.CharWidth + d;
    SetVerifiedCandidate(e[c], kI2of5);
    return ZORV_OK;
}

}  // namespace

uint16_t VerifyI2of5() { return Verify(); }

uint16_t DecodeI2of5() {
    const uint32_t start = State.EdgeIndex;   // the start pattern's first bar
    if (Verify() != ZORV_OK) return ZORV_NOT_FOUND;
    if (start >= 3 && !QuietAt(start - 1)) return ZORV_NOT_FOUND;
    const uint16_t result = DecodeI2of5Pairs();
    RestoreReaderLine();
    return result;
}

}  // namespace zorv
