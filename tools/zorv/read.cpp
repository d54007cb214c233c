// zorv read: every barcode in each image file.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "annotate.h"
#include "args.h"
#include "batch.h"
#include "cascade.h"
#include "commands.h"
#include "common.h"
#include "file_list.h"
#include "image.h"
#include "library.h"
#include "output.h"
#include "zorv32.h"

namespace zorvtool {
namespace {

// The figures here are plain text: a default changed in ReadSettings, or a limit changed in the
// parser, has to be repeated here by hand.
const char kReadHelp[] =
    "usage: zorv read [options] FILE|FOLDER|-...\n"
    "       zorv read [options] --files-from LIST|-\n"
    "\n"
    "Prints every barcode in each image file (PNG, TIFF and PDF with all their\n"
    "pages, JPEG, BMP, PNM), one line each: file, page, symbology, text, rectangle\n"
    "(left, top, width, height). Text bytes outside printable ASCII are shown as\n"
    "\\xHH, a backslash as \\\\. A folder stands for the files in it, in name order\n"
    "(files that are no picture are skipped with a note); - reads one picture\n"
    "from standard input.\n"
    "\n"
    "  --first                 stop at the first barcode of each picture\n"
    "  --max N                 at most N barcodes a picture (default 256)\n"
    "  --symbologies LIST      comma list of ean13 ean8 upca upce code39 code128\n"
    "                          itf codabar (default all)\n"
    "  --directions LIST       comma list of ltr rtl ttb btt (default all four)\n"
    "  --line-skip N           pixels between scan lines, less one (0-255, default 9)\n"
    "  --trace-gap N           lines a traced bar may miss (default 3)\n"
    "  --min-length N          fewest data characters (default 4)\n"
    "  --max-length N          most data characters (default 63)\n"
    "  --check-digit           Code 39, Codabar and ITF symbols carry a check character\n"
    "  --keep-check            keep verified check characters in the text\n"
    "  --accept-unconfirmed    report reads that could not be confirmed\n"
    "  --retry-lines           retry an unreadable character on neighbouring lines\n"
    "  --region L,T,W,H        search only this rectangle\n"
    "  --units px|in100|mm     unit of --region and of the rectangles printed\n"
    "                          (default px; in100 is hundredths of an inch)\n"
    "  --dpi N                 resolution (default: the file's; PDF pages are\n"
    "                          rendered at N, default 300)\n"
    "  --pages LIST            only these pages of TIFF and PDF files, as 1-3,7,10-\n"
    "  --colour                render PDF pages in colour (default grey)\n"
    "  --antialias             render PDF pages with smoothed edges (default: every\n"
    "                          pixel inside a shape or not, bar edges sharp)\n"
    "  --bar-color C           colour of the bars (#RRGGBB or a name; default black)\n"
    "  --space-color C         colour of the spaces (default white)\n"
    "  --effort LEVEL          fast: the plain read only; normal (default): when the\n"
    "                          plain read finds nothing, the cascade (below);\n"
    "                          thorough: the plain read and every stage, merged\n"
    "  --no-colour-retry       the same as --effort fast\n"
    "  --json                  one JSON object a line for each picture\n"
    "  --annotate OUT.png      a copy of each picture with the barcodes outlined\n"
    "                          (several pictures: OUT-NAME[-pPAGE].png; OUT/ a folder)\n"
    "  --jobs N                read the files in N worker processes (0: one a processor)\n"
    "  --files-from LIST       read the files named in LIST (- standard input), one a\n"
    "                          line, while the list is still being written; each\n"
    "                          result is written as soon as it is known, in order\n"
    "  --null                  the paths in LIST end with a NUL byte (find -print0)\n"
    "  --recursive             read the folders within named folders too\n"
    "  --quiet                 no messages for pictures without a barcode\n"
    "\n"
    "The cascade reads the picture again, prepared one way after another, and stops\n"
    "at the first stage whose reads pass the guard: module-grid (two-level\n"
    "pictures with their edges put back on the module grid), colour-retry (bar and\n"
    "space colours estimated from the picture), regional (the local contrast\n"
    "stretched to black and white), sharpen, deblur (sharpened three times), finer\n"
    "(a grid two or three times as fine, for small modules), finer-sharpen,\n"
    "threshold (1 bit from local means), finer-plain (thrice as fine, with the\n"
    "picture's two colours) and unrolled (labels round a cylinder, unrolled). At\n"
    "normal effort the stages read only the windows where the picture has\n"
    "bar-like edges, and none when it has none. A read of\n"
    "UPC-E, EAN-8, Code 39, or short ITF and Codabar must come again on a second\n"
    "family of lines or in a second stage, must not overlap another read, and an\n"
    "EAN-8 or UPC-E must have light beyond both ends and no more bars than its\n"
    "symbol; the plain read's reads of these kinds are checked the same way (not\n"
    "at --effort fast). Each barcode names the stage that found it (text output:\n"
    "a last column; --json: \"attempt\").\n"
    "\n"
    "Exit status: 0 every file gave a barcode, 1 some file gave none, 2 usage error\n"
    "or a file that cannot be read.\n";

// Everything of a read but the files (what a read of one picture needs).
struct ReadSettings {
    bool first = false;
    // Also the size of the result array ReadOnce hands to the library.
    uint32_t max = 256;
    uint32_t mask = ZORV_MASK_ALL;
    uint8_t directions = 0x0F;
    int lineSkip = -1, traceGap = -1, minLength = -1, maxLength = -1;  // -1: the library's default
    bool checkDigit = false, keepCheck = false, unconfirmed = false, retryLines = false;
    bool region = false;
    uint32_t rect[4] = {0, 0, 0, 0};
    uint8_t units = ZORV_UNITS_PIXELS;
    // 0: each picture's own resolution.
    uint32_t dpi = 0;
    // Either flag sends both colours to the library, the one not given at its default below:
    // --bar-color red alone reads red on white.
    bool barGiven = false, spaceGiven = false;
    uint32_t bar = 0x000000, space = 0xFFFFFF;  // 0x00RRGGBB
    Effort effort = Effort::kNormal;
    bool json = false, quiet = false;
    std::string annotate;
    unsigned jobs = 1;
};

// Adds what only the choice and loading of the files need, so that Cascade can copy the
// ReadSettings part alone and change it for its own reads.
struct ReadOptions : ReadSettings {
    std::vector<std::string> files;
    LoadOptions load;
    std::string filesFrom;
    bool null = false, recursive = false;
};

// Fills o option by option, so where two set the same field the later one wins: --effort normal
// after --no-colour-retry turns the cascade on again. --help only sets a flag, and a wrong option
// after it still fails the parse.
bool ParseReadOptions(int argc, char** argv, ReadOptions& o, bool& help) {
    Args args(argc, argv, 2, "read");
    while (args.Next()) {
        std::string v;
        const std::string name = args.Current();
        // Goes through a uint32_t into an int, so that the settings can keep -1 for "not given";
        // the limits passed below all fit an int. out is untouched when the number is refused.
        auto number = [&](uint32_t low, uint32_t high, int& out) {
            uint32_t n = 0;
            if (!args.Number(low, high, n)) return false;
            out = int(n);
            return true;
        };
        int tmp = 0;
        if (!args.IsOption()) o.files.push_back(name);
        else if (args.Is("--help") || args.Is("-h")) help = true;
        else if (args.Is("--first")) { if (!args.Flag()) return false; o.first = true; }
        else if (args.Is("--all")) { if (!args.Flag()) return false; o.first = false; }
        else if (args.Is("--max")) { if (!number(1, 100000, tmp)) return false; o.max = uint32_t(tmp); }
        else if (args.Is("--symbologies") || args.Is("--only")) {
            if (!args.Value(v)) return false;
            if (!ParseSymbologyList(v, o.mask)) return args.Reject(v, "a comma list of ean13 ean8 upca upce code39 code128 itf codabar");
        } else if (args.Is("--directions")) {
            if (!args.Value(v)) return false;
            if (!ParseDirections(v, o.directions)) return args.Reject(v, "a comma list of ltr rtl ttb btt");
        } else if (args.Is("--line-skip")) { if (!number(0, 255, o.lineSkip)) return false; }
        else if (args.Is("--trace-gap")) { if (!number(0, 65535, o.traceGap)) return false; }
        else if (args.Is("--min-length")) { if (!number(0, 255, o.minLength)) return false; }
        else if (args.Is("--max-length")) { if (!number(0, 255, o.maxLength)) return false; }
        else if (args.Is("--check-digit")) { if (!args.Flag()) return false; o.checkDigit = true; }
        else if (args.Is("--keep-check")) { if (!args.Flag()) return false; o.keepCheck = true; }
        else if (args.Is("--accept-unconfirmed") || args.Is("--unconfirmed")) { if (!args.Flag()) return false; o.unconfirmed = true; }
        else if (args.Is("--retry-lines") || args.Is("--retry")) { if (!args.Flag()) return false; o.retryLines = true; }
        else if (args.Is("--region")) {
            // The four numbers are kept as given and converted at the read, so --units may come
            // before or after --region.
            if (!args.Value(v)) return false;
            if (!ParseNumbers(v, 4, o.rect)) return args.Reject(v, "four numbers L,T,W,H");
            o.region = true;
        } else if (args.Is("--units")) {
            if (!args.Value(v)) return false;
            if (v == "px") o.units = ZORV_UNITS_PIXELS;
            else if (v == "in100") o.units = ZORV_UNITS_HUNDREDTHS;
            else if (v == "mm") o.units = ZORV_UNITS_MM;
            else return args.Reject(v, "px, in100 or mm");
        } else if (args.Is("--dpi")) {
            if (!number(1, 100000, tmp)) return false;
            // One value for two uses: o.dpi overrides the picture's own resolution in ReadFile,
            // load.dpi goes to the loader.
            o.dpi = o.load.dpi = uint32_t(tmp);
        } else if (args.Is("--bar-color") || args.Is("--bar-colour")) { if (!args.Colour(o.bar, o.barGiven)) return false; }
        else if (args.Is("--space-color") || args.Is("--space-colour")) { if (!args.Colour(o.space, o.spaceGiven)) return false; }
        else if (args.Is("--no-colour-retry") || args.Is("--no-color-retry")) { if (!args.Flag()) return false; o.effort = Effort::kFast; }
        else if (args.Is("--effort")) {
            if (!args.Value(v)) return false;
            if (!ParseEffort(v, o.effort)) return args.Reject(v, "fast, normal or thorough");
        }
        else if (args.Is("--json")) { if (!args.Flag()) return false; o.json = true; }
        else if (args.Is("--quiet") || args.Is("-q")) { if (!args.Flag()) return false; o.quiet = true; }
        else if (args.Is("--annotate")) { if (!args.Value(o.annotate)) return false; if (o.annotate.empty()) return args.Reject("\"\"", "a file name"); }
        else if (args.Is("--jobs") || args.Is("-j")) {
            if (!number(0, 256, tmp)) return false;
            // sysconf gives -1 when it cannot tell, so at least one job is asked for.
            o.jobs = tmp ? unsigned(tmp) : unsigned(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
        } else if (args.Is("--pages")) {
            if (!args.Value(v)) return false;
            if (!ParsePageList(v, o.load.pages)) return args.Reject(v, "page numbers and ranges such as 1-3,7,10-");
        } else if (args.Is("--colour") || args.Is("--color")) { if (!args.Flag()) return false; o.load.colour = true; }
        else if (args.Is("--antialias")) { if (!args.Flag()) return false; o.load.antialias = true; }
        else if (args.Is("--files-from")) { if (!args.Value(o.filesFrom)) return false; if (o.filesFrom.empty()) return args.Reject("\"\"", "a file name or -"); }
        else if (args.Is("--null") || args.Is("-0")) { if (!args.Flag()) return false; o.null = true; }
        else if (args.Is("--recursive") || args.Is("-r")) { if (!args.Flag()) return false; o.recursive = true; }
        else {
            std::fprintf(stderr, "zorv read: unknown option %s (see zorv read --help)\n", name.c_str());
            return false;
        }
    }
    return true;
}

// A text that fills the whole 64-byte field has no NUL after it; strnlen then stops at 64, where
// strlen would run on.
std::string TextOf(const char* field) { return std::string(field, strnlen(field, 64)); }

// One read of a picture with the given colours (0x00RRGGBB) or the library's own.
uint16_t ReadOnce(Image& picture, const ReadSettings& o, uint32_t xDpi, uint32_t yDpi, bool colours, uint32_t bar,
                  uint32_t space, std::vector<Found>& found) {
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    // A single read answers in info itself, a read of many in the array set below; the two ways of
    // collecting the results further down follow this choice.
    info.Operation = o.first ? ZORV_OP_READ : ZORV_OP_READ_MANY;
    info.Units = o.units;
    info.SymbologyMask = o.mask;
    info.Directions = o.directions;
    info.CheckDigit = o.checkDigit;
    // Settings still at -1 keep the value ZorvInit32 gave. The casts lose nothing: the parser
    // holds these to 255 and the trace gap to 65535, and Cascade caps its line skip at 255.
    if (o.lineSkip >= 0) info.LineSkip = uint8_t(o.lineSkip);
    if (o.traceGap >= 0) info.TraceGap = uint16_t(o.traceGap);
    if (o.minLength >= 0) info.MinLength = uint8_t(o.minLength);
    if (o.maxLength >= 0) info.MaxLength = uint8_t(o.maxLength);
    info.Options = (o.keepCheck ? ZORV_OPT_KEEP_CHECK : 0) | (o.unconfirmed ? ZORV_OPT_UNCONFIRMED : 0) |
                   (o.retryLines ? ZORV_OPT_RETRY_LINES : 0);
    if (colours) {
        info.Options |= ZORV_OPT_COLOURS;
        info.BarColor = ToInfoColour(bar);
        info.SpaceColor = ToInfoColour(space);
    }
    if (o.region) {
        info.Left = o.rect[0];
        info.Top = o.rect[1];
        info.Width = o.rect[2];
        info.Height = o.rect[3];
    }
    // Must outlive the library call, which gets a pointer to these entries in info.ResultArray.
    std::vector<ZorvResultEntry> entries;
    if (!o.first) {
        entries.resize(o.max);
        info.ResultArray = entries.data();
        info.MaxCount = o.max;
    }
    const uint16_t code = CallLibrary(picture, info, xDpi, yDpi);
    // Cleared before the code is looked at, so a failed read leaves no barcodes of an earlier one
    // in found.
    found.clear();
    if (code != ZORV_OK && code != ZORV_UNCONFIRMED) return code;
    if (o.first) {
        Found f;
        f.code = code;
        f.symbology = info.ResultSymbology;
        f.rect[0] = info.ResultLeft;
        f.rect[1] = info.ResultTop;
        f.rect[2] = info.ResultWidth;
        f.rect[3] = info.ResultHeight;
        f.text = TextOf(info.Text);
        found.push_back(f);
        return code;
    }
    // Bounded by max as well, since the count comes from the library and entries has just that
    // many places.
    for (uint32_t i = 0; i < info.ResultCount && i < o.max; ++i) {
        const ZorvResultEntry& e = entries[i];
        Found f;
        f.code = e.Code;
        f.symbology = e.Symbology;
        f.group = e.Group;
        f.rect[0] = e.Left;
        f.rect[1] = e.Top;
        f.rect[2] = e.Width;
        f.rect[3] = e.Height;
        f.text = TextOf(e.Text);
        found.push_back(f);
    }
    // Success without a single entry is turned into "not found", so a successful code here comes
    // with at least one barcode.
    return found.empty() ? uint16_t(ZORV_NOT_FOUND) : code;
}

// Cuts to a whole pixel, with the product in 64 bits: 250 hundredths at 300 dpi are 750 pixels, 50
// mm are 50 * 300 * 10 / 254 = 590. Pixels pass through and dpi is then unused, so it may be 0.
uint32_t ToPixels(uint32_t v, uint8_t units, uint32_t dpi) {
    if (units == ZORV_UNITS_HUNDREDTHS) return uint32_t(uint64_t{v} * dpi / 100);
    if (units == ZORV_UNITS_MM) return uint32_t(uint64_t{v} * dpi * 10 / 254);
    return v;
}

const char* UnitName(uint8_t units) {
    return units == ZORV_UNITS_HUNDREDTHS ? "in100" : units == ZORV_UNITS_MM ? "mm" : "px";
}

// The annotated copy of one picture; an error message, or nothing.
std::string SaveAnnotated(const ReadOptions& o, const Image& picture, const std::vector<Found>& found,
                          const std::string& path, size_t page, size_t pages, bool onlyFile, uint32_t xDpi,
                          uint32_t yDpi) {
    // The rectangles come in the units of --units but are drawn in pixels, horizontal values
    // converted by xDpi and vertical ones by yDpi.
    std::vector<Box> boxes;
    for (const Found& f : found) {
        Box b;
        b.left = ToPixels(f.rect[0], o.units, xDpi);
        b.top = ToPixels(f.rect[1], o.units, yDpi);
        b.width = ToPixels(f.rect[2], o.units, xDpi);
        b.height = ToPixels(f.rect[3], o.units, yDpi);
        b.label = std::string(SymbologyName(f.symbology)) + " " + EscapeText(f.text);
        boxes.push_back(b);
    }
    // The last argument is true only for the one page of the one file, where no other copy needs a
    // name of its own.
    const std::string out = AnnotationPath(o.annotate, path, page, pages, onlyFile && pages == 1);
    Image annotated = Annotate(picture, boxes);
    annotated.xDpi = picture.xDpi;
    annotated.yDpi = picture.yDpi;
    std::string why;
    if (SaveImageFile(out, annotated, why)) return "";
    return "zorv: " + out + ": cannot write the annotated copy: " + why + "\n";
}

// The guard on the plain read's weak reads, then (when they leave nothing, or
// at thorough effort) the stages of the cascade, read in pixels with the
// caller's options; their barcodes join `found` in the caller's units.
// Returns the number of reads made.
int Cascade(const Image& picture, const ReadOptions& o, uint32_t xDpi, uint32_t yDpi, std::vector<Found>& found) {
    // A copy of the settings alone, switched to pixels, because the stages read prepared pictures
    // and windows; the lambda below rewrites its line skip and region for every read.
    ReadSettings po = o;
    po.units = ZORV_UNITS_PIXELS;
    uint32_t region[4] = {0, 0, 0, 0};
    if (o.region) {
        region[0] = ToPixels(o.rect[0], o.units, xDpi);
        region[1] = ToPixels(o.rect[1], o.units, yDpi);
        region[2] = ToPixels(o.rect[2], o.units, xDpi);
        region[3] = ToPixels(o.rect[3], o.units, yDpi);
    }
    CascadeRequest rq;
    // Lines are counted by their distance, one more than the skip: skip 9 is a spacing of 10. The
    // 9 repeats the default given in the help and must change with it.
    const unsigned spacing = (o.lineSkip >= 0 ? unsigned(o.lineSkip) : 9u) + 1;
    // Captures po and the resolutions by reference, so rq must not be used after this function
    // returns.
    rq.read = [&](Image& image, const uint32_t* r, uint32_t scale, bool colours, uint32_t bar, uint32_t space,
                  std::vector<Found>& out) {
        // On a picture enlarged by scale the same distance covers more rows: spacing 10 at scale 3
        // is 30, so skip 29. The cap of 256 keeps the skip within the 8 bits of info.LineSkip.
        po.lineSkip = int(std::min(256u, spacing * scale) - 1);
        // The region is the one asked for with each read, not the caller's; without one, rect
        // keeps old values that ReadOnce does not look at.
        po.region = r != nullptr;
        if (r) std::copy(r, r + 4, po.rect);
        return ReadOnce(image, po, xDpi, yDpi, colours, bar, space, out);
    };
    rq.region = o.region ? region : nullptr;
    rq.coloursGiven = o.barGiven || o.spaceGiven;
    rq.first = o.first;
    rq.checkDigit = o.checkDigit;
    rq.keepCheck = o.keepCheck;
    rq.max = o.max;
    rq.thorough = o.effort == Effort::kThorough;
    rq.lineSpacing = spacing;
    // The size of one pixel in the caller's units, for turning pixel rectangles back: at 300 dpi
    // 25.4 / 300 = 0.085 mm. ReadFile has refused a zero dpi for units other than pixels, so the
    // division is defined.
    auto perPixel = [&](uint32_t dpi) {
        return o.units == ZORV_UNITS_HUNDREDTHS ? 100.0 / dpi : o.units == ZORV_UNITS_MM ? 25.4 / dpi : 1.0;
    };
    rq.xUnits = perPixel(xDpi);
    rq.yUnits = perPixel(yDpi);
    // Taken before the guard, which may only remove reads, or the unsigned difference below would
    // wrap. Three plain reads of which one is left make the difference 2 and set strongOnly.
    const size_t plain = found.size();
    FilterPlain(picture, rq, found);
    rq.strongOnly = plain - found.size() >= 2;  // the picture gave texture
    // The guard has already run on found here, so normal effort also goes on to the cascade when
    // the plain reads were all rejected.
    return o.effort == Effort::kThorough || found.empty() ? RunCascade(picture, rq, found) : 0;
}

// Reads the pages in turn and gathers output, messages and status in one report, printing nothing
// itself, so that files read side by side do not mix their lines.
FileReport ReadFile(const ReadOptions& o, const FileEntry& entry, bool onlyFile) {
    const std::string& path = entry.path;
    FileReport report;
    PictureSource pages;
    std::string reason;
    bool notPicture = false;
    if (!pages.Open(path, o.load, reason, &notPicture)) {
        // Entries of kind kNamed go on to the error below: a file asked for by name has to be a
        // picture.
        if (notPicture && entry.kind != FileEntry::kNamed) {
            // Folders and lists hold other files too: they are passed over.
            report.skipped = true;
            if (!o.quiet) report.err = "zorv: " + path + ": skipped: " + reason + "\n";
            return report;
        }
        report.status = kExitError;
        report.err = "zorv: " + path + ": " + reason + "\n";
        if (o.json) report.out = JsonFailure(path, reason);
        return report;
    }
    bool anyFound = false, failed = false, anyPage = false;
    Image picture;
    for (size_t page = 0; pages.Next(picture, page, reason);) {
        anyPage = true;
        const std::string where = pages.Pages() > 1 ? path + " page " + std::to_string(page) : path;
        // Next returns true with a reason for a page it could not load: that page is reported and
        // the loop goes on with the next one, but the file's status becomes an error.
        if (!reason.empty()) {
            report.err += "zorv: " + where + ": " + reason + "\n";
            if (o.json) report.out += JsonFailure(path, reason, page);
            failed = true;
            continue;
        }
        if (picture.bpp > 24) picture = ConvertDepth(picture, 24);
        const uint32_t xDpi = o.dpi ? o.dpi : picture.xDpi;
        // A picture with only a horizontal resolution uses it for both directions; --dpi overrides
        // both.
        const uint32_t yDpi = o.dpi ? o.dpi : picture.yDpi ? picture.yDpi : xDpi;
        // Testing xDpi is enough: yDpi falls back to it, so it is 0 only when xDpi is 0 too.
        if (o.units != ZORV_UNITS_PIXELS && xDpi == 0) {
            const std::string why = std::string("the file records no resolution; give --dpi for --units ") + UnitName(o.units);
            report.err += "zorv: " + where + ": " + why + "\n";
            if (o.json) report.out += JsonFailure(path, why, page);
            failed = true;
            continue;
        }
        const bool colours = o.barGiven || o.spaceGiven;
        std::vector<Found> found;
        uint16_t code = ReadOnce(picture, o, xDpi, yDpi, colours, o.bar, o.space, found);
        int attempts = 1;
        if (o.effort != Effort::kFast)
            attempts += Cascade(picture, o, xDpi, yDpi, found);
        // Here only the cascade found something: the plain read's code would contradict the
        // barcodes listed, so the first one's code is reported instead.
        if (code == ZORV_NOT_FOUND && !found.empty()) code = found[0].code;
        // Any other code is a failure of the read itself; the page still goes through the
        // reporting below, and the following pages are read.
        if (code != ZORV_OK && code != ZORV_UNCONFIRMED && code != ZORV_NOT_FOUND) {
            report.err += "zorv: " + where + ": " + ResultText(code) + " (" + std::to_string(code) + ")\n";
            failed = true;
        }
        anyFound = anyFound || !found.empty();
        if (found.empty() && code == ZORV_NOT_FOUND && !o.quiet && !o.json)
            report.err += "zorv: " + where + ": no barcode found\n";
        // Holds a pointer to the entry's path, which stays valid during this call; the result is
        // turned into text before the next page.
        PageResult result;
        result.file = &path;
        result.page = page;
        result.pages = pages.Pages();
        result.code = code;
        result.attempts = attempts;
        result.units = UnitName(o.units);
        result.found = found;
        report.out += o.json ? JsonLine(result) : TextLines(result);
        // A copy that cannot be written makes the status an error but keeps the barcodes already
        // reported.
        if (!o.annotate.empty()) {
            const std::string error = SaveAnnotated(o, picture, found, path, page, pages.Pages(), onlyFile, xDpi, yDpi);
            if (!error.empty()) {
                report.err += error;
                failed = true;
            }
        }
    }
    if (!anyPage) {
        // Every page the file has lies outside --pages.
        const std::string why = "no page of --pages in this file (it has " + std::to_string(pages.Pages()) + ")";
        if (!o.quiet) report.err += "zorv: " + path + ": " + why + "\n";
        if (o.json) report.out += JsonFailure(path, why);
    }
    // The worst outcome wins: one failed page makes the file an error even when other pages gave
    // barcodes. Without a failure, a barcode on one page is enough for "found".
    report.status = failed ? kExitError : anyFound ? kExitFound : kExitNotFound;
    return report;
}

}  // namespace

int RunRead(int argc, char** argv) {
    ReadOptions o;
    bool help = false;
    if (!ParseReadOptions(argc, argv, o, help)) return kExitError;
    if (help) {
        std::fputs(kReadHelp, stdout);
        return kExitFound;
    }
    if (o.files.empty() && o.filesFrom.empty()) {
        std::fputs(kReadHelp, stderr);
        return kExitError;
    }
    const size_t fromInput = size_t(std::count(o.files.begin(), o.files.end(), "-")) + (o.filesFrom == "-");
    if (fromInput > 1) {
        std::fputs("zorv read: standard input can be read once: give - or --files-from - once\n", stderr);
        return kExitError;
    }
    FileList list(o.files, o.recursive, o.quiet);
    std::string reason;
    if (!o.filesFrom.empty() && !list.OpenList(o.filesFrom, o.null, reason)) {
        std::fprintf(stderr, "zorv: %s: %s\n", o.filesFrom.c_str(), reason.c_str());
        return kExitError;
    }
    // For out/a/ this makes out, then out/a; a folder that exists already (EEXIST) is no failure.
    // The search starts at 1 so that the leading slash of an absolute path does not give an empty
    // name.
    if (!o.annotate.empty() && o.annotate.back() == '/') {
        // A folder for the annotated copies: made when it is not there yet.
        for (size_t slash = o.annotate.find('/', 1); slash != std::string::npos; slash = o.annotate.find('/', slash + 1))
            if (mkdir(o.annotate.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST) {
                std::fprintf(stderr, "zorv: %s: %s\n", o.annotate.c_str(), std::strerror(errno));
                return kExitError;
            }
    }
    // Progress is for someone watching a terminal: a total of 1 to 9 files shows none, while a
    // total of 0 is treated like a long run.
    const bool progress = isatty(STDERR_FILENO) && !o.quiet && (list.KnownTotal() >= 10 || !list.KnownTotal());
    const bool onlyFile = list.Single();
    // The callback captures o and onlyFile by reference; both last until RunBatch has returned the
    // exit status.
    return RunBatch(list, o.jobs, progress, [&](const FileEntry& entry) {
        // Memory running out over one picture becomes that file's error report instead of an
        // exception that would leave the callback.
        try {
            return ReadFile(o, entry, onlyFile);
        } catch (const std::bad_alloc&) {
            FileReport r;
            r.status = kExitError;
            r.err = "zorv: " + entry.path + ": not enough memory for this picture\n";
            return r;
        }
    });
}

}  // namespace zorvtool
