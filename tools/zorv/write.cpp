// zorv write and zorv size: a barcode drawn into a new image or onto an
// existing one, and the rectangle such a write covers.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "args.h"
#include "commands.h"
#include "common.h"
#include "image.h"
#include "library.h"
#include "zorv32.h"

namespace zorvtool {
namespace {

// WriteOrSize prints the command's own usage after "usage: " and the other command's under it, so
// the second line here is indented by the seven columns of that prefix.
const char kWriteUsage[] =
    "zorv write [options] SYMBOLOGY TEXT -o OUTPUT.png|.bmp|.tif\n"
    "       zorv write [options] --batch LINES|-\n";
const char kSizeUsage[] = "zorv size  [options] SYMBOLOGY TEXT\n";
// Printed for both zorv write and zorv size. The defaults quoted here are literal text, while the
// working ones sit in WriteOptions, PlanLayout and WriteOne, so a changed default has to be
// changed in both places.
const char kWriteHelp[] =
    "\n"
    "Draws TEXT as a barcode (ean13 ean8 upca upce code39 code128 itf codabar)\n"
    "into a new image, or onto an existing one with --onto; `size` prints the\n"
    "rectangle the write would cover. TEXT may give bytes as \\xHH (\\\\ is a\n"
    "backslash), the way `zorv read` shows them.\n"
    "\n"
    "  -o, --output FILE       the image written (PNG, BMP or TIFF by the extension)\n"
    "  --module PX             module (narrow bar) width in pixels (default 2)\n"
    "  --bar-width MILS        module width in thousandths of an inch, at --dpi\n"
    "  --dpi N                 resolution (default: the --onto image's, else 300);\n"
    "                          recorded in the file written\n"
    "  --height N              height of the symbol, text included (default 100)\n"
    "  --width N               width of the rectangle the symbol is placed in\n"
    "                          (default: the symbol's own width)\n"
    "  --align left|right|centre  place of the symbol in that rectangle\n"
    "  --margin N              white border of a new image (default 10)\n"
    "  --text                  print the human-readable text under the bars\n"
    "  --check-digit           add a check character (Code 39, Codabar, ITF)\n"
    "  --depth 1|4|8|24|32     bits per pixel of a new image (default 24)\n"
    "  --bar-color C           colour of the bars (#RRGGBB or a name; default black)\n"
    "  --space-color C         colour of the spaces (default white)\n"
    "  --bars-only             draw only the bars; the image shows through the spaces\n"
    "  --onto IMAGE --at L,T   draw onto (a copy of) IMAGE, the symbol's top left at L,T\n"
    "  --batch LINES           one barcode for each line SYMBOLOGY<tab>TEXT<tab>OUTPUT\n"
    "                          of LINES (- standard input), each with the options\n"
    "                          given; a bad line is reported with its number and\n"
    "                          the others are written\n"
    "\n"
    "With --text a height of 10 modules or less leaves no room for the bars: zorv\n"
    "warns and writes the text alone.\n"
    "\n"
    "Exit status: 0 written, 2 usage error, a text the symbology refuses, or (with\n"
    "--batch) any line that failed.\n";

// Messages of a write: "zorv: " and, in a batch, the line they are about.
std::string complaintPrefix;

// The message is formatted first and then printed behind the prefix, so callers leave out "zorv: "
// but supply the newline. vsnprintf cuts a message that would exceed 1023 characters, which also
// loses its newline. The gnu::format attribute makes the compiler check the arguments against the
// format.
[[gnu::format(printf, 1, 2)]] void Complain(const char* format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    std::fprintf(stderr, "zorv: %s%s", complaintPrefix.c_str(), text);
}

// Zero stands for "not given" in module, barWidthMils, dpi, width and depth, and an empty string
// does in batch, output and onto. The real defaults for the numbers are chosen later, in
// PlanLayout and WriteOne. A new option whose zero is a meaningful value needs a separate flag.
struct WriteOptions {
    bool size = false;  // the size command
    std::string batch;  // --batch: the file of SYMBOLOGY TEXT OUTPUT lines
    uint8_t symbology = ZORV_NO_SYMBOLOGY;
    std::string text, output, onto;
    uint32_t module = 0, barWidthMils = 0, dpi = 0, height = 100, width = 0, margin = 10, depth = 0;
    // Used only together with --onto; a new image places the symbol at margin,margin instead.
    uint32_t at[2] = {0, 0};
    uint8_t align = 0;  // 0 left, 1 right, 2 centre
    // bottomUp comes from --dib and is read only by NewImage, so it has no effect on a picture
    // given with --onto.
    bool showText = false, checkDigit = false, barsOnly = false, bottomUp = false;
    bool barGiven = false, spaceGiven = false;
    uint32_t bar = 0x000000, space = 0xFFFFFF;
};

std::string UnknownSymbology(const std::string& name) {
    return "unknown symbology " + name + " (ean13 ean8 upca upce code39 code128 itf codabar)";
}

// Fills o from the command line and returns false once a message about the fault has been given.
// o.size must be set beforehand: it decides the command name in messages, whether --batch is known
// and how many positional arguments are wanted. Limits that depend on the symbol or the picture
// are left to WriteOne.
bool ParseWriteOptions(int argc, char** argv, WriteOptions& o, bool& help) {
    Args args(argc, argv, 2, o.size ? "size" : "write");
    std::vector<std::string> positional;
    while (args.Next()) {
        std::string v;
        const std::string name = args.Current();
        auto number = [&](uint32_t low, uint32_t high, uint32_t& out) { return args.Number(low, high, out); };
        if (!args.IsOption()) positional.push_back(name);
        else if (args.Is("--help") || args.Is("-h")) help = true;
        else if (args.Is("-o") || args.Is("--output")) { if (!args.Value(o.output)) return false; }
        else if (args.Is("--module")) { if (!number(1, 255, o.module)) return false; }
        else if (args.Is("--bar-width")) { if (!number(1, 100000, o.barWidthMils)) return false; }
        else if (args.Is("--dpi")) { if (!number(1, 100000, o.dpi)) return false; }
        else if (args.Is("--height")) { if (!number(1, kMaxSide, o.height)) return false; }
        else if (args.Is("--width")) { if (!number(1, kMaxSide, o.width)) return false; }
        else if (args.Is("--margin")) { if (!number(0, 10000, o.margin)) return false; }
        else if (args.Is("--depth") || args.Is("--bpp")) {
            // The range check alone would let through depths such as 2 or 16, so the exact values
            // are tested after it.
            if (!number(1, 32, o.depth)) return false;
            if (o.depth != 1 && o.depth != 4 && o.depth != 8 && o.depth != 24 && o.depth != 32)
                return args.Reject(std::to_string(o.depth), "1, 4, 8, 24 or 32");
        } else if (args.Is("--align")) {
            if (!args.Value(v)) return false;
            if (v == "left") o.align = 0;
            else if (v == "right") o.align = 1;
            else if (v == "centre" || v == "center") o.align = 2;
            else return args.Reject(v, "left, right or centre");
        } else if (args.Is("--at")) {
            if (!args.Value(v)) return false;
            if (!ParseNumbers(v, 2, o.at)) return args.Reject(v, "two numbers L,T");
        } else if (args.Is("--onto")) { if (!args.Value(o.onto)) return false; }
        else if (args.Is("--batch") && !o.size) { if (!args.Value(o.batch)) return false; if (o.batch.empty()) return args.Reject("\"\"", "a file name or -"); }
        else if (args.Is("--text") || args.Is("--show-text")) { if (!args.Flag()) return false; o.showText = true; }
        else if (args.Is("--check-digit")) { if (!args.Flag()) return false; o.checkDigit = true; }
        else if (args.Is("--bars-only")) { if (!args.Flag()) return false; o.barsOnly = true; }
        else if (args.Is("--dib")) { if (!args.Flag()) return false; o.bottomUp = true; }
        else if (args.Is("--bar-color") || args.Is("--bar-colour")) { if (!args.Colour(o.bar, o.barGiven)) return false; }
        else if (args.Is("--space-color") || args.Is("--space-colour")) { if (!args.Colour(o.space, o.spaceGiven)) return false; }
        else {
            std::fprintf(stderr, "zorv: unknown option %s (see zorv %s --help)\n", name.c_str(), o.size ? "size" : "write");
            return false;
        }
    }
    // Help skips the checks of positional arguments, so a bare "zorv write --help" succeeds. The
    // loop has run to its end by then, which means a bad option beside --help is still an error.
    if (help) return true;
    // In a batch the symbology, text and output come from each line, so giving them on the command
    // line as well is refused rather than quietly overridden.
    if (!o.batch.empty()) {
        if (!positional.empty() || !o.output.empty()) {
            std::fprintf(stderr, "zorv write: --batch takes the symbologies, texts and outputs from its file only\n");
            return false;
        }
    } else {
        // size takes two arguments, and so does write with -o; write without -o takes the output
        // as a third. "zorv write ean8 1234567 a.png" therefore means the same as "zorv write -o
        // a.png ean8 1234567".
        const size_t wanted = o.size ? 2 : o.output.empty() ? 3 : 2;
        if (positional.size() != wanted) {
            std::fprintf(stderr, "zorv %s: expected SYMBOLOGY TEXT%s (see zorv %s --help)\n", o.size ? "size" : "write",
                         o.size ? "" : " -o OUTPUT", o.size ? "size" : "write");
            return false;
        }
        if (!ParseSymbology(positional[0], o.symbology)) {
            std::fprintf(stderr, "zorv: %s\n", UnknownSymbology(positional[0]).c_str());
            return false;
        }
        o.text = UnescapeText(positional[1]);
        if (wanted == 3) o.output = positional[2];
    }
    // Both can be tested as plain numbers because their parsers accept nothing below 1. The test
    // stands after the batch branch so that it covers batches too.
    if (o.module && o.barWidthMils) {
        std::fprintf(stderr, "zorv: give --module or --bar-width, not both\n");
        return false;
    }
    return true;
}

// Why the symbology refuses the text, in words.
std::string ExplainRefusal(uint8_t id, const std::string& text) {
    // Describes the first byte that the given test turns down, or returns an empty string when
    // every byte passes. Positions count from 1: for Code 39 the text "AbC" gives the character
    // 'b' at position 2. The byte goes through unsigned char so that values from 128 up compare as
    // positive numbers.
    auto firstNot = [&](auto allowed) -> std::string {
        for (size_t i = 0; i < text.size(); ++i)
            if (!allowed(static_cast<unsigned char>(text[i])))
                return "the character '" + EscapeText(text.substr(i, 1)) + "' at position " + std::to_string(i + 1) +
                       " is not one of them";
        return "";
    };
    auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    // For the symbologies of fixed length: a wrong character is named first, and only a text made
    // of digits alone is blamed on its length. An ean13 text of 11 digits ends in "this text has
    // 11".
    auto digits = [&](const char* name, const char* lengths) {
        const std::string bad = firstNot(digit);
        return std::string(name) + " takes " + lengths + " (the check digit is added)" +
               (bad.empty() ? "; this text has " + std::to_string(text.size()) : "; " + bad);
    };
    switch (id) {
        case ZORV_EAN13: return digits("ean13", "exactly 12 digits");
        case ZORV_EAN8: return digits("ean8", "exactly 7 digits");
        case ZORV_UPCA: return digits("upca", "exactly 11 digits");
        case ZORV_UPCE: {
            const std::string bad = firstNot(digit);
            if (!bad.empty()) return "upce takes digits only; " + bad;
            // Eleven digits is an accepted length, so a refusal at this length is put down to the
            // number itself. Any other length falls through to the message about lengths.
            if (text.size() == 11)
                return "upce: this 11-digit UPC-A number cannot be written as UPC-E (number system 0 or 1 and "
                       "enough zeros in the right places are needed)";
            return "upce takes 6 digits, or the 11-digit UPC-A number they stand for; this text has " +
                   std::to_string(text.size());
        }
        case ZORV_CODE39: {
            const std::string bad = firstNot([](unsigned char c) {
                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || std::strchr("-. $/+%", c) != nullptr;
            });
            return "code39 takes the digits, the capital letters A-Z and - . space $ / + %" +
                   (bad.empty() ? std::string() : "; " + bad);
        }
        case ZORV_I2OF5: {
            const std::string bad = firstNot(digit);
            return std::string("itf takes digits only") + (bad.empty() ? "" : "; " + bad);
        }
        case ZORV_CODABAR: {
            const std::string bad = firstNot([](unsigned char c) {
                return (c >= '0' && c <= '9') || std::strchr("-$:/.+abcdABCD", c) != nullptr;
            });
            if (!bad.empty())
                return "codabar takes the digits, - $ : / . + and the start and stop letters A-D; " + bad;
            // Reached when each character is permitted, so what remains to explain is a text that
            // is too short.
            return "codabar needs at least one character besides the start letter";
        }
        case ZORV_CODE128: {
            const std::string bad = firstNot([](unsigned char c) { return c <= 136; });
            return "code128 takes the ASCII bytes 1-127 and the function codes \\x80-\\x88" +
                   (bad.empty() ? std::string("; a function code it cannot place here, or a \\x7F after a control "
                                              "character, makes the text unwritable")
                                : "; " + bad);
        }
        default: break;
    }
    return "the text cannot be encoded";
}

// Sets the parts of the request that do not depend on layout; PlaceRequest adds the rectangle and
// the bar width later. The text is copied without a length check here, so the caller must have
// limited it first, as WriteOne does with its 63-byte test.
void FillInfo(const WriteOptions& o, BarcodeInfo& info) {
    ZorvInit32(&info, sizeof info);
    info.Operation = ZORV_OP_WRITE;
    info.Symbology = o.symbology;
    info.Units = ZORV_UNITS_PIXELS;
    info.CheckDigit = o.checkDigit;
    info.ShowText = o.showText;
    std::memcpy(info.Text, o.text.data(), o.text.size());
    if (o.barsOnly) info.Options |= ZORV_OPT_BARS_ONLY;
}

// The symbol's module count: the narrowest rectangle that takes it with the
// automatic module width (which is then one pixel).
uint16_t ModuleCount(const BarcodeInfo& base, uint16_t depth, uint32_t& modules) {
    ImageInfo query{};
    query.bmBitsPixel = depth;
    auto fits = [&](uint32_t width, uint16_t& code) {
        // Each probe works on its own copy, so the caller's request keeps its rectangle and
        // options. The fixed bar width is switched off because with it the narrowest fitting width
        // would no longer equal the module count.
        BarcodeInfo probe = base;
        probe.Left = probe.Top = 0;
        probe.Width = width;
        probe.Height = 100;
        probe.Options &= ~uint32_t(ZORV_OPT_FIXED_BAR_WIDTH);
        code = ZorvWriteGetSize(&query, &probe);
        return code == ZORV_OK;
    };
    uint16_t code = 0;
    uint32_t hi = 65535, lo = 0;  // lo never fits, hi does
    // If even the widest rectangle is refused, width is not the problem, and the library's code
    // goes back to the caller. This is where a text the symbology cannot encode first shows up.
    if (!fits(hi, code)) return code;
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (fits(mid, code)) hi = mid;
        else lo = mid;
    }
    modules = hi;
    return ZORV_OK;
}

// The result of PlanLayout. symbolWidth is modules times modulePx, and regionWidth, never smaller
// than that, is the rectangle in which the symbol is aligned.
struct Layout {
    uint32_t modules = 0, modulePx = 0, symbolWidth = 0, regionWidth = 0, left = 0, top = 0;
};

// Module width, symbol width and place, or a message.
bool PlanLayout(const WriteOptions& o, const BarcodeInfo& info, uint16_t depth, uint32_t dpi, Layout& l) {
    const uint16_t code = ModuleCount(info, depth, l.modules);
    if (code == ZORV_ERR_TEXT) {
        Complain("cannot write %s: %s\n", EscapeText(o.text).c_str(),
                     ExplainRefusal(o.symbology, o.text).c_str());
        return false;
    }
    if (code != ZORV_OK) {
        Complain("%s (%u)\n", ResultText(code).c_str(), code);
        return false;
    }
    if (o.barWidthMils) {
        // The division rounds down and the result is held between 2 and 65535. At 300 dpi, 13 mils
        // give 3900 / 1000 = 3 pixels, while 5 mils give 1 and are raised to 2. The 64-bit product
        // cannot overflow.
        const uint64_t px = uint64_t{o.barWidthMils} * dpi / 1000;
        l.modulePx = px < 2 ? 2 : uint32_t(std::min<uint64_t>(px, 65535));
    } else if (o.module) {
        l.modulePx = o.module;
    } else if (o.width) {
        // The largest whole module that fits: 95 modules in --width 200 get 2 pixels each, leaving
        // 10 pixels over for the alignment. In --width 90 the quotient is 0, meaning that not even
        // one pixel per module is available.
        l.modulePx = o.width / l.modules;
        if (l.modulePx == 0) {
            Complain("the symbol needs %u modules, wider than --width %u\n", l.modules, o.width);
            return false;
        }
    } else {
        l.modulePx = 2;
    }
    // The product is taken in 64 bits and compared before it is narrowed. Without --width the
    // region is capped at kMaxSide, so an oversized symbol is caught by the same comparison as one
    // that overflows a given --width.
    const uint64_t w = uint64_t{l.modules} * l.modulePx;
    l.regionWidth = o.width ? o.width : uint32_t(std::min<uint64_t>(w, kMaxSide));
    if (w > l.regionWidth || w > kMaxSide) {
        Complain("the symbol is %llu pixels wide (%u modules of %u), more than the width %u\n",
                     static_cast<unsigned long long>(w), l.modules, l.modulePx, l.regionWidth);
        return false;
    }
    l.symbolWidth = uint32_t(w);
    return true;
}

// The request the library gets: a fixed bar width in thousandths of an inch
// goes to the library with its alignment; a width in pixels is met with the
// automatic module width on a rectangle exactly as wide as the symbol, placed
// here.
void PlaceRequest(const WriteOptions& o, const Layout& l, uint32_t left, uint32_t top, BarcodeInfo& info) {
    info.Top = top;
    info.Height = o.height;
    if (o.barWidthMils) {
        info.Options |= ZORV_OPT_FIXED_BAR_WIDTH | (o.align == 1 ? ZORV_OPT_ALIGN_RIGHT : 0) |
                        (o.align == 2 ? ZORV_OPT_ALIGN_CENTRE : 0);
        info.BarWidth = o.barWidthMils;
        info.Left = left;
        info.Width = l.regionWidth;
    } else {
        // Cannot go below zero, since PlanLayout refuses a symbol wider than its region. For a
        // region of 200 and a symbol of 190 the spare is 10: left alignment adds 0, right 10 and
        // centre 5.
        const uint32_t spare = l.regionWidth - l.symbolWidth;
        info.Left = left + (o.align == 1 ? spare : o.align == 2 ? spare / 2 : 0);
        info.Width = l.symbolWidth;
    }
}

// A new, blank image for the symbol, in the space colour, with the bar and
// space colours in its palette.
Image NewImage(const WriteOptions& o, uint32_t width, uint32_t height, uint16_t depth) {
    Image image;
    image.Allocate(width, height, depth);
    image.bottomUp = o.bottomUp;
    const Rgb bar{uint8_t(o.bar >> 16), uint8_t(o.bar >> 8), uint8_t(o.bar)};
    const Rgb space{uint8_t(o.space >> 16), uint8_t(o.space >> 8), uint8_t(o.space)};
    // With a palette only its first and last entries are set, to the bar and space colours. No
    // pixel is written at these depths, so the background depends on the index values Allocate
    // leaves behind.
    if (depth <= 8) {
        image.palette.front() = bar;
        image.palette.back() = space;
    } else {
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = image.Row(y);
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t* p = row + x * (depth / 8);
                // Pixels are stored blue, green, red, the reverse of the #RRGGBB order of the
                // option.
                p[0] = space.b;
                p[1] = space.g;
                p[2] = space.r;
            }
        }
    }
    return image;
}

// One symbol written (or measured), onto a copy of `onto` when given.
int WriteOne(const WriteOptions& o, const Image* onto) {
    // Must come before FillInfo, which copies the text into the request without checking its
    // length.
    if (o.text.size() > 63) {
        Complain("the text is %zu bytes; at most 63 fit\n", o.text.size());
        return kExitError;
    }
    const bool size = o.size;
    const bool haveImage = onto != nullptr;
    Image image;
    // The picture is copied or converted, never drawn on directly, because a batch passes the same
    // one for each of its lines.
    if (haveImage) image = o.depth && o.depth != onto->bpp ? ConvertDepth(*onto, uint16_t(o.depth)) : *onto;
    const uint16_t depth = haveImage ? image.bpp : uint16_t(o.depth ? o.depth : 24);
    // An explicit --dpi wins, then the picture's own horizontal resolution if it has one, then
    // 300. The value feeds the --bar-width calculation and is recorded in the image as well.
    const uint32_t dpi = o.dpi ? o.dpi : haveImage && image.xDpi ? image.xDpi : 300;

    BarcodeInfo info;
    FillInfo(o, info);
    // At 32 bits the colours are passed even when neither was given, so that the default black and
    // white also get their opaque top byte. At other depths, giving one colour sends both, the
    // other at its default.
    const bool colours = o.barGiven || o.spaceGiven || depth == 32;
    if (colours) {
        info.Options |= ZORV_OPT_COLOURS;
        // 32-bit pixels take the colour as the pixel value, opaque.
        info.BarColor = depth == 32 ? 0xFF000000u | o.bar : ToInfoColour(o.bar);
        info.SpaceColor = depth == 32 ? 0xFF000000u | o.space : ToInfoColour(o.space);
    }
    Layout l;
    if (!PlanLayout(o, info, depth, dpi, l)) return kExitError;
    // The bars end where the text band begins: 10 modules above the bottom
    // (the guard bars of EAN and UPC 5 modules).
    if (o.showText && uint64_t{o.height} <= 10ull * l.modulePx) {
        const bool guards = uint64_t{o.height} > 5ull * l.modulePx && (o.symbology == ZORV_EAN13 ||
                            o.symbology == ZORV_EAN8 || o.symbology == ZORV_UPCA || o.symbology == ZORV_UPCE);
        Complain("warning: --height %u leaves no room for the bars above the text, which takes %u rows at a module "
                 "of %u pixels; %s\n", o.height, 10 * l.modulePx, l.modulePx,
                 guards ? "only the guard bars would be drawn" : "no bars would be drawn");
    }

    const uint32_t left = haveImage ? o.at[0] : o.margin;
    const uint32_t top = haveImage ? o.at[1] : o.margin;
    // The whole region must lie inside the picture, not just the symbol, so a wide --width can
    // fail even where the bars would fit. The sums are made in 64 bits so that large --at values
    // cannot wrap round and pass. It applies to size with --onto as well.
    if (haveImage && (uint64_t{left} + l.regionWidth > image.width || uint64_t{top} + o.height > image.height)) {
        Complain("a %u x %u rectangle at %u,%u does not fit in %s (%u x %u)\n", l.regionWidth, o.height, left, top,
                 o.onto.c_str(), image.width, image.height);
        return kExitError;
    }
    PlaceRequest(o, l, left, top, info);

    // Measuring needs only the depth and resolution, so no new image is created. Without --onto
    // the rectangle is placed at the margin, just where write would put it.
    if (size) {
        ImageInfo query{};
        query.bmBitsPixel = depth;
        query.XDpi = query.YDpi = dpi;
        const uint16_t code = ZorvWriteGetSize(&query, &info);
        if (code != ZORV_OK) {
            Complain("%s (%u)\n", ResultText(code).c_str(), code);
            return kExitError;
        }
        std::printf("modules=%u module=%u width=%u height=%u rect=%u,%u,%u,%u\n", l.modules, l.modulePx,
                    l.symbolWidth, o.height, info.ResultLeft, info.ResultTop, info.ResultWidth, info.ResultHeight);
        return kExitFound;
    }
    if (!haveImage) {
        // The margin is added on both sides of the region: 190 by 100 with the default margin of
        // 10 becomes 210 by 120. Both sides are checked before they are narrowed to 32 bits for
        // NewImage.
        const uint64_t w = uint64_t{l.regionWidth} + 2ull * o.margin, h = uint64_t{o.height} + 2ull * o.margin;
        if (w > kMaxSide || h > kMaxSide) {
            Complain("the image would be %llu x %llu pixels\n", static_cast<unsigned long long>(w),
                     static_cast<unsigned long long>(h));
            return kExitError;
        }
        image = NewImage(o, uint32_t(w), uint32_t(h), depth);
    }
    image.xDpi = image.yDpi = dpi;
    const uint16_t code = CallLibrary(image, info, dpi, dpi);
    // The text is tested again because ModuleCount probed with another rectangle and a height of
    // 100, so its success does not settle the result of the real request.
    if (code == ZORV_ERR_TEXT) {
        Complain("cannot write %s: %s\n", EscapeText(o.text).c_str(), ExplainRefusal(o.symbology, o.text).c_str());
        return kExitError;
    }
    if (code != ZORV_OK) {
        Complain("%s (%u)\n", ResultText(code).c_str(), code);
        return kExitError;
    }
    std::string reason;
    if (!SaveImageFile(o.output, image, reason)) {
        Complain("%s: %s\n", o.output.c_str(), reason.c_str());
        return kExitError;
    }
    return kExitFound;
}

// SYMBOLOGY<TAB>TEXT<TAB>OUTPUT lines, each written with the options of
// the command line; a bad line is reported with its number and the others
// go on. Empty lines and lines starting with # are passed over.
int WriteBatch(WriteOptions o, const Image* onto) {
    std::ifstream file;
    if (o.batch != "-") {
        file.open(o.batch, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "zorv: %s: %s\n", o.batch.c_str(), std::strerror(errno));
            return kExitError;
        }
    }
    std::istream& in = o.batch == "-" ? std::cin : file;
    const std::string name = o.batch == "-" ? "standard input" : o.batch;
    int status = kExitFound;
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        // The file is opened in binary mode, so lines ending in CR LF keep the CR, which would
        // otherwise become part of the output name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // The number counts the lines passed over too, so it matches what an editor shows.
        complaintPrefix = name + " line " + std::to_string(number) + ": ";
        std::vector<std::string> fields;
        for (size_t start = 0;;) {
            // Splits at each tab and keeps empty fields: a line ending in a tab after the text
            // yields three fields, the last one empty, and is refused for lacking an output. A tab
            // within the text has to be written as \x09.
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if (fields.size() != 3 || fields[2].empty()) {
            Complain("expected SYMBOLOGY<tab>TEXT<tab>OUTPUT, found %zu field%s\n", fields.size(),
                     fields.size() == 1 ? "" : "s");
            status = kExitError;
            continue;
        }
        if (!ParseSymbology(fields[0], o.symbology)) {
            Complain("%s\n", UnknownSymbology(fields[0]).c_str());
            status = kExitError;
            continue;
        }
        o.text = UnescapeText(fields[1]);
        o.output = fields[2];
        if (WriteOne(o, onto) != kExitFound) status = kExitError;
    }
    // Cleared so that later messages do not carry the number of the last line handled.
    complaintPrefix.clear();
    // getline ends the loop in the same way at the end of input and on a read failure; bad() tells
    // the two apart, so a batch cut short is not reported as complete.
    if (in.bad()) {
        std::fprintf(stderr, "zorv: %s: read error\n", name.c_str());
        status = kExitError;
    }
    return status;
}

int WriteOrSize(int argc, char** argv, bool size) {
    WriteOptions o;
    o.size = size;
    bool help = false;
    if (!ParseWriteOptions(argc, argv, o, help)) return kExitError;
    if (help) {
        // Each command's help names its own usage first.
        std::printf("usage: %s       %s%s", size ? kSizeUsage : kWriteUsage, size ? kWriteUsage : kSizeUsage, kWriteHelp);
        return kExitFound;
    }
    // The picture is loaded once, before any symbol is handled, and has to outlive the call below
    // because only a pointer to it is passed on. A null pointer tells WriteOne to make a new
    // image.
    Image onto;
    if (!o.onto.empty()) {
        std::string reason;
        if (!LoadFirstPicture(o.onto, onto, reason)) {
            Complain("%s: %s\n", o.onto.c_str(), reason.c_str());
            return kExitError;
        }
    }
    const Image* base = o.onto.empty() ? nullptr : &onto;
    return o.batch.empty() ? WriteOne(o, base) : WriteBatch(o, base);
}

}  // namespace

int RunWrite(int argc, char** argv) { return WriteOrSize(argc, argv, false); }
int RunSize(int argc, char** argv) { return WriteOrSize(argc, argv, true); }

}  // namespace zorvtool
