// Cheap tests that a family's start cannot begin at the cursor EdgeIndex:
// tests its fast reading makes first, in the same arithmetic, so that the
// dispatch passes a family over without calling it. The tests of a full
// decode add the space its start must follow, measured in the width that a
// successful verification takes from fixed entries after the start: without
// that space no decode succeeds, whatever the verification finds.
#pragma once

#include <algorithm>
#include <cstdint>

#include "api/call_state.h"
#include "symbologies/catalogue.h"
#include "symbologies/decoders.h"

namespace zorv {

// A cursor past this index can no longer have a start's look-ahead inside
// Edges; every family's reader fails there.
inline constexpr uint32_t kStartCursorLimit = kEdgeCapacity - 16;

// EAN/UPC: a digit is 7 modules; the quiet zone before the first guard is
// at least 5 of them (of a seventh of the first digit's width).
inline constexpr uint32_t kUpcEanDigitModules = 7;
inline constexpr uint32_t kUpcEanQuietModules = 5;

inline bool UpcEanQuietFor(uint32_t space, uint32_t charWidth) {
    return kUpcEanDigitModules * uint64_t{space} >= kUpcEanQuietModules * uint64_t{charWidth};
}

// Codabar: the widest gap that still separates two characters, two thirds
// of the start character's width.
inline uint32_t CodabarGapLimit(uint32_t charWidth) { return static_cast<uint32_t>(uint64_t{charWidth} * 2 / 3); }

// Code 128: every start character's first two edge distances are 3 and 2
// of its 11 modules (the second, which fails more bar starts, told first).
inline bool Code128MayBeStart(const uint32_t* e) {
    const uint32_t p = e[6] - e[0];
    return RoundsWithin<11>(e[3] - e[1], p, 2, 2) && RoundsWithin<11>(e[2] - e[0], p, 3, 3);
}

// The tests themselves, on e = Edges + i with i below kStartCursorLimit
// (every family's reader fails beyond it), reading nothing but e, i and the
// arguments: the dispatch tells all of them from one place.

// Code 39: the start character n w n n w n w n n, its line end, its
// reference ratio and each of its elements. Every test is a condition of one
// failure, so their order is free: those that fail the most bar starts of
// pages for their cost come first (measured).
[[gnu::always_inline]] inline bool Code39Fails(const uint32_t* E, uint32_t length) {
    const auto e = [E](uint32_t k) { return E[k + 1] - E[k]; };
    const uint32_t barRef = e(2) + e(4), spaceRef = e(1) + e(3);
    if (2 * e(1) < spaceRef || 2 * e(0) > barRef || 2 * e(5) > spaceRef || 2 * e(4) < barRef) return true;
    if (2 * e(8) > barRef || barRef > 4 * spaceRef || spaceRef > 4 * barRef || 2 * e(7) > spaceRef) return true;
    return e(6) > barRef || 2 * e(6) < barRef || E[8] >= length || e(1) > spaceRef || 2 * e(2) > barRef ||
           2 * e(3) > spaceRef || e(4) > barRef;
}

// Code 128: the first two edge distances, then the ratio of the second and
// third elements.
[[gnu::always_inline]] inline bool Code128Fails(const uint32_t* e) {
    if (!Code128MayBeStart(e)) return true;
    const uint32_t space = e[2] - e[1], bar = e[3] - e[2];
    if ((space | bar) < (1u << 30))   // the products fit 32 bits
        return bar > 4 * space || space > 4 * bar;
    return uint64_t{bar} > 4 * uint64_t{space} || uint64_t{space} > 4 * uint64_t{bar};
}

// The wide mask of the first pair's five bars (or spaces), at every other
// entry from f on, in 32 bits: the first wide one (twice its width above
// limit) sets limit to its width plus the start's narrow one, which then
// tells the wide ones after it. ORs the widths into large for the bound.
[[gnu::always_inline]] inline uint32_t I2of5PairWideMask(const uint32_t* f, uint32_t narrow, uint32_t& limit,
                                                        uint32_t& large) {
    uint32_t mask = 0;
    for (uint32_t k = 0, first = 1; k < 5; ++k) {
        const uint32_t w = f[2 * k + 1] - f[2 * k];
        large |= w;
        if (2 * w > limit) {
            mask |= 16u >> k;
            if (first != 0) limit = w + narrow;
            first = 0;
        }
    }
    return mask;
}

// Interleaved 2 of 5: half a pair of space before a decode's start (the
// verified first pair lies at the entries 4 to 14), told before the line
// end, which nearly every bar start passes.
[[gnu::always_inline]] inline bool I2of5SpaceFails(const uint32_t* e, uint32_t i, uint32_t length) {
    return i >= 3 && e[0] - e[-1] < (e[14] - e[4]) / 2 && e[0] < length;
}

// Interleaved 2 of 5: the start pattern's four narrow elements, the line
// end and the first pair's bar digit (below 2^27, else no test), in the
// order that fails bar starts soonest.
[[gnu::always_inline]] inline bool I2of5StartFails(const uint32_t* e, uint32_t length) {
    const uint32_t nb = e[1] - e[0], ns = e[2] - e[1], b1 = e[3] - e[2], s1 = e[4] - e[3];
    if ((nb | ns | b1 | s1) >= (1u << 27)) return false;
    if (2 * s1 > 3 * ns || nb > 4 * ns || ns > 4 * nb || 2 * b1 > 3 * nb) return true;
    uint32_t barLimit = 3 * nb, large = 0;
    const uint32_t barMask = I2of5PairWideMask(e + 4, nb, barLimit, large);
    if (large < (1u << 27) && kI2of5Lookup[barMask] == InvalidChar) return true;
    return e[2] >= length || e[4] >= length || e[6] >= length || e[8] >= length || e[10] >= length ||
           e[12] >= length;
}

// EAN/UPC: a decode's quiet zone (not on a line from the image's border
// when the start is the line's first bar), in the first digit's width (the
// entries 3 to 7: the verification's first digit read always moves the
// cursor by 4).
[[gnu::always_inline]] inline bool UpcEanQuietFails(const uint32_t* e, uint32_t i, bool border) {
    if (i == 1 && border) return false;
    const uint32_t before = i >= 1 ? e[0] - e[-1] : 0, width = e[7] - e[3];
    if ((before | width) < (1u << 29))   // the products fit 32 bits
        return kUpcEanDigitModules * before < kUpcEanQuietModules * width;
    return !UpcEanQuietFor(before, width);
}

// EAN/UPC: the start guard and the first two digits' distances and widths;
// the second digit's width, within an eighth of the first's, fails the most
// bar starts and comes first. Their difference is told without a branch
// (which of the two is wider varies from bar start to bar start).
[[gnu::always_inline]] inline bool UpcEanStartFails(const uint32_t* e, uint32_t i) {
    if (i + 7 >= kStartCursorLimit) return true;
    const uint32_t p = e[7] - e[3], q = e[11] - e[7];
    const uint32_t diff = std::max(p, q) - std::min(p, q);
    if (diff >= (1u << 29) || 8 * diff >= q) return true;   // 8·diff in 32 bits below 2^29
    const uint32_t a = e[1] - e[0], b = e[2] - e[1], c = e[3] - e[2];
    if ((a | b | c) < (1u << 29)) {   // the products fit 32 bits
        if (a > 4 * b || b > 4 * a || 2 * c > 3 * a) return true;
    } else {
        if (uint64_t{a} > 4 * uint64_t{b} || uint64_t{b} > 4 * uint64_t{a}) return true;
        const uint32_t guardBarMax = 3 * a;
        if (2 * uint64_t{c} > guardBarMax) return true;
    }
    // Each digit's two edge distances, 2 to 5 of its 7 modules.
    return !RoundsWithin<kUpcEanDigitModules>(e[6] - e[4], p, 2, 5) ||
           !RoundsWithin<kUpcEanDigitModules>(e[9] - e[7], q, 2, 5) ||
           !RoundsWithin<kUpcEanDigitModules>(e[10] - e[8], q, 2, 5) ||
           !RoundsWithin<kUpcEanDigitModules>(e[5] - e[3], p, 2, 5);
}

// Codabar: a decode's gap before the start (the verified start character
// lies at the entries 0 to 7), at most CodabarGapLimit, told without the
// division (in 32 bits below 2^30).
[[gnu::always_inline]] inline bool CodabarGapFails(const uint32_t* e, uint32_t i) {
    if (i < 3) return false;
    const uint32_t gap = e[0] - e[-1], width = e[7] - e[0];
    return (gap | width) < (1u << 30) ? 3 * gap <= 2 * width : 3 * uint64_t{gap} <= 2 * uint64_t{width};
}

// Codabar: the wide elements (twice a width above its reference) and those
// at the threshold of the seven at e, as bits from the first (64) on; false
// when one is wider than its reference. Below 2^30 a doubled width fits 32
// bits.
[[gnu::always_inline]] inline bool CodabarElementBits(const uint32_t* e, uint32_t barRef, uint32_t spaceRef,
                                                     uint32_t& wide, uint32_t& amb) {
    wide = amb = 0;
#pragma GCC unroll 7
    for (uint32_t k = 0; k < 7; ++k) {
        const uint32_t w = e[k + 1] - e[k], ref = k % 2 == 0 ? barRef : spaceRef;
        if (w > ref) return false;
        if (2 * w > ref) wide |= 64u >> k;
        else if (2 * w == ref) amb |= 64u >> k;
    }
    return true;
}

// The character of those bits: the elements at the threshold taken narrow,
// and when that is none, wide.
[[gnu::always_inline]] inline uint16_t CodabarCharOf(uint32_t wide, uint32_t amb) {
    const uint16_t v = kCodabarLookup[wide];
    return v == InvalidChar && amb != 0 ? kCodabarLookup[wide | amb] : v;
}

// Codabar: the start character's references, first bar and second space,
// and with Whole its seven elements as the fast start reader takes them:
// within the references, a start or stop character by their wide ones, or
// by those at the threshold taken wide (below 2^30, else no test). A line
// decode's gap test passes so few bar starts over that the elements are
// left to its reader. The second space narrower than half the spaces'
// reference, which fails the most bar starts, fails at any size (the reader
// tests it in 64 bits above the bound), so it is told first, from three
// widths, before the others are taken.
template <bool Whole>
[[gnu::always_inline]] inline bool CodabarStartFails(const uint32_t* e, uint32_t i, uint32_t length) {
    const uint32_t e1 = e[2] - e[1], e3 = e[4] - e[3], e5 = e[6] - e[5];
    const uint32_t spaces = e1 + e5;
    if (e3 < (1u << 31) && 2 * e3 < spaces) return true;   // 2·e3 fits 32 bits below 2^31
    const uint32_t e0 = e[1] - e[0], e2 = e[3] - e[2], e4 = e[5] - e[4], e6 = e[7] - e[6];
    const uint32_t bars = e2 + (e4 > e6 ? e4 : e6);
    if ((bars | spaces | e0 | e3) >= (1u << 30)) return false;
    if (2 * e0 > bars || bars > 4 * spaces || spaces > 4 * bars) return true;
    if (!Whole) return false;
    if (i + 6 >= kStartCursorLimit || e[0] >= length || e[2] >= length || e[4] >= length || e[6] >= length)
        return true;
    uint32_t wide, amb;
    if (!CodabarElementBits(e, bars, spaces, wide, amb)) return true;
    const uint16_t v = CodabarCharOf(wide, amb);
    return !(v >= kCodabarFirstStartStop && v < kCodabarCount);
}

// Each family's test at the cursor EdgeIndex, as its reader makes it.
[[gnu::always_inline]] inline bool Code39CannotStart() {
    const uint32_t i = State.EdgeIndex;
    return i >= kStartCursorLimit || Code39Fails(State.Edges + i, State.LineLength);
}

[[gnu::always_inline]] inline bool Code128CannotStart() {
    const uint32_t i = State.EdgeIndex;
    return i >= kStartCursorLimit || Code128Fails(State.Edges + i);
}

template <bool Decode>
[[gnu::always_inline]] inline bool I2of5CannotStart() {
    const uint32_t i = State.EdgeIndex;
    if (i >= kStartCursorLimit) return true;
    const uint32_t* e = State.Edges + i;
    return (Decode && I2of5SpaceFails(e, i, State.LineLength)) || I2of5StartFails(e, State.LineLength);
}

template <bool Decode>
[[gnu::always_inline]] inline bool UpcEanCannotStart() {
    const uint32_t i = State.EdgeIndex;
    if (i >= kStartCursorLimit) return true;
    const uint32_t* e = State.Edges + i;
    return (Decode && UpcEanQuietFails(e, i, State.LineStartsAtBorder)) || UpcEanStartFails(e, i);
}

template <bool Decode>
[[gnu::always_inline]] inline bool CodabarCannotStart() {
    const uint32_t i = State.EdgeIndex;
    if (i >= kStartCursorLimit) return true;
    const uint32_t* e = State.Edges + i;
    return (Decode && CodabarGapFails(e, i)) || CodabarStartFails<!Decode>(e, i, State.LineLength);
}

// The families the dispatch offers a bar start to, numbered in its order.
inline constexpr uint32_t kFirstCode39 = 1, kFirstCode128 = 2, kFirstI2of5 = 3, kFirstUpcEan = 4, kFirstCodabar = 5;
inline constexpr uint32_t kAnyFamilyMask =
    MaskBit(kCode39) | MaskBit(kCode128) | MaskBit(kI2of5) | kUpcEanMask | MaskBit(kCodabar);

// The first family enabled in `mask` (the call's symbology mask), in the
// dispatch's order, whose test passes at entry i of the current line, by its
// number; 0 when every one fails there (each ...CannotStart<Decode> true).
// The tests are pure readings of the line, told here one after the other
// from the same entries, without the dispatch's cursor moves between them.
template <bool Decode>
[[gnu::always_inline]] inline uint32_t FirstFamilyThatMayStart(uint32_t i, uint32_t mask) {
    if (i >= kStartCursorLimit) return 0;
    const CallState& s = State;
    const uint32_t* e = s.Edges + i;
    const uint32_t length = s.LineLength;
    if ((mask & MaskBit(kCode39)) && !Code39Fails(e, length)) return kFirstCode39;
    if ((mask & MaskBit(kCode128)) && !Code128Fails(e)) return kFirstCode128;
    if ((mask & MaskBit(kI2of5)) && !(Decode && I2of5SpaceFails(e, i, length)) && !I2of5StartFails(e, length))
        return kFirstI2of5;
    if ((mask & kUpcEanMask) && !(Decode && UpcEanQuietFails(e, i, s.LineStartsAtBorder)) &&
        !UpcEanStartFails(e, i))
        return kFirstUpcEan;
    if ((mask & MaskBit(kCodabar)) && !(Decode && CodabarGapFails(e, i)) && !CodabarStartFails<!Decode>(e, i, length))
        return kFirstCodabar;
    return 0;
}

}  // namespace zorv
