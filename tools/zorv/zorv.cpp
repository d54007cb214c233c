// zorv: read and write linear barcodes in image files with the Zorv32 library.
//
//   zorv read  [options] IMAGE...           print the barcodes found
//   zorv write [options] SYMBOLOGY TEXT OUT  draw a barcode into a new image
//   zorv size  [options] SYMBOLOGY TEXT      the size a write would take
//
// Images are read with stb_image (PNG, BMP, JPEG, GIF, TGA, PNM, ...) and
// written as PNG or BMP by the extension of OUT. The tool is a host program:
// it uses only the public interface of the library.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zorv32.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_FAILURE_USERMSG
#include "stb_image.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

namespace {

// These values are the process exit status and are repeated in the last line of Usage, so a change
// here needs the same change there. kExitFound also stands for a successful write or size query.
constexpr int kExitFound = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 3;

struct SymbologyName {
    const char* name;
    uint8_t id;
};
// Each name serves both ways: ParseSymbology matches user input against it and SymbologyLabel
// prints it. ParseSymbology folds only the input, so an entry must be lower case and free of '-'
// and '_' or it can never match.
constexpr SymbologyName kSymbologies[] = {
    {"ean13", ZORV_EAN13},     {"ean8", ZORV_EAN8},       {"upca", ZORV_UPCA},
    {"upce", ZORV_UPCE},       {"code39", ZORV_CODE39},   {"code128", ZORV_CODE128},
    {"i2of5", ZORV_I2OF5},     {"codabar", ZORV_CODABAR},
};

const char* SymbologyLabel(uint32_t id) {
    for (const auto& s : kSymbologies)
        if (s.id == id) return s.name;
    return "unknown";
}

// Returns the id through the reference and leaves it untouched when nothing matches. Letter case,
// '-' and '_' are ignored, so "UPC-A" and "upc_a" both become "upca".
bool ParseSymbology(const char* text, uint8_t& id) {
    std::string lower;
    for (const char* p = text; *p; ++p) {
        if (*p == '-' || *p == '_') continue;
        lower += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    }
    // Aliases are compared after folding, so "ITF" and "Interleaved-2-of-5" both end up as the
    // table name "i2of5".
    if (lower == "itf" || lower == "interleaved2of5") lower = "i2of5";
    for (const auto& s : kSymbologies)
        if (lower == s.name) {
            id = s.id;
            return true;
        }
    return false;
}

// Accepts a whole string as a number from 0 to limit and writes the result only on success. A null
// or empty text fails, which lets the option parser pass a missing argument straight in.
bool ParseUnsigned(const char* text, uint32_t limit, uint32_t& out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 takes the base from the prefix: "0x10" is 16 and "010" is octal 8. strtoull reports
    // overflow only through errno, which is why errno is cleared first.
    const unsigned long long v = std::strtoull(text, &end, 0);
    // The end check rejects trailing characters such as "12px". The '-' check is needed because
    // strtoull accepts a sign and returns the negated value as a huge unsigned number instead of
    // failing.
    if (errno != 0 || *end != '\0' || v > limit || text[0] == '-') return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Four comma-separated numbers: left,top,width,height.
bool ParseRect(const char* text, uint32_t out[4]) {
    std::string s(text);
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = s.find(',', pos);
        const std::string part = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (!ParseUnsigned(part.c_str(), 0xFFFFFFFFu, out[i])) return false;
        // One of the first three numbers without a comma after it means the list is too short.
        if (i < 3 && comma == std::string::npos) return false;
        pos = comma + 1;
    }
    return s.find(',', pos) == std::string::npos || pos == 0;
}

void Usage(FILE* to) {
    std::fputs(
        "usage:\n"
        "  zorv read  [options] IMAGE...\n"
        "  zorv write [options] SYMBOLOGY TEXT OUT.png|OUT.bmp\n"
        "  zorv size  [options] SYMBOLOGY TEXT\n"
        "\n"
        "symbologies: ean13 ean8 upca upce code39 code128 i2of5 codabar\n"
        "\n"
        "read options:\n"
        "  --all                 report every barcode, not only the first\n"
        "  --max N               at most N barcodes with --all (default 64)\n"
        "  --only LIST           comma-separated symbologies to try (default all)\n"
        "  --directions LIST     any of lr,rl,tb,bt (default all four)\n"
        "  --region L,T,W,H      search only this rectangle, in pixels\n"
        "  --line-skip N         pixels skipped between scan lines (0-255, default 9)\n"
        "  --check-digit         Code 39 / Codabar / I2of5 carry a check character\n"
        "  --keep-check          keep verified check characters in the text\n"
        "  --unconfirmed         accept reads without stop pattern or with a bad check\n"
        "  --retry               retry a failed character on neighbouring lines\n"
        "  --min-length N, --max-length N   accepted text lengths\n"
        "\n"
        "write / size options:\n"
        "  --module N            module (narrow bar) width in pixels (default 2)\n"
        "  --height N            bar height in pixels (default 100)\n"
        "  --quiet N             extra white margin around the symbol (default 10)\n"
        "  --text                print the human-readable text\n"
        "  --check-digit         append a check character (Code 39, Codabar, I2of5)\n"
        "  --bpp 1|8|24          depth of the image written (default 24)\n"
        "  --dib                 write through a bottom-up device-independent bitmap\n"
        "\n"
        "exit status: 0 found / written, 1 nothing found, 2 usage, 3 failure\n",
        to);
}

// ---- Images ---------------------------------------------------------------

// A 24-bit top-down image as the library takes it: rows of blue, green, red,
// padded to a multiple of 4 bytes.
struct Image {
    // The stride is the number of bytes from one row to the next, padding included, so row y
    // starts at y * stride.
    uint32_t width = 0, height = 0, stride = 0;
    // LoadImage produces 24; Write can also set 1 or 8, and then the pixels hold bits or palette
    // indices instead of colour triples.
    uint16_t bpp = 24;
    std::vector<uint8_t> pixels;
};

// Prints its own message on failure, so the caller only has to choose the exit status. Asking
// stb_image for 3 channels gives tightly packed RGB whatever the file holds.
bool LoadImage(const char* path, Image& image) {
    int w = 0, h = 0, channels = 0;
    unsigned char* rgb = stbi_load(path, &w, &h, &channels, 3);
    if (!rgb) {
        std::fprintf(stderr, "zorv: %s: %s\n", path, stbi_failure_reason());
        return false;
    }
    image.width = static_cast<uint32_t>(w);
    image.height = static_cast<uint32_t>(h);
    image.bpp = 24;
    // Rounds the row up to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    image.stride = (image.width * 3 + 3) & ~3u;
    image.pixels.assign(static_cast<size_t>(image.stride) * image.height, 0);
    for (uint32_t y = 0; y < image.height; ++y) {
        const unsigned char* src = rgb + static_cast<size_t>(y) * image.width * 3;
        uint8_t* dst = image.pixels.data() + static_cast<size_t>(y) * image.stride;
        for (uint32_t x = 0; x < image.width; ++x) {
            // stb_image delivers red, green, blue, while the library takes blue first, so the
            // outer two bytes swap places.
            dst[3 * x + 0] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x + 0];
        }
    }
    stbi_image_free(rgb);
    return true;
}

// The returned struct points into image.pixels and owns nothing. The image must outlive it, and
// the vector must not be resized or reassigned afterwards, since that could move the buffer.
ImageInfo DescribeImage(Image& image) {
    ImageInfo info{};
    info.bmWidth = image.width;
    info.bmHeight = image.height;
    info.bmWidthBytes = image.stride;
    info.bmPlanes = 1;
    info.bmBitsPixel = image.bpp;
    info.bmBits = image.pixels.data();
    info.XDpi = 300;
    info.YDpi = 300;
    info.InfoSize = sizeof(ImageInfo);
    info.LsbFirst = 0;
    info.ZeroIsBar = 0;  // 1-bit images written here: a 1 bit is a bar
    return info;
}

// Only s is folded to lower case, so the suffix must be given in lower case: ".bmp" matches
// "OUT.BMP".
bool EndsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// Turns the picture into the tightly packed top-down rows that stb_image_write expects, dropping
// the row padding. The 1-bit and 8-bit depths both become one grey byte per pixel.
bool SaveImage(const std::string& path, const Image& image) {
    // Expand to 8-bit grey or RGB for the file.
    const bool grey = image.bpp != 24;
    const int comps = grey ? 1 : 3;
    std::vector<uint8_t> out(static_cast<size_t>(image.width) * image.height * comps);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * image.stride;
        uint8_t* dst = out.data() + static_cast<size_t>(y) * image.width * comps;
        for (uint32_t x = 0; x < image.width; ++x) {
            if (image.bpp == 1) {
                // The leftmost pixel is the highest bit of a byte: x = 10 is in byte 1, shifted
                // right by 7 - 2 = 5. A set bit is a bar and becomes black.
                const bool bar = (row[x / 8] >> (7 - x % 8)) & 1;
                dst[x] = bar ? 0 : 255;
            } else if (image.bpp == 8) {
                dst[x] = row[x];  // written with indices 0 (black) and 255 (white)
            } else {
                dst[3 * x + 0] = row[3 * x + 2];
                dst[3 * x + 1] = row[3 * x + 1];
                dst[3 * x + 2] = row[3 * x + 0];
            }
        }
    }
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    // Any name that does not end in ".bmp" is written as PNG, whatever its extension.
    const int ok = EndsWith(path, ".bmp") ? stbi_write_bmp(path.c_str(), w, h, comps, out.data())
                                          : stbi_write_png(path.c_str(), w, h, comps, out.data(), w * comps);
    if (!ok) std::fprintf(stderr, "zorv: cannot write %s\n", path.c_str());
    return ok != 0;
}

// Callers print the numeric code next to this text, so codes that fall into the default case can
// still be told apart.
const char* ResultText(uint16_t code) {
    switch (code) {
        case ZORV_OK: return "success";
        case ZORV_ERR_NO_IMAGE: return "no image";
        case ZORV_ERR_WIDTH: case ZORV_ERR_HEIGHT: return "empty image";
        case ZORV_ERR_DEPTH: return "unsupported depth";
        case ZORV_ERR_IMAGE_SOURCE: return "image or drawing surface unavailable (is a font installed?)";
        case ZORV_ERR_SYMBOLOGY: return "unknown symbology";
        case ZORV_UNCONFIRMED: return "unconfirmed read";
        case ZORV_ERR_NO_FIT_X: return "the symbol does not fit (make the image wider or the module smaller)";
        case ZORV_ERR_NO_FIT_Y: return "the rectangle starts below the image";
        case ZORV_ERR_TEXT: return "the text cannot be encoded in this symbology";
        case ZORV_NOT_FOUND: return "no barcode found";
        case ZORV_ERR_MEMORY: return "out of memory";
        default: return "failure";
    }
}

// ---- Commands ---------------------------------------------------------------

struct Options {
    bool all = false;
    uint32_t max = 64;
    uint32_t mask = ZORV_MASK_ALL;
    uint8_t directions = 0x0F;
    bool region = false;
    uint32_t rect[4] = {0, 0, 0, 0};
    // Held as 32 bits because the number parser writes through a uint32_t reference. The limit of
    // 255 in ParseOptions makes the later cast to uint8_t in Read lossless; the text lengths work
    // the same way.
    uint32_t lineSkip = 9;
    bool checkDigit = false;
    bool keepCheck = false;
    bool unconfirmed = false;
    bool retry = false;
    uint32_t minLength = 0, maxLength = 0;
    uint32_t module = 2, height = 100, quiet = 10, bpp = 24;
    bool showText = false;
    bool dib = false;
    // Arguments that are not options, in command-line order: image paths for read; symbology, text
    // and output path for write. The pointers refer to argv, which lives as long as the program.
    std::vector<const char*> positional;
};

// Parses either symbologies or directions into a bit set. The option is assigned only after the
// whole list has been accepted, and it replaces the earlier value, so a repeated option does not
// add to the first one.
bool ParseList(const char* list, bool symbologies, Options& o) {
    std::string s(list);
    size_t pos = 0;
    uint32_t bits = 0;
    // An empty item is an error, and so is a trailing comma: after "lr," pos equals the string
    // size, the loop runs once more and the empty item matches no name. Repeating an item is
    // harmless because the bits are or-ed.
    while (pos <= s.size()) {
        const size_t comma = s.find(',', pos);
        const std::string item = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (symbologies) {
            uint8_t id = 0;
            if (!ParseSymbology(item.c_str(), id)) return false;
            bits |= ZORV_MASK(id);
        } else if (item == "lr") bits |= ZORV_DIR_LEFT_TO_RIGHT;
        else if (item == "rl") bits |= ZORV_DIR_RIGHT_TO_LEFT;
        else if (item == "tb") bits |= ZORV_DIR_TOP_TO_BOTTOM;
        else if (item == "bt") bits |= ZORV_DIR_BOTTOM_TO_TOP;
        else return false;
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    if (symbologies) o.mask = bits; else o.directions = static_cast<uint8_t>(bits);
    return bits != 0;
}

bool ParseOptions(int argc, char** argv, Options& o) {
    // Starts at 2 because argv[1] is the command. Options and positional arguments may be mixed in
    // any order.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        // Reads the argument after the option and steps i over it only on success. It captures i
        // by reference, so the loop continues behind the number.
        auto number = [&](uint32_t limit, uint32_t& out) {
            if (!ParseUnsigned(next, limit, out)) {
                std::fprintf(stderr, "zorv: %s needs a number up to %u\n", a.c_str(), limit);
                return false;
            }
            ++i;
            return true;
        };
        if (a == "--all") o.all = true;
        else if (a == "--max") { if (!number(100000, o.max) || o.max == 0) return false; }
        else if (a == "--only") { if (!next || !ParseList(next, true, o)) return false; ++i; }
        else if (a == "--directions") { if (!next || !ParseList(next, false, o)) return false; ++i; }
        else if (a == "--region") { if (!next || !ParseRect(next, o.rect)) return false; o.region = true; ++i; }
        else if (a == "--line-skip") { if (!number(255, o.lineSkip)) return false; }
        else if (a == "--check-digit") o.checkDigit = true;
        else if (a == "--keep-check") o.keepCheck = true;
        else if (a == "--unconfirmed") o.unconfirmed = true;
        else if (a == "--retry") o.retry = true;
        else if (a == "--min-length") { if (!number(255, o.minLength)) return false; }
        else if (a == "--max-length") { if (!number(255, o.maxLength)) return false; }
        else if (a == "--module") { if (!number(64, o.module) || o.module == 0) return false; }
        else if (a == "--height") { if (!number(20000, o.height) || o.height == 0) return false; }
        else if (a == "--quiet") { if (!number(10000, o.quiet)) return false; }
        else if (a == "--text") o.showText = true;
        else if (a == "--dib") o.dib = true;
        else if (a == "--bpp") {
            // The limit of 24 only bounds the number; the depths in between are rejected by the
            // second test.
            if (!number(24, o.bpp) || (o.bpp != 1 && o.bpp != 8 && o.bpp != 24)) return false;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "zorv: unknown option %s\n", a.c_str());
            return false;
        } else o.positional.push_back(argv[i]);
    }
    return true;
}

void PrintResult(const char* path, bool many, uint32_t code, uint32_t symbology, const char* text,
                 const uint32_t rect[4], uint32_t group) {
    char buffer[65];
    // Copies a fixed 64 bytes, so text must point to at least that many readable bytes. The extra
    // byte in the buffer guarantees a terminator even when all 64 are in use.
    std::memcpy(buffer, text, 64);
    buffer[64] = '\0';
    // The fields are separated by tabs. The path column appears only when several images were
    // given, so the columns shift between the two forms.
    if (many) std::printf("%s\t", path);
    std::printf("%s\t%s\t%u,%u,%u,%u", SymbologyLabel(symbology), buffer, rect[0], rect[1], rect[2], rect[3]);
    if (code == ZORV_UNCONFIRMED) std::printf("\tunconfirmed");
    if (group) std::printf("\tgroup=%u", group);
    std::printf("\n");
}

// Handles the images one after the other and prints each result as it goes. The first image that
// cannot be loaded or searched ends the run with a failure; results already printed stay on the
// output.
int Read(const Options& o) {
    if (o.positional.empty()) {
        Usage(stderr);
        return kExitUsage;
    }
    // Set to found by any result and never set back, so one barcode in one of several images is
    // enough for exit status 0.
    int status = kExitNotFound;
    const bool many = o.positional.size() > 1;
    for (const char* path : o.positional) {
        Image image;
        if (!LoadImage(path, image)) return kExitFailure;
        ImageInfo imageInfo = DescribeImage(image);

        BarcodeInfo info;
        ZorvInit32(&info, sizeof info);
        info.Units = ZORV_UNITS_PIXELS;
        info.SymbologyMask = o.mask;
        info.Directions = o.directions;
        info.LineSkip = static_cast<uint8_t>(o.lineSkip);
        info.CheckDigit = o.checkDigit;
        info.MinLength = static_cast<uint8_t>(o.minLength);
        info.MaxLength = static_cast<uint8_t>(o.maxLength);
        info.Options = (o.keepCheck ? ZORV_OPT_KEEP_CHECK : 0) | (o.unconfirmed ? ZORV_OPT_UNCONFIRMED : 0) |
                       (o.retry ? ZORV_OPT_RETRY_LINES : 0) | ZORV_OPT_IN_PLACE;  // our own copy
        if (o.region) {
            info.Left = o.rect[0];
            info.Top = o.rect[1];
            info.Width = o.rect[2];
            info.Height = o.rect[3];
        }
        std::vector<ZorvResultEntry> entries;
        if (o.all) {
            // The array belongs to this iteration and must have MaxCount elements before the call,
            // because the library receives only a bare pointer and the count.
            entries.resize(o.max);
            info.Operation = ZORV_OP_READ_MANY;
            info.ResultArray = entries.data();
            info.MaxCount = o.max;
        }
        const uint16_t code = Zorv32(&imageInfo, &info);
        // An unconfirmed read and an empty search are ordinary outcomes here; every other code
        // except success ends the command.
        if (code != ZORV_OK && code != ZORV_UNCONFIRMED && code != ZORV_NOT_FOUND) {
            std::fprintf(stderr, "zorv: %s: %s (%u)\n", path, ResultText(code), code);
            return kExitFailure;
        }
        if (o.all) {
            // With --all the number of entries decides whether something was found, not the return
            // code, and each entry carries its own code for the unconfirmed mark.
            for (uint32_t i = 0; i < info.ResultCount; ++i) {
                const ZorvResultEntry& e = entries[i];
                const uint32_t rect[4] = {e.Left, e.Top, e.Width, e.Height};
                PrintResult(path, many, e.Code, e.Symbology, e.Text, rect, e.Group);
                status = kExitFound;
            }
        } else if (code != ZORV_NOT_FOUND) {
            const uint32_t rect[4] = {info.ResultLeft, info.ResultTop, info.ResultWidth, info.ResultHeight};
            PrintResult(path, many, code, info.ResultSymbology, info.Text, rect, 0);
            status = kExitFound;
        }
    }
    return status;
}

// Prepares the BarcodeInfo of a write or size query from the options, with
// the automatic module width: a rectangle of exactly Width pixels.
bool PrepareWrite(const Options& o, BarcodeInfo& info) {
    // Two arguments are enough for size; Write checks for its third one itself.
    if (o.positional.size() < 2) {
        Usage(stderr);
        return false;
    }
    uint8_t id = 0;
    if (!ParseSymbology(o.positional[0], id)) {
        std::fprintf(stderr, "zorv: unknown symbology %s\n", o.positional[0]);
        return false;
    }
    const char* text = o.positional[1];
    // 63 characters and the terminator make 64 bytes, the same amount PrintResult copies when a
    // text is read back.
    if (std::strlen(text) > 63) {
        std::fprintf(stderr, "zorv: the text is limited to 63 characters\n");
        return false;
    }
    ZorvInit32(&info, sizeof info);
    info.Operation = ZORV_OP_WRITE;
    info.Symbology = id;
    info.Units = ZORV_UNITS_PIXELS;
    info.CheckDigit = o.checkDigit;
    info.ShowText = o.showText;
    std::strncpy(info.Text, text, sizeof info.Text - 1);
    info.Height = o.height;
    return true;
}

// The module count of the symbol: the narrowest rectangle that takes it
// with the automatic module width (then exactly one pixel a module).
uint16_t ModuleCount(const Options& o, const BarcodeInfo& info, uint32_t& modules) {
    // Only the depth is filled in, since the size query is made before any image exists.
    ImageInfo query{};
    query.bmBitsPixel = static_cast<uint16_t>(o.bpp);
    auto fits = [&](uint32_t width, uint16_t& code) {
        // Each probe works on a copy, so the caller's info keeps its fields whatever width is
        // tried.
        BarcodeInfo probe = info;
        probe.Width = width;
        code = ZorvWriteGetSize(&query, &probe);
        return code == ZORV_OK;
    };
    uint16_t code = 0;
    uint32_t hi = 65535 - info.Left;
    // If even the widest rectangle is refused, the width is not the thing to search for, and the
    // library's code, for instance for a text that cannot be encoded, goes back to the caller.
    if (!fits(hi, code)) return code;
    uint32_t lo = 0;  // lo never fits, hi always does
    // Bisection, which relies on every width above a fitting one fitting too. The first mid is
    // 32767 when Left is 0. For a symbol of 95 modules it ends with lo = 94 and hi = 95, after
    // about 16 probes.
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (fits(mid, code)) hi = mid; else lo = mid;
    }
    modules = hi;
    // Not the variable code: the last probe may well have been one that did not fit.
    return ZORV_OK;
}

int Size(const Options& o) {
    BarcodeInfo info;
    if (!PrepareWrite(o, info)) return kExitUsage;
    uint32_t modules = 0;
    const uint16_t code = ModuleCount(o, info, modules);
    if (code != ZORV_OK) {
        std::fprintf(stderr, "zorv: %s (%u)\n", ResultText(code), code);
        return kExitFailure;
    }
    // Covers the symbol alone: 95 modules at the defaults print as 190 x 100 pixels. The margin
    // from --quiet, which Write adds on each side, is not included.
    std::printf("%u modules: %u x %u pixels\n", modules, modules * o.module, o.height);
    return kExitFound;
}

// Writes through ZorvDIB32 into a bottom-up device-independent bitmap and
// turns the picture the right way up again for the file.
uint16_t WriteDib(Image& image, ImageInfo& imageInfo, BarcodeInfo& info) {
    // The fields up to biClrImportant add up to the 40 bytes of a Windows BITMAPINFOHEADER, and
    // the colour table has to follow directly. Their order and sizes must not change. Fields not
    // set below stay zero.
    struct {
        uint32_t biSize;
        int32_t biWidth, biHeight;
        uint16_t biPlanes, biBitCount;
        uint32_t biCompression, biSizeImage;
        int32_t biXPelsPerMeter, biYPelsPerMeter;
        uint32_t biClrUsed, biClrImportant;
        uint8_t colours[256][4];
    } dib{};
    dib.biSize = 40;
    dib.biWidth = static_cast<int32_t>(image.width);
    dib.biHeight = static_cast<int32_t>(image.height);  // positive: bottom-up rows
    dib.biPlanes = 1;
    dib.biBitCount = image.bpp;
    const int colours = image.bpp == 1 ? 2 : image.bpp == 8 ? 256 : 0;
    for (int i = 0; i < colours; ++i) {
        // The palette agrees with SaveImage: at 1 bit, index 0 is white and 1 is black; at 8 bits,
        // each index is its own grey level. 24-bit images have no table.
        const uint8_t grey = image.bpp == 1 ? (i ? 0 : 255) : static_cast<uint8_t>(i);
        dib.colours[i][0] = dib.colours[i][1] = dib.colours[i][2] = grey;
    }
    const uint16_t code = ZorvDIB32(&imageInfo, &info, &dib);
    // Rows are stored bottom-up: flip them for the file.
    std::vector<uint8_t> row(image.stride);
    // Swaps rows from the outside in. Stopping at half the height keeps them from being swapped
    // back; with 5 rows, 0 and 4 then 1 and 3 change places and row 2 stays.
    for (uint32_t y = 0; y < image.height / 2; ++y) {
        uint8_t* a = image.pixels.data() + static_cast<size_t>(y) * image.stride;
        uint8_t* b = image.pixels.data() + static_cast<size_t>(image.height - 1 - y) * image.stride;
        std::memcpy(row.data(), a, image.stride);
        std::memcpy(a, b, image.stride);
        std::memcpy(b, row.data(), image.stride);
    }
    return code;
}

// Measures the symbol first, sizes the image to fit it, draws into memory and saves last, so a
// symbol that cannot be drawn leaves no output file.
int Write(const Options& o) {
    BarcodeInfo info;
    if (!PrepareWrite(o, info)) return kExitUsage;
    if (o.positional.size() != 3) {
        Usage(stderr);
        return kExitUsage;
    }
    uint32_t modules = 0;
    uint16_t code = ModuleCount(o, info, modules);
    if (code != ZORV_OK) {
        std::fprintf(stderr, "zorv: %s (%u)\n", ResultText(code), code);
        return kExitFailure;
    }
    const uint64_t symbolWidth = uint64_t{modules} * o.module;
    // The margin counts on both sides: 95 modules at 2 pixels are 190, and with a quiet margin of
    // 10 the image is 210 wide. The limit below is checked before any pixels are allocated.
    const uint64_t width = symbolWidth + 2ull * o.quiet;
    if (width > 60000) {
        std::fprintf(stderr, "zorv: the symbol would be %llu pixels wide\n",
                     static_cast<unsigned long long>(width));
        return kExitFailure;
    }
    Image image;
    image.bpp = static_cast<uint16_t>(o.bpp);
    image.width = static_cast<uint32_t>(width);
    image.height = o.height + 2 * o.quiet;
    // Rounds the row up to whole 32-bit words: 210 pixels take 28 bytes at 1 bit and 632 at 24
    // bits, where the pixels alone need 630.
    image.stride = ((image.width * image.bpp + 31) / 32) * 4;
    // White: 1-bit pixels are 0 for space (a 1 bit is a bar), 8-bit index 255.
    image.pixels.assign(static_cast<size_t>(image.stride) * image.height, o.bpp == 1 ? 0x00 : 0xFF);
    // Has to come after the assign above, because it stores the address of the pixel buffer.
    ImageInfo imageInfo = DescribeImage(image);

    info.Left = o.quiet;
    info.Top = o.quiet;
    // An exact multiple of the module count, so the automatic module width comes out at the
    // requested number of pixels.
    info.Width = static_cast<uint32_t>(symbolWidth);
    code = o.dib ? WriteDib(image, imageInfo, info) : Zorv32(&imageInfo, &info);
    if (code != ZORV_OK) {
        std::fprintf(stderr, "zorv: %s (%u)\n", ResultText(code), code);
        return kExitFailure;
    }
    return SaveImage(o.positional[2], image) ? kExitFound : kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage(stderr);
        return kExitUsage;
    }
    const std::string command = argv[1];
    // Help is answered before the options are parsed and goes to standard output with status 0;
    // usage printed because of an error goes to standard error.
    if (command == "-h" || command == "--help" || command == "help") {
        Usage(stdout);
        return 0;
    }
    Options o;
    // Options are parsed before the command is recognised, so with both wrong only the option
    // error is reported.
    if (!ParseOptions(argc, argv, o)) return kExitUsage;
    if (command == "read") return Read(o);
    if (command == "write") return Write(o);
    if (command == "size") return Size(o);
    std::fprintf(stderr, "zorv: unknown command %s\n", command.c_str());
    Usage(stderr);
    return kExitUsage;
}
