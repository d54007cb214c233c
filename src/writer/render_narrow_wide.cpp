// Renderers of the narrow/wide symbologies: Code 39, Codabar and
// Interleaved 2 of 5. A narrow element is one module, a wide one three.
#include <array>
#include <cstring>

#include "api/call_state.h"
#include "symbologies/catalogue.h"
#include "writer/layout.h"
#include "writer/renderers.h"

namespace zorv {

namespace {

constexpr uint16_t kOk = 0;
constexpr uint16_t kBadText = 47;

// At most this many characters (check character included) go into a symbol.
constexpr uint32_t kMaxEncoded = 80;

constexpr uint32_t kNarrow = 1;
constexpr uint32_t kWide = 3;

// Byte -> character value in a catalogue's character string, else InvalidChar.
template <uint32_t N>
constexpr std::array<uint16_t, 256> ValueTable(const char (&chars)[N]) {
    std::array<uint16_t, 256> t{};
    for (auto& v : t) v = InvalidChar;
    for (uint32_t i = 0; i + 1 < N; ++i) t[static_cast<uint8_t>(chars[i])] = static_cast<uint16_t>(i);
    return t;
}
constexpr std::array<uint16_t, 256> kCode39Values = ValueTable(kCode39Chars);
constexpr std::array<uint16_t, 256> kCodabarValues = ValueTable(kCodabarChars);

inline uint16_t Code39Value(char c) {
    const uint16_t v = kCode39Values[static_cast<uint8_t>(c)];
    return v == kCode39Star ? InvalidChar : v;  // '*' is only start and stop
}

inline bool IsCodabarStartStop(char c) { return c >= 'a' && c <= 'd'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

uint32_t TextLength() {
    uint32_t n = 0;
    while (n < kTextSize - 1 && State.Text[n] != '\0') ++n;
    return n;
}

// Puts c in front of Text, keeping it NUL-terminated inside its buffer.
void InsertInFront(char c) {
    uint32_t len = TextLength();
    if (len > kTextSize - 2) len = kTextSize - 2;
    std::memmove(State.Text + 1, State.Text, len);
    State.Text[0] = c;
    State.Text[len + 1] = '\0';
}

// elements elements alternating bar and space from a bar, the first in bit
// elements - 1 of mask, a set bit wide; then a space of gap modules.
uint16_t DrawWideMask(uint32_t mask, uint32_t elements, uint32_t gap) {
    for (uint32_t k = 0; k < elements; ++k) {
        const uint32_t modules = (mask >> (elements - 1 - k)) & 1u ? kWide : kNarrow;
        if ((k & 1u) == 0) {
            if (const uint16_t code = DrawBar(modules)) return code;
        } else {
            SkipSpace(modules);
        }
    }
    SkipSpace(gap);
    return kOk;
}

// A pattern given as a string of 'n' and 'w', first element a bar.
uint16_t DrawNarrowWide(const char* nw) {
    for (uint32_t k = 0; nw[k] != '\0'; ++k) {
        const uint32_t modules = nw[k] == 'w' ? kWide : kNarrow;
        if ((k & 1u) == 0) {
            if (const uint16_t code = DrawBar(modules)) return code;
        } else {
            SkipSpace(modules);
        }
    }
    return kOk;
}

uint16_t DrawCode39Char(uint16_t pattern) { return DrawWideMask(pattern, 9, 1); }
uint16_t DrawCodabarChar(uint16_t pattern) { return DrawWideMask(pattern, 7, 4); }

// Five bar/space pairs: the k-th bar wide when bit k (from the highest) of
// bars is set, the k-th space likewise from spaces.
uint16_t DrawI2of5Pair(uint16_t bars, uint16_t spaces) {
    for (uint32_t k = 0; k < 5; ++k) {
        if (const uint16_t code = DrawBar((bars >> (4 - k)) & 1u ? kWide : kNarrow)) return code;
        SkipSpace((spaces >> (4 - k)) & 1u ? kWide : kNarrow);
    }
    return kOk;
}

// Common steps after encoding: size, background, bar bottom.
uint16_t BeginSymbol(uint32_t moduleCount, uint32_t measureOnly, bool* done) {
    *done = true;
    if (const uint16_t code = SizeSymbol(moduleCount)) return code;
    if (measureOnly) return kOk;
    if (const uint16_t code = FillBackground()) return code;
    PrepareBars(kBarsAboveBottomText);
    *done = false;
    return kOk;
}

}  // namespace

uint16_t RenderCode39(uint32_t measureOnly) {
    char* text = State.Text;
    uint16_t* patterns = State.SymbolPatterns;
    uint32_t count = 0;  // characters encoded, check included
    uint32_t sum = 0;
    bool checkAdded = false;
    while (count < kMaxEncoded && text[count] != '\0') {
        const uint16_t value = Code39Value(text[count]);
        if (value == InvalidChar) return kBadText;
        patterns[count + 1] = kCode39Patterns[value];  // entry 0 is the start
        sum += Code39Mod43Value(text[count]);
        ++count;
        if (text[count] == '\0' && State.CheckDigit && !checkAdded && count < kMaxEncoded) {
            text[count] = kCode39Mod43Chars[sum % 43];
            text[count + 1] = '\0';
            checkAdded = true;
        }
    }
    text[count] = '\0';  // Text holds what is encoded
    const uint32_t dataChars = checkAdded ? count - 1 : count;
    patterns[0] = kCode39Patterns[kCode39Star];
    patterns[count + 1] = kCode39Patterns[kCode39Star];
    State.SymbolPatternCount = count + 2;

    bool done = false;
    const uint16_t code = BeginSymbol(16 * (count + 4), measureOnly, &done);
    if (done) return code;

    SkipSpace(15);
    for (uint32_t i = 0; i < State.SymbolPatternCount; ++i)
        if (const uint16_t c = DrawCode39Char(patterns[i])) return c;

    const TextGroup group{text, dataChars, 30, 15 * dataChars};
    return DrawTextGroups(&group, 1);
}

uint16_t RenderCodabar(uint32_t measureOnly) {
    char* text = State.Text;
    for (uint32_t i = 0; i < kTextSize && text[i] != '\0'; ++i)
        if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
    if (!IsCodabarStartStop(text[0])) InsertInFront('a');

    uint16_t* patterns = State.SymbolPatterns;
    uint32_t p = 0;  // position of the character being encoded
    for (;;) {
        const uint16_t value = kCodabarValues[static_cast<uint8_t>(text[p])];
        if (value == InvalidChar) return kBadText;  // the end of the text included
        patterns[p] = kCodabarPatterns[value];
        if (p > 0 && (text[p + 1] == '\0' || p == kMaxEncoded || IsCodabarStartStop(text[p])))
            break;
        ++p;
    }
    uint32_t count = p + 1;
    if (!IsCodabarStartStop(text[p])) {
        text[count] = 'a';
        patterns[count] = kCodabarPatterns[kCodabarValues['a']];
        ++count;
    }
    text[count] = '\0';  // whatever followed the stop character is dropped

    if (State.CheckDigit) {
        const uint32_t stop = count - 1;
        const char check = CodabarCheckDigit(text + 1, stop - 1);
        text[stop + 1] = text[stop];
        text[stop] = check;
        patterns[stop + 1] = patterns[stop];
        patterns[stop] = kCodabarPatterns[kCodabarValues[static_cast<uint8_t>(check)]];
        ++count;
        text[count] = '\0';
    }
    State.SymbolPatternCount = count;

    bool done = false;
    const uint16_t code = BeginSymbol(17 * (count + 2), measureOnly, &done);
    if (done) return code;

    SkipSpace(17);
    for (uint32_t i = 0; i < count; ++i)
        if (const uint16_t c = DrawCodabarChar(patterns[i])) return c;

    const TextGroup group{text, count, 17, 15 * count};
    return DrawTextGroups(&group, 1);
}

uint16_t RenderI2of5(uint32_t measureOnly) {
    char* text = State.Text;
    if ((TextLength() + (State.CheckDigit ? 1 : 0)) & 1u) InsertInFront('0');

    uint16_t* patterns = State.SymbolPatterns;
    uint32_t count = 0;
    bool checkAdded = false;
    while (count < kMaxEncoded && text[count] != '\0') {
        if (!IsDigit(text[count])) return kBadText;
        patterns[count] = kI2of5Patterns[text[count] - '0'];
        ++count;
        if (text[count] == '\0' && State.CheckDigit && !checkAdded && count < kMaxEncoded) {
            text[count] = I2of5CheckDigit(text, count);
            text[count + 1] = '\0';
            checkAdded = true;
        }
    }
    // A text cut at the limit still holds an even number of digits (80).
    text[count] = '\0';
    State.SymbolPatternCount = count;

    bool done = false;
    const uint16_t code = BeginSymbol(9 * count + 45, measureOnly, &done);
    if (done) return code;

    SkipSpace(18);
    if (const uint16_t c = DrawNarrowWide(kI2of5Start)) return c;
    for (uint32_t i = 0; i + 1 < count; i += 2)
        if (const uint16_t c = DrawI2of5Pair(patterns[i], patterns[i + 1])) return c;
    if (const uint16_t c = DrawNarrowWide(kI2of5Stop)) return c;

    const TextGroup group{text, count, 22, 9 * count};
    return DrawTextGroups(&group, 1);
}

}  // namespace zorv
