// Module width, symbol size, bars and the human-readable text groups.
#include "writer/layout.h"

#include <climits>
#include <cstddef>
#include <cstring>

#include "api/call_state.h"
#include "api/platform.h"

namespace zorv {

static_assert(sizeof(WriterRect) == sizeof(RECT));
static_assert(offsetof(WriterRect, left) == offsetof(RECT, left));
static_assert(offsetof(WriterRect, top) == offsetof(RECT, top));
static_assert(offsetof(WriterRect, right) == offsetof(RECT, right));
static_assert(offsetof(WriterRect, bottom) == offsetof(RECT, bottom));
static_assert(sizeof(WriterFont) == sizeof(LOGFONTA));
static_assert(offsetof(WriterFont, lfWeight) == offsetof(LOGFONTA, lfWeight));
static_assert(offsetof(WriterFont, lfCharSet) == offsetof(LOGFONTA, lfCharSet));
static_assert(offsetof(WriterFont, lfFaceName) == offsetof(LOGFONTA, lfFaceName));

namespace {

constexpr uint16_t kOk = 0;
constexpr uint16_t kSurfaceFailed = 32;
constexpr uint16_t kNoFit = 44;

// Pixel coordinates are LONGs on the surface; arithmetic runs in 64 bits and
// is clamped so that no overflow reaches a drawing call.
int32_t Coord(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

HDC Context() { return static_cast<HDC>(State.DrawingContext); }

uint16_t FillSymbolRect(void* brush) {
    RECT r;
    r.left = State.SymbolRect.left;
    r.top = State.SymbolRect.top;
    r.right = State.SymbolRect.right;
    r.bottom = State.SymbolRect.bottom;
    // An empty or inverted rectangle fills nothing. It is not handed to the
    // surface, which may take an inverted one as its mirror image.
    if (r.right <= r.left || r.bottom <= r.top) return kOk;
    return FillRect(Context(), &r, static_cast<HBRUSH>(brush)) ? kOk : kSurfaceFailed;
}

// Builds TextLine from n characters: c1, space, c2, ..., cn. Returns its
// length (2n - 1) and the number of space characters in it.
uint32_t BuildTextLine(const char* chars, uint32_t n, uint32_t* spaces) {
    uint32_t len = 0;
    uint32_t blanks = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (i) {
            State.TextLine[len++] = ' ';
            ++blanks;
        }
        State.TextLine[len++] = chars[i];
        if (chars[i] == ' ') ++blanks;
    }
    State.TextLine[len] = 0;
    *spaces = blanks;
    return len;
}

// A line wider than its target: its spaces narrow by -extra pixels in all.
// Justification is relied on only to widen (a surface may take the amount's
// magnitude), so such a line is drawn in pieces. First its cell: a single
// space widened to the target width paints the opaque white cell a
// justified output would (a target narrower than one space is not made by
// any renderer; the cell is then one space wide). Then every run of
// characters between spaces, on a transparent background (runs may overlap),
// at its offset in the unjustified line moved by the share of extra of the
// spaces before it.
uint16_t DrawCondensed(HDC dc, int64_t x, int32_t y, int len, uint32_t spaces, int64_t extra,
                       int64_t width) {
    SIZE space;
    if (!GetTextExtentPointA(dc, " ", 1, &space)) return kSurfaceFailed;
    const int64_t widen = width > space.cx ? width - space.cx : 0;
    if (!SetTextJustification(dc, Coord(widen), 1)) return kSurfaceFailed;
    const bool cell = TextOutA(dc, Coord(x), y, " ", 1) != 0;
    if (!SetTextJustification(dc, 0, 0) || !cell) return kSurfaceFailed;

    const int previousMode = SetBkMode(dc, TRANSPARENT);
    if (previousMode == 0) return kSurfaceFailed;
    uint16_t code = kOk;
    int64_t breaks = 0;
    for (int start = 0; start < len && code == kOk;) {
        if (State.TextLine[start] == ' ') {
            ++breaks;
            ++start;
            continue;
        }
        int end = start;
        while (end < len && State.TextLine[end] != ' ') ++end;
        SIZE prefix{0, 0};
        if (start > 0 && !GetTextExtentPointA(dc, State.TextLine, start, &prefix)) {
            code = kSurfaceFailed;
        } else {
            const int64_t at = x + prefix.cx + extra * breaks / int64_t(spaces);
            if (!TextOutA(dc, Coord(at), y, State.TextLine + start, end - start)) code = kSurfaceFailed;
        }
        start = end;
    }
    if (SetBkMode(dc, previousMode) == 0 && code == kOk) code = kSurfaceFailed;
    return code;
}

uint16_t DrawOneGroup(const TextGroup& g) {
    constexpr uint32_t kMaxChars = kTextLineSize / 2;  // 2n - 1 plus NUL fit
    const uint32_t n = g.Count < kMaxChars ? g.Count : kMaxChars;
    if (n == 0) return kOk;
    uint32_t spaces = 0;
    const int len = static_cast<int>(BuildTextLine(g.Chars, n, &spaces));
    const int64_t mw = State.ModulePixels;
    int64_t x = int64_t(State.RegionLeft) + int64_t(g.Offset) * mw;
    const int32_t y = TextBandTop();
    HDC dc = Context();

    if (g.Target == 0)
        return TextOutA(dc, Coord(x), y, State.TextLine, len) ? kOk : kSurfaceFailed;

    SIZE extent;
    if (!GetTextExtentPointA(dc, State.TextLine, len, &extent)) return kSurfaceFailed;
    const int64_t extra = int64_t(g.Target) * mw - extent.cx;

    if (spaces == 0) {
        // Nothing can take the extra pixels: centre the text on its target.
        x += extra / 2;
        return TextOutA(dc, Coord(x), y, State.TextLine, len) ? kOk : kSurfaceFailed;
    }

    if (extra < 0) return DrawCondensed(dc, x, y, len, spaces, extra, int64_t(g.Target) * mw);

    if (!SetTextJustification(dc, Coord(extra), static_cast<int>(spaces)))
        return kSurfaceFailed;
    const bool drawn = TextOutA(dc, Coord(x), y, State.TextLine, len) != 0;
    const bool reset = SetTextJustification(dc, 0, 0) != 0;
    return drawn && reset ? kOk : kSurfaceFailed;
}

}  // namespace

uint32_t ChooseModulePixels(uint32_t moduleCount) {
    if (State.BarWidthPixels) return State.BarWidthPixels;
    return moduleCount ? State.RegionWidth / moduleCount : 0;
}

uint16_t SizeSymbol(uint32_t moduleCount) {
    const uint32_t mw = ChooseModulePixels(moduleCount);
    if (mw == 0 || moduleCount == 0) return kNoFit;
    const uint64_t width = uint64_t(moduleCount) * mw;
    if (width > INT32_MAX) return kNoFit;  // wider than any image
    State.ModulePixels = mw;
    State.FoundWidth = static_cast<uint32_t>(width);
    const int64_t left = State.RegionLeft;
    const int64_t top = State.RegionTop;
    State.SymbolRect.left = Coord(left);
    State.SymbolRect.top = Coord(top);
    State.SymbolRect.right = Coord(left + int64_t(width));
    State.SymbolRect.bottom = Coord(top + int64_t(State.RegionHeight));
    return kOk;
}

uint16_t FillBackground() { return FillSymbolRect(State.SpaceBrush); }

void PrepareBars(uint32_t modulesAboveBottom) {
    const int64_t mw = State.ModulePixels;
    std::memset(&State.TextFont, 0, sizeof State.TextFont);
    State.TextFont.lfHeight = Coord(int64_t(kTextBandModules) * mw);
    State.TextFont.lfWidth = Coord(5 * mw);
    State.TextFont.lfWeight = 700;
    std::memcpy(State.TextFont.lfFaceName, "Arial", 6);
    if (State.ShowText) {
        State.SymbolRect.bottom = Coord(int64_t(State.RegionTop) + State.RegionHeight -
                                        int64_t(modulesAboveBottom) * mw);
    }
}

uint16_t DrawBar(uint32_t modules) {
    if (modules == 0) return kOk;
    State.SymbolRect.right =
        Coord(int64_t(State.SymbolRect.left) + int64_t(modules) * State.ModulePixels);
    const uint16_t code = FillSymbolRect(State.BarBrush);
    State.SymbolRect.left = State.SymbolRect.right;
    return code;
}

void SkipSpace(uint32_t modules) {
    State.SymbolRect.left =
        Coord(int64_t(State.SymbolRect.left) + int64_t(modules) * State.ModulePixels);
}

uint16_t DrawModulePattern(uint32_t pattern, uint32_t modules) {
    if (modules > 32) modules = 32;
    uint32_t i = modules;
    while (i > 0) {
        const uint32_t bit = (pattern >> (i - 1)) & 1u;
        uint32_t run = 0;
        while (i > 0 && ((pattern >> (i - 1)) & 1u) == bit) {
            ++run;
            --i;
        }
        if (bit) {
            if (const uint16_t code = DrawBar(run)) return code;
        } else {
            SkipSpace(run);
        }
    }
    return kOk;
}

uint16_t DrawElementWidths(const uint8_t* widths, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (i & 1u) {
            SkipSpace(widths[i]);
        } else if (const uint16_t code = DrawBar(widths[i])) {
            return code;
        }
    }
    return kOk;
}

int32_t TextBandTop() {
    return Coord(int64_t(State.RegionTop) + State.RegionHeight -
                 int64_t(kTextBandModules) * State.ModulePixels);
}

uint16_t DrawTextGroups(const TextGroup* groups, uint32_t count) {
    if (!State.ShowText) return kOk;
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) any = any || groups[i].Count > 0;
    if (!any) return kOk;

    LOGFONTA font;
    std::memcpy(&font, &State.TextFont, sizeof font);
    HFONT created = CreateFontIndirectA(&font);
    if (!created) return kSurfaceFailed;
    HGDIOBJ previous = SelectObject(Context(), created);
    if (!previous) {
        DeleteObject(created);
        return kSurfaceFailed;
    }
    State.FontHandle = created;
    State.SavedFont = previous;

    uint16_t code = kOk;
    for (uint32_t i = 0; i < count && code == kOk; ++i) code = DrawOneGroup(groups[i]);

    const bool restored = SelectObject(Context(), previous) != nullptr;
    State.SavedFont = nullptr;
    // A font still selected (the restore failed) cannot be deleted yet: it
    // stays in FontHandle for the driver to delete after the context.
    const bool deleted = DeleteObject(created) != 0;
    if (deleted) State.FontHandle = nullptr;
    if (code == kOk && !(restored && deleted)) code = kSurfaceFailed;
    return code;
}

}  // namespace zorv
