// Fonts for the own drawing surface: fontconfig finds the face, FreeType
// sizes it the way Win32 reads a LOGFONT and renders hinted monochrome glyphs.
//
// Sizing: a positive lfHeight is the cell height (ascent + descent), so the
// vertical em size is height * unitsPerEm / (usWinAscent + usWinDescent); a
// negative one is the em size itself. A non-zero lfWidth is the average
// character width, so the horizontal em size is width * unitsPerEm /
// xAvgCharWidth, independent of the vertical one.
//
// Matching: fontconfig's substitution and matching run over the whole
// configuration for every request, which costs far more than opening the
// file it names. The file and face index it resolves for a (face name,
// weight, italic) request are therefore kept, for the configuration in use,
// in a small table; a change of configuration and the library's unload
// release it.
//
// Justification: the extra pixels of a text output are spread as evenly as
// whole pixels allow over its space characters; a text without spaces spreads
// them over the gaps between its characters, and a single character takes
// them after itself. The width of every output is therefore exactly the sum
// of its advances plus the extra, whatever the number of spaces.

#include "api/text_raster.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

namespace zorv {

struct RasterFont {
    FT_Face face;
    int32_t ascent;
    int32_t cellHeight;
    FT_Pos emboldenStrength;  // 26.6 pixels, 0 when the face is bold itself
    FT_UInt glyphs[256];
    int32_t advances[256];
    uint8_t advanceKnown[256];
};

namespace {

FT_Library gLibrary = nullptr;
FcConfig* gConfig = nullptr;
char* gConfigFile = nullptr;

// A face that fontconfig resolved for one request. `file` is null in an
// unused slot.
struct ResolvedFace {
    char family[LF_FACESIZE * 3 + 1];
    int weight;
    bool italic;
    char* file;
    int index;
    int matchedWeight;
};
// A write asks for one face; a few slots serve callers that alternate.
constexpr uint32_t kResolvedFaces = 8;
ResolvedFace gResolved[kResolvedFaces];
uint32_t gResolvedNext = 0;  // the slot replaced next when none is free

void ForgetResolvedFaces() {
    for (ResolvedFace& r : gResolved) {
        std::free(r.file);
        r.file = nullptr;
    }
    gResolvedNext = 0;
}

ResolvedFace* FindResolved(const char* family, int weight, bool italic) {
    for (ResolvedFace& r : gResolved)
        if (r.file && r.weight == weight && r.italic == italic && std::strcmp(r.family, family) == 0)
            return &r;
    return nullptr;
}

// Keeps a resolution in a free slot, else in place of the kept ones in turn.
void RememberResolved(const char* family, int weight, bool italic, const char* file, int index,
                      int matchedWeight) {
    char* copy = strdup(file);
    if (!copy) return;  // not kept: the next request matches again
    ResolvedFace* slot = nullptr;
    for (ResolvedFace& r : gResolved)
        if (!r.file) {
            slot = &r;
            break;
        }
    if (!slot) {
        slot = &gResolved[gResolvedNext];
        gResolvedNext = (gResolvedNext + 1) % kResolvedFaces;
    }
    ResolvedFace& r = *slot;
    std::free(r.file);
    std::snprintf(r.family, sizeof r.family, "%s", family);
    r.weight = weight;
    r.italic = italic;
    r.file = copy;
    r.index = index;
    r.matchedWeight = matchedWeight;
}

// Largest cell height or character width accepted, in pixels.
constexpr int64_t kMaxPixelSize = 16383;
constexpr int32_t kDefaultCellHeight = 16;

// Windows-1252 code points of the bytes 0x80 to 0x9F; the five unassigned
// bytes keep their own value.
constexpr uint16_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

uint32_t AnsiToUnicode(uint8_t c) {
    return (c >= 0x80 && c < 0xA0) ? kAnsiHigh[c - 0x80] : c;
}

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t RoundDiv(int64_t a, int64_t b) {  // b > 0
    return FloorDiv(2 * a + b, 2 * b);
}

FcConfig* Config() {
    if (gConfig) return gConfig;
    if (gConfigFile) {
        FcConfig* config = FcConfigCreate();
        if (!config) return nullptr;
        if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(gConfigFile), FcTrue) ||
            !FcConfigBuildFonts(config)) {
            FcConfigDestroy(config);
            return nullptr;
        }
        gConfig = config;
    } else {
        gConfig = FcInitLoadConfigAndFonts();
    }
    return gConfig;
}

bool Library() {
    return gLibrary || FT_Init_FreeType(&gLibrary) == 0;
}

// The face name as UTF-8, at most LF_FACESIZE - 1 ANSI characters.
void FaceNameUtf8(const LOGFONTA& request, char* out, size_t outSize) {
    size_t n = 0;
    for (size_t i = 0; i < LF_FACESIZE - 1 && request.lfFaceName[i] != 0; ++i) {
        uint32_t cp = AnsiToUnicode(static_cast<uint8_t>(request.lfFaceName[i]));
        if (cp < 0x80) {
            if (n + 1 >= outSize) break;
            out[n++] = static_cast<char>(cp);
        } else if (cp < 0x800) {
            if (n + 2 >= outSize) break;
            out[n++] = static_cast<char>(0xC0 | (cp >> 6));
            out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            if (n + 3 >= outSize) break;
            out[n++] = static_cast<char>(0xE0 | (cp >> 12));
            out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    out[n] = 0;
}

// Opens face `index` of `file` for use: scalable, with a Unicode or symbol
// character map. Sets `emboldenWanted` when bold was asked for and the face
// is not bold itself (by fontconfig's weight of it and its own style).
FT_Face OpenFace(const char* file, int index, bool bold, int matchedWeight, bool& emboldenWanted) {
    FT_Face face = nullptr;
    if (FT_New_Face(gLibrary, file, index, &face) != 0) return nullptr;
    if (!FT_IS_SCALABLE(face) ||
        (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 &&
         FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) != 0)) {
        FT_Done_Face(face);
        return nullptr;
    }
    emboldenWanted = bold && matchedWeight < FC_WEIGHT_DEMIBOLD && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    return face;
}

// Opens the face fontconfig matches for the request, from the table of
// resolved faces when the request was matched before; sets `emboldenWanted`
// as OpenFace.
FT_Face MatchFace(const LOGFONTA& request, bool& emboldenWanted) {
    emboldenWanted = false;
    FcConfig* config = Config();
    if (!config || !Library()) return nullptr;

    char family[LF_FACESIZE * 3 + 1];
    FaceNameUtf8(request, family, sizeof family);
    int weight = request.lfWeight <= 0 ? FW_NORMAL : (request.lfWeight > 1000 ? 1000 : request.lfWeight);
    bool bold = weight >= 600;
    bool italic = request.lfItalic != 0;

    if (ResolvedFace* known = FindResolved(family, weight, italic)) {
        if (FT_Face face = OpenFace(known->file, known->index, bold, known->matchedWeight, emboldenWanted))
            return face;
        // The file is gone or changed: match again.
        std::free(known->file);
        known->file = nullptr;
    }

    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(family[0] ? family : "sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;

    FT_Face face = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    FcBool scalable = FcFalse;
    int matchedWeight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable) {
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        const char* path = reinterpret_cast<const char*>(file);
        face = OpenFace(path, index, bold, matchedWeight, emboldenWanted);
        if (face) RememberResolved(family, weight, italic, path, index, matchedWeight);
    }
    FcPatternDestroy(match);
    return face;
}

// Loads the hinted outline of `c`, emboldened when the font asks for it.
bool LoadGlyph(RasterFont* font, uint8_t c) {
    FT_Face face = font->face;
    if (FT_Load_Glyph(face, font->glyphs[c], FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return false;
    if (font->emboldenStrength && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Embolden(&face->glyph->outline, font->emboldenStrength);
    return true;
}

int32_t Advance(RasterFont* font, uint8_t c) {
    if (!font->advanceKnown[c]) {
        int32_t advance = 0;
        if (LoadGlyph(font, c)) {
            FT_Pos a = font->face->glyph->advance.x + font->emboldenStrength;
            advance = static_cast<int32_t>((a + 32) >> 6);
        }
        font->advances[c] = advance;
        font->advanceKnown[c] = 1;
    }
    return font->advances[c];
}

// Where the justification pixels go: `slots` places, the k-th taking
// its share of `extra`.
struct Spread {
    int64_t extra;
    int64_t slots;
    bool onSpaces;  // else after every character but the last, or after a lone one
};

Spread PlanSpread(const uint8_t* text, int32_t length, int32_t extra) {
    Spread s{extra, 0, false};
    if (extra == 0 || length <= 0) return s;
    for (int32_t i = 0; i < length; ++i) s.slots += text[i] == ' ';
    if (s.slots > 0) {
        s.onSpaces = true;
    } else {
        s.slots = length > 1 ? length - 1 : 1;
    }
    return s;
}

// The share of slot k: the shares differ by at most one pixel and add up
// to exactly `extra`.
int64_t Share(const Spread& s, int64_t k) {
    return FloorDiv((k + 1) * s.extra, s.slots) - FloorDiv(k * s.extra, s.slots);
}

void SetPixel(const MonoRaster& r, int64_t x, int64_t y, uint8_t value) {
    uint8_t* byte = r.bits + y * r.stride + (x >> 3);
    uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
    *byte = value ? static_cast<uint8_t>(*byte | bit) : static_cast<uint8_t>(*byte & ~bit);
}

// Renders the current glyph slot with its origin at (penX, baseline) into
// the raster, keeping to the clip rectangle (already inside the raster).
void BlitGlyph(FT_GlyphSlot slot, int64_t penX, int64_t baseline, const MonoRaster& raster,
               int64_t clipLeft, int64_t clipTop, int64_t clipRight, int64_t clipBottom, uint8_t ink) {
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO || bm.rows == 0 || bm.width == 0) return;
    int64_t originX = penX + slot->bitmap_left;
    int64_t originY = baseline - slot->bitmap_top;
    int64_t pitch = bm.pitch < 0 ? -static_cast<int64_t>(bm.pitch) : bm.pitch;
    for (int64_t row = 0; row < bm.rows; ++row) {
        int64_t y = originY + row;
        if (y < clipTop || y >= clipBottom) continue;
        const uint8_t* src = bm.buffer + (bm.pitch < 0 ? (bm.rows - 1 - row) : row) * pitch;
        for (int64_t col = 0; col < bm.width; ++col) {
            int64_t x = originX + col;
            if (x < clipLeft || x >= clipRight) continue;
            if (src[col >> 3] & (0x80u >> (col & 7))) SetPixel(raster, x, y, ink);
        }
    }
}

}  // namespace

RasterFont* OpenRasterFont(const LOGFONTA& request) {
    bool embolden = false;
    FT_Face face = MatchFace(request, embolden);
    if (!face) return nullptr;

    // Win32 metrics: the OS/2 table's Windows ascent, descent and average
    // width; the horizontal header when a face has no OS/2 table.
    int64_t upem = face->units_per_EM;
    int64_t winAscent = face->ascender;
    int64_t winDescent = -face->descender;
    int64_t avgWidth = 0;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
        avgWidth = os2->xAvgCharWidth;
    }
    if (upem <= 0) upem = 2048;
    if (winAscent + winDescent <= 0) {
        winAscent = upem * 4 / 5;
        winDescent = upem / 5;
    }
    if (avgWidth <= 0) avgWidth = upem / 2;

    int64_t height = request.lfHeight;
    int64_t width = request.lfWidth < 0 ? -static_cast<int64_t>(request.lfWidth) : request.lfWidth;
    if (height == 0) height = kDefaultCellHeight;
    int64_t ascent, cell, ySize;  // ySize: em size in 26.6 pixels
    if (height > 0) {
        cell = height;
        ySize = RoundDiv(height * upem * 64, winAscent + winDescent);
        ascent = RoundDiv(height * winAscent, winAscent + winDescent);
    } else {
        int64_t em = -height;
        ySize = em * 64;
        ascent = RoundDiv(em * winAscent, upem);
        cell = ascent + RoundDiv(em * winDescent, upem);
    }
    int64_t xSize = width > 0 ? RoundDiv(width * upem * 64, avgWidth) : ySize;
    if (cell > kMaxPixelSize || width > kMaxPixelSize || ySize > kMaxPixelSize * 64 ||
        xSize > kMaxPixelSize * 64) {
        FT_Done_Face(face);
        return nullptr;
    }
    if (ySize < 64) ySize = 64;
    if (xSize < 64) xSize = 64;
    if (FT_Set_Char_Size(face, xSize, ySize, 72, 72) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }

    auto* font = static_cast<RasterFont*>(std::calloc(1, sizeof(RasterFont)));
    if (!font) {
        FT_Done_Face(face);
        return nullptr;
    }
    font->face = face;
    font->ascent = static_cast<int32_t>(ascent);
    font->cellHeight = static_cast<int32_t>(cell);
    if (embolden) font->emboldenStrength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
    bool symbol = face->charmap && face->charmap->encoding == FT_ENCODING_MS_SYMBOL;
    for (uint32_t c = 0; c < 256; ++c) {
        uint32_t cp = AnsiToUnicode(static_cast<uint8_t>(c));
        font->glyphs[c] = FT_Get_Char_Index(face, symbol ? 0xF000u | c : cp);
    }
    return font;
}

void CloseRasterFont(RasterFont* font) {
    if (!font) return;
    FT_Done_Face(font->face);
    std::free(font);
}

int32_t FontCellHeight(const RasterFont* font) { return font->cellHeight; }
int32_t FontAscent(const RasterFont* font) { return font->ascent; }

int64_t TextWidth(RasterFont* font, const uint8_t* text, int32_t length, int32_t extra) {
    if (length <= 0) return 0;
    int64_t width = extra;
    for (int32_t i = 0; i < length; ++i) width += Advance(font, text[i]);
    return width;
}

void FillMono(const MonoRaster& r, int64_t left, int64_t top, int64_t right, int64_t bottom,
              uint8_t value) {
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > r.width) right = r.width;
    if (bottom > r.height) bottom = r.height;
    if (left >= right || top >= bottom) return;
    int64_t firstByte = left >> 3, lastByte = (right - 1) >> 3;
    uint8_t headMask = static_cast<uint8_t>(0xFFu >> (left & 7));
    uint8_t tailMask = static_cast<uint8_t>(0xFFu << (7 - ((right - 1) & 7)));
    uint8_t fill = value ? 0xFF : 0x00;
    for (int64_t y = top; y < bottom; ++y) {
        uint8_t* row = r.bits + y * r.stride;
        if (firstByte == lastByte) {
            uint8_t mask = headMask & tailMask;
            row[firstByte] = static_cast<uint8_t>((row[firstByte] & ~mask) | (fill & mask));
            continue;
        }
        row[firstByte] = static_cast<uint8_t>((row[firstByte] & ~headMask) | (fill & headMask));
        if (lastByte - firstByte > 1)
            std::memset(row + firstByte + 1, fill, static_cast<size_t>(lastByte - firstByte - 1));
        row[lastByte] = static_cast<uint8_t>((row[lastByte] & ~tailMask) | (fill & tailMask));
    }
}

void DrawText(RasterFont* font, const uint8_t* text, int32_t length, int32_t extra, int64_t x,
              int64_t y, const MonoRaster& raster, bool opaque, uint8_t background, uint8_t ink) {
    if (length <= 0) return;
    int64_t width = TextWidth(font, text, length, extra);
    int64_t left = width < 0 ? x + width : x;
    int64_t right = width < 0 ? x : x + width;
    int64_t top = y, bottom = y + font->cellHeight;
    if (opaque) FillMono(raster, left, top, right, bottom, background);

    // Glyph pixels stay inside the text's extent and the raster.
    int64_t clipLeft = left < 0 ? 0 : left;
    int64_t clipTop = top < 0 ? 0 : top;
    int64_t clipRight = right > raster.width ? raster.width : right;
    int64_t clipBottom = bottom > raster.height ? raster.height : bottom;
    Spread spread = PlanSpread(text, length, extra);
    int64_t pen = x, slot = 0;
    int64_t baseline = y + font->ascent;
    for (int32_t i = 0; i < length; ++i) {
        uint8_t c = text[i];
        int32_t advance = Advance(font, c);
        if (clipLeft < clipRight && clipTop < clipBottom && pen < clipRight + font->cellHeight * 4 &&
            LoadGlyph(font, c))
            BlitGlyph(font->face->glyph, pen, baseline, raster, clipLeft, clipTop, clipRight, clipBottom, ink);
        pen += advance;
        if (spread.slots && (spread.onSpaces ? c == ' ' : (i + 1 < length || length == 1)))
            pen += Share(spread, slot++);
    }
}

void UseFontConfigFile(const char* path) {
    ForgetResolvedFaces();
    if (gConfig) {
        FcConfigDestroy(gConfig);
        gConfig = nullptr;
    }
    std::free(gConfigFile);
    gConfigFile = path ? strdup(path) : nullptr;
}

void ReleaseTextRaster() {
    UseFontConfigFile(nullptr);
    if (gLibrary) {
        FT_Done_FreeType(gLibrary);
        gLibrary = nullptr;
    }
}

}  // namespace zorv
