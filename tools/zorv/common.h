// What the zorv commands share: symbology names, the parsing of numbers,
// lists and colours, the wording of result codes, and text escaping.
#ifndef ZORV_TOOL_COMMON_H
#define ZORV_TOOL_COMMON_H

#include <cstdint>
#include <string>
#include <vector>

namespace zorvtool {

constexpr int kExitFound = 0;     // every file gave a barcode / written
constexpr int kExitNotFound = 1;  // some file gave none
constexpr int kExitError = 2;     // usage error, unreadable file, refused write

// Names as the command line takes them and the output shows them.
const char* SymbologyName(uint32_t id);
bool ParseSymbology(const std::string& text, uint8_t& id);
// "ean13,code39": read-mask bits.
bool ParseSymbologyList(const std::string& text, uint32_t& mask);
// "ltr,ttb": direction bits.
bool ParseDirections(const std::string& text, uint8_t& bits);

bool ParseNumber(const char* text, uint32_t limit, uint32_t& out);
// N comma-separated numbers.
bool ParseNumbers(const std::string& text, size_t n, uint32_t* out);
// "#RRGGBB", "RRGGBB", "0xRRGGBB" or a name (black, white, red, ...): the
// colour as 0x00RRGGBB.
bool ParseColour(const std::string& text, uint32_t& rgb);
// 0x00RRGGBB -> 0x00BBGGRR, the form BarcodeInfo takes.
inline uint32_t ToInfoColour(uint32_t rgb) {
    return (rgb & 0xFF00) | (rgb >> 16 & 0xFF) | (rgb & 0xFF) << 16;
}

// The result code in words.
std::string ResultText(uint16_t code);

// Text bytes shown safely: printable ASCII as it is, a backslash as \\,
// every other byte as \xHH.
std::string EscapeText(const std::string& bytes);
// The reverse, for texts given on the command line: \xHH and \\ become
// bytes, everything else stays as written.
std::string UnescapeText(const std::string& text);
// A JSON string literal. With bytesAsLatin1 (barcode texts) every byte above
// 127 stands for the character U+0080 to U+00FF, so every byte survives;
// without it (file names) valid UTF-8 passes as it is.
std::string JsonString(const std::string& bytes, bool bytesAsLatin1);

// Writes the whole buffer to a file descriptor.
bool WriteAll(int fd, const void* data, size_t size);

}  // namespace zorvtool

#endif
