/*
 * Checks the constant tables and check-character functions of the barcode families against each
 * other and against values worked by hand. Several tables are compared entry by entry with the
 * patterns or widths they must match, and chosen entries are also fixed as literals, because two
 * tables with the same mistake would still agree. The check-character tests pass short strings and
 * symbol values through the functions, including non-digits, wrong lengths and output written over
 * its own input. The tests share no mutable state, so their order does not matter.
 */
#include "symbologies/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "symbologies/dispatch.h"

namespace zorv {
namespace {

// ---- Ids and mask bits ----

TEST(Catalogue, SymbologyEnabledFollowsTheMaskBitOfEachId) {
    // The masks 0x1FE, 0x1EF and 0x0FF set every bit from 0 to 8 except the id's own, so looking
    // at a neighbouring bit would fail. UpcEanFamily is no single bit: bit 0 or bit 3 alone
    // enables it, while bits 4 to 8 together do not.
    struct Case {
        uint32_t id, mask;
        bool enabled;
    } cases[] = {
        {0, 0x001, true},  {1, 0x002, true},  {2, 0x004, true},   {3, 0x008, true},
        {4, 0x010, true},  {6, 0x040, true},  {7, 0x080, true},   {8, 0x100, true},
        {0, 0x1FE, false}, {4, 0x1EF, false}, {8, 0x0FF, false},
        {5, 0xFFFFFFFF, false},   // id 5 is not assigned: its bit means nothing
        {9, 0xFFFFFFFF, false},  {11, 0xFFFFFFFF, false}, {255, 0xFFFFFFFF, false},
        {UpcEanFamily, 0x001, true}, {UpcEanFamily, 0x008, true}, {UpcEanFamily, 0x1F0, false},
        {UpcEanFamily, 0x400, false},   // bit 10 is not the family's
    };
    for (const Case& c : cases)
        EXPECT_EQ(SymbologyEnabled(c.id, c.mask), c.enabled) << "id " << c.id << " mask " << c.mask;
}

// ---- Lookups against their width tables ----

// Every entry of a wide-mask lookup is either InvalidChar or the value whose
// pattern has that mask, and every value is reachable.
template <size_t M, size_t N>
void ExpectLookupMatchesPatterns(const std::array<uint16_t, M>& lookup, const std::array<uint16_t, N>& patterns,
                                 const uint16_t* valueOf = nullptr) {
    // With valueOf null the lookup holds indexes into patterns; otherwise it holds valueOf[index],
    // such as an ASCII digit.
    size_t valid = 0;
    for (size_t mask = 0; mask < M; ++mask) {
        if (lookup[mask] == InvalidChar) continue;
        ++valid;
        size_t v = 0;
        while (v < N && (valueOf ? valueOf[v] : v) != lookup[mask]) ++v;
        // An unknown value leaves v at N, so this must stop the helper before patterns[v] is read
        // past its end.
        ASSERT_LT(v, N) << "mask " << mask;
        EXPECT_EQ(patterns[v], mask) << "mask " << mask;
    }
    // Each valid entry's pattern equals its own mask, so two masks cannot share a value; a count
    // of N therefore proves that every value is reached.
    EXPECT_EQ(valid, N);
}

TEST(Catalogue, WideMaskLookupsAgreeWithTheirTables) {
    ExpectLookupMatchesPatterns(kCode39Lookup, kCode39Patterns);
    ExpectLookupMatchesPatterns(kCodabarLookup, kCodabarPatterns);
    const uint16_t ascii[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    ExpectLookupMatchesPatterns(kI2of5Lookup, kI2of5Patterns, ascii);
}

TEST(Catalogue, NarrowWidePatternsOfKnownCharacters) {
    EXPECT_EQ(kCode39Chars[kCode39Star], '*');
    // A wide element is a 1 and the first element is the highest bit.
    EXPECT_EQ(kCode39Patterns[kCode39Star], 0b010010100);   // n w n n w n w n n
    EXPECT_EQ(kCode39Lookup[0b010010100], 39);
    EXPECT_EQ(kCode39Lookup[0b100001001], 10);               // A
    EXPECT_EQ(kCodabarLookup[0b0011010], 16);                // start/stop A
    EXPECT_EQ(kCodabarLookup[0b0001110], 19);                // start/stop D
    EXPECT_EQ(kCodabarChars[19], 'd');
    EXPECT_EQ(kI2of5Lookup[0b00110], '0');
    EXPECT_EQ(kI2of5Lookup[0b11000], '3');
    // Three wide elements: an Interleaved 2 of 5 digit has exactly two of its five.
    EXPECT_EQ(kI2of5Lookup[0b11100], InvalidChar);
}

// ---- Code 128 ----

TEST(Catalogue, Code128SimilarEdgeSums) {
    using Sums = std::array<uint8_t, 5>;
    // Each entry is the sum of two neighbouring widths: 2+1, 1+2, 2+2, 2+2, 2+2. The stop's
    // seventh width is left out of its five sums.
    EXPECT_EQ(kCode128Edges[0], (Sums{3, 3, 4, 4, 4}));                 // 2 1 2 2 2 2
    EXPECT_EQ(kCode128Edges[kCode128StartA], (Sums{3, 2, 5, 5, 3}));    // 2 1 1 4 1 2
    EXPECT_EQ(kCode128Edges[kCode128Stop], (Sums{5, 6, 4, 2, 2}));      // 2 3 3 1 1 1 (2)
    for (uint32_t v = 0; v < kCode128Count; ++v) {
        uint32_t modules = 0;
        for (const char* w = kCode128Widths[v]; *w; ++w) modules += uint32_t(*w - '0');
        EXPECT_EQ(modules, v == kCode128Stop ? 13u : 11u) << v;
        for (uint8_t n : kCode128Edges[v]) {
            // Two elements of one module give the minimum 2. A sum of 8 would need 4+4, leaving 3
            // of 11 modules for four more elements, so 7 is the maximum.
            EXPECT_GE(n, 2) << v;
            EXPECT_LE(n, 7) << v;
        }
    }
}

TEST(Catalogue, Code128ModulePatternsFollowTheWidths) {
    EXPECT_EQ(kCode128Modules[0], 0b11011001100);
    EXPECT_EQ(kCode128Modules[kCode128StartB], 0b11010010000);
    EXPECT_EQ(kCode128Modules[kCode128Stop], 0b1100011101011);
    for (uint32_t v = 0; v < kCode128Count; ++v) {
        // Rebuild the widths from the module pattern.
        const uint32_t bits = v == kCode128Stop ? kCode128StopModules : 11;
        std::string widths;
        uint32_t run = 0;
        // Patterns begin with a bar, so the first run is counted as 1s.
        int last = 1;
        for (int b = int(bits) - 1; b >= 0; --b) {
            const int m = (kCode128Modules[v] >> b) & 1;
            if (m != last && run) {
                widths += char('0' + run);
                run = 0;
            }
            last = m;
            ++run;
        }
        // No colour change follows the last run, so it is added after the loop; without this the
        // final width would be missing.
        widths += char('0' + run);
        EXPECT_EQ(widths, kCode128Widths[v]) << v;
    }
}

TEST(Catalogue, Code128CodeSetBytes) {
    EXPECT_EQ(kCode128SetA[0], ' ');
    EXPECT_EQ(kCode128SetA[63], '_');
    // Value 64 is a real NUL in set A, so a zero byte cannot mean "no character"; kNoCharacter
    // does.
    EXPECT_EQ(kCode128SetA[64], 0);
    EXPECT_EQ(kCode128SetA[95], 31);
    EXPECT_EQ(kCode128SetB[64], '`');
    EXPECT_EQ(kCode128SetB[95], 127);
    // Function codes: FNC3, FNC2, FNC4, FNC1.
    EXPECT_EQ(kCode128SetA[96], 130);
    // Set A gives FNC1 to FNC4 the codes 128 to 131 and set B 132 to 135, so the code set stays
    // recognisable. FNC4 is value 101 in A but 100 in B, which is why the lists below differ.
    EXPECT_EQ(kCode128SetA[97], 129);
    EXPECT_EQ(kCode128SetA[101], 131);
    EXPECT_EQ(kCode128SetA[102], 128);
    EXPECT_EQ(kCode128SetB[96], 134);
    EXPECT_EQ(kCode128SetB[97], 133);
    EXPECT_EQ(kCode128SetB[100], 135);
    EXPECT_EQ(kCode128SetB[102], 132);
    // Shift, code changes that are not FNC4, starts and stop have no character.
    for (uint16_t v : {98, 99, 100, 103, 104, 105, 106}) EXPECT_EQ(kCode128SetA[v], kNoCharacter) << v;
    for (uint16_t v : {98, 99, 101, 103, 104, 105, 106}) EXPECT_EQ(kCode128SetB[v], kNoCharacter) << v;
}

// ---- EAN / UPC ----

TEST(Catalogue, EanDigitSetsAndSimilarEdgePairs) {
    EXPECT_EQ(kEanSetAModules[0], 0b0001101);
    EXPECT_EQ(kEanSetBModules[0], 0b0100111);
    EXPECT_EQ(kEanSetCModules[0], 0b1110010);
    EXPECT_EQ(kEanSetAModules[9], 0b0001011);
    EXPECT_EQ(kEanSetBModules[9], 0b0010111);
    EXPECT_EQ(kEanSetCModules[9], 0b1110100);
    for (uint32_t d = 0; d < 10; ++d) {
        // Set B is set C read backwards.
        uint8_t reversed = 0;
        // Takes bits from the lowest up while shifting left, which mirrors the seven modules:
        // digit 0 turns 1110010 into 0100111.
        for (int b = 0; b < 7; ++b) reversed = uint8_t(reversed << 1 | ((kEanSetCModules[d] >> b) & 1));
        EXPECT_EQ(kEanSetBModules[d], reversed) << d;
    }
    // Rows 0 to 9 are set A and 10 to 19 set B. Digit 0 in set A has widths 3 2 1 1, giving 5 and
    // 3. The pairs are not unique: 1 and 7 share {4, 4} in set A, as 2 and 8 share {3, 3}, so a
    // pair alone cannot tell them apart.
    const uint8_t expected[20][2] = {{5, 3}, {4, 4}, {3, 3}, {5, 5}, {2, 4}, {3, 5}, {2, 2}, {4, 4}, {3, 3}, {4, 2},
                                     {2, 3}, {3, 4}, {4, 3}, {2, 5}, {5, 4}, {4, 5}, {5, 2}, {3, 4}, {4, 3}, {3, 2}};
    for (int v = 0; v < 20; ++v) {
        EXPECT_EQ(kUpcEanEdges[v][0], expected[v][0]) << v;
        EXPECT_EQ(kUpcEanEdges[v][1], expected[v][1]) << v;
    }
}

TEST(Catalogue, ParityTables) {
    // 12-bit masks of the EAN-13 decoder (upper six bits) by leading digit,
    // and the UPC-E masks by check digit.
    const uint32_t ean13[10] = {0xFC0, 0xD00, 0xC80, 0xC40, 0xB00, 0x980, 0x8C0, 0xA80, 0xA40, 0x940};
    const uint32_t upce[10] = {7, 11, 13, 14, 19, 25, 28, 21, 22, 26};
    for (int d = 0; d < 10; ++d) {
        // A 1 bit marks a set A digit, the leftmost digit highest: leading digit 1 is 0xD00 >> 6 =
        // 110100, or A A B A B B.
        EXPECT_EQ(uint32_t{kEan13ParityMasks[d]} << 6, ean13[d]) << d;
        EXPECT_EQ(Ean13LeadingDigit(ean13[d] >> 6), d);
        EXPECT_EQ(kUpcEParityMasks[d], upce[d]) << d;
        EXPECT_EQ(UpcECheckFromParity(upce[d]), d);
    }
    EXPECT_EQ(Ean13LeadingDigit(0), -1);
    // The first left-hand digit of an EAN-13 is always from set A, so a mask with its top bit
    // clear matches no leading digit.
    EXPECT_EQ(Ean13LeadingDigit(0b011111), -1);
    EXPECT_EQ(UpcECheckFromParity(0b111000), -1);   // number system 1 (inverted) is not ours
    EXPECT_EQ(kGuardCentre.pattern, 0b01010);
    EXPECT_EQ(kGuardUpcEEnd.pattern, 0b010101);
}

// ---- Check characters ----

TEST(CatalogueCheck, ExpandUpcEByLastDigit) {
    // The input is six digits and the check digit. For 4252614, d6 = 1 gives maker 42100 and
    // product 00526, then check 4, behind number system 0.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"4252614", "042100005264"},   // d6 = 1
        {"1234565", "012345000065"},   // d6 = 6
        {"1234507", "012000003457"},   // d6 = 0
        {"1234537", "012300000457"},   // d6 = 3
        {"1234547", "012340000057"},   // d6 = 4
        {"1234597", "012345000097"},   // d6 = 9
    };
    for (const Case& c : cases) {
        char out[13];
        EXPECT_EQ(ExpandUpcE(out, c.in), 12u);
        EXPECT_STREQ(out, c.out);
        // Input and output are the same buffer here, so the digits must be read before they are
        // overwritten.
        char inPlace[13] = {};
        std::memcpy(inPlace, c.in, 7);
        EXPECT_EQ(ExpandUpcE(inPlace, inPlace), 12u);
        EXPECT_STREQ(inPlace, c.out) << "in place from " << c.in;
    }
    char out[13] = "unchanged";
    EXPECT_EQ(ExpandUpcE(out, "12345X7"), 0u);
    EXPECT_STREQ(out, "unchanged");
}

TEST(CatalogueCheck, UpcAndEanCheckDigits) {
    // The sum runs over the expanded form: 04210000526 gives 3 * 13 + 7 = 46, hence 4.
    EXPECT_EQ(UpcCheckDigit("4252614", 7, nullptr), '4');
    char expanded[13];
    EXPECT_EQ(UpcCheckDigit("4252614", 7, expanded), '4');
    EXPECT_STREQ(expanded, "042100005264");
    char inPlace[13] = "4252610";   // the check position is not read
    EXPECT_EQ(UpcCheckDigit(inPlace, 7, inPlace), '4');
    EXPECT_EQ(UpcCheckDigit("036000291450", 12, nullptr), '2');
    EXPECT_EQ(UpcCheckDigit("12345X7", 7, nullptr), -1);
    EXPECT_EQ(UpcCheckDigit("0360002914520", 13, nullptr), -1);
    EXPECT_EQ(EanCheckDigit("4006381333930", 13), '1');
    // The digit next to the check position weighs 3, so an EAN-8 starts with weight 3 and an
    // EAN-13 with 1.
    EXPECT_EQ(EanCheckDigit("96385070", 8), '4');
    EXPECT_EQ(EanCheckDigit("036000291450", 12), '2');
}

TEST(CatalogueCheck, UpcAndEanAgreeOnEveryUpcAString) {
    uint32_t seed = 12345;
    for (int n = 0; n < 2000; ++n) {
        char s[13] = {};
        for (int i = 0; i < 12; ++i) {
            // The fixed seed repeats the same strings on each run; unsigned overflow wraps by
            // definition. Digits come from bit 16 upwards because the low bits of such a generator
            // repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            s[i] = char('0' + (seed >> 16) % 10);
        }
        ASSERT_EQ(UpcCheckDigit(s, 12, nullptr), EanCheckDigit(s, 12)) << s;
    }
}

TEST(CatalogueCheck, CodabarUsesTheExactRemainderOfAllDigits) {
    EXPECT_EQ(CodabarCheckDigit("a1234", 5), '5');     // 1234 mod 7 = 2
    EXPECT_EQ(CodabarCheckDigit("a12-34", 6), '5');    // '-' contributes nothing
    EXPECT_EQ(CodabarCheckDigit("7", 1), '0');         // remainder 0: 7 becomes 0
    EXPECT_EQ(CodabarCheckDigit("6", 1), '1');
    // Numbers beyond 64 bits: a wrapped accumulator would give 0 and 2.
    EXPECT_EQ(CodabarCheckDigit("98765432109876543210", 20), '4');
    EXPECT_EQ(CodabarCheckDigit("b12345678901234567890123", 24), '4');
}

TEST(CatalogueCheck, Code39Modulo43) {
    EXPECT_EQ(Code39CheckChar("ABCD", 4), '3');     // 46 mod 43
    EXPECT_EQ(Code39CheckChar("CODE39", 6), 'W');   // 75 mod 43 = 32
    EXPECT_EQ(Code39CheckChar("%%", 2), '+');       // 84 mod 43 = 41
    EXPECT_EQ(Code39Mod43Value('%'), 42u);
    EXPECT_EQ(Code39Mod43Value(' '), 38u);
    // Characters without a value count as 0, the same as the digit '0', and are not reported as
    // errors.
    EXPECT_EQ(Code39Mod43Value('*'), 0u);
    EXPECT_EQ(Code39Mod43Value('a'), 0u);
}

TEST(CatalogueCheck, I2of5AndCode128) {
    EXPECT_EQ(I2of5CheckDigit("12345", 5), '7');    // S = 33
    EXPECT_EQ(I2of5CheckDigit("123", 3), '6');      // S = 14
    // Weights 3, 1, 3, 1 run from the left, so a leading zero changes the result: 123 sums to
    // 3+2+9 = 14, but 0123 to 0+1+6+3 = 10.
    EXPECT_EQ(I2of5CheckDigit("0123", 4), '0');     // S = 10
    EXPECT_EQ(I2of5CheckDigit("", 0), '0');
    const uint16_t a[] = {kCode128StartB, 33};
    // The start value counts once and the first data value also has weight 1: 104 + 33 = 137, and
    // 137 mod 103 = 34.
    EXPECT_EQ(Code128CheckValue(a, 2), 34);
    const uint16_t digits[] = {kCode128StartC, 12, 34, 56};
    EXPECT_EQ(Code128CheckValue(digits, 4), 44);    // 353 mod 103
}

}  // namespace
}  // namespace zorv
