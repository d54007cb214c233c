/*
 * Draws labelled boxes on a 24-bit copy of a picture and works out the file name of that copy.
 * Annotate converts first, then draws box by box, so later boxes cover earlier ones; outlines,
 * label bands and font pixels all go through Fill, which does the clipping. AnnotationPath only
 * joins strings and touches no file.
 */
#include "annotate.h"

#include <algorithm>

#include "font5x7.h"

namespace zorvtool {
namespace {

constexpr Rgb kColours[] = {{230, 0, 0}, {0, 150, 0}, {0, 70, 230}, {200, 0, 200}, {230, 120, 0}};

// Half-open: column x1 and row y1 are not painted. Clipping here lets callers pass negative or
// oversized corners; a rectangle wholly outside leaves the loops empty.
void Fill(Image& image, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgb c) {
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, image.width);
    y1 = std::min<int64_t>(y1, image.height);
    for (int64_t y = y0; y < y1; ++y) {
        uint8_t* row = image.Row(uint32_t(y));
        for (int64_t x = x0; x < x1; ++x) {
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
        }
    }
}

// Text at (x, y), each font pixel a square of `scale` pixels.
void DrawText(Image& image, int64_t x, int64_t y, const std::string& text, int scale, Rgb c) {
    for (unsigned char ch : text) {
        const int g = ch >= 32 && ch <= 126 ? ch - 32 : '?' - 32;
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int col = 0; col < kGlyphWidth; ++col)
                if (kGlyphMasks[g][row] >> (kGlyphWidth - 1 - col) & 1)
                    Fill(image, x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, c);
        x += (kGlyphWidth + 1) * scale;
    }
}

// Drops the folder and the last extension: "a/scan.tar.gz" gives "scan.tar", while ".scan" stays
// whole because its dot comes first.
std::string Stem(const std::string& path) {
    if (path == "-") return "stdin";
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

Image Annotate(const Image& picture, const std::vector<Box>& boxes) {
    Image out = ToRgb(picture);
    const int64_t side = std::min(out.width, out.height);
    // A 1200 x 900 picture has side 900, so outlines are 6 pixels thick and each font pixel is 3 x
    // 3.
    const int thick = int(std::clamp<int64_t>(side / 150, 2, 8));
    const int scale = int(std::clamp<int64_t>(side / 250, 1, 4));
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        const Rgb c = kColours[i % (sizeof kColours / sizeof kColours[0])];
        const int64_t l = b.left, t = b.top, r = int64_t{b.left} + b.width, bo = int64_t{b.top} + b.height;
        Fill(out, l - thick, t - thick, r + thick, t, c);
        Fill(out, l - thick, bo, r + thick, bo + thick, c);
        Fill(out, l - thick, t, l, bo, c);
        Fill(out, r, t, r + thick, bo, c);
        // The label on a band of the box's colour, above the box when there
        // is room, else just inside its top edge.
        const int64_t bandHeight = (kGlyphHeight + 2) * scale;
        const int64_t textWidth = int64_t(b.label.size()) * (kGlyphWidth + 1) * scale + scale;
        int64_t y = t - thick - bandHeight;
        if (y < 0) y = t;
        // Shifted left to end at the picture's right edge when it would run past it; a label wider
        // than the picture starts at 0 and is cut off.
        const int64_t x = std::max<int64_t>(0, std::min<int64_t>(l - thick, int64_t{out.width} - textWidth));
        Fill(out, x, y, x + textWidth, y + bandHeight, c);
        DrawText(out, x + scale, y + scale, b.label, scale, Rgb{255, 255, 255});
    }
    return out;
}

std::string AnnotationPath(const std::string& given, const std::string& input, size_t page, size_t pages,
                           bool onlyPicture) {
    const std::string pageSuffix = pages > 1 ? "-p" + std::to_string(page) : "";
    if (!given.empty() && given.back() == '/') return given + Stem(input) + pageSuffix + ".png";
    if (onlyPicture) return given;
    const size_t slash = given.rfind('/');
    const size_t dot = given.rfind('.');
    // A dot in a folder's name is no extension: "out.d/marks" has none and gets ".png", as does
    // "out/.marks" with its leading dot.
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string base = hasExt ? given.substr(0, dot) : given;
    const std::string ext = hasExt ? given.substr(dot) : ".png";
    // With given "out/marks.png", input "scans/a.tif" and page 2 of 3 this makes
    // "out/marks-a-p2.png".
    return base + "-" + Stem(input) + pageSuffix + ext;
}

}  // namespace zorvtool
