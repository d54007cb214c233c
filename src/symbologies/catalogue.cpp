// Check-character rules and the compile-time sanity checks of the tables.
#include "symbologies/catalogue.h"

#include "symbologies/dispatch.h"

namespace zorv {

namespace {

using namespace catalogue_detail;

// ---- Compile-time checks of the published tables ----

template <uint32_t N>
constexpr bool AllShaped(const char* const (&table)[N], uint32_t elements, uint32_t wide) {
    for (uint32_t i = 0; i < N; ++i)
        if (Length(table[i]) != elements || WideCount(table[i]) != wide) return false;
    return true;
}

template <uint32_t N>
constexpr bool MasksDistinct(const char* const (&table)[N]) {
    // Each pair is compared once. Two characters with the same wide elements could not be told
    // apart, so one duplicate fails the build.
    for (uint32_t i = 0; i < N; ++i)
        for (uint32_t j = i + 1; j < N; ++j)
            if (WideMask(table[i]) == WideMask(table[j])) return false;
    return true;
}

constexpr bool Code39Shaped() {
    for (uint32_t v = 0; v < kCode39Count; ++v)
        if (Length(kCode39Elements[v]) != 9 || WideCount(kCode39Elements[v]) != 3) return false;
    return true;
}

constexpr bool CodabarShaped() {
    // Digits and "-$" have two wide elements, the other characters three.
    for (uint32_t v = 0; v < kCodabarCount; ++v) {
        const uint32_t wide = WideCount(kCodabarElements[v]);
        // The split at 12 relies on the table's order: ten digits, then the two lighter signs at
        // 10 and 11.
        if (Length(kCodabarElements[v]) != 7 || wide != (v < 12 ? 2u : 3u)) return false;
    }
    return true;
}

constexpr bool Code128Shaped() {
    for (uint32_t v = 0; v < kCode128Count; ++v) {
        const char* w = kCode128Widths[v];
        const uint32_t n = Length(w);
        if (n != (v == kCode128Stop ? 7u : 6u)) return false;
        if (ModuleCount(w) != (v == kCode128Stop ? 13u : 11u)) return false;
        uint32_t barModules = 0;
        // A pattern begins with a bar, so even positions are bars and odd ones spaces: 212222
        // gives 2 + 2 + 2 = 6.
        for (uint32_t k = 0; k < n; k += 2) barModules += static_cast<uint32_t>(w[k] - '0');
        if (barModules % 2 != 0) return false;   // the bars of every character cover an even count
        for (uint32_t j = 0; j < v; ++j) {
            bool same = true;
            for (uint32_t k = 0; k < 5; ++k) same = same && kCode128Edges[v][k] == kCode128Edges[j][k];
            if (same) return false;               // the similar-edge match must be unambiguous
        }
    }
    return true;
}

constexpr bool EanShaped() {
    for (uint32_t d = 0; d < 10; ++d) {
        if (Length(kEanSetAWidths[d]) != 4 || ModuleCount(kEanSetAWidths[d]) != 7) return false;
        // Set C must be set A with all seven modules inverted: 0x0D in one demands 0x72 in the
        // other.
        if (kEanSetCModules[d] != static_cast<uint8_t>(~kEanSetAModules[d] & 0x7F)) return false;
        for (uint32_t e = 0; e < d; ++e)
            if (kEan13ParityMasks[d] == kEan13ParityMasks[e] || kUpcEParityMasks[d] == kUpcEParityMasks[e])
                return false;
    }
    return true;
}

static_assert(Code39Shaped() && MasksDistinct(kCode39Elements));
static_assert(CodabarShaped() && MasksDistinct(kCodabarElements));
static_assert(AllShaped(kI2of5Elements, 5, 2) && MasksDistinct(kI2of5Elements));
static_assert(Code128Shaped());
static_assert(EanShaped());
static_assert(kCode39Chars[kCode39Star] == '*');
// sizeof counts the closing NUL, hence 44 for 43 characters.
static_assert(sizeof(kCode39Chars) == kCode39Count + 1 && sizeof(kCode39Mod43Chars) == 44);
static_assert(sizeof(kCodabarChars) == kCodabarCount + 1);

// Keeps the low four bits without a check, so '7' gives 7 but 'A' gives 1; callers that may meet
// other characters filter first.
uint32_t DigitValue(char c) { return static_cast<uint32_t>(static_cast<uint8_t>(c) & 0x0F); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- Symbology ids ----

bool SymbologyEnabled(uint32_t id, uint32_t mask) {
    // The family id stands for several symbologies, so one enabled member is enough.
    if (id == UpcEanFamily) return (mask & kUpcEanMask) != 0;
    if (id > kCodabar || id == 5) return false;
    return (mask & MaskBit(id)) != 0;
}

// ---- EAN / UPC ----

uint32_t ExpandUpcE(char* out, const char* in) {
    // Taken before any write, since out may be the same buffer as in. A non-digit here returns 0
    // with out untouched; the other characters are not checked. out needs 13 bytes.
    const char d6 = in[5];
    if (!IsDigit(d6)) return 0;
    // Every output position is written from its highest down, so that in
    // place every input digit is read before its position is overwritten;
    // the constant zeros come last.
    out[12] = '\0';
    out[11] = in[6];
    // The sixth digit selects where the zeros go. With 0 to 2 it also becomes the third digit
    // after the leading 0: "1234505" expands to "012000003455".
    if (d6 <= '2') {
        out[10] = in[4];
        out[9] = in[3];
        out[8] = in[2];
        out[3] = in[5];
        out[2] = in[1];
        out[1] = in[0];
        for (int i = 4; i <= 7; ++i) out[i] = '0';
    } else if (d6 == '3') {
        // 123453 becomes 01230000045 before the check digit.
        out[10] = in[4];
        out[9] = in[3];
        out[3] = in[2];
        out[2] = in[1];
        out[1] = in[0];
        for (int i = 4; i <= 8; ++i) out[i] = '0';
    } else if (d6 == '4') {
        // 123454 becomes 01234000005 before the check digit.
        out[10] = in[4];
        out[4] = in[3];
        out[3] = in[2];
        out[2] = in[1];
        out[1] = in[0];
        for (int i = 5; i <= 9; ++i) out[i] = '0';
    } else {
        // From 5 to 9 the digit itself is kept as the last one: 123457 becomes 01234500007. It
        // must be copied before out[5] is overwritten.
        out[10] = in[5];
        out[5] = in[4];
        out[4] = in[3];
        out[3] = in[2];
        out[2] = in[1];
        out[1] = in[0];
        for (int i = 6; i <= 9; ++i) out[i] = '0';
    }
    out[0] = '0';
    return 12;
}

int32_t UpcCheckDigit(const char* s, uint32_t len, char* out) {
    char own[13];
    if (len == 7) {
        // For seven characters a non-null out keeps the expanded number; for twelve it is left
        // unwritten.
        char* target = out != nullptr ? out : own;
        if (ExpandUpcE(target, s) == 0) return -1;
        s = target;
    } else if (len != 12) {
        return -1;
    }
    uint32_t sum = 0;
    // The sum stops before index 11, so a check digit already there has no influence. For
    // 01200000345 it is 3 * 10 + 5 = 35, giving '5'.
    for (uint32_t i = 0; i < 11; ++i) sum += DigitValue(s[i]) * (i % 2 == 0 ? 3 : 1);
    return '0' + static_cast<int32_t>((10 - sum % 10) % 10);
}

char EanCheckDigit(const char* s, uint32_t len) {
    uint32_t sum = 0;
    uint32_t weight = 3;
    if (len == 0) return '0';
    // The first index visited is len - 2, and weights run from the right, so they suit every
    // length. For "96385074" the sum is 86, giving '4'. A single character yields '0'.
    for (uint32_t i = len - 1; i-- > 0;) {   // leftwards from the check position
        sum += DigitValue(s[i]) * weight;
        weight = 4 - weight;
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// ---- Codabar ----

uint32_t CodabarRemainderStep(uint32_t remainder, char c) {
    if (!IsDigit(c)) return remainder;
    // Long division digit by digit, so a number of any length fits: the remainder stays below 7.
    // "12" goes 1, then 12 % 7 = 5.
    return (10 * remainder + DigitValue(c)) % 7;
}

char CodabarCheckFromRemainder(uint32_t remainder) {
    // Lies in 1 to 7, and 7 stands for 0: remainder 5 gives '2', remainder 0 gives '0'.
    const uint32_t c = 7 - remainder % 7;
    return static_cast<char>('0' + (c == 7 ? 0 : c));
}

char CodabarCheckDigit(const char* s, uint32_t len) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < len; ++i) r = CodabarRemainderStep(r, s[i]);
    return CodabarCheckFromRemainder(r);
}

// ---- Code 39 ----

uint32_t Code39Mod43Value(char c) {
    for (uint32_t v = 0; v < 43; ++v)
        if (kCode39Mod43Chars[v] == c) return v;
    // An unknown character counts as 0, which callers cannot tell from a real '0'.
    return 0;
}

char Code39CheckChar(const char* s, uint32_t len) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < len; ++i) sum += Code39Mod43Value(s[i]);
    return kCode39Mod43Chars[sum % 43];
}

// ---- Interleaved 2 of 5 ----

char I2of5CheckDigit(const char* s, uint32_t len) {
    uint32_t sum = 0;
    // Weights start at 3 from the left, so the last digit weighs 3 only when len is odd. "123"
    // sums to 3 + 2 + 9 = 14, giving '6'.
    for (uint32_t i = 0; i < len; ++i) sum += DigitValue(s[i]) * (i % 2 == 0 ? 3 : 1);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// ---- Code 128 ----

uint16_t Code128CheckValue(const uint16_t* values, uint32_t count) {
    if (count == 0) return 0;
    uint32_t sum = values[0];
    // values[0] and values[1] both weigh 1. Reducing at each step keeps the sum small: 104, 33, 34
    // goes 137 % 103 = 34, then 34 + 68 = 102.
    for (uint32_t i = 1; i < count; ++i) sum = (sum + i * uint32_t{values[i]}) % 103;
    // Matters when count is 1, where the loop has reduced nothing.
    return static_cast<uint16_t>(sum % 103);
}

}  // namespace zorv
