// The symbology catalogue: ids and read-mask bits, and for every symbology
// its published element-width table, written once, with everything the
// decoders, the writers and the tests derive from it at compile time
// (look-up tables, wide-element masks, module patterns). The check-character
// rules shared by reading and writing live here as well.
//
// Contents, by symbology:
//   ids and mask bits ........ kEan13 ... kCodabar, MaskBit, kUpcEanMask
//   Code 39 .................. kCode39Elements -> kCode39Patterns, kCode39Lookup
//   Codabar .................. kCodabarElements -> kCodabarPatterns, kCodabarLookup
//   Interleaved 2 of 5 ....... kI2of5Elements -> kI2of5Patterns, kI2of5Lookup
//   Code 128 ................. kCode128Widths -> kCode128Edges, kCode128Modules,
//                              kCode128SetA/B (value to text byte)
//   EAN / UPC ................ kEanSetAWidths -> sets A, B, C (widths, modules),
//                              kUpcEanEdges, parity tables, guards
//   check characters ......... after the tables
//
// Narrow/wide tables are strings of 'n' and 'w', one letter per element,
// first element a bar. Module tables are strings of digits, one width in
// modules per element. A wide-element mask has the first element in its
// highest bit and a 1 for every wide element.
#pragma once

#include <array>
#include <cstdint>

#include "api/call_state.h"

namespace zorv {

// =========================================================================
// Symbology ids and read-mask bits
// =========================================================================

inline constexpr uint8_t kEan13 = 0;
inline constexpr uint8_t kEan8 = 1;
inline constexpr uint8_t kUpcA = 2;
inline constexpr uint8_t kUpcE = 3;     // number system 0 only
inline constexpr uint8_t kCode39 = 4;
// id 5 is not assigned
inline constexpr uint8_t kCode128 = 6;
inline constexpr uint8_t kI2of5 = 7;
inline constexpr uint8_t kCodabar = 8;
// UpcEanFamily (10, call_state.h): an EAN/UPC symbol whose member is not yet known.

// The read-mask bit of a symbology id.
constexpr uint32_t MaskBit(uint32_t id) { return id < 32 ? uint32_t{1} << id : 0; }
inline constexpr uint32_t kUpcEanMask = 0x00F;   // EAN-13, EAN-8, UPC-A, UPC-E

// Whether an id is enabled in a read mask: SymbologyEnabled (dispatch.h).

// =========================================================================
// Shared derivations
// =========================================================================

namespace catalogue_detail {

constexpr uint32_t Length(const char* s) {
    uint32_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

// Wide-element mask of an 'n'/'w' string.
constexpr uint16_t WideMask(const char* nw) {
    uint16_t mask = 0;
    for (uint32_t i = 0; nw[i] != '\0'; ++i) mask = static_cast<uint16_t>((mask << 1) | (nw[i] == 'w'));
    return mask;
}

// Count of 'w' in an 'n'/'w' string.
constexpr uint32_t WideCount(const char* nw) {
    uint32_t n = 0;
    for (uint32_t i = 0; nw[i] != '\0'; ++i) n += nw[i] == 'w';
    return n;
}

// Module pattern of a width string (digits), first module in the highest
// bit, 1 = bar; firstIsBar says what the first element is.
constexpr uint32_t Modules(const char* widths, bool firstIsBar) {
    uint32_t pattern = 0;
    bool bar = firstIsBar;
    for (uint32_t i = 0; widths[i] != '\0'; ++i, bar = !bar)
        for (int m = 0; m < widths[i] - '0'; ++m) pattern = (pattern << 1) | (bar ? 1u : 0u);
    return pattern;
}

constexpr uint32_t ModuleCount(const char* widths) {
    uint32_t n = 0;
    for (uint32_t i = 0; widths[i] != '\0'; ++i) n += static_cast<uint32_t>(widths[i] - '0');
    return n;
}

// The 2^bits-entry look-up from a wide mask to first + the index of the
// table entry with that mask, else InvalidChar.
template <uint32_t Bits, uint32_t N>
constexpr std::array<uint16_t, (1u << Bits)> Lookup(const char* const (&table)[N], uint16_t first = 0) {
    std::array<uint16_t, (1u << Bits)> out{};
    for (auto& v : out) v = InvalidChar;
    for (uint32_t i = 0; i < N; ++i) out[WideMask(table[i])] = static_cast<uint16_t>(first + i);
    return out;
}

template <uint32_t N>
constexpr std::array<uint16_t, N> WideMasks(const char* const (&table)[N]) {
    std::array<uint16_t, N> out{};
    for (uint32_t i = 0; i < N; ++i) out[i] = WideMask(table[i]);
    return out;
}

}  // namespace catalogue_detail

// =========================================================================
// Code 39
// =========================================================================

// Characters in value order; '*' (start and stop) is value 39.
inline constexpr char kCode39Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%";
inline constexpr uint16_t kCode39Star = 39;
inline constexpr uint32_t kCode39Count = 44;
// Modulo-43 value to character (the check character's alphabet, no '*').
inline constexpr char kCode39Mod43Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// The published Code 39 table: 9 elements (b s b s b s b s b), 3 wide.
inline constexpr const char* kCode39Elements[kCode39Count] = {
    "nnnwwnwnn",  // 0
    "wnnwnnnnw",  // 1
    "nnwwnnnnw",  // 2
    "wnwwnnnnn",  // 3
    "nnnwwnnnw",  // 4
    "wnnwwnnnn",  // 5
    "nnwwwnnnn",  // 6
    "nnnwnnwnw",  // 7
    "wnnwnnwnn",  // 8
    "nnwwnnwnn",  // 9
    "wnnnnwnnw",  // A
    "nnwnnwnnw",  // B
    "wnwnnwnnn",  // C
    "nnnnwwnnw",  // D
    "wnnnwwnnn",  // E
    "nnwnwwnnn",  // F
    "nnnnnwwnw",  // G
    "wnnnnwwnn",  // H
    "nnwnnwwnn",  // I
    "nnnnwwwnn",  // J
    "wnnnnnnww",  // K
    "nnwnnnnww",  // L
    "wnwnnnnwn",  // M
    "nnnnwnnww",  // N
    "wnnnwnnwn",  // O
    "nnwnwnnwn",  // P
    "nnnnnnwww",  // Q
    "wnnnnnwwn",  // R
    "nnwnnnwwn",  // S
    "nnnnwnwwn",  // T
    "wwnnnnnnw",  // U
    "nwwnnnnnw",  // V
    "wwwnnnnnn",  // W
    "nwnnwnnnw",  // X
    "wwnnwnnnn",  // Y
    "nwwnwnnnn",  // Z
    "nwnnnnwnw",  // -
    "wwnnnnwnn",  // .
    "nwwnnnwnn",  // space
    "nwnnwnwnn",  // *  (start and stop)
    "nwnwnwnnn",  // $
    "nwnwnnnwn",  // /
    "nwnnnwnwn",  // +
    "nnnwnwnwn",  // %
};
// Wide masks (9 bits) by value, for the writer.
inline constexpr std::array<uint16_t, kCode39Count> kCode39Patterns =
    catalogue_detail::WideMasks(kCode39Elements);
// 9-bit wide mask -> value 0..43, else InvalidChar.
inline constexpr std::array<uint16_t, 512> kCode39Lookup =
    catalogue_detail::Lookup<9>(kCode39Elements);

// =========================================================================
// Codabar
// =========================================================================

// Characters in value order; 16..19 are the start/stop characters A..D,
// carried in texts as "a".."d".
inline constexpr char kCodabarChars[] = "0123456789-$:/.+abcd";
inline constexpr uint32_t kCodabarCount = 20;
inline constexpr uint16_t kCodabarFirstStartStop = 16;

// The published Codabar table: 7 elements (b s b s b s b).
inline constexpr const char* kCodabarElements[kCodabarCount] = {
    "nnnnnww",  // 0
    "nnnnwwn",  // 1
    "nnnwnnw",  // 2
    "wwnnnnn",  // 3
    "nnwnnwn",  // 4
    "wnnnnwn",  // 5
    "nwnnnnw",  // 6
    "nwnnwnn",  // 7
    "nwwnnnn",  // 8
    "wnnwnnn",  // 9
    "nnnwwnn",  // -
    "nnwwnnn",  // $
    "wnnnwnw",  // :
    "wnwnnnw",  // /
    "wnwnwnn",  // .
    "nnwnwnw",  // +
    "nnwwnwn",  // A
    "nwnwnnw",  // B
    "nnnwnww",  // C
    "nnnwwwn",  // D
};
// Wide masks (7 bits) by value, for the writer.
inline constexpr std::array<uint16_t, kCodabarCount> kCodabarPatterns =
    catalogue_detail::WideMasks(kCodabarElements);
// 7-bit wide mask -> value 0..19, else InvalidChar.
inline constexpr std::array<uint16_t, 128> kCodabarLookup =
    catalogue_detail::Lookup<7>(kCodabarElements);

// =========================================================================
// Interleaved 2 of 5
// =========================================================================

// The published digit table: 5 elements, 2 wide. In a pair the first digit
// is drawn in the bars and the second in the spaces.
inline constexpr const char* kI2of5Elements[10] = {
    "nnwwn",  // 0
    "wnnnw",  // 1
    "nwnnw",  // 2
    "wwnnn",  // 3
    "nnwnw",  // 4
    "wnwnn",  // 5
    "nwwnn",  // 6
    "nnnww",  // 7
    "wnnwn",  // 8
    "nwnwn",  // 9
};
inline constexpr const char kI2of5Start[] = "nnnn";   // bar space bar space
inline constexpr const char kI2of5Stop[] = "wnn";     // bar space bar
// Wide masks (5 bits) by digit, for the writer.
inline constexpr std::array<uint16_t, 10> kI2of5Patterns = catalogue_detail::WideMasks(kI2of5Elements);
// 5-bit wide mask -> ASCII digit, else InvalidChar.
inline constexpr std::array<uint16_t, 32> kI2of5Lookup = catalogue_detail::Lookup<5>(kI2of5Elements, '0');

// =========================================================================
// Code 128
// =========================================================================

inline constexpr uint32_t kCode128Count = 107;
// Special values.
inline constexpr uint16_t kCode128Fnc3 = 96;
inline constexpr uint16_t kCode128Fnc2 = 97;
inline constexpr uint16_t kCode128Shift = 98;
inline constexpr uint16_t kCode128CodeC = 99;
inline constexpr uint16_t kCode128CodeB = 100;   // FNC4 in code set B
inline constexpr uint16_t kCode128CodeA = 101;   // FNC4 in code set A
inline constexpr uint16_t kCode128Fnc1 = 102;
inline constexpr uint16_t kCode128StartA = 103;
inline constexpr uint16_t kCode128StartB = 104;
inline constexpr uint16_t kCode128StartC = 105;
inline constexpr uint16_t kCode128Stop = 106;
// Text bytes of the function codes (code set C: FNC1 only).
inline constexpr uint8_t kFnc1SetA = 128, kFnc2SetA = 129, kFnc3SetA = 130, kFnc4SetA = 131;
inline constexpr uint8_t kFnc1SetB = 132, kFnc2SetB = 133, kFnc3SetB = 134, kFnc4SetB = 135;
inline constexpr uint8_t kFnc1SetC = 136;
inline constexpr uint8_t kNoCharacter = 255;   // a value without a character in the code set

// The published Code 128 table: widths in modules of b s b s b s (the stop
// has a seventh, final bar), 11 modules per character (stop 13).
inline constexpr const char* kCode128Widths[kCode128Count] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312",  //   0
    "132212", "221213", "221312", "231212", "112232", "122132", "122231", "113222",  //   8
    "123122", "123221", "223211", "221132", "221231", "213212", "223112", "312131",  //  16
    "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321",  //  24
    "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",  //  32
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121",  //  40
    "313121", "211331", "231131", "213113", "213311", "213131", "311123", "311321",  //  48
    "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224",  //  56
    "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",  //  64
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",  //  72
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",  //  80
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113",  //  88
    "114311", "411113", "411311", "113141", "114131", "311141", "411131", "211412",  //  96
    "211214", "211232", "2331112",                                                   // 104
};

namespace catalogue_detail {
constexpr std::array<std::array<uint8_t, 5>, kCode128Count> Code128Edges() {
    std::array<std::array<uint8_t, 5>, kCode128Count> out{};
    for (uint32_t v = 0; v < kCode128Count; ++v)
        for (uint32_t k = 0; k < 5; ++k)
            out[v][k] = static_cast<uint8_t>((kCode128Widths[v][k] - '0') + (kCode128Widths[v][k + 1] - '0'));
    return out;
}
constexpr std::array<uint16_t, kCode128Count> Code128Modules() {
    std::array<uint16_t, kCode128Count> out{};
    for (uint32_t v = 0; v < kCode128Count; ++v) out[v] = static_cast<uint16_t>(Modules(kCode128Widths[v], true));
    return out;
}
// Value -> text byte in code set A (set B when setB).
constexpr std::array<uint8_t, kCode128Count> Code128SetBytes(bool setB) {
    std::array<uint8_t, kCode128Count> out{};
    for (uint32_t v = 0; v < kCode128Count; ++v) {
        uint8_t b = kNoCharacter;
        if (v < 64) b = static_cast<uint8_t>(32 + v);
        else if (v < 96) b = static_cast<uint8_t>(setB ? 32 + v : v - 64);
        else if (v == kCode128Fnc3) b = setB ? kFnc3SetB : kFnc3SetA;
        else if (v == kCode128Fnc2) b = setB ? kFnc2SetB : kFnc2SetA;
        else if (v == kCode128Fnc1) b = setB ? kFnc1SetB : kFnc1SetA;
        else if (v == kCode128CodeA && !setB) b = kFnc4SetA;
        else if (v == kCode128CodeB && setB) b = kFnc4SetB;
        out[v] = b;
    }
    return out;
}
}  // namespace catalogue_detail

// The five similar-edge sums of every value, in modules (elements 1+2, 2+3,
// 3+4, 4+5, 5+6), each 2..7.
inline constexpr std::array<std::array<uint8_t, 5>, kCode128Count> kCode128Edges =
    catalogue_detail::Code128Edges();
// Module patterns, first module in the highest bit, 1 = bar: 11 bits (stop 13).
inline constexpr std::array<uint16_t, kCode128Count> kCode128Modules = catalogue_detail::Code128Modules();
inline constexpr uint32_t kCode128StopModules = 13;
// Value -> text byte in code sets A and B (kNoCharacter where the set has no
// character: Shift, the code changes that are not FNC4, the starts, the stop).
// Code set C: values 0..99 are two digits, FNC1 is kFnc1SetC.
inline constexpr std::array<uint8_t, kCode128Count> kCode128SetA = catalogue_detail::Code128SetBytes(false);
inline constexpr std::array<uint8_t, kCode128Count> kCode128SetB = catalogue_detail::Code128SetBytes(true);

// =========================================================================
// EAN / UPC
// =========================================================================

// The published set A (left-hand, odd parity) widths, space bar space bar,
// 7 modules. Set C (right-hand) has the same widths beginning with a bar
// (its modules are set A's complement); set B (left-hand, even parity) is
// set C read backwards.
inline constexpr const char* kEanSetAWidths[10] = {
    "3211", "2221", "2122", "1411", "1132", "1231", "1114", "1312", "1213", "3112",
};

namespace catalogue_detail {
struct Widths4 {
    char w[5];
};
constexpr std::array<Widths4, 10> ReverseSetA() {
    std::array<Widths4, 10> out{};
    for (uint32_t d = 0; d < 10; ++d) {
        for (uint32_t k = 0; k < 4; ++k) out[d].w[k] = kEanSetAWidths[d][3 - k];
        out[d].w[4] = '\0';
    }
    return out;
}
}  // namespace catalogue_detail

// Set B widths, space bar space bar (set A reversed). Set C widths are
// kEanSetAWidths, bar space bar space.
inline constexpr std::array<catalogue_detail::Widths4, 10> kEanSetBWidthStore = catalogue_detail::ReverseSetA();
constexpr const char* EanSetBWidths(uint32_t digit) { return kEanSetBWidthStore[digit].w; }
constexpr const char* EanSetCWidths(uint32_t digit) { return kEanSetAWidths[digit]; }

namespace catalogue_detail {
constexpr std::array<uint8_t, 10> EanModules(int set) {
    std::array<uint8_t, 10> out{};
    for (uint32_t d = 0; d < 10; ++d) {
        if (set == 0) out[d] = static_cast<uint8_t>(Modules(kEanSetAWidths[d], false));
        else if (set == 1) out[d] = static_cast<uint8_t>(Modules(zorv::EanSetBWidths(d), false));
        else out[d] = static_cast<uint8_t>(Modules(EanSetCWidths(d), true));
    }
    return out;
}
// (t1, t2) = (w1 + w2, w2 + w3) of set A for 0..9 and of set B for 10..19.
constexpr std::array<std::array<uint8_t, 2>, 20> UpcEanEdges() {
    std::array<std::array<uint8_t, 2>, 20> out{};
    for (uint32_t v = 0; v < 20; ++v) {
        const char* w = v < 10 ? kEanSetAWidths[v] : zorv::EanSetBWidths(v - 10);
        out[v][0] = static_cast<uint8_t>((w[0] - '0') + (w[1] - '0'));
        out[v][1] = static_cast<uint8_t>((w[1] - '0') + (w[2] - '0'));
    }
    return out;
}
}  // namespace catalogue_detail

// 7-module patterns by digit, first module in the highest bit, 1 = bar.
inline constexpr std::array<uint8_t, 10> kEanSetAModules = catalogue_detail::EanModules(0);
inline constexpr std::array<uint8_t, 10> kEanSetBModules = catalogue_detail::EanModules(1);
inline constexpr std::array<uint8_t, 10> kEanSetCModules = catalogue_detail::EanModules(2);
// Similar-edge pairs of the digit values 0..19 (0..9 set A or C, 10..19 set B).
// The pairs of 1/7, 2/8, 11/17 and 12/18 coincide; the decoder separates them.
inline constexpr std::array<std::array<uint8_t, 2>, 20> kUpcEanEdges = catalogue_detail::UpcEanEdges();

// The published EAN-13 leading-digit table: the sets of the six left-hand digits.
inline constexpr const char* kEan13Parity[10] = {
    "AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
    "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA",
};
// The published UPC-E number-system-0 table: the sets of the six digits by
// check digit (A = odd parity, B = even parity).
inline constexpr const char* kUpcEParity[10] = {
    "BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
    "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB",
};

namespace catalogue_detail {
// Parity string -> 6-bit mask, first digit in the highest bit, 1 = set A.
constexpr std::array<uint8_t, 10> ParityMasks(const char* const (&table)[10]) {
    std::array<uint8_t, 10> out{};
    for (uint32_t d = 0; d < 10; ++d) {
        uint8_t m = 0;
        for (uint32_t k = 0; k < 6; ++k) m = static_cast<uint8_t>((m << 1) | (table[d][k] == 'A'));
        out[d] = m;
    }
    return out;
}
}  // namespace catalogue_detail

// Parity masks: 6 bits, first digit in the highest bit, 1 = set A.
inline constexpr std::array<uint8_t, 10> kEan13ParityMasks = catalogue_detail::ParityMasks(kEan13Parity);
inline constexpr std::array<uint8_t, 10> kUpcEParityMasks = catalogue_detail::ParityMasks(kUpcEParity);

// EAN-13 leading digit (0..9) of a left-half parity mask, or -1.
constexpr int32_t Ean13LeadingDigit(uint32_t parityMask) {
    for (int32_t d = 0; d < 10; ++d)
        if (kEan13ParityMasks[d] == parityMask) return d;
    return -1;
}
// UPC-E check digit (0..9) of a parity mask, or -1.
constexpr int32_t UpcECheckFromParity(uint32_t parityMask) {
    for (int32_t d = 0; d < 10; ++d)
        if (kUpcEParityMasks[d] == parityMask) return d;
    return -1;
}

// Guard patterns: element widths in modules and the module pattern (first
// module in the highest bit, 1 = bar).
struct GuardPattern {
    const char* widths;
    bool firstIsBar;
    uint8_t modules;
    uint8_t pattern;
};
inline constexpr GuardPattern kGuardStartEnd{"111", true, 3, 0b101};        // bar space bar
inline constexpr GuardPattern kGuardCentre{"11111", false, 5, 0b01010};     // space bar space bar space
inline constexpr GuardPattern kGuardUpcEEnd{"111111", false, 6, 0b010101};  // space bar ... bar

// =========================================================================
// Check characters (reading and writing use the same routines)
// =========================================================================

// UPC-E (d1..d6 and check, 7 characters) to the 12-digit UPC-A string with a
// NUL after it; out needs 13 bytes and may be in. 12, or 0 (out unchanged)
// when d6 is not a digit.
uint32_t ExpandUpcE(char* out, const char* in);
// ASCII check digit of a UPC-A string (len 12: the 12th is the check
// position, not read) or of a UPC-E string (len 7, expanded first into out,
// 13 bytes, or into a private buffer when out is null). -1 for a failed
// expansion or any other length.
int32_t UpcCheckDigit(const char* s, uint32_t len, char* out);
// ASCII check digit of an EAN string of len characters whose last is the
// check position (not read): weights 3, 1, 3, ... leftwards from it.
char EanCheckDigit(const char* s, uint32_t len);

// Codabar modulo 7: the exact remainder of the decimal number formed by the
// digits of s[0..len) (other characters skipped), and the check digit from it.
uint32_t CodabarRemainderStep(uint32_t remainder, char c);
char CodabarCheckFromRemainder(uint32_t remainder);
char CodabarCheckDigit(const char* s, uint32_t len);

// Code 39 modulo 43: the value of a byte (0 for bytes outside the set) and
// the check character of s[0..len).
uint32_t Code39Mod43Value(char c);
char Code39CheckChar(const char* s, uint32_t len);

// Interleaved 2 of 5: weights 3 at even and 1 at odd positions of s[0..len).
char I2of5CheckDigit(const char* s, uint32_t len);

// Code 128 modulo 103: values[0] is the start value, values[1..count) the
// data values (weights 1, 2, ...); the result is the check value.
uint16_t Code128CheckValue(const uint16_t* values, uint32_t count);

}  // namespace zorv
