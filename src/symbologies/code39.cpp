// Code 39: nine elements per character, three of them wide, characters
// separated by narrow gaps. Elements are classified against two references
// taken from the start character, and every character must have about the
// start character's width.
#include "api/call_state.h"
#include "symbologies/catalogue.h"
#include "symbologies/decoders.h"
#include "symbologies/dispatch.h"

namespace zorv {

namespace {

// A cursor past this index can no longer have its look-ahead inside Edges;
// a well-formed list closes long before it.
constexpr uint32_t kCursorLimit = kEdgeCapacity - 16;

// The start reader, inlined where a verification begins with it.
[[gnu::always_inline]] inline uint16_t ReadStart() {
    CallState& s = State;
    const uint32_t i = s.EdgeIndex;
    if (i >= kCursorLimit) return InvalidChar;
    const uint32_t* E = s.Edges + i;
    // A start character cut short by the end of the line is no start.
    if (E[8] >= s.LineLength) return InvalidChar;
    // Element k's width, taken as the tests below reach it: most bars fail
    // one of the first.
    const auto e = [E](uint32_t k) { return E[k + 1] - E[k]; };

    // The start '*' is n w n n w n w n n: e2 + e4 is a narrow plus a wide
    // bar, e1 + e3 a wide plus a narrow space.
    const uint32_t barRef = e(2) + e(4);
    const uint32_t spaceRef = e(1) + e(3);
    s.BarRef = barRef;
    s.SpaceRef = spaceRef;
    if (barRef > 4 * spaceRef || spaceRef > 4 * barRef) return InvalidChar;

    // Narrow: at most half the reference; wide: at least half and at most
    // the whole reference. Exactly half passes either way.
    if (2 * e(0) > barRef) return InvalidChar;
    if (e(1) > spaceRef) return InvalidChar;
    if (2 * e(1) < spaceRef) return InvalidChar;
    if (2 * e(2) > barRef) return InvalidChar;
    if (2 * e(3) > spaceRef) return InvalidChar;
    if (e(4) > barRef) return InvalidChar;
    if (2 * e(4) < barRef) return InvalidChar;
    if (2 * e(5) > spaceRef) return InvalidChar;
    if (e(6) > barRef) return InvalidChar;
    if (2 * e(6) < barRef) return InvalidChar;
    if (2 * e(7) > spaceRef) return InvalidChar;
    if (2 * e(8) > barRef) return InvalidChar;

    // Later characters must be within one narrow bar plus one narrow space
    // of the start character's width.
    const uint32_t width = E[9] - E[0];
    const uint32_t d = E[4] - E[2];
    s.CharWidth = width;
    s.CharWidthMax = width + d;
    s.CharWidthMin = width - d;
    s.EdgeIndex = i + 9;
    return kCode39Star;
}

}  // namespace

uint16_t ReadCode39Start() { return ReadStart(); }

uint16_t ReadCode39Char() {
    CallState& s = State;
    uint32_t& i = s.EdgeIndex;
    uint32_t wide = 0, amb = 0, bit = 256;
    for (uint32_t k = 0; k < 9; ++k, bit >>= 1) {
        const bool isBar = (k & 1) == 0;
        // A character cut short by the end of the line is not a character:
        // its partial mask is never looked up.
        if (isBar && (i >= kCursorLimit || s.Edges[i] >= s.LineLength)) return InvalidChar;
        const uint32_t w = s.Edges[i + 1] - s.Edges[i];
        const uint32_t ref = isBar ? s.BarRef : s.SpaceRef;
        if (w > ref) return InvalidChar;
        if (2 * w > ref) wide |= bit;
        if (2 * w == ref) amb |= bit;
        ++i;
    }
    const uint32_t width = s.Edges[i] - s.Edges[i - 9];
    if (!(s.CharWidthMin < width && width < s.CharWidthMax)) return InvalidChar;
    uint16_t v = kCode39Lookup[wide];
    // Elements exactly at the threshold were taken as narrow; if that gives
    // no character, take them as wide.
    if (v == InvalidChar && amb != 0) v = kCode39Lookup[wide | amb];
    return v;
}

namespace {

// The verification, inlined where the full decode begins with it.
[[gnu::always_inline]] inline uint16_t Verify() {
    CallState& s = State;
    s.CharValue = ReadStart();
    if (s.CharValue != kCode39Star) return 48;
    const uint32_t gap = s.Edges[s.EdgeIndex + 1] - s.Edges[s.EdgeIndex];
    if (gap > s.CharWidth / 2) return 48;
    s.EdgeIndex += 1;
    s.CharValue = ReadCode39Char();
    // A second start/stop right after the start is no symbol.
    if (s.CharValue == InvalidChar || s.CharValue == kCode39Star) return 48;
    SetVerifiedCandidate(s.Edges[s.EdgeIndex - 1], kCode39);
    return 0;
}

}  // namespace

uint16_t VerifyCode39() { return Verify(); }

namespace {

// The symbol has ended without its stop character: reported as unconfirmed
// only when the caller accepts that and the length rules hold.
uint16_t IncompleteCode39(uint32_t n) {
    CallState& s = State;
    if (s.OptionBit1 && s.MinLength <= n && n <= s.MaxLength) {
        s.Text[n] = '\0';
        s.Symbology = kCode39;
        return 42;
    }
    return 48;
}

// The stop character was read after n characters.
uint16_t FinishCode39(uint32_t n) {
    CallState& s = State;
    s.ResyncPos = s.Edges[s.EdgeIndex];
    if (n < s.MinLength) return 48;
    s.Text[n] = '\0';
    uint16_t result = 0;
    if (s.CheckDigit) {
        if (Code39CheckChar(s.Text, n - 1) != s.Text[n - 1]) {
            result = 42;   // the wrong check character stays in the text
        } else if (!s.OptionBit12) {
            n -= 1;
            s.Text[n] = '\0';
        }
    }
    if (n > s.MaxLength) return 48;
    s.Symbology = kCode39;
    return result;
}

// The symbol after a successful verification.
uint16_t DecodeCode39Symbol() {
    CallState& s = State;
    for (char& c : s.Text) c = '\0';
    s.Text[0] = kCode39Chars[s.CharValue];
    uint32_t n = 1;
    s.RetryCount = 0;
    s.CurrentLine = s.ResyncLine = s.ScanLineIndex;
    s.ResyncPos = s.Edges[s.EdgeIndex];
    const uint32_t gapLimit = s.CharWidth / 2;

    while (n < 128) {
        uint32_t& i = s.EdgeIndex;
        if (i >= kCursorLimit || s.Edges[i] > s.LineLength) break;
        uint16_t v;
        if (s.Edges[i + 1] - s.Edges[i] > gapLimit) {
            v = EndOfSymbol;
        } else {
            i += 1;
            v = ReadCode39Char();
        }
        if (v == kCode39Star) return FinishCode39(n);
        if (v == EndOfSymbol) return IncompleteCode39(n);
        if (v == InvalidChar) {
            // Resume where the last good character ended, at a bar end.
            if (RetryNeighbourLine(0) == 0) return IncompleteCode39(n);
            continue;
        }
        s.Text[n++] = kCode39Chars[v];
        s.ResyncPos = s.Edges[s.EdgeIndex];
        s.ResyncLine = s.CurrentLine;
        s.RetryCount = 0;
    }
    if (n == 128) {
        s.Text[63] = '\0';
        s.Symbology = kCode39;
        return 42;
    }
    return 48;
}

}  // namespace

uint16_t DecodeCode39() {
    if (Verify() != 0) return 48;
    const uint16_t r = DecodeCode39Symbol();
    RestoreReaderLine();
    return r;
}

}  // namespace zorv
