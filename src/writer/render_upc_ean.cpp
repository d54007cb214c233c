// Renderers of the EAN/UPC family: EAN-13, EAN-8, UPC-A and UPC-E.
//
// Every digit is 7 modules from set A, B or C. The renderers append the
// check digit, keep the 7-module patterns of the drawn digits in
// SymbolPatterns (left-hand digits first), draw quiet zone, guards and
// digits module by module, and print the digits in their conventional groups.
// The bars end 5 modules inside the text band: the text cells painted over
// them cut the data bars at the band, while the guard bars (and the UPC-A
// outer digits, printed outside the bars) keep their full length.
#include "writer/render_upc_ean.h"

#include "api/call_state.h"
#include "symbologies/catalogue.h"
#include "writer/layout.h"
#include "writer/renderers.h"

namespace zorv {

namespace {

constexpr uint16_t kOk = 0;
constexpr uint16_t kBadText = 47;

constexpr uint32_t kQuietZone = 9;
constexpr uint32_t kDigitFirstMask = 1u << 6;   // 7 modules per digit

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline uint32_t DigitValue(char c) { return static_cast<uint32_t>(static_cast<uint8_t>(c) & 0x0F); }

uint32_t TextLength() {
    uint32_t n = 0;
    while (n < kTextSize - 1 && State.Text[n] != '\0') ++n;
    return n;
}

bool AllDigits(const char* s, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (!IsDigit(s[i])) return false;
    return true;
}

constexpr uint32_t FirstMask(const GuardPattern& g) { return 1u << (g.modules - 1); }

// Stores the patterns of count digits from text, digit i in set A where bit
// (count - 1 - i) of parityA is set, else in set B; set C when right.
void StoreDigits(const char* text, uint32_t count, uint32_t parityA, bool right, uint32_t at) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t d = DigitValue(text[i]);
        uint8_t pattern;
        if (right) pattern = kEanSetCModules[d];
        else if ((parityA >> (count - 1 - i)) & 1u) pattern = kEanSetAModules[d];
        else pattern = kEanSetBModules[d];
        State.SymbolPatterns[at + i] = pattern;
    }
    State.SymbolPatternCount = at + count;
}

// Sizing and the background; done is set when the renderer is finished
// (measuring only, or a failure).
uint16_t BeginSymbol(uint32_t moduleCount, uint32_t measureOnly, bool* done) {
    *done = true;
    if (const uint16_t code = SizeSymbol(moduleCount)) return code;
    if (measureOnly) return kOk;
    if (const uint16_t code = FillBackground()) return code;
    PrepareBars(kBarsAboveBottomEanUpc);
    *done = false;
    return kOk;
}

// Left quiet zone, start guard, the left digits of SymbolPatterns, then
// either centre guard, right digits and end guard, or (UPC-E, no right
// digits) the UPC-E end guard. The right quiet zone is the background.
uint16_t DrawDigitsAndGuards(uint32_t left, uint32_t right, bool upcE) {
    const uint16_t* patterns = State.SymbolPatterns;
    if (const uint16_t code = DrawModules(0, 1u << (kQuietZone - 1))) return code;
    if (const uint16_t code = DrawModules(kGuardStartEnd.pattern, FirstMask(kGuardStartEnd))) return code;
    for (uint32_t i = 0; i < left; ++i)
        if (const uint16_t code = DrawModules(patterns[i], kDigitFirstMask)) return code;
    if (upcE) return DrawModules(kGuardUpcEEnd.pattern, FirstMask(kGuardUpcEEnd));
    if (const uint16_t code = DrawModules(kGuardCentre.pattern, FirstMask(kGuardCentre))) return code;
    for (uint32_t i = 0; i < right; ++i)
        if (const uint16_t code = DrawModules(patterns[left + i], kDigitFirstMask)) return code;
    return DrawModules(kGuardStartEnd.pattern, FirstMask(kGuardStartEnd));
}

// The number system digit that UPC-E prints left of its bars.
constexpr char kNumberSystemZero[] = "0";

}  // namespace

uint16_t DrawModules(uint32_t pattern, uint32_t firstMask) {
    for (uint32_t mask = firstMask; mask != 0; mask >>= 1) {
        if (pattern & mask) {
            if (const uint16_t code = DrawBar(1)) return code;
        } else {
            SkipSpace(1);
        }
    }
    return kOk;
}

uint32_t CompressUpcA(char* out, const char* in) {
    if (in[0] != '0') return 0;
    // Every input character is taken before any output position is written,
    // so that out may be in.
    char s[12];
    for (uint32_t i = 0; i < 12; ++i) s[i] = in[i];
    auto zeros = [&s](uint32_t from, uint32_t to) {
        for (uint32_t i = from; i <= to; ++i)
            if (s[i] != '0') return false;
        return true;
    };
    auto between = [](char c, char lo, char hi) { return c >= lo && c <= hi; };

    char d[6];
    if (between(s[3], '0', '2') && zeros(4, 5)) {
        if (!zeros(6, 7)) return 0;
        d[0] = s[1]; d[1] = s[2]; d[2] = s[8]; d[3] = s[9]; d[4] = s[10]; d[5] = s[3];
    } else if (between(s[3], '3', '9') && zeros(4, 5)) {
        if (!zeros(6, 8)) return 0;
        d[0] = s[1]; d[1] = s[2]; d[2] = s[3]; d[3] = s[9]; d[4] = s[10]; d[5] = '3';
    } else if (between(s[4], '1', '9') && s[5] == '0') {
        if (!zeros(6, 9)) return 0;
        d[0] = s[1]; d[1] = s[2]; d[2] = s[3]; d[3] = s[4]; d[4] = s[10]; d[5] = '4';
    } else {
        if (!between(s[5], '1', '9') || !zeros(6, 9) || !between(s[10], '5', '9')) return 0;
        d[0] = s[1]; d[1] = s[2]; d[2] = s[3]; d[3] = s[4]; d[4] = s[5]; d[5] = s[10];
    }
    for (uint32_t i = 0; i < 6; ++i) out[i] = d[i];
    out[6] = s[11];
    out[7] = '\0';
    return 6;
}

int32_t UpcECheckDigit(const char* d) {
    const char d6 = d[5];
    if (!IsDigit(d6)) return -1;
    const uint32_t v1 = DigitValue(d[0]), v2 = DigitValue(d[1]), v3 = DigitValue(d[2]);
    const uint32_t v4 = DigitValue(d[3]), v5 = DigitValue(d[4]), v6 = DigitValue(d6);
    uint32_t s;
    if (d6 <= '2') s = 3 * (v2 + v3 + v5) + (v1 + v4 + v6);
    else if (d6 == '3') s = 3 * (v2 + v5) + (v1 + v3 + v4);
    else if (d6 == '4') s = 3 * (v2 + v4 + v5) + (v1 + v3);
    else s = 3 * (v2 + v4 + v6) + (v1 + v3 + v5);
    return '0' + static_cast<int32_t>((10 - s % 10) % 10);
}

uint16_t RenderEan13(uint32_t measureOnly) {
    char* text = State.Text;
    if (TextLength() != 12) return kBadText;
    text[12] = EanCheckDigit(text, 13);
    text[13] = '\0';
    if (!AllDigits(text, 13)) return kBadText;
    StoreDigits(text + 1, 6, kEan13ParityMasks[DigitValue(text[0])], false, 0);
    StoreDigits(text + 7, 6, 0, true, 6);

    bool done = false;
    const uint16_t code = BeginSymbol(113, measureOnly, &done);
    if (done) return code;
    if (const uint16_t c = DrawDigitsAndGuards(6, 6, false)) return c;

    const TextGroup groups[3] = {
        {text + 1, 6, 13, 42},
        {text + 7, 6, 59, 42},
        {text, 1, 2, 0},
    };
    return DrawTextGroups(groups, 3);
}

uint16_t RenderEan8(uint32_t measureOnly) {
    char* text = State.Text;
    if (TextLength() != 7) return kBadText;
    text[7] = EanCheckDigit(text, 8);
    text[8] = '\0';
    if (!AllDigits(text, 8)) return kBadText;
    StoreDigits(text, 4, 0xF, false, 0);
    StoreDigits(text + 4, 4, 0, true, 4);

    bool done = false;
    const uint16_t code = BeginSymbol(85, measureOnly, &done);
    if (done) return code;
    if (const uint16_t c = DrawDigitsAndGuards(4, 4, false)) return c;

    const TextGroup groups[2] = {
        {text, 4, 13, 28},
        {text + 4, 4, 45, 28},
    };
    return DrawTextGroups(groups, 2);
}

uint16_t RenderUpcA(uint32_t measureOnly) {
    char* text = State.Text;
    if (TextLength() != 11) return kBadText;
    text[11] = static_cast<char>(UpcCheckDigit(text, 12, nullptr));
    text[12] = '\0';
    if (!AllDigits(text, 12)) return kBadText;
    StoreDigits(text, 6, 0x3F, false, 0);
    StoreDigits(text + 6, 6, 0, true, 6);

    bool done = false;
    const uint16_t code = BeginSymbol(113, measureOnly, &done);
    if (done) return code;
    if (const uint16_t c = DrawDigitsAndGuards(6, 6, false)) return c;

    const TextGroup groups[4] = {
        {text + 1, 5, 20, 35},
        {text + 6, 5, 59, 35},
        {text, 1, 2, 0},
        {text + 11, 1, 106, 0},
    };
    return DrawTextGroups(groups, 4);
}

uint16_t RenderUpcE(uint32_t measureOnly) {
    char* text = State.Text;
    if (TextLength() == 11 && CompressUpcA(text, text) == 0) return kBadText;
    if (TextLength() != 6) return kBadText;
    const int32_t check = UpcECheckDigit(text);
    if (check < '0' || check > '9') return kBadText;
    text[6] = static_cast<char>(check);
    text[7] = '\0';
    if (!AllDigits(text, 6)) return kBadText;
    StoreDigits(text, 6, kUpcEParityMasks[DigitValue(text[6])], false, 0);

    bool done = false;
    const uint16_t code = BeginSymbol(68, measureOnly, &done);
    if (done) return code;
    if (const uint16_t c = DrawDigitsAndGuards(6, 0, true)) return c;

    const TextGroup groups[3] = {
        {text, 6, 13, 42},
        {kNumberSystemZero, 1, 2, 0},
        {text + 6, 1, 60, 0},
    };
    return DrawTextGroups(groups, 3);
}

}  // namespace zorv
