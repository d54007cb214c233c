// Code 128 renderer: the bytes of Text become symbol values through code
// sets A, B and C, chosen greedily, then the modulo-103 check value and the
// stop; every entry of SymbolPatterns is drawn as 11 modules.
//
// The code sets are the catalogue's value-to-byte tables (the decoder's), so
// that a written text reads back as the same bytes, function-code bytes
// included.
//
// Choosing a code set always picks one that holds the byte at hand: digit
// pairs and FNC1 (136) take code set C; control characters and the
// function-code bytes of code set A (128 to 131) take code set A; every other
// byte up to 135, the byte 127 and the function-code bytes of code set B (132
// to 135) among them, takes code set B. So every choice is followed by a
// consumed byte and no text can fill the symbol with code changes.
//
// A text that does not fit (more than 65 bytes, or more than 97 symbol
// characters before the check) is refused rather than cut, and so is the
// empty text, whose symbol the reader could never report.
#include <array>

#include "api/call_state.h"
#include "symbologies/catalogue.h"
#include "writer/layout.h"
#include "writer/renderers.h"

namespace zorv {

namespace {

constexpr uint16_t kOk = 0;
constexpr uint16_t kBadText = 47;

constexpr uint32_t kMaxBytes = 65;          // bytes of Text one symbol takes
constexpr uint32_t kMaxSymbolChars = 97;    // start, data and code changes
constexpr uint32_t kModulesPerEntry = 11;
constexpr uint8_t kHighestByte = kFnc1SetC; // 136: no code set holds a byte above it

enum CodeSet : uint8_t { kNone, kSetA, kSetB, kSetC };

// Entries around the symbol characters: the left quiet zone, the first 11
// modules of the stop, and its final 2-module bar with the right quiet zone.
constexpr uint16_t kQuietEntry = 0;
constexpr uint16_t kStopEntry =
    static_cast<uint16_t>(kCode128Modules[kCode128Stop] >> (kCode128StopModules - kModulesPerEntry));
constexpr uint16_t kClosingEntry = static_cast<uint16_t>(0b11u << (kModulesPerEntry - 2));
static_assert((kCode128Modules[kCode128Stop] & 0b11u) == 0b11u, "the stop ends in a 2-module bar");

inline bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The value of byte c in code set A or B (searched in ascending order), or
// InvalidChar.
uint16_t LookUp(const std::array<uint8_t, kCode128Count>& set, uint8_t c) {
    if (c == kNoCharacter) return InvalidChar;
    for (uint16_t v = 0; v < kCode128Count; ++v)
        if (set[v] == c) return v;
    return InvalidChar;
}

// The code set for byte c (next: the byte after it, 0 at the end of the
// text); kNone for a byte no set holds.
CodeSet ChooseSet(uint8_t c, uint8_t next) {
    if (c > kHighestByte) return kNone;
    if ((IsDigit(c) && IsDigit(next)) || c == kFnc1SetC) return kSetC;
    if (c < 32 || (c >= kFnc1SetA && c <= kFnc4SetA)) return kSetA;
    return kSetB;
}

uint16_t StartValue(CodeSet set) {
    return set == kSetA ? kCode128StartA : set == kSetB ? kCode128StartB : kCode128StartC;
}
uint16_t ChangeValue(CodeSet set) {
    return set == kSetA ? kCode128CodeA : set == kSetB ? kCode128CodeB : kCode128CodeC;
}

// Encodes Text into SymbolPatterns (quiet zone, start, symbol characters,
// check, stop, closing entry). Sets *k to the symbol characters from the
// start to the check inclusive. 0 or 47.
uint16_t EncodeCode128(uint32_t* k) {
    const auto* text = reinterpret_cast<const uint8_t*>(State.Text);
    uint32_t len = 0;
    while (len < kTextSize - 1 && text[len] != 0) ++len;
    if (len == 0) return kBadText;

    uint16_t values[kMaxSymbolChars];   // start value first
    uint32_t stored = 0;
    CodeSet set = kNone;
    uint32_t i = 0;
    while (i < len) {
        if (i >= kMaxBytes || stored >= kMaxSymbolChars) return kBadText;
        const uint8_t c = text[i];
        const uint8_t next = i + 1 < len ? text[i + 1] : 0;
        uint16_t value = InvalidChar;
        uint32_t consumed = 1;
        if (set == kNone) {
            set = ChooseSet(c, next);
            if (set == kNone) return kBadText;
            value = stored == 0 ? StartValue(set) : ChangeValue(set);
            consumed = 0;   // the same byte again, in the chosen set
        } else if (set == kSetC) {
            if (c == kFnc1SetC) {
                value = kCode128Fnc1;
            } else if (IsDigit(c) && IsDigit(next)) {
                value = static_cast<uint16_t>(10 * (c - '0') + (next - '0'));
                consumed = 2;
            }
        } else {
            value = LookUp(set == kSetA ? kCode128SetA : kCode128SetB, c);
        }
        if (value == InvalidChar) {
            set = kNone;    // decide again on the same byte
            continue;
        }
        values[stored++] = value;
        i += consumed;
    }

    uint16_t* patterns = State.SymbolPatterns;
    uint32_t n = 0;
    patterns[n++] = kQuietEntry;
    for (uint32_t j = 0; j < stored; ++j) patterns[n++] = kCode128Modules[values[j]];
    patterns[n++] = kCode128Modules[Code128CheckValue(values, stored)];
    patterns[n++] = kStopEntry;
    patterns[n++] = kClosingEntry;
    State.SymbolPatternCount = n;
    *k = stored + 1;
    return kOk;
}

}  // namespace

uint16_t RenderCode128(uint32_t measureOnly) {
    uint32_t k = 0;
    if (const uint16_t code = EncodeCode128(&k)) return code;

    if (const uint16_t code = SizeSymbol(kModulesPerEntry * (k + 3))) return code;
    if (measureOnly) return kOk;
    if (const uint16_t code = FillBackground()) return code;
    PrepareBars(kBarsAboveBottomText);

    for (uint32_t e = 0; e < State.SymbolPatternCount; ++e)
        if (const uint16_t code = DrawModulePattern(State.SymbolPatterns[e], kModulesPerEntry)) return code;

    uint32_t n = 0;
    while (n < kTextSize - 1 && State.Text[n] != '\0') ++n;
    const TextGroup group{State.Text, n, kModulesPerEntry, kModulesPerEntry * k};
    return DrawTextGroups(&group, 1);
}

}  // namespace zorv
