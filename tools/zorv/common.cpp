/*
 * Turns the words of the command line into ids, bit masks, numbers and colours, and turns ids,
 * result codes and raw bytes back into printable text. The parsers for comma-separated values all
 * cut their argument up the same way, and one bad item fails the whole list. A false result can
 * leave an output partly written, so callers should use outputs only after true. Nothing is kept
 * between calls; the lookup tables are constant.
 */
#include "common.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "image.h"
#include "zorv32.h"

namespace zorvtool {
namespace {

struct NamedId {
    const char* name;
    uint8_t id;
};
// Serves both directions: SymbologyName searches it by id and ParseSymbology by name, so a name
// that was printed is also accepted as input. Names here must be lower case and free of '-', '_'
// and spaces, because the input is reduced to that form before it is compared.
constexpr NamedId kSymbologies[] = {
    {"ean13", ZORV_EAN13},   {"ean8", ZORV_EAN8},       {"upca", ZORV_UPCA}, {"upce", ZORV_UPCE},
    {"code39", ZORV_CODE39}, {"code128", ZORV_CODE128}, {"itf", ZORV_I2OF5}, {"codabar", ZORV_CODABAR},
};

// Keeps empty items: "a,,b" gives three and an empty text gives one empty item. The parsers built
// on this depend on it to refuse stray commas, since an empty item is neither a name nor a number.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> items;
    size_t pos = 0;
    for (;;) {
        const size_t comma = text.find(',', pos);
        items.push_back(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos) return items;
        pos = comma + 1;
    }
}

}  // namespace

const char* SymbologyName(uint32_t id) {
    for (const auto& s : kSymbologies)
        if (s.id == id) return s.name;
    return "unknown";
}

// Case, '-', '_' and spaces do not count, so "Code-128" and "CODE 128" both become "code128". `id`
// keeps its value when nothing matches.
bool ParseSymbology(const std::string& text, uint8_t& id) {
    std::string name;
    for (char c : Lower(text))
        if (c != '-' && c != '_' && c != ' ') name += c;
    // Aliases are compared after the stripping, so "Interleaved 2 of 5" arrives here as
    // "interleaved2of5".
    if (name == "i2of5" || name == "interleaved2of5" || name == "i25") name = "itf";
    if (name == "ean") name = "ean13";
    for (const auto& s : kSymbologies)
        if (name == s.name) {
            id = s.id;
            return true;
        }
    return false;
}

bool ParseSymbologyList(const std::string& text, uint32_t& mask) {
    mask = 0;
    for (const std::string& item : SplitCommas(text)) {
        uint8_t id = 0;
        // The loop goes on after "all", so an unknown name later in the list still fails it.
        if (Lower(item) == "all") {
            mask = ZORV_MASK_ALL;
            continue;
        }
        if (!ParseSymbology(item, id)) return false;
        mask |= ZORV_MASK(id);
    }
    return mask != 0;
}

bool ParseDirections(const std::string& text, uint8_t& bits) {
    bits = 0;
    for (const std::string& raw : SplitCommas(text)) {
        const std::string item = Lower(raw);
        if (item == "ltr" || item == "lr") bits |= ZORV_DIR_LEFT_TO_RIGHT;
        else if (item == "rtl" || item == "rl") bits |= ZORV_DIR_RIGHT_TO_LEFT;
        else if (item == "ttb" || item == "tb") bits |= ZORV_DIR_TOP_TO_BOTTOM;
        else if (item == "btt" || item == "bt") bits |= ZORV_DIR_BOTTOM_TO_TOP;
        else if (item == "all") bits |= 0x0F;
        else return false;
    }
    return bits != 0;
}

bool ParseNumber(const char* text, uint32_t limit, uint32_t& out) {
    // strtoull by itself skips leading blanks and accepts a sign, which would turn "-1" into a
    // huge number. Asking for a digit first rules that out, along with null and empty text.
    if (!text || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // Each test catches something else: errno a value too large for strtoull, the end check
    // trailing characters as in "12x", and the limit everything that must not reach the cast to 32
    // bits.
    if (errno != 0 || *end != '\0' || v > limit) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Wants exactly n items, and `out` must have room for n. If a later item is bad, the earlier ones
// have already been stored.
bool ParseNumbers(const std::string& text, size_t n, uint32_t* out) {
    const std::vector<std::string> items = SplitCommas(text);
    if (items.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (!ParseNumber(items[i].c_str(), 0x7FFFFFFF, out[i])) return false;
    return true;
}

bool ParseColour(const std::string& raw, uint32_t& rgb) {
    static const struct {
        const char* name;
        uint32_t rgb;
    } kNames[] = {{"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000},  {"green", 0x008000},
                  {"blue", 0x0000FF},  {"grey", 0x808080},  {"gray", 0x808080}, {"yellow", 0xFFFF00}};
    const std::string text = Lower(raw);
    for (const auto& n : kNames)
        if (text == n.name) {
            rgb = n.rgb;
            return true;
        }
    // One prefix at most is dropped, then exactly six digits are required, so "#fff" is refused.
    // The text is lower case by now, which is why "0X" and A to F need no tests of their own.
    std::string hex = text;
    if (hex.rfind("#", 0) == 0) hex = hex.substr(1);
    else if (hex.rfind("0x", 0) == 0) hex = hex.substr(2);
    if (hex.size() != 6) return false;
    uint32_t v = 0;
    for (char c : hex) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        // Each digit pushes the earlier ones up by four bits: "ff8000" ends as 0xFF8000, with red
        // in the top byte.
        v = v << 4 | uint32_t(d);
    }
    rgb = v;
    return true;
}

std::string ResultText(uint16_t code) {
    switch (code) {
        case ZORV_OK: return "success";
        case ZORV_ERR_NO_IMAGE: return "no image";
        case ZORV_ERR_WIDTH: return "the image has no width";
        case ZORV_ERR_HEIGHT: return "the image has no height";
        case ZORV_ERR_STRIDE: return "bad row size";
        case ZORV_ERR_NO_PIXELS: return "no pixels";
        case ZORV_ERR_DEPTH: return "this depth is not supported here";
        case ZORV_ERR_PLANES: return "more than one plane";
        case ZORV_ERR_NO_RESOLUTION: return "the image has no resolution (give --dpi)";
        case ZORV_ERR_IMAGE_SOURCE: return "the image or the drawing surface is unavailable (is a font installed?)";
        case ZORV_ERR_OPERATION: return "bad operation";
        case ZORV_ERR_SYMBOLOGY: return "unknown symbology";
        case ZORV_UNCONFIRMED: return "read, but not confirmed";
        case ZORV_ERR_NO_FIT_X: return "the symbol does not fit across (or the rectangle starts right of the image)";
        case ZORV_ERR_NO_FIT_Y: return "the rectangle starts below the image";
        case ZORV_ERR_TEXT: return "the text cannot be encoded in this symbology";
        case ZORV_NOT_FOUND: return "no barcode found";
        case ZORV_ERR_NO_RESULT_ARRAY: return "no result array";
        case ZORV_ERR_NO_MAX_COUNT: return "no room for results";
        case ZORV_ERR_MEMORY: return "out of memory";
        default: return "failure";
    }
}

// Doubling the backslash is what lets UnescapeText restore the exact bytes: a newline becomes
// `\x0A`, while those four characters in the input become `\\x0A`.
std::string EscapeText(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string UnescapeText(const std::string& text) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Taking both backslashes at once keeps the second from starting an escape: `\\x41` gives
        // the four characters `\x41`.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() + 0 && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                   hex(text[i + 2]) >= 0 && hex(text[i + 3]) >= 0) {
            // `\x41` gives 4 * 16 + 1 = 65, the letter A. An escape that is cut short or has a bad
            // digit, such as `\x4`, falls to the last branch and stays as written.
            out += char(hex(text[i + 2]) * 16 + hex(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {
bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the length, and 0 marks a byte that cannot start a
        // character. For C3 A9, C3 >> 5 is 6, so n is 2, and A9 >> 6 is 2 as a following byte
        // requires.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}
}  // namespace

std::string JsonString(const std::string& bytes, bool bytesAsLatin1) {
    static const char kHex[] = "0123456789abcdef";
    const bool raw = !bytesAsLatin1 && ValidUtf8(bytes);
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if ((c >= 0x20 && c < 0x7F) || (raw && c >= 0x80)) {
            out += char(c);
        } else {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out + "\"";
}

// write may take fewer bytes than offered, as pipes often do, so the loop goes on from where it
// stopped. After false, part of the data may already be out.
bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        // A signal arrived before anything was written; the same bytes are offered again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace zorvtool
