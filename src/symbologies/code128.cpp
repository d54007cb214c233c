// Code 128 decoder.
//
// A character is six elements over 11 modules, characters follow each other
// without gaps. Each character is measured by its five edge-to-similar-edge
// distances, normalised by its own width and rounded to whole modules; the
// collected symbol values are then translated through code sets A, B and C
// and verified with the modulo-103 check value.
//
// While a symbol is read its values are kept as 16-bit numbers in Text
// itself (value j in bytes 2j and 2j+1, at most 128 values); the translation
// writes the text bytes over them from the front. Every value yields at most
// two bytes, so no value is overwritten before it has been read.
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

constexpr uint32_t kMaxValues = kTextSize / 2;   // 128 values fit in Text
constexpr uint32_t kMaxTextBytes = 128;          // translation stops once this many bytes are written
constexpr uint32_t kLongSymbolKeep = 63;         // bytes kept of a symbol that fills Text without a stop

enum CodeSet : uint8_t { kSetA, kSetB, kSetC };

void PutValue(uint32_t j, uint16_t v) { std::memcpy(State.Text + 2 * j, &v, sizeof v); }

uint16_t GetValue(uint32_t j) {
    uint16_t v;
    std::memcpy(&v, State.Text + 2 * j, sizeof v);
    return v;
}

// Ends Text after n bytes, clearing everything behind them.
void EndTextAt(uint32_t n) { std::memset(State.Text + n, 0, kTextSize - n); }

constexpr uint32_t kCharModules = 11;

// The outcome of translating the collected values.
struct Translation {
    uint32_t bytes;        // t: bytes written
    uint32_t dataBytes;    // h: bytes written before the check value's translation
    uint32_t checksum;     // start value plus the weighted values before the check value
    uint16_t checkValue;   // the value just before the stop
    bool stopSeen;
};

// Translates values 1..m-1 into text bytes written over Text from the front.
// The value just before a stop is the check value; it is translated as data
// (a code change or Shift there gives kNoCharacter) and its bytes counted
// apart so that they can be removed again.
Translation TranslateValues(uint32_t m) {
    Translation r{0, 0, GetValue(0), 0, false};
    uint8_t* out = reinterpret_cast<uint8_t*>(State.Text);
    uint8_t set = GetValue(0) == kCode128StartA ? kSetA : GetValue(0) == kCode128StartB ? kSetB : kSetC;
    bool shifted = false;   // the next value is read in the other of sets A and B

    for (uint32_t j = 1; j < m && r.bytes < kMaxTextBytes; ++j) {
        const uint16_t cur = GetValue(j);
        const uint16_t next = j + 1 < m ? GetValue(j + 1) : 0;
        if (cur == kCode128Stop) {
            r.stopSeen = j >= 2;   // a stop right after the start has no check value
            break;
        }
        const bool isCheck = next == kCode128Stop;
        if (isCheck) {
            r.checkValue = cur;
            r.dataBytes = r.bytes;
        } else {
            r.checksum += j * uint32_t{cur};
        }

        if (shifted) {
            // A shifted value is one character of the other set; a code
            // change or Shift met here has no character there.
            shifted = false;
            out[r.bytes++] = set == kSetA ? kCode128SetB[cur] : kCode128SetA[cur];
            continue;
        }
        switch (set) {
        case kSetA:
            if (!isCheck && cur == kCode128CodeC) set = kSetC;
            else if (!isCheck && cur == kCode128CodeB) set = kSetB;
            else if (!isCheck && cur == kCode128Shift) shifted = true;
            else out[r.bytes++] = kCode128SetA[cur];
            break;
        case kSetB:
            if (!isCheck && cur == kCode128CodeC) set = kSetC;
            else if (!isCheck && cur == kCode128CodeA) set = kSetA;
            else if (!isCheck && cur == kCode128Shift) shifted = true;
            else out[r.bytes++] = kCode128SetB[cur];
            break;
        default:
            if (!isCheck && cur == kCode128CodeB) set = kSetB;
            else if (!isCheck && cur == kCode128CodeA) set = kSetA;
            else if (cur < 100) {
                out[r.bytes++] = static_cast<uint8_t>('0' + cur / 10);
                out[r.bytes++] = static_cast<uint8_t>('0' + cur % 10);
            } else if (cur == kCode128Fnc1) {
                out[r.bytes++] = kFnc1SetC;
            } else {
                out[r.bytes++] = kNoCharacter;
                out[r.bytes++] = kNoCharacter;
            }
            break;
        }
    }
    return r;
}

uint16_t Rejected() {
    EndTextAt(0);
    return ZORV_NOT_FOUND;
}

// The value of each combination of five edge distances of 2 to 7 modules
// (the first in the highest base-6 digit), kNoValue where none has it; the
// lowest value wins where several would.
constexpr uint8_t kNoValue = 0xFF;
constexpr uint32_t kEdgeCombinations = 6 * 6 * 6 * 6 * 6;

constexpr uint32_t EdgeIndex(const uint8_t* n) {
    uint32_t index = 0;
    for (uint32_t k = 0; k < 5; ++k) index = index * 6 + (n[k] - 2u);
    return index;
}

constexpr std::array<uint8_t, kEdgeCombinations> ValuesByEdges() {
    std::array<uint8_t, kEdgeCombinations> out{};
    for (uint8_t& v : out) v = kNoValue;
    for (uint32_t v = kCode128Count; v-- > 0;) {
        const auto& row = kCode128Edges[v];
        bool inRange = true;
        for (uint8_t m : row) inRange = inRange && m >= 2 && m <= 7;
        if (inRange) out[EdgeIndex(row.data())] = static_cast<uint8_t>(v);
    }
    return out;
}

constexpr std::array<uint8_t, kEdgeCombinations> kValuesByEdges = ValuesByEdges();
static_assert(kCode128Count < kNoValue);
static_assert(kValuesByEdges[EdgeIndex(kCode128Edges[0].data())] == 0);
static_assert(kValuesByEdges[EdgeIndex(kCode128Edges[kCode128Count - 1].data())] == kCode128Count - 1);

}  // namespace

uint16_t ReadCode128Char() {
    if (State.EdgeIndex >= kCursorLimit) return InvalidChar;
    const uint32_t* e = State.Edges + State.EdgeIndex;
    const uint32_t p = e[6] - e[0];
    uint8_t n[5];
    for (uint32_t k = 0; k < 5; ++k) {
        const uint32_t t = e[k + 2] - e[k];
        if (p == 0 || t == 0) return InvalidChar;
        const uint64_t modules = ToModules<kCharModules>(t, p);
        if (modules < 2 || modules > 7) return InvalidChar;
        n[k] = static_cast<uint8_t>(modules);
    }
    State.EdgeIndex += 6;
    const uint8_t v = kValuesByEdges[EdgeIndex(n)];
    return v == kNoValue ? InvalidChar : v;
}

uint16_t TranslateCode128(uint32_t m) {
    const uint16_t start = GetValue(0);
    if (start < kCode128StartA || start > kCode128StartC) return Rejected();
    const Translation r = TranslateValues(m);

    if (!r.stopSeen) {
        // An incomplete symbol: every value collected is data.
        if (r.bytes < State.MinLength || r.bytes > State.MaxLength) return Rejected();
        EndTextAt(r.bytes);
        return ZORV_UNCONFIRMED;
    }
    // The length rules count the data bytes, without the check value's.
    if (r.dataBytes < State.MinLength) return Rejected();
    if (r.checksum % 103 != r.checkValue) {
        if (r.bytes > State.MaxLength) return Rejected();
        EndTextAt(r.bytes);   // the translated check value stays
        return ZORV_UNCONFIRMED;
    }
    if (r.dataBytes > State.MaxLength) return Rejected();
    EndTextAt(State.OptionBit12 != 0 ? r.bytes : r.dataBytes);
    return ZORV_OK;
}

namespace {

// Every start character's first two edge distances are 3 and 2 modules
// (Code128MayBeStart); a character without them reads as no start (or none
// at all).
static_assert(kCharModules == 11);
static_assert(kCode128Edges[kCode128StartA][0] == 3 && kCode128Edges[kCode128StartA][1] == 2);
static_assert(kCode128Edges[kCode128StartB][0] == 3 && kCode128Edges[kCode128StartB][1] == 2);
static_assert(kCode128Edges[kCode128StartC][0] == 3 && kCode128Edges[kCode128StartC][1] == 2);

}  // namespace

namespace {

// The verification, inlined where the full decode begins with it.
[[gnu::always_inline]] inline uint16_t Verify() {
    if (State.EdgeIndex >= kCursorLimit) return ZORV_NOT_FOUND;
    const uint32_t* e = State.Edges + State.EdgeIndex;
    // Most bars start no Code 128 symbol: the fast form's start test (the
    // element ratio and two multiplications) tells, where reading the
    // character takes five divisions. What a failed verification leaves
    // (the cursor, CharValue) is written anew by whatever reads it next, so
    // the early end changes no result.
    if (FastPaths()) {
        if (Code128Fails(e)) return ZORV_NOT_FOUND;
    } else {
        const uint32_t space = e[2] - e[1], bar = e[3] - e[2];
        if (uint64_t{bar} > 4 * uint64_t{space} || uint64_t{space} > 4 * uint64_t{bar}) return ZORV_NOT_FOUND;
    }

    State.CharValue = ReadCode128Char();
    if (State.CharValue < kCode128StartA || State.CharValue > kCode128StartC) return ZORV_NOT_FOUND;
    // The first character after the start must be data: neither a start
    // value nor the stop (nor unreadable).
    State.CharValue2 = ReadCode128Char();
    if (State.CharValue2 >= kCode128StartA) return ZORV_NOT_FOUND;

    const uint32_t cursor = State.EdgeIndex;
    State.CharWidth = State.Edges[cursor] - State.Edges[cursor - 6];
    SetVerifiedCandidate(State.Edges[cursor - 1], kCode128);
    return ZORV_OK;
}

}  // namespace

uint16_t VerifyCode128() { return Verify(); }

uint16_t DecodeCode128() {
    if (Verify() != ZORV_OK) return ZORV_NOT_FOUND;

    std::memset(State.Text, 0, kTextSize);
    PutValue(0, State.CharValue);
    PutValue(1, State.CharValue2);
    uint32_t m = 2;
    State.ResyncPos = State.Edges[State.EdgeIndex];
    State.RetryCount = 0;
    State.CurrentLine = State.ResyncLine = State.ScanLineIndex;

    uint16_t result = ZORV_NOT_FOUND;
    bool ended = false;
    while (!ended && m < kMaxValues) {
        if (State.EdgeIndex >= kCursorLimit || State.Edges[State.EdgeIndex] > State.LineLength) break;
        State.CharValue = ReadCode128Char();
        if (State.CharValue == kCode128Stop) {
            PutValue(m++, State.CharValue);
            State.ResyncPos = State.Edges[State.EdgeIndex];
            result = TranslateCode128(m);
            ended = true;
        } else if (State.CharValue == InvalidChar) {
            if (RetryNeighbourLine(1) != 0) continue;
            result = State.OptionBit1 != 0 ? TranslateCode128(m) : uint16_t{ZORV_NOT_FOUND};
            ended = true;
        } else {
            PutValue(m++, State.CharValue);
            State.ResyncLine = State.CurrentLine;
            State.RetryCount = 0;
            State.ResyncPos = State.Edges[State.EdgeIndex];
        }
    }
    if (!ended && m == kMaxValues) {
        // Text is full of values and no stop was met: all of them are
        // translated as data and the first 63 bytes kept.
        const Translation r = TranslateValues(m);
        EndTextAt(r.bytes < kLongSymbolKeep ? r.bytes : kLongSymbolKeep);
        result = ZORV_UNCONFIRMED;
    }
    State.Symbology = kCode128;
    RestoreReaderLine();
    return result;
}

}  // namespace zorv
