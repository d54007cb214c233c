// EAN-13, EAN-8, UPC-A and UPC-E decoder.
//
// One decoder reads the whole family. Digits are measured by their two
// edge-to-similar-edge distances, normalised by the digit's own width; the
// decoder reads digits after the start guard until it has met the centre
// guard and the right number of digits, and only then decides from the digit
// count, the parity pattern and the read mask which member the symbol is.
// EAN-13, EAN-8 and UPC-A are read in both directions of the transition
// list, UPC-E from its start guard to its end guard.
//
// Raw digit values while reading: 0..9 set A (or C) widths, 10..19 set B
// widths, plus 20 for the digits after the centre guard.
#include <array>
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

constexpr uint8_t kAfterCentre = 20;        // added to the digits right of the centre guard
constexpr uint32_t kUpcAParity = 0xFC0;     // 12-digit parity mask of an all-odd left half
constexpr uint32_t kUpcEDigits = 6;
constexpr uint32_t kEan8Digits = 8;
constexpr uint32_t kEan13Digits = 12;       // as read: the leading digit is not encoded

// The digit (0 to 19, set A then set B) of each pair of edge distances of 2
// to 5 modules, -1 where none has it; the lowest digit wins where several would.
constexpr std::array<int8_t, 16> DigitsByEdges() {
    std::array<int8_t, 16> out{};
    for (int8_t& d : out) d = -1;
    for (uint32_t v = 20; v-- > 0;) {
        const auto& row = kUpcEanEdges[v];
        if (row[0] >= 2 && row[0] <= 5 && row[1] >= 2 && row[1] <= 5)
            out[(row[0] - 2u) * 4 + (row[1] - 2u)] = static_cast<int8_t>(v);
    }
    return out;
}

constexpr std::array<int8_t, 16> kDigitsByEdges = DigitsByEdges();

constexpr uint32_t kDigitModules = kUpcEanDigitModules;

// The five elements at the cursor (space bar space bar space) are no wider
// than the guard limits allow: a centre guard, or the first five elements of
// the UPC-E end guard.
bool AtCentreGuard() {
    const uint32_t* e = State.Edges + State.EdgeIndex;
    for (uint32_t k = 0; k < 5; ++k) {
        const uint64_t limit = k % 2 == 0 ? State.GuardSpaceMax : State.GuardBarMax;
        if (2 * uint64_t{e[k + 1] - e[k]} > limit) return false;
    }
    return true;
}

// The three elements at the cursor (bar space bar) are a guard: after the
// last digit of an EAN-13, EAN-8 or UPC-A symbol, read in either direction.
// Without it the digits would be only part of a symbol: the eight digits
// from inside an EAN-13 (or of a line that leaves it) read as an EAN-8 whose
// check digit may well match, as it always does on an all-zero number.
bool AtEndGuard() {
    if (State.EdgeIndex + 4 > State.EdgeEntries || State.EdgeIndex >= kCursorLimit) return false;
    const uint32_t* e = State.Edges + State.EdgeIndex;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t w = e[k + 1] - e[k];
        const uint64_t limit = k == 1 ? State.GuardSpaceMax : State.GuardBarMax;
        if (w == 0 || 2 * uint64_t{w} > limit) return false;
    }
    return true;
}

// The quiet zone before a symbol's first guard (and, for UPC-E, after its
// end guard), at least kUpcEanQuietModules modules (of a seventh of the
// first digit's width), or running to the line's end (its start, when that
// is the image's border). Every member has quiet zones of 7 modules or more
// on both sides.
bool IsQuiet(uint32_t space) { return UpcEanQuietFor(space, State.CharWidth); }

// At the cursor the first five elements of a UPC-E end guard: its sixth, a
// guard bar, and the quiet zone after it.
bool UpcEEndsHere() {
    if (State.EdgeIndex + 7 >= kEdgeCapacity) return false;
    const uint32_t* e = State.Edges + State.EdgeIndex;
    const uint32_t bar = e[6] - e[5];
    if (bar == 0 || 2 * uint64_t{bar} > State.GuardBarMax) return false;
    return e[7] >= State.LineLength || IsQuiet(e[7] - e[6]);
}

// 0 when the check digit matched, else 42.
uint16_t CheckResult(bool matched) { return matched ? ZORV_OK : ZORV_UNCONFIRMED; }

uint16_t FinishUpcE(int32_t parity) {
    if ((State.SymbologyMask & MaskBit(kUpcE)) == 0) return ZORV_NOT_FOUND;
    State.Symbology = kUpcE;
    const int32_t check = UpcECheckFromParity(static_cast<uint32_t>(parity));
    if (check < 0) return ZORV_NOT_FOUND;
    char* text = State.Text;
    text[6] = static_cast<char>('0' + check);
    // Expands the seven characters in place into the 12-digit UPC-A form
    // ending in the check digit.
    const int32_t computed = UpcCheckDigit(text, 7, text);
    if (computed != text[11]) return CheckResult(false);
    if (State.OptionBit12 == 0) text[11] = '\0';
    return CheckResult(true);
}

uint16_t FinishEan8() {
    if ((State.SymbologyMask & MaskBit(kEan8)) == 0) return ZORV_NOT_FOUND;
    State.Symbology = kEan8;
    char* text = State.Text;
    if (EanCheckDigit(text, 8) != text[7]) return CheckResult(false);
    if (State.OptionBit12 == 0) text[7] = '\0';
    return CheckResult(true);
}

uint16_t FinishEan13OrUpcA(int32_t parity) {
    const uint32_t mask = State.SymbologyMask;
    const bool ean13 = (mask & MaskBit(kEan13)) != 0;
    const bool upcA = (mask & MaskBit(kUpcA)) != 0;
    if (!ean13 && !upcA) return ZORV_NOT_FOUND;
    char* text = State.Text;
    std::memmove(text + 1, text, kEan13Digits);
    text[0] = '0';
    text[13] = '\0';

    char check;
    if (!ean13 || (upcA && static_cast<uint32_t>(parity) == kUpcAParity)) {
        if (static_cast<uint32_t>(parity) != kUpcAParity) return ZORV_NOT_FOUND;
        State.Symbology = kUpcA;
        check = static_cast<char>(UpcCheckDigit(text + 1, 12, nullptr));
    } else {
        State.Symbology = kEan13;
        if ((parity & 0x3F) != 0) return ZORV_NOT_FOUND;
        const int32_t leading = Ean13LeadingDigit(static_cast<uint32_t>(parity) >> 6);
        if (leading < 0) return ZORV_NOT_FOUND;
        text[0] = static_cast<char>('0' + leading);
        check = EanCheckDigit(text, 13);
    }
    if (check != text[12]) return CheckResult(false);
    if (State.OptionBit12 == 0) text[12] = '\0';
    return CheckResult(true);
}

// ReadUpcDigit, inlined in the digits' loop (a retried digit is read on
// every line tried).
[[gnu::always_inline]] inline int32_t ReadDigit(uint32_t expectedWidth) {
    if (State.EdgeIndex >= kCursorLimit) {
        State.EdgeIndex += 4;
        return -1;
    }
    const uint32_t* e = State.Edges + State.EdgeIndex;
    const uint32_t p = e[4] - e[0];
    int32_t value = -1;
    do {
        // Asymmetric on purpose: the difference is compared with this digit's width.
        if (expectedWidth != 0) {
            const uint64_t diff = expectedWidth > p ? expectedWidth - p : p - expectedWidth;
            if (8 * diff >= p) break;
        }
        const uint32_t t1 = e[2] - e[0];
        const uint32_t t2 = e[3] - e[1];
        if (p == 0 || t1 == 0 || t2 == 0) break;
        const uint64_t n1 = ToModules<kDigitModules>(t1, p);
        const uint64_t n2 = ToModules<kDigitModules>(t2, p);
        if (n1 < 2 || n1 > 5 || n2 < 2 || n2 > 5) break;
        value = kDigitsByEdges[(n1 - 2) * 4 + (n2 - 2)];
        if (value < 0) break;
        // 1/7, 2/8, 11/17 and 12/18 share their distances; the element
        // widths tell them apart.
        const uint32_t e0 = e[1] - e[0], e1 = e[2] - e[1], e2 = e[3] - e[2], e3 = e[4] - e[3];
        if ((value == 1 || value == 2) && e1 > e2 && e3 > e2) value += 6;
        else if ((value == 11 || value == 12) && e2 > e1 && e0 > e1) value += 6;
    } while (false);
    State.EdgeIndex += 4;
    if (value >= 0) State.ResyncPos = State.Edges[State.EdgeIndex];
    return value;
}

// Reads the digits after a verified start and settles the member.
uint16_t DecodeUpcEanDigits() {
    uint8_t* digits = reinterpret_cast<uint8_t*>(State.Text);
    std::memset(State.Text, 0, kTextSize);
    digits[0] = static_cast<uint8_t>(State.CharValue);
    digits[1] = static_cast<uint8_t>(State.CharValue2);
    uint32_t n = 2;
    uint8_t offset = 0;   // kAfterCentre once the centre guard is passed
    uint32_t expected = kEan13Digits;
    // Six digits, a UPC-E symbol's, are only taken before a quiet zone:
    // bars of a texture between two guards happen to meet its parity and
    // check digit, the quiet zone they do not.
    bool upcEQuiet = false;
    State.RetryCount = 0;
    State.CurrentLine = State.ResyncLine = State.ScanLineIndex;

    while (n < expected) {
        if (State.EdgeIndex + 6 > State.EdgeEntries || State.EdgeIndex >= kCursorLimit) break;
        if (offset == 0 && (n == 4 || n == 6) && AtCentreGuard()) {
            if (n == kUpcEDigits) upcEQuiet = UpcEEndsHere();
            State.EdgeIndex += 5;
            offset = kAfterCentre;
            if (n == 4) expected = kEan8Digits;
            State.ResyncPos = State.Edges[State.EdgeIndex];
        }
        // Every digit must be within one eighth of the first digit's width.
        const int32_t d = ReadDigit(State.CharWidth);
        if (d >= 0) {
            digits[n++] = static_cast<uint8_t>(d + offset);
            State.ResyncLine = State.CurrentLine;
            State.RetryCount = 0;
            continue;
        }
        // Left digits end at a bar end, the centre guard and right digits at
        // a bar start.
        if (RetryNeighbourLine(offset == 0 ? 0 : 1) != 0) continue;
        digits[n] = 0;
        break;
    }
    // A UPC-E symbol arrives here with six digits: the first five elements
    // of its end guard passed the centre-guard test and no digit followed.
    if (offset == 0) return ZORV_NOT_FOUND;

    if ((n == kEan8Digits || n == kEan13Digits) && !AtEndGuard()) return ZORV_NOT_FOUND;

    const int32_t parity = ArrangeUpcDigits(State.Text, n);
    if (parity < 0) return ZORV_NOT_FOUND;
    switch (n) {
    case kUpcEDigits: return upcEQuiet ? FinishUpcE(parity) : uint16_t{ZORV_NOT_FOUND};
    case kEan8Digits: return FinishEan8();
    case kEan13Digits: return FinishEan13OrUpcA(parity);
    default: return ZORV_NOT_FOUND;
    }
}

}  // namespace

bool SetGuardLimits(uint32_t a, uint32_t b) {
    State.GuardBarMax = 3 * a;
    State.GuardSpaceMax = 3 * b;
    return uint64_t{a} <= 4 * uint64_t{b} && uint64_t{b} <= 4 * uint64_t{a};
}

int32_t ReadUpcDigit(uint32_t expectedWidth) { return ReadDigit(expectedWidth); }

int32_t ArrangeUpcDigits(char* buffer, uint32_t n) {
    if (n != kUpcEDigits && n != kEan8Digits && n != kEan13Digits) return -1;
    uint8_t* d = reinterpret_cast<uint8_t*>(buffer);
    uint32_t low = 0, high = 0;
    bool hasOdd = false, hasReversed = false;
    for (uint32_t i = 0; i < n; ++i) {
        if (d[i] < 20) ++low;
        else ++high;
        hasOdd = hasOdd || d[i] < 10;
        hasReversed = hasReversed || d[i] >= 30;
    }
    // A forward read starts with a set-A digit and has no reversed left
    // half; a backward read starts with right-hand digits (read as set B)
    // and ends with the left half reversed.
    if (hasOdd == hasReversed) return -1;
    if (hasReversed) {
        for (uint32_t i = 0, j = n - 1; i < j; ++i, --j) {
            const uint8_t t = d[i];
            d[i] = d[j];
            d[j] = t;
        }
        for (uint32_t i = 0; i < n; ++i) {
            if (d[i] >= 30) d[i] = static_cast<uint8_t>(d[i] - 30);        // left half, set A
            else if (d[i] >= 20) d[i] = static_cast<uint8_t>(d[i] - 10);   // left half, set B
            else if (d[i] >= 10) d[i] = static_cast<uint8_t>(d[i] + 10);   // right half
        }
    }
    bool countsFit;
    if (n == kUpcEDigits) countsFit = hasOdd ? low == 6 && high == 0 : low == 0 && high == 6;
    else if (n == kEan8Digits) countsFit = low == 4 && high == 4;
    else countsFit = low == 6 && high == 6;
    if (!countsFit) return -1;

    int32_t mask = 0;
    for (uint32_t i = 0; i < n; ++i) {
        mask = (mask << 1) | (d[i] < 10 ? 1 : 0);
        d[i] = static_cast<uint8_t>('0' + d[i] % 10);
    }
    return mask;
}

namespace {

// The verification, inlined where the full decode begins with it.
[[gnu::always_inline]] inline uint16_t Verify() {
    if (State.EdgeIndex >= kCursorLimit) return ZORV_NOT_FOUND;
    const uint32_t* e = State.Edges + State.EdgeIndex;
    // Start guard: bar, space, bar.
    if (!SetGuardLimits(e[1] - e[0], e[2] - e[1])) return ZORV_NOT_FOUND;
    if (2 * uint64_t{e[3] - e[2]} > State.GuardBarMax) return ZORV_NOT_FOUND;
    State.EdgeIndex += 3;

    const int32_t first = ReadUpcDigit(0);
    if (first < 0) return ZORV_NOT_FOUND;
    State.CharValue = static_cast<uint16_t>(first);
    State.CharWidth = State.Edges[State.EdgeIndex] - State.Edges[State.EdgeIndex - 4];
    const int32_t second = ReadUpcDigit(State.CharWidth);
    if (second < 0) return ZORV_NOT_FOUND;
    State.CharValue2 = static_cast<uint16_t>(second);

    SetVerifiedCandidate(State.Edges[State.EdgeIndex], UpcEanFamily);
    return ZORV_OK;
}

}  // namespace

uint16_t VerifyUpcEan() { return Verify(); }

uint16_t DecodeUpcEan() {
    const uint32_t start = State.EdgeIndex;
    const uint32_t before = start >= 1 && start < kEdgeCapacity ? State.Edges[start] - State.Edges[start - 1] : 0;
    const bool exempt = start == 1 && State.LineStartsAtBorder;
    if (Verify() != ZORV_OK) return ZORV_NOT_FOUND;
    // The first guard follows a quiet zone, or nothing on a line from the
    // image's border. Glyphs of text and textures pass the start guard and
    // two digits by the hundred, each then read (and retried on the
    // neighbouring lines) digit by digit.
    if (!exempt && !IsQuiet(before)) {
        RestoreReaderLine();
        return ZORV_NOT_FOUND;
    }
    uint16_t result = DecodeUpcEanDigits();
    // A wrong check digit is only reported when unconfirmed reads are accepted.
    if (result == ZORV_UNCONFIRMED && State.OptionBit1 == 0) result = ZORV_NOT_FOUND;
    RestoreReaderLine();
    return result;
}

}  // namespace zorv
