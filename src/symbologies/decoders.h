// The symbology families as the decode dispatch sees them.
//
// Each family has a verification (0 or 48) that recognises its start pattern
// and the first character(s) at EdgeIndex, setting the found values,
// CharWidth and Symbology, and a full decode (0, 42 or 48) that begins with
// its own verification at EdgeIndex, reads the whole symbol into Text, and
// leaves Edges holding line ScanLineIndex again when it returns.
#pragma once

#include <cstdint>

namespace zorv {

uint16_t VerifyCode39();
uint16_t DecodeCode39();
uint16_t VerifyCode128();
uint16_t DecodeCode128();
uint16_t VerifyI2of5();
uint16_t DecodeI2of5();
uint16_t VerifyUpcEan();
uint16_t DecodeUpcEan();
uint16_t VerifyCodabar();
uint16_t DecodeCodabar();

// Code 39 character readers (cursor EdgeIndex): 39 or InvalidChar, and a
// value 0..43 or InvalidChar.
uint16_t ReadCode39Start();
uint16_t ReadCode39Char();

// Code 128: one character at the cursor (a value 0..106 or InvalidChar; the
// cursor moves by 6 when the five distances could be measured), and the
// translation of the m values collected in Text (0, 42 or 48).
uint16_t ReadCode128Char();
uint16_t TranslateCode128(uint32_t m);

// EAN/UPC: the guard limits from the first guard bar and space (false when
// they are not within a factor 4); one digit at the cursor (0..19 or -1, the
// cursor always moves by 4; expectedWidth 0 for no width test); the raw
// digits of a read turned into ASCII in symbol order (parity mask or -1).
bool SetGuardLimits(uint32_t a, uint32_t b);
int32_t ReadUpcDigit(uint32_t expectedWidth);
int32_t ArrangeUpcDigits(char* buffer, uint32_t n);

// Codabar: the start character (16..19 or InvalidChar; sets BarRef, SpaceRef,
// CharWidth) and one character (0..19 or InvalidChar).
uint16_t ReadCodabarStart();
uint16_t ReadCodabarChar();

// Interleaved 2 of 5: the start pattern with the first pair, and one pair;
// results in CharValue/CharValue2 (CharValue InvalidChar on failure,
// StopPattern at the stop pattern).
void ReadI2of5Start();
void ReadI2of5Pair();

// Moves Edges back to line ScanLineIndex when a decode left it on another.
void RestoreReaderLine();

// Records a verified candidate: the provisional position and size along the
// line (left = CandidateStart, top = ScanLinePos, height 0, width up to the
// line position end) and the family id. Every verification ends with it.
void SetVerifiedCandidate(uint32_t end, uint8_t symbology);

// t samples of a character p samples wide, in modules (Modules per
// character), rounded to the nearest whole module with halves upwards; in 32
// bits whenever the product fits (always, on real lines).
template <uint32_t Modules>
uint64_t ToModules(uint32_t t, uint32_t p) {
    constexpr uint32_t kScaled = Modules * 256;
    if (t <= 0xFFFFFFFFu / kScaled) return (uint64_t{t * kScaled / p} + 128) >> 8;
    return (uint64_t{t} * kScaled / p + 128) >> 8;
}

// Whether ToModules<Modules>(t, p) lies in lo .. hi (lo at least 1), told
// without a division: the rounded quotient is at least n exactly when
// 2·Modules·t >= (2n - 1)·p. False when p is 0.
template <uint32_t Modules>
[[gnu::always_inline]] inline bool RoundsWithin(uint32_t t, uint32_t p, uint32_t lo, uint32_t hi) {
    static_assert(Modules < 32);
    if ((t | p) < (1u << 26) && lo >= 1 && lo <= hi && hi < 8) {   // the products fit 32 bits
        // One unsigned compare tells both bounds (below the lower one the
        // difference wraps above the range), so no branch between them.
        const uint32_t scaled32 = 2 * Modules * t;
        return scaled32 - (2 * lo - 1) * p < 2 * (hi - lo + 1) * p;
    }
    const uint64_t scaled = 2 * Modules * uint64_t{t};
    return scaled >= (2 * lo - 1) * uint64_t{p} && scaled < (2 * hi + 1) * uint64_t{p};
}

}  // namespace zorv
