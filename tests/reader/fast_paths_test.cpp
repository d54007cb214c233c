// The fast forms of the reader's hot paths (bar traces that look only near
// the traced bar, scan columns found a block at a time row by row) against
// the plain forms they replace: over a varied set of images, at every depth
// and bit order, tilted, turned, with several symbols, with noise and cut
// across, both must give identical results: codes, texts, rectangles, the
// result entries, the painted image and the work counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/call_state.h"
#include "fixtures/plane_junk.h"
#include "image/tiny_image.h"
#include "image/colour.h"
#include "image/hot_paths.h"
#include "image/point_test.h"
#include "image/row_changes.h"
#include "image/row_edges.h"
#include "reader/box_trace.h"
#include "reader/line_cache.h"
#include "reader/mask.h"
#include "reader/sample_line.h"
#include "reader/scan_lines.h"
#include "zorv32.h"

namespace zorv {
namespace {

// Selects a form for the lifetime of the object.
struct UseForm {
    explicit UseForm(PathForm form) { HotPathForm = form; }
    ~UseForm() { HotPathForm = PathForm::Fast; }
};

// An 8-bit grey scene (0 black, 255 white) drawn with the library's writer.
struct Scene {
    uint32_t width, height;
    std::vector<uint8_t> grey;

    Scene(uint32_t w, uint32_t h) : width(w), height(h), grey(size_t{w} * h, 0xFF) {}

    uint8_t& At(uint32_t x, uint32_t y) { return grey[size_t{y} * width + x]; }

    void Write(uint8_t symbology, const char* text, uint32_t left, uint32_t top, uint32_t w, uint32_t h) {
        ImageInfo image{};
        image.bmWidth = width;
        image.bmHeight = height;
        image.bmWidthBytes = width;
        image.bmPlanes = 1;
        image.bmBitsPixel = 8;
        image.bmBits = grey.data();
        image.XDpi = image.YDpi = 300;
        BarcodeInfo info;
        ZorvInit32(&info, sizeof info);
        info.Operation = ZORV_OP_WRITE;
        info.Units = ZORV_UNITS_PIXELS;
        info.Symbology = symbology;
        std::strncpy(info.Text, text, 63);
        info.Left = left;
        info.Top = top;
        info.Width = w;
        info.Height = h;
        info.ShowText = 1;
        ASSERT_EQ(Zorv32(&image, &info), 0) << text;
    }

    // A symbol written on its own and placed turned by a quarter.
    void WriteTurned(uint8_t symbology, const char* text, uint32_t left, uint32_t top, uint32_t w, uint32_t h) {
        Scene part(w + 20, h + 20);
        part.Write(symbology, text, 10, 10, w, h);
        for (uint32_t y = 0; y < part.height; ++y)
            for (uint32_t x = 0; x < part.width; ++x) {
                const uint32_t px = left + part.height - 1 - y, py = top + x;
                if (px < width && py < height) At(px, py) = part.At(x, y);
            }
    }

    // The whole scene turned by `degrees` about its centre (nearest pixel).
    void Turn(double degrees) {
        const double a = degrees * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
        const double cx = width / 2.0, cy = height / 2.0;
        std::vector<uint8_t> turned(grey.size(), 0xFF);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const double dx = x - cx, dy = y - cy;
                const long sx = std::lround(cx + c * dx + s * dy), sy = std::lround(cy - s * dx + c * dy);
                if (sx >= 0 && sy >= 0 && sx < long(width) && sy < long(height))
                    turned[size_t{y} * width + x] = grey[size_t(sy) * width + size_t(sx)];
            }
        grey = turned;
    }

    // Flips a share of the pixels (per thousand) to the other colour.
    void Noise(uint32_t perThousand, uint32_t seed) {
        for (uint8_t& p : grey) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % 1000 < perThousand) p = p < 128 ? 0xFF : 0x00;
        }
    }
};

// The scene as an image of a depth and bit order: bars black (1-bit: the
// bar value), spaces white; at 24 bits tinted, so that colours, not just two
// values, are classified.
struct Depth {
    uint16_t bpp;
    uint8_t zeroIsBar, lsbFirst;
};

struct Picture {
    uint32_t width, height, stride;
    Depth depth;
    std::vector<uint8_t> bits;

    Picture(const Scene& scene, Depth d)
        : width(scene.width), height(scene.height), stride((scene.width * d.bpp + 31) / 32 * 4), depth(d),
          bits(size_t{stride} * scene.height, 0) {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t g = scene.grey[size_t{y} * width + x];
                const bool bar = g < 128;
                uint8_t* row = bits.data() + size_t{y} * stride;
                switch (d.bpp) {
                    case 1: {
                        const uint8_t mask = d.lsbFirst ? uint8_t(1u << (x & 7)) : uint8_t(0x80u >> (x & 7));
                        if (bar != (d.zeroIsBar != 0)) row[x / 8] |= mask;
                        break;
                    }
                    case 4: {
                        const uint8_t v = bar ? 0 : 15;
                        const bool high = ((x & 1) == 0) != (d.lsbFirst != 0);
                        row[x / 2] |= high ? uint8_t(v << 4) : v;
                        break;
                    }
                    case 8: row[x] = bar ? 0 : 255; break;
                    case 24:
                        row[3 * x] = bar ? 0x40 : 0xD0;
                        row[3 * x + 1] = uint8_t(bar ? 0x10 + (x & 15) : 0xF0 - (y & 15));
                        row[3 * x + 2] = bar ? 0x30 : 0xE8;
                        break;
                }
            }
    }

    ImageInfo Describe() {
        ImageInfo info{};
        info.bmWidth = width;
        info.bmHeight = height;
        info.bmWidthBytes = stride;
        info.bmPlanes = 1;
        info.bmBitsPixel = depth.bpp;
        info.bmBits = bits.data();
        info.XDpi = info.YDpi = 300;
        info.ZeroIsBar = depth.zeroIsBar;
        info.LsbFirst = depth.lsbFirst;
        return info;
    }

    // Makes this the image of a read in CallState, as the entry points do;
    // bottomUp makes the last row in memory line 0 (a negative stride).
    void Install(bool bottomUp = false) {
        State.ImageBits = bottomUp ? bits.data() + size_t{stride} * (height - 1) : bits.data();
        State.ImageStride = bottomUp ? -int32_t(stride) : int32_t(stride);
        State.ImageWidth = width;
        State.ImageHeight = height;
        State.ImageBpp = depth.bpp;
        State.ZeroIsBar = depth.zeroIsBar;
        State.LsbFirst = depth.lsbFirst;
        State.Operation = 0;
        State.BarColor = 0;
        State.SpaceColor = 0xFFFFFFFF;
        ImageInfo info = Describe();
        SetupColours(&info);
        SelectPointTest();
    }
};

const Depth kDepths[] = {{1, 0, 0}, {1, 1, 1}, {4, 0, 0}, {4, 0, 1}, {8, 0, 0}, {24, 0, 0}};

// Several symbols, horizontal and turned.
Scene Symbols() {
    Scene s(640, 560);
    s.Write(ZORV_CODE128, "Fast=Plain", 30, 20, 300, 90);
    s.Write(ZORV_EAN13, "400638133393", 360, 30, 226, 110);
    s.Write(ZORV_CODABAR, "a31415b", 40, 170, 260, 80);
    s.WriteTurned(ZORV_CODE39, "ZORV", 40, 290, 250, 80);
    s.WriteTurned(ZORV_I2OF5, "123456", 330, 230, 200, 80);
    s.WriteTurned(ZORV_UPCE, "04210000526", 470, 300, 140, 90);
    return s;
}

// A tall image, more than a megabyte at 8 bits, whose symbols lie at its
// foot: a read of one classifies rows as it reaches them, the whole way down.
Scene Tall() {
    Scene s(760, 1500);
    s.Write(ZORV_CODE39, "FOOT", 40, 1330, 260, 90);
    s.WriteTurned(ZORV_EAN8, "5512345", 330, 1290, 160, 90);
    return s;
}

struct NamedScene {
    const char* name;
    Scene scene;
};

std::vector<NamedScene> Scenes() {
    std::vector<NamedScene> scenes;
    scenes.push_back({"symbols", Symbols()});
    Scene tilted = Symbols();
    tilted.Turn(4);
    scenes.push_back({"tilted", tilted});
    Scene steep = Symbols();
    steep.Turn(-11);
    scenes.push_back({"steeply tilted", steep});
    Scene upsideDown = Symbols();
    upsideDown.Turn(180);
    scenes.push_back({"upside down", upsideDown});
    Scene noisy = Symbols();
    noisy.Noise(25, 7);
    scenes.push_back({"noisy", noisy});
    Scene noise(400, 300);
    noise.Noise(400, 99);
    scenes.push_back({"noise", noise});
    // White bands through every symbol, across the bars: a character that
    // fails there fails on line after line of the same pixels.
    Scene cut = Symbols();
    for (uint32_t y = 0; y < cut.height; ++y)
        for (uint32_t x = 0; x < cut.width; ++x)
            if ((x >= 150 && x < 156) || (x >= 500 && x < 505) || (y >= 330 && y < 335)) cut.At(x, y) = 0xFF;
    scenes.push_back({"cut across", cut});
    // Bands of strokes 1 to 8 pixels wide, the same on every row (lines
    // across them decode alike, retried or not) but for a row of the second
    // band whose strokes are moved by a pixel, and a third band of only
    // three rows.
    Scene strokes(420, 300);
    uint32_t seed = 3;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return 1 + (seed >> 16) % n;
    };
    for (const auto [top, bottom] : {std::pair{20u, 130u}, std::pair{150u, 270u}, std::pair{285u, 288u}}) {
        for (uint32_t x = 10 + next(20); x + 8 < strokes.width; x += next(8)) {
            const uint32_t w = next(8);
            for (uint32_t y = top; y < bottom; ++y)
                for (uint32_t i = 0; i < w; ++i) strokes.At(x + i + (y == 200 ? 1 : 0), y) = 0;
            x += w;
        }
    }
    scenes.push_back({"stroke bands", strokes});
    return scenes;
}

// Everything a read produces.
struct Outcome {
    uint16_t code;
    uint32_t count;
    uint8_t symbology;
    std::string text;
    uint32_t left, top, width, height;
    std::vector<uint8_t> entries;   // the written part of each result entry
    std::vector<uint8_t> painted;   // the image after the read (untouched unless in place)
    ReadWork work;                  // the work the read counted
};

// A read request of every symbology in pixels; a read of several stores
// into `results`.
BarcodeInfo Request(uint8_t operation, uint32_t options, uint8_t directions, ZorvResultEntry (&results)[16]) {
    std::memset(results, 0, sizeof results);
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Units = ZORV_UNITS_PIXELS;
    info.Operation = operation;
    info.Options = options;
    info.Directions = directions;
    info.SymbologyMask = ZORV_MASK_ALL;
    if (operation == ZORV_OP_READ_MANY) {
        info.ResultArray = results;
        info.MaxCount = 16;
    }
    return info;
}

// What a call with `code` left in info, results and the picture.
Outcome Collect(uint16_t code, const BarcodeInfo& info, const ZorvResultEntry (&results)[16], const Picture& picture) {
    Outcome o;
    o.code = code;
    o.count = info.ResultCount;
    o.symbology = info.ResultSymbology;
    o.text = std::string(info.Text, strnlen(info.Text, sizeof info.Text));
    o.left = info.ResultLeft;
    o.top = info.ResultTop;
    o.width = info.ResultWidth;
    o.height = info.ResultHeight;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint8_t* e = reinterpret_cast<const uint8_t*>(&results[i]);
        o.entries.insert(o.entries.end(), e, e + offsetof(ZorvResultEntry, Unused));
    }
    o.painted = picture.bits;
    o.work = State.Work;
    return o;
}

void ExpectSame(const Outcome& fast, const Outcome& plain) {
    EXPECT_EQ(fast.code, plain.code);
    EXPECT_EQ(fast.count, plain.count);
    EXPECT_EQ(fast.symbology, plain.symbology);
    EXPECT_EQ(fast.text, plain.text);
    EXPECT_EQ(fast.left, plain.left);
    EXPECT_EQ(fast.top, plain.top);
    EXPECT_EQ(fast.width, plain.width);
    EXPECT_EQ(fast.height, plain.height);
    EXPECT_TRUE(fast.entries == plain.entries);
    EXPECT_TRUE(fast.painted == plain.painted);
    EXPECT_EQ(fast.work.scanPixels, plain.work.scanPixels);
    EXPECT_EQ(fast.work.tracePixels, plain.work.tracePixels);
    EXPECT_EQ(fast.work.sampledSteps, plain.work.sampledSteps);
    EXPECT_EQ(fast.work.walkSteps, plain.work.walkSteps);
    EXPECT_EQ(fast.work.lineDecodes, plain.work.lineDecodes);
}

Outcome Read(const Picture& picture, PathForm form, uint8_t operation, uint32_t options, uint8_t directions,
             uint32_t symbologies) {
    UseForm use(form);
    Picture copy = picture;
    if (form == PathForm::Fast) fixture::JunkForTheNextPlane(copy.width, copy.height);
    ImageInfo image = copy.Describe();
    ZorvResultEntry results[16];
    BarcodeInfo info = Request(operation, options, directions, results);
    info.SymbologyMask = symbologies;
    const uint16_t code = Zorv32(&image, &info);
    return Collect(code, info, results, copy);
}

TEST(FastPaths, ReadsMatchThePlainForms) {
    struct Call {
        uint8_t operation;
        uint32_t options;
        uint8_t directions;
        uint32_t symbologies = ZORV_MASK_ALL;
    };
    const Call calls[] = {
        {ZORV_OP_READ_MANY, ZORV_OPT_IN_PLACE, 0x0F},
        {ZORV_OP_READ_MANY, ZORV_OPT_IN_PLACE | ZORV_OPT_RETRY_LINES | ZORV_OPT_UNCONFIRMED, 0x0F},
        {ZORV_OP_READ, ZORV_OPT_IN_PLACE, 0x0C},   // the first turned symbol, vertical scan lines only
        // On a working copy, whose copying builds the row-change map of a read of every symbol.
        {ZORV_OP_READ_MANY, 0, 0x0F},
        {ZORV_OP_READ_MANY, 0, 0x0C},
        // One symbol: on a class plane whose rows are classified as they are
        // reached (24 bits, and 8 bits over a megabyte), a row that repeats
        // the last one classified taking its classes. With Code 39 rejected,
        // the strip painted where a row met it lies above rows of the same
        // pixels.
        {ZORV_OP_READ, 0, 0x0F},
        {ZORV_OP_READ, 0, 0x0F, ZORV_MASK_ALL & ~ZORV_MASK(ZORV_CODE39)},
    };
    std::vector<NamedScene> scenes = Scenes();
    scenes.push_back({"tall", Tall()});
    uint32_t found = 0, repeats = 0;
    for (const NamedScene& s : scenes) {
        for (const Depth& d : kDepths) {
            const Picture picture(s.scene, d);
            for (const Call& c : calls) {
                SCOPED_TRACE(::testing::Message() << s.name << ", " << d.bpp << " bpp, zero is bar "
                                                  << int(d.zeroIsBar) << ", lsb first " << int(d.lsbFirst)
                                                  << ", operation " << int(c.operation) << ", options "
                                                  << c.options);
                const Outcome fast = Read(picture, PathForm::Fast, c.operation, c.options, c.directions, c.symbologies);
                repeats += State.Repeat.hits;
                ExpectSame(fast, Read(picture, PathForm::Plain, c.operation, c.options, c.directions, c.symbologies));
                found += fast.count;
            }
        }
    }
    // The comparison means something only if the images are read, and if
    // some searches the other way are not made again.
    EXPECT_GT(found, 100u);
    EXPECT_GT(repeats, 0u);
}

// Candidates rejected one after another on the same rows, with a symbol
// printed the other way round further along them that reads in vain: the
// search in the other direction that each rejected candidate starts meets
// that symbol again, with nothing painted near it since.
TEST(FastPaths, RepeatedSearchesTheOtherWayMatchThePlainForm) {
    Scene s(960, 150);
    for (const uint32_t left : {20u, 130u, 240u, 350u, 460u}) s.Write(ZORV_CODE39, "AB", left, 20, 100, 90);
    Scene part(320, 110);
    part.Write(ZORV_CODE128, "Fast=Plain", 10, 10, 300, 90);
    for (uint32_t y = 0; y < part.height; ++y)
        for (uint32_t x = 0; x < part.width; ++x) s.At(950 - x, 130 - y) = part.At(x, y);
    // A white band across the bars of every symbol: no line reads.
    for (uint32_t y = 0; y < s.height; ++y)
        for (const uint32_t x0 : {65u, 175u, 285u, 395u, 505u, 740u})
            for (uint32_t x = x0; x < x0 + 8; ++x) s.At(x, y) = 0xFF;
    for (const Depth& d : kDepths) {
        const Picture picture(s, d);
        for (const uint32_t options : {uint32_t{ZORV_OPT_IN_PLACE}, uint32_t{0}}) {
            SCOPED_TRACE(::testing::Message() << d.bpp << " bpp, options " << options);
            const Outcome fast = Read(picture, PathForm::Fast, ZORV_OP_READ_MANY, options, 0x0F, ZORV_MASK_ALL);
            ExpectSame(fast, Read(picture, PathForm::Plain, ZORV_OP_READ_MANY, options, 0x0F, ZORV_MASK_ALL));
        }
    }
}

// The traces from (x, y) up and down (and left and right when `across`)
// end alike in the fast and the plain form.
void ExpectTracesAlike(uint32_t x, uint32_t y, bool across) {
    BarTrace fast[4], plain[4];
    const int n = across ? 4 : 2;
    for (int form = 0; form < 2; ++form) {
        UseForm use(form == 0 ? PathForm::Fast : PathForm::Plain);
        BarTrace* t = form == 0 ? fast : plain;
        t[0] = TraceBarUp(x, y);
        t[1] = TraceBarDown(x, y);
        if (across) {
            t[2] = TraceBarLeft(x, y);
            t[3] = TraceBarRight(x, y);
        }
    }
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(fast[i].x, plain[i].x) << "trace " << i;
        EXPECT_EQ(fast[i].y, plain[i].y) << "trace " << i;
        EXPECT_EQ(fast[i].width, plain[i].width) << "trace " << i;
    }
}

TEST(FastPaths, BarTracesMatchThePlainForms) {
    for (const NamedScene& s : Scenes()) {
        for (const Depth& d : kDepths) {
            Picture picture(s.scene, d);
            const bool bottomUp = d.bpp == 8;
        picture.Install(bottomUp);   // one depth read bottom up
            // Outside a read, and in one with the row-change map built.
            for (const bool mapped : {false, true}) {
                State.RowChanges = mapped ? kRowChangesAllowed : kRowChangesNone;
                ASSERT_EQ(UseRowChanges(), mapped);
                for (const uint16_t gap : {uint16_t{1}, uint16_t{4}}) {
                    State.TraceGapLimit = gap;
                    // A grid of starts, and starts near the edges and beyond the
                    // far ones (bars that run into an edge, lines with nothing after).
                    std::vector<uint32_t> xs, ys;
                    for (uint32_t x = 0; x < picture.width; x += 29) xs.push_back(x);
                    for (uint32_t y = 0; y < picture.height; y += 37) ys.push_back(y);
                    for (const uint32_t near : {2u, 3u}) {
                        xs.push_back(near);
                        ys.push_back(near);
                        xs.push_back(picture.width - near + 1);
                        ys.push_back(picture.height - near + 1);
                    }
                    xs.insert(xs.end(), {picture.width, picture.width + 7});
                    ys.insert(ys.end(), {picture.height, picture.height + 7});
                    for (const uint32_t y : ys)
                        for (const uint32_t x : xs) {
                            SCOPED_TRACE(::testing::Message()
                                         << s.name << ", " << d.bpp << " bpp, lsb first " << int(d.lsbFirst)
                                         << (mapped ? ", mapped" : "") << ", gap " << gap << ", from (" << x
                                         << ", " << y << ")");
                            ExpectTracesAlike(x, y, true);
                        }
                }
            }
            State.RowChanges = kRowChangesNone;
        }
    }
}

// Traces along 1-bit rows and columns across bars wide enough for the fast
// form to pass over their runs a word (along columns four rows) at a time:
// each line's bar edges move by a pixel or two from line to line (every bit
// position of a byte and word), some bars hold a one-pixel space, and some
// start at pixel 0 or reach the line's end; both bit orders and
// polarities, the scene also turned by a quarter (its bars across columns).
TEST(FastPaths, WideBarTracesMatchThePlainForm) {
    constexpr uint32_t kLength = 301, kLines = 48;
    uint32_t seed = 5;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 9; };
    for (const uint8_t zeroIsBar : {0, 1}) {
        for (const uint8_t lsbFirst : {0, 1}) {
            for (uint32_t scene = 0; scene < 4; ++scene) {
                for (const bool turned : {false, true}) {
                    test::TinyImage image(turned ? kLines : kLength, turned ? kLength : kLines, 1, zeroIsBar,
                                          lsbFirst);
                    // Pixels p0 ... p1 - 1; along a row those past its end set
                    // bits of the row's padding, which no trace may read.
                    const auto bar = [&](uint32_t p0, uint32_t p1, uint32_t line) {
                        for (uint32_t p = p0; p < p1; ++p) {
                            if (!turned) image.Bar(p, line);
                            else if (p < kLength) image.Bar(line, p);
                        }
                    };
                    uint32_t x0 = scene == 1 ? 0 : 20 + next() % 8, x1 = scene == 2 ? kLength : 150 + next() % 8;
                    for (uint32_t y = 0; y < kLines; ++y) {
                        if (scene != 1 && next() % 3 == 0) x0 = std::clamp<uint32_t>(x0 + next() % 5 - 2, 1, 40);
                        if (scene != 2 && next() % 3 == 0) x1 = std::clamp<uint32_t>(x1 + next() % 5 - 2, 120, 200);
                        bar(x0, x1, y);
                        if (scene == 3 && next() % 4 == 0) {   // a space inside
                            const uint32_t p = x0 + 8 + next() % 90;
                            turned ? image.Space(y, p) : image.Space(p, y);
                        }
                        bar(x1 + 6, x1 + 6 + next() % 4, y);   // a bar beyond
                    }
                    image.Install();
                    State.RowChanges = kRowChangesNone;
                    State.TraceGapLimit = 4;
                    for (const uint32_t along : {0u, 2u, 30u, 90u, 140u, 299u}) {
                        for (const uint32_t line : {0u, 5u, 24u, 47u}) {
                            const uint32_t x = turned ? line : along, y = turned ? along : line;
                            SCOPED_TRACE(::testing::Message()
                                         << "zero is bar " << int(zeroIsBar) << ", lsb first " << int(lsbFirst)
                                         << ", scene " << scene << (turned ? ", turned" : "") << ", from (" << x
                                         << ", " << y << ")");
                            ExpectTracesAlike(x, y, true);
                        }
                    }
                }
            }
        }
    }
}

// Reads of 8- and 24-bit images, which the fast form makes on a class
// plane, against the plain form reading the pixels: grey levels with
// noise through a grey palette (its classes a threshold) and a scrambled
// one (not), top-down and bottom-up; 24 bits tinted, with the caller's
// colours; regions, each direction on its own, in place and not, reads of
// one symbol or all (a plane then classified a tile at a time as the
// stages reach it), and images of one row or one column. A palette whose
// entry nearest the caller's space colour reads as a bar: the masks must
// leave pixels that both forms read as space.
TEST(FastPaths, PlaneReadsMatchThePlainForm) {
    // A grey level per pixel: bars dark, spaces light, both noisy.
    const auto greyOf = [](const Scene& scene, uint32_t seed) {
        std::vector<uint8_t> g(scene.grey.size());
        for (size_t i = 0; i < g.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) % 61) - 30;
            g[i] = uint8_t((scene.grey[i] < 128 ? 60 : 200) + noise);
        }
        return g;
    };
    struct Variant {
        const char* name;
        uint16_t bpp;
        int palette;        // 8 bits: 0 grey, 1 scrambled grey, 2 the entry nearest the space colour a bar
        bool bottomUp;
        uint32_t bar, space;   // the caller's colours (0 and 0 for the defaults)
    };
    const Variant variants[] = {
        {"grey palette", 8, 0, false, 0, 0},         {"grey palette, bottom up", 8, 0, true, 0, 0},
        {"scrambled palette", 8, 1, false, 0, 0},    {"scrambled palette, bottom up", 8, 1, true, 0, 0},
        // Bars yellow (255, 255, b), b < 100, spaces blue (c, c, 255), c < 128:
        // the space colour white is nearest the palest yellow.
        {"yellow and blue palette, white spaces", 8, 2, false, 0x0000FFFF, 0x00FFFFFF},
        {"24 bits", 24, 0, false, 0, 0},             {"24 bits, bottom up", 24, 0, true, 0, 0},
        {"24 bits, caller's colours", 24, 0, false, 0x503010, 0xB0C0F0},
    };
    struct Call {
        uint8_t operation;
        uint32_t options;
        uint8_t directions;
        uint32_t left, top, width, height;   // region, 0 for the whole image
        uint32_t symbologies = ZORV_MASK_ALL;
    };
    const Call calls[] = {
        {ZORV_OP_READ_MANY, 0, 0x0F, 0, 0, 0, 0},
        {ZORV_OP_READ_MANY, ZORV_OPT_IN_PLACE, 0x0F, 0, 0, 0, 0},
        {ZORV_OP_READ_MANY, ZORV_OPT_IN_PLACE | ZORV_OPT_RETRY_LINES, 0x0F, 0, 0, 0, 0},
        {ZORV_OP_READ_MANY, 0, 0x01, 0, 0, 0, 0},
        {ZORV_OP_READ_MANY, ZORV_OPT_IN_PLACE, 0x02, 0, 0, 0, 0},
        {ZORV_OP_READ_MANY, 0, 0x04, 0, 0, 0, 0},
        {ZORV_OP_READ_MANY, ZORV_OPT_IN_PLACE, 0x08, 0, 0, 0, 0},
        {ZORV_OP_READ_MANY, ZORV_OPT_IN_PLACE, 0x0F, 37, 21, 301, 250},
        // Reads of one symbol, which classify only the rows they reach.
        {ZORV_OP_READ, 0, 0x0F, 0, 0, 0, 0},
        {ZORV_OP_READ, ZORV_OPT_IN_PLACE, 0x0F, 0, 0, 0, 0},
        {ZORV_OP_READ, ZORV_OPT_IN_PLACE, 0x0C, 0, 0, 0, 0},
        {ZORV_OP_READ, ZORV_OPT_IN_PLACE, 0x0F, 200, 150, 300, 400},
        // Code 39 located and rejected: the strip painted where a row met it
        // lies above rows of the same pixels, classified later.
        {ZORV_OP_READ, 0, 0x0F, 0, 0, 0, 0, ZORV_MASK_ALL & ~ZORV_MASK(ZORV_CODE39)},
        // Not in place (a plane classified a tile at a time): a region whose
        // edges fall inside tiles, columns only, and retries.
        {ZORV_OP_READ, 0, 0x0F, 200, 150, 300, 400},
        {ZORV_OP_READ, 0, 0x0C, 0, 0, 0, 0},
        {ZORV_OP_READ, ZORV_OPT_RETRY_LINES, 0x0F, 0, 0, 0, 0},
    };
    // The scenes, a tall one whose symbols lie at its foot (rows classified
    // as they are reached, the search going the whole way down), and a row
    // and a column through the first symbol.
    std::vector<NamedScene> scenes = Scenes();
    const Scene symbols = Symbols();
    Scene row(symbols.width, 1), column(1, symbols.width);
    for (uint32_t x = 0; x < symbols.width; ++x) row.At(x, 0) = column.At(0, x) = symbols.grey[60 * size_t{symbols.width} + x];
    scenes.push_back({"tall", Tall()});
    // The symbols moved across tile boundaries, the last tile of a row partial.
    Scene moved(symbols.width + 61, symbols.height);
    for (uint32_t y = 0; y < symbols.height; ++y)
        std::memcpy(&moved.At(61, y), &symbols.grey[size_t{y} * symbols.width], symbols.width);
    scenes.push_back({"moved", moved});
    scenes.push_back({"one row", row});
    scenes.push_back({"one column", column});

    uint32_t found = 0;
    for (const NamedScene& s : scenes) {
        const std::vector<uint8_t> grey = greyOf(s.scene, 5);
        for (const Variant& v : variants) {
            // The image, the header and palette of a device-independent bitmap.
            Picture picture(s.scene, {v.bpp, 0, 0});
            for (uint32_t y = 0; y < picture.height; ++y)
                for (uint32_t x = 0; x < picture.width; ++x) {
                    const uint8_t g = grey[size_t{y} * picture.width + x];
                    uint8_t* px = picture.bits.data() + size_t{v.bottomUp ? picture.height - 1 - y : y} * picture.stride;
                    if (v.bpp == 8) {
                        px[x] = v.palette != 1 ? g : uint8_t(g * 167 + 13);   // 167 * 23 = 1 (mod 256)
                    } else {
                        px[3 * x] = uint8_t(g * 7 / 8 + (x & 15));
                        px[3 * x + 1] = uint8_t(g - (y & 7));
                        px[3 * x + 2] = g;
                    }
                }
            std::vector<uint8_t> header(40 + 1024, 0);
            const int32_t height = v.bottomUp ? int32_t(picture.height) : -int32_t(picture.height);
            const uint32_t fields[] = {40, picture.width, uint32_t(height)};
            std::memcpy(header.data(), fields, sizeof fields);
            header[12] = 1;
            header[14] = uint8_t(v.bpp);
            for (uint32_t i = 0; i < 256; ++i) {
                uint8_t* entry = &header[40 + 4 * i];   // blue, green, red
                const uint8_t g = v.palette == 0 ? uint8_t(i) : uint8_t((i - 13) * 23);
                entry[0] = entry[1] = entry[2] = g;
                if (v.palette == 2 && i < 128) {
                    entry[0] = uint8_t(i * 99 / 127);
                    entry[1] = entry[2] = 255;
                } else if (v.palette == 2) {
                    entry[0] = 255;
                    entry[1] = entry[2] = uint8_t(i - 128);
                }
            }
            for (const Call& c : calls) {
                SCOPED_TRACE(::testing::Message() << s.name << ", " << v.name << ", operation " << int(c.operation)
                                                  << ", options " << c.options << ", directions "
                                                  << int(c.directions) << ", region " << c.width);
                Outcome outcome[2];
                for (int form = 0; form < 2; ++form) {
                    UseForm use(form == 0 ? PathForm::Fast : PathForm::Plain);
                    Picture copy = picture;
                    if (form == 0) fixture::JunkForTheNextPlane(copy.width, copy.height);
                    ImageInfo image = copy.Describe();
                    ZorvResultEntry results[16];
                    BarcodeInfo info = Request(c.operation, c.options, c.directions, results);
                    info.SymbologyMask = c.symbologies;
                    info.Left = c.left;
                    info.Top = c.top;
                    info.Width = c.width;
                    info.Height = c.height;
                    if (v.bar != v.space) {
                        info.Options |= ZORV_OPT_COLOURS;
                        info.BarColor = v.bar;
                        info.SpaceColor = v.space;
                    }
                    const uint16_t code = ZorvDIB32(&image, &info, header.data());
                    outcome[form] = Collect(code, info, results, copy);
                }
                const Outcome& fast = outcome[0];
                ExpectSame(fast, outcome[1]);
                found += fast.count;
            }
        }
    }
    EXPECT_GT(found, 100u);
}

// Pseudo-random draws from lo to hi - 1, the same sequence for a seed on
// every run.
struct Draws {
    uint32_t seed;
    int32_t operator()(int32_t lo, int32_t hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + int32_t((seed >> 8) % uint32_t(hi - lo));
    }
};

// Slanted lines that start or end far outside the image (the fast form goes
// straight to where the line comes in), inside it, and through corners; and
// lines a little off a row or a column (a turned symbol's lines), both ways
// along either axis, which the fast form reads a stretch of a row or a
// column at a time, across the image's edges too.
TEST(FastPaths, SlantedLinesMatchThePlainForm) {
    Scene scene = Symbols();
    scene.Turn(7);
    scene.Noise(10, 3);
    Draws next{4711};
    for (const Depth& d : kDepths) {
        Picture picture(scene, d);
        picture.Install();
        const int32_t w = int32_t(picture.width), h = int32_t(picture.height);
        for (int k = 0; k < 600; ++k) {
            // Every fourth line from very far away; the others near the image.
            const int32_t reach = k % 4 == 0 ? 1 << 17 : 3 * w;
            int32_t x0 = next(-reach, reach), y0 = next(-reach, reach);
            int32_t x1 = k % 3 == 0 ? next(0, w) : next(-3 * w, 4 * w);
            int32_t y1 = k % 3 == 0 ? next(0, h) : next(-3 * h, 4 * h);
            if (k >= 300) {   // near a row or a column, from about the image
                x0 = next(-w / 4, w + w / 4);
                y0 = next(-h / 4, h + h / 4);
                const int32_t along = next(1, 2 * w) * (next(0, 2) ? 1 : -1);
                const int32_t across = next(1, 2 + std::abs(along) / next(8, 200)) * (next(0, 2) ? 1 : -1);
                const bool rows = next(0, 2) != 0;
                x1 = x0 + (rows ? along : across);
                y1 = y0 + (rows ? across : along);
            }
            SCOPED_TRACE(::testing::Message() << d.bpp << " bpp, (" << x0 << ", " << y0 << ") to (" << x1 << ", "
                                              << y1 << ")");
            std::vector<uint32_t> lists[2];
            uint32_t counts[2];
            for (int form = 0; form < 2; ++form) {
                UseForm use(form == 0 ? PathForm::Fast : PathForm::Plain);
                counts[form] = SampleSlantedLine(x0, y0, x1, y1);
                lists[form].assign(State.Edges, State.Edges + std::min(counts[form] + kEdgeTail, kEdgeCapacity));
            }
            ASSERT_EQ(counts[0], counts[1]);
            EXPECT_TRUE(lists[0] == lists[1]);
        }
    }
}

// The read's store of sampled lines while candidates are painted over: a
// line sampled again takes its kept list only while nothing painted comes
// near it. Lines near a row (the lines across a tilted symbol), steeper
// ones, rows, columns and lines from outside the image are sampled twice,
// before and after each painting: single pixels at lines' first points (a
// corner of a line's box), a strip, a tilted or a flat box (which paints 10
// rows below its corners). Then more lines than the store holds. Every list
// must be the plain form's of the pixels as they are.
TEST(FastPaths, StoredLinesFollowThePainting) {
    Scene scene = Symbols();
    scene.Turn(2);
    scene.Noise(10, 3);
    struct Line {
        int32_t x0, y0, x1, y1;
    };
    for (const Depth& d : kDepths) {
        Picture picture(scene, d);
        const bool bottomUp = d.bpp == 8;
        picture.Install(bottomUp);
        const int32_t w = int32_t(picture.width), h = int32_t(picture.height);
        Draws next{99};
        std::vector<Line> lines;
        for (int k = 0; k < 240; ++k) {
            int32_t x0 = next(-w / 8, w + w / 8), y0 = next(-h / 8, h + h / 8);
            // Two in three from a dark pixel.
            for (int tries = 0; k % 3 != 2 && tries < 100; ++tries) {
                x0 = next(0, w);
                y0 = next(0, h);
                if (scene.At(uint32_t(x0), uint32_t(bottomUp ? h - 1 - y0 : y0)) < 100) break;
            }
            const int32_t along = next(20, w) * (next(0, 2) ? 1 : -1);
            const int32_t across = next(1, 2 + std::abs(along) / (k % 3 == 0 ? 3 : next(8, 80))) * (next(0, 2) ? 1 : -1);
            const int32_t off = k % 7 == 6 ? 0 : across;   // some rows and columns
            lines.push_back(k % 5 == 4 ? Line{x0, y0, x0 + off, y0 + along} : Line{x0, y0, x0 + along, y0 + off});
        }
        const struct StoreScope {
            StoreScope() { OpenLineStore(); }
            ~StoreScope() { CloseLineStore(); }
        } store;
        uint32_t kept = 0;
        std::vector<bool> startsOnBar(lines.size());
        for (int paint = 0; paint < 12; ++paint) {
            for (size_t k = 0; k < lines.size(); ++k) {
                const Line& l = lines[k];
                SCOPED_TRACE(::testing::Message() << d.bpp << " bpp, lsb first " << int(d.lsbFirst) << ", after "
                                                  << paint << " paintings, (" << l.x0 << ", " << l.y0 << ") to ("
                                                  << l.x1 << ", " << l.y1 << ")");
                std::vector<uint32_t> plain;
                uint32_t count;
                {
                    UseForm use(PathForm::Plain);
                    count = SampleLine(l.x0, l.y0, l.x1, l.y1);
                    // Every entry the sampling writes: an empty line's sixteen zeros and its tail.
                    plain.assign(State.Edges, State.Edges + (count >= 4 ? count - 4 : 16) + kEdgeTail);
                }
                startsOnBar[k] = count > 5 && plain[1] == 0;
                for (int again = 0; again < 2; ++again) {
                    std::fill(State.Edges, State.Edges + kEdgeCapacity, 0xBADu);
                    ASSERT_EQ(SampleLine(l.x0, l.y0, l.x1, l.y1), count);
                    ASSERT_TRUE(std::equal(plain.begin(), plain.end(), State.Edges)) << "sampled " << again + 1;
                }
            }
            kept += State.LineStoreLiveCount;
            // Paint over the first points of lines that start on a bar
            // (every other painting a flat box whose corners lie on a row
            // above the point), and now and then across.
            std::vector<size_t> onBar;
            for (size_t k = 0; k < lines.size(); ++k)
                if (startsOnBar[k]) onBar.push_back(k);
            ASSERT_FALSE(onBar.empty());
            for (int k = 0; k < 4; ++k) {
                const Line& l = lines[onBar[size_t(next(0, int32_t(onBar.size())))]];
                MaskStrip(l.x0, l.y0, l.x0 + 1, l.y0 + 1);
            }
            if (paint % 3 == 0) MaskStrip(next(-20, w), next(-20, h), next(0, w + 20), next(0, h + 20));
            const Line& l = lines[onBar[size_t(next(0, int32_t(onBar.size())))]];
            const bool flat = paint % 2 == 1;
            const int32_t x0 = l.x0 - 25, y0 = flat ? l.y0 - 5 : l.y0 - 25;
            State.BoxCorners[0] = {x0, y0};
            State.BoxCorners[1] = {x0 + 50, flat ? y0 : y0 + 6};
            State.BoxCorners[2] = {flat ? x0 + 50 : x0 + 44, flat ? y0 : y0 + 56};
            State.BoxCorners[3] = {flat ? x0 : x0 - 6, flat ? y0 : y0 + 50};
            MaskBox();
        }
        // The comparison means something only if lines are kept and served.
        EXPECT_GT(kept, 12 * lines.size() / 2);

        // More lines than the pool holds (every row, from three starts),
        // then all of them again: the ones kept are served, the others
        // sampled afresh.
        uint64_t entries = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (int32_t y = 0; y < h; ++y) {
                for (const int32_t x0 : {0, 1, 2}) {
                    SCOPED_TRACE(::testing::Message() << d.bpp << " bpp, row " << y << " from " << x0);
                    uint32_t count;
                    std::vector<uint32_t> plain;
                    {
                        UseForm use(PathForm::Plain);
                        count = SampleLine(x0, y, w - 1 - x0, y);
                        plain.assign(State.Edges, State.Edges + (count >= 4 ? count - 4 : 16) + kEdgeTail);
                    }
                    entries += plain.size();
                    std::fill(State.Edges, State.Edges + kEdgeCapacity, 0xBADu);
                    ASSERT_EQ(SampleLine(x0, y, w - 1 - x0, y), count);
                    ASSERT_TRUE(std::equal(plain.begin(), plain.end(), State.Edges));
                }
            }
        }
        EXPECT_GT(entries, 2u * kLineStorePool);
    }
}

// A bar trace in direction `dir` (up, down, left, right) from (x, y), and
// the trace pixels it charged.
std::pair<BarTrace, uint64_t> TraceCharged(int dir, uint32_t x, uint32_t y) {
    const uint64_t before = State.Work.tracePixels;
    const BarTrace r = dir == 0   ? TraceBarUp(x, y)
                       : dir == 1 ? TraceBarDown(x, y)
                       : dir == 2 ? TraceBarLeft(x, y)
                                  : TraceBarRight(x, y);
    return {r, State.Work.tracePixels - before};
}

// The read's kept bar traces while candidates are painted over: a trace
// made again from the same start takes its kept end only while nothing
// painted meets the pixels it read, and charges the work it charged. Starts
// on bars of `scene` are traced in all four directions, twice after each
// painting: single pixels around traces' ends (where their last lines read),
// around their starts and beside the bars they lie in, and with `boxes` a
// strip now and then and a tilted or a flat box. Every end and every charge
// must be the plain form's on the pixels as they are, also when the work
// left is one short of a kept charge, or just covers it.
void ExpectKeptTracesFollowThePainting(const Scene& scene, const Depth& d, uint16_t gap, size_t startCount,
                                       int paintings, bool boxes) {
    Picture picture(scene, d);
    const bool bottomUp = d.bpp == 8;
    picture.Install(bottomUp);
    State.RowChanges = kRowChangesNone;
    State.TraceGapLimit = gap;
    const int32_t w = int32_t(picture.width), h = int32_t(picture.height);
    Draws next{41};
    std::vector<std::pair<uint32_t, uint32_t>> starts;
    while (starts.size() < startCount) {
        const int32_t x = next(0, w), y = next(0, h);
        if (scene.grey[size_t(bottomUp ? h - 1 - y : y) * scene.width + size_t(x)] < 100) starts.push_back({x, y});
    }
    const struct MemoScope {
        MemoScope() {
            OpenTraceMemo();
            MaskStrip(0, 0, 1, 1);   // the first paint opens it
        }
        ~MemoScope() { CloseTraceMemo(); }
    } memo;
    uint64_t kept = 0;
    for (int paint = 0; paint < paintings; ++paint) {
        std::vector<BarTrace> ends;
        for (const auto [x, y] : starts) {
            for (int dir = 0; dir < 4; ++dir) {
                SCOPED_TRACE(::testing::Message() << d.bpp << " bpp, lsb first " << int(d.lsbFirst) << ", after "
                                                  << paint << " paintings, from (" << x << ", " << y
                                                  << "), direction " << dir);
                State.WorkLeft = UINT64_MAX;
                std::pair<BarTrace, uint64_t> plain;
                {
                    UseForm use(PathForm::Plain);
                    plain = TraceCharged(dir, x, y);
                }
                for (int again = 0; again < 2; ++again) {
                    const auto [r, charged] = TraceCharged(dir, x, y);
                    ASSERT_EQ(r.x, plain.first.x) << "traced " << again + 1;
                    ASSERT_EQ(r.y, plain.first.y) << "traced " << again + 1;
                    ASSERT_EQ(r.width, plain.first.width) << "traced " << again + 1;
                    ASSERT_EQ(charged, plain.second) << "traced " << again + 1;
                }
                ends.push_back(plain.first);
                // With the work left one short of the kept charge, and just enough.
                if (plain.second == 0 || (x + y + uint32_t(paint)) % 4 != 0) continue;
                for (const uint64_t left : {plain.second - 1, plain.second}) {
                    BarTrace limited[2];
                    uint64_t after[2], charged[2];
                    for (int form = 0; form < 2; ++form) {
                        UseForm use(form == 0 ? PathForm::Plain : PathForm::Fast);
                        State.WorkLeft = left;
                        std::tie(limited[form], charged[form]) = TraceCharged(dir, x, y);
                        after[form] = State.WorkLeft;
                    }
                    EXPECT_EQ(limited[1].x, limited[0].x) << "work left " << left;
                    EXPECT_EQ(limited[1].y, limited[0].y) << "work left " << left;
                    EXPECT_EQ(limited[1].width, limited[0].width) << "work left " << left;
                    EXPECT_EQ(charged[1], charged[0]) << "work left " << left;
                    EXPECT_EQ(after[1], after[0]) << "work left " << left;
                }
            }
        }
        for (const TraceMemoSlot& slot : State.TraceMemo) kept += slot.generation == State.TraceMemoGeneration;
        // Single pixels around the ends of some traces (the bar start on
        // the line reached), around starts, and beside the bar a start
        // lies in.
        for (int k = 0; k < 6; ++k) {
            const BarTrace& e = ends[size_t(next(0, int32_t(ends.size())))];
            const int32_t x = e.x + next(-3, 4), y = e.y + next(-3, 4);
            MaskStrip(x, y, x + 1, y + 1);
        }
        for (int k = 0; k < 3; ++k) {
            const auto [sx, sy] = starts[size_t(next(0, int32_t(starts.size())))];
            const int32_t x = int32_t(sx) + next(-12, 13), y = int32_t(sy) + next(-3, 4);
            MaskStrip(x, y, x + 1, y + 1);
        }
        // The first pixel of a bar on a row: the bar's edge moves, where a
        // window of a line begins or ends.
        for (int k = 0; k < 3; ++k) {
            const int32_t y = next(0, h);
            const uint8_t* row = &scene.grey[size_t(bottomUp ? h - 1 - y : y) * scene.width];
            std::vector<int32_t> edges;
            for (int32_t x = 1; x < w; ++x)
                if (row[x] < 100 && row[x - 1] >= 100) edges.push_back(x);
            if (edges.empty()) continue;
            const int32_t x = edges[size_t(next(0, int32_t(edges.size())))];
            MaskStrip(x, y, x + 1, y + 1);
        }
        if (!boxes) continue;
        if (paint % 3 == 0) MaskStrip(next(-20, w), next(-20, h), next(0, w + 20), next(0, h + 20));
        const auto [bx, by] = starts[size_t(next(0, int32_t(starts.size())))];
        const bool flat = paint % 2 == 1;
        const int32_t x0 = int32_t(bx) - 25, y0 = flat ? int32_t(by) - 5 : int32_t(by) - 25;
        State.BoxCorners[0] = {x0, y0};
        State.BoxCorners[1] = {x0 + 50, flat ? y0 : y0 + 6};
        State.BoxCorners[2] = {flat ? x0 + 50 : x0 + 44, flat ? y0 : y0 + 56};
        State.BoxCorners[3] = {flat ? x0 : x0 - 6, flat ? y0 : y0 + 50};
        MaskBox();
    }
    // The comparison means something only if traces are kept.
    EXPECT_GT(kept, uint64_t(paintings) * starts.size() * 2);
    State.WorkLeft = UINT64_MAX;
}

// On the symbols, tilted and noisy, at every depth; on a small image of
// ragged bars (each edge moving by a pixel from row to row, left edges now
// and then by up to four, spaces inside, noise) whose memo keeps one tile a
// pixel, painted a few pixels at a time, its traces ended by one line
// without the bar or by three; and where one pixel just before a line's
// window decides the trace.
TEST(FastPaths, KeptTracesFollowThePainting) {
    Scene symbols = Symbols();
    symbols.Turn(2);
    symbols.Noise(10, 3);
    for (const Depth& d : kDepths) ExpectKeptTracesFollowThePainting(symbols, d, 3, 150, 12, true);

    Scene ragged(120, 100);
    Draws next{7};
    for (int32_t x = next(0, 6); x < 110;) {
        int32_t x0 = x, x1 = x + next(2, 14);
        for (uint32_t y = 0; y < ragged.height; ++y) {
            if (next(0, 3) == 0) x0 = std::clamp(x0 + next(-1, 2), std::max(x - 2, 0), x + 2);
            if (next(0, 8) == 0) x0 = std::clamp(x0 + next(-4, 5), std::max(x - 4, 0), x + 4);   // a jump
            if (next(0, 3) == 0) x1 = std::clamp(x1 + next(-1, 2), x0 + 1, int32_t(ragged.width));
            for (int32_t p = x0; p < x1; ++p) ragged.At(uint32_t(p), y) = next(0, 40) == 0 ? 0xFF : 0;
        }
        x = x1 + next(2, 10);
    }
    ragged.Noise(15, 9);
    for (const Depth& d : {Depth{1, 0, 0}, Depth{8, 0, 0}})
        for (const uint16_t gap : {uint16_t{1}, uint16_t{3}}) ExpectKeptTracesFollowThePainting(ragged, d, gap, 60, 300, false);

    // A bar whose left edge juts out by t + 1 pixels on one row stops a
    // trace there (the pixel before that row's window is bar, so its bar
    // start lies past the window); painting that pixel lets the trace on.
    test::TinyImage jut(40, 40, 1);
    for (uint32_t y = 0; y < 40; ++y) jut.BarRun(y == 15 ? 17 : 20, 26, y);
    jut.Install();
    State.RowChanges = kRowChangesNone;
    State.TraceGapLimit = 1;
    State.WorkLeft = UINT64_MAX;
    OpenTraceMemo();
    MaskStrip(0, 0, 1, 1);   // the first paint opens the memo
    EXPECT_EQ(TraceBarUp(22, 30).y, 16);
    MaskStrip(17, 15, 18, 16);
    const BarTrace kept = TraceBarUp(22, 30);
    CloseTraceMemo();
    UseForm use(PathForm::Plain);
    const BarTrace plain = TraceBarUp(22, 30);
    EXPECT_EQ(plain.y, 0);
    EXPECT_EQ(kept.y, plain.y);
    EXPECT_EQ(kept.x, plain.x);
}

// A 1-bit row read for a rightwards search of a region from its left edge
// on: the entries such a search reads are the whole row's, and whether the
// row has more than 10 entries is told alike. Rows of bars and spaces of 1
// to 12 pixels with long runs between, and sparse ones, beginning with
// either, both bit orders and polarities, region edges anywhere (inside
// bars too).
TEST(FastPaths, RegionRowsHoldTheWholeRowsEntries) {
    Draws next{2718};
    for (int k = 0; k < 400; ++k) {
        const uint32_t length = uint32_t(next(60, 3000));
        std::vector<uint8_t> row((length + 7) / 8, 0);
        for (uint32_t x = 0, bar = uint32_t(next(0, 2)); x < length; bar ^= 1) {
            // Every fifth row sparse: few transitions before the region.
            const uint32_t run = uint32_t(k % 5 == 0 ? next(20, 700) : next(0, 10) == 0 ? next(1, 300) : next(1, 13));
            for (uint32_t i = 0; i < run && x < length; ++i, ++x)
                if (bar) row[x / 8] |= uint8_t(k % 2 ? 1u << (x % 8) : 0x80u >> (x % 8));
        }
        State.LsbFirst = uint8_t(k % 2);
        State.ZeroIsBar = uint8_t(k / 2 % 2);
        if (State.ZeroIsBar)
            for (uint8_t& b : row) b = uint8_t(~b);
        const uint32_t left = uint32_t(next(1, int32_t(length)));
        SCOPED_TRACE(::testing::Message() << "row " << k << ", length " << length << ", left " << left);
        const uint32_t n = RowEdges(row.data(), State.Edges, length, 1, State.ZeroIsBar, State.LsbFirst);
        const std::vector<uint32_t> whole(State.Edges, State.Edges + n + kEdgeTail - 4);
        uint32_t count = 0;
        const uint32_t m = RegionRowEdges(row.data(), left, length, count);
        const std::vector<uint32_t> region(State.Edges, State.Edges + m + kEdgeTail - 4);
        ASSERT_EQ((n - m) % 2, 0u);
        ASSERT_EQ(n <= 10, count <= 10);
        if (count <= 10) ASSERT_EQ(count, n);
        uint32_t i = 1, j = 1;
        while (whole[i] < left && i < n - 4) i += 2;
        while (region[j] < left && j < m - 4) j += 2;
        ASSERT_EQ(n - i, m - j);
        EXPECT_TRUE(std::equal(region.begin() + j, region.end(), whole.begin() + i));
    }
}

// Rows extracted again, with the same or another length, some repainted
// and forgotten in between: each list as a fresh extraction writes it, over
// an Edges array holding another line's entries.
TEST(FastPaths, KeptRowListsMatchFreshOnes) {
    UseForm use(PathForm::Fast);
    Draws next{3141};
    constexpr uint32_t kRows = 40, kWidth = 1496;   // whole bytes a row
    std::vector<uint8_t> image(kRows * kWidth / 8);
    const auto draw = [&](uint32_t y) {
        uint8_t* row = image.data() + y * kWidth / 8;
        std::memset(row, 0, kWidth / 8);
        for (uint32_t x = 0, bar = uint32_t(next(0, 2)); x < kWidth; bar ^= 1) {
            const uint32_t run = uint32_t(y % 7 == 0 ? next(1, 2) : next(1, 40));   // some rows too long to keep
            for (uint32_t i = 0; i < run && x < kWidth; ++i, ++x)
                if (bar) row[x / 8] |= uint8_t(0x80u >> (x % 8));
        }
    };
    for (uint32_t y = 0; y < kRows; ++y) draw(y);
    State.ImageBpp = 1;
    State.LsbFirst = 0;
    State.ZeroIsBar = 0;
    OpenRowLists();
    std::vector<uint32_t> fresh(kEdgeCapacity);
    for (int k = 0; k < 2000; ++k) {
        const uint32_t y = uint32_t(next(0, kRows));
        const uint32_t length = uint32_t(next(0, 3) == 0 ? next(51, kWidth) : kWidth - 8 * next(0, 2));
        if (next(0, 8) == 0) {   // repainted: rows y .. y + 2 forgotten
            for (uint32_t r = y; r < std::min(y + 3, kRows); ++r) draw(r);
            ForgetRowLists(y, y + 3);
        }
        const uint8_t* row = image.data() + y * kWidth / 8;
        SCOPED_TRACE(::testing::Message() << "call " << k << ", row " << y << ", length " << length);
        const uint32_t n = RowEdges(row, fresh.data(), length, 1, 0, 0);
        std::fill(State.Edges, State.Edges + kEdgeCapacity, 0xA5A5A5A5u);
        ASSERT_EQ(WholeRowEdges(row, y, length), n);
        ASSERT_TRUE(std::equal(fresh.begin(), fresh.begin() + n + kEdgeTail - 4, State.Edges));
    }
    CloseRowLists();
}

// Walks across a symbol from the middle of an edge, along rows and columns
// in both directions and slanted (which the fast form walks on 1-bit pixels
// read in place), from inside the image, next to its edges and from outside
// it, for several run lengths; 8-bit and one 1-bit image bottom up.
TEST(FastPaths, WalksAcrossMatchThePlainForm) {
    Scene scene = Symbols();
    scene.Noise(40, 5);
    Draws next{77};
    for (const Depth& d : kDepths) {
        Picture picture(scene, d);
        const bool bottomUp = d.bpp == 8 || (d.bpp == 1 && d.lsbFirst != 0);   // rows of negative offsets
        picture.Install(bottomUp);
        const int32_t w = int32_t(picture.width), h = int32_t(picture.height);
        for (int k = 0; k < 1500; ++k) {
            // Every ninth start on a left or right edge, every eleventh on the
            // top or bottom, every thirteenth a few pixels left or right of the image.
            const int32_t outside = k % 2 == 0 ? -next(1, 4) : w - 1 + next(1, 4);
            const Point p{k % 13 == 12 ? outside : k % 9 == 0 ? next(0, 2) * (w - 1) : next(0, w),
                          k % 11 == 0 ? next(0, 2) * (h - 1) : next(0, h)};
            const int32_t reach = next(1, 60), side = next(-3, 4);
            // Slanted walks down or up, and across.
            const Point q = k % 4 == 0   ? Point{p.x + reach, p.y + side}
                            : k % 4 == 1 ? Point{p.x - reach, p.y}
                            : k % 4 == 2 ? Point{p.x + side, p.y + reach}
                                         : Point{p.x, p.y - reach};
            State.CharWidth = uint32_t(next(1, 40));
            SCOPED_TRACE(::testing::Message() << d.bpp << " bpp, (" << p.x << ", " << p.y << ") - (" << q.x << ", "
                                              << q.y << "), run " << State.CharWidth);
            uint32_t measured[2];
            for (int form = 0; form < 2; ++form) {
                UseForm use(form == 0 ? PathForm::Fast : PathForm::Plain);
                measured[form] = MeasureAcross(p, q);
            }
            ASSERT_EQ(measured[0], measured[1]);
        }
    }
}

// Walks along the rows and columns of 1-bit images, which the fast form
// takes from run to run: from every pixel of some lines, both ways, for
// every run length up to beyond the longest run, so that walks end on runs
// that reach the image's edge or stop one pixel short of it; runs of up to
// 40 pixels across bytes and words, both bit orders and polarities.
TEST(FastPaths, WalksAlongBitLinesMatchThePlainForm) {
    constexpr uint32_t kSize = 75;
    Draws next{41};
    // Pixel (x, y) is bar where the runs along x and along y differ.
    std::vector<uint8_t> alongX(kSize), alongY(kSize);
    for (std::vector<uint8_t>* runs : {&alongX, &alongY}) {
        uint8_t value = 0;
        for (uint32_t i = 0; i < kSize;) {
            const uint32_t run = uint32_t(next(1, 41));
            for (uint32_t k = 0; k < run && i < kSize; ++k, ++i) (*runs)[i] = value;
            value ^= 1;
        }
    }
    for (const uint8_t zeroIsBar : {0, 1}) {
        for (const uint8_t lsbFirst : {0, 1}) {
            test::TinyImage image(kSize, kSize, 1, zeroIsBar, lsbFirst);
            for (uint32_t y = 0; y < kSize; ++y)
                for (uint32_t x = 0; x < kSize; ++x)
                    if (alongX[x] != alongY[y]) image.Bar(x, y);
            image.Install();
            for (const int32_t line : {0, 1, 37, 73, 74}) {
                for (int32_t from = 0; from < int32_t(kSize); ++from) {
                    // P-Q turned by a quarter: along the row of `line` to the
                    // right and left, along its column down and up.
                    const Point ends[4][2] = {{{from, line - 1}, {from, line + 1}},
                                              {{from, line + 1}, {from, line - 1}},
                                              {{line + 1, from}, {line - 1, from}},
                                              {{line - 1, from}, {line + 1, from}}};
                    for (const auto& pq : ends) {
                        for (uint32_t length = 1; length <= 42; ++length) {
                            State.CharWidth = length;
                            uint32_t measured[2];
                            for (int form = 0; form < 2; ++form) {
                                UseForm use(form == 0 ? PathForm::Fast : PathForm::Plain);
                                measured[form] = MeasureAcross(pq[0], pq[1]);
                            }
                            ASSERT_EQ(measured[0], measured[1])
                                << "zero is bar " << int(zeroIsBar) << ", lsb first " << int(lsbFirst) << ", ("
                                << pq[0].x << ", " << pq[0].y << ") - (" << pq[1].x << ", " << pq[1].y
                                << "), run " << length;
                        }
                    }
                }
            }
        }
    }
}

// Segments shifted sideways in one go and step by step: from inside the
// image, from its edges and from outside, up to three times its size.
TEST(FastPaths, SegmentShiftsMatchThePlainForm) {
    Picture picture(Symbols(), kDepths[0]);
    picture.Install();
    Draws next{1234};
    const int32_t w = int32_t(picture.width), h = int32_t(picture.height);
    for (int k = 0; k < 4000; ++k) {
        // Mostly inside; every fifth point on an edge, every seventh outside.
        const auto coordinate = [&](int32_t size) {
            if (k % 5 == 0) return next(0, 2) == 0 ? 0 : size - 1;
            if (k % 7 == 0) return next(-40, size + 40);
            return next(0, size);
        };
        const Point p{coordinate(w), coordinate(h)};
        const Point q = k % 3 == 0 ? Point{p.x + next(-2, 3), coordinate(h)} : Point{coordinate(w), coordinate(h)};
        const int64_t n = k % 11 == 0 ? int64_t{1} << 40 : next(0, 3 * std::max(w, h));
        SCOPED_TRACE(::testing::Message() << "(" << p.x << ", " << p.y << ") - (" << q.x << ", " << q.y
                                          << ") by " << n);
        Point shifted[2][2];
        for (int form = 0; form < 2; ++form) {
            UseForm use(form == 0 ? PathForm::Fast : PathForm::Plain);
            shifted[form][0] = p;
            shifted[form][1] = q;
            ShiftSegment(shifted[form][0], shifted[form][1], n);
        }
        ASSERT_EQ(shifted[0][0].x, shifted[1][0].x);
        ASSERT_EQ(shifted[0][0].y, shifted[1][0].y);
        ASSERT_EQ(shifted[0][1].x, shifted[1][1].x);
        ASSERT_EQ(shifted[0][1].y, shifted[1][1].y);
    }
}

// The row-change map kept up to date while candidates are painted over:
// every column's list from the map, and every stretch of a column up or
// down from a row, equals ColumnEdges over the same pixels.
TEST(FastPaths, RowChangeMapFollowsThePainting) {
    for (const NamedScene& s : Scenes()) {
        for (const Depth& d : kDepths) {
            Picture picture(s.scene, d);
            picture.Install(d.bpp == 24 || d.lsbFirst == 1);   // some depths bottom up
            State.RowChanges = kRowChangesAllowed;
            ASSERT_TRUE(UseRowChanges());
            Draws next{17};
            const int32_t w = int32_t(picture.width), h = int32_t(picture.height);
            for (int paint = 0; paint < 6; ++paint) {
                SCOPED_TRACE(::testing::Message() << s.name << ", " << d.bpp << " bpp, lsb first " << int(d.lsbFirst)
                                                  << ", after " << paint << " paintings");
                for (uint32_t x = 0; x < picture.width; x += 3) {
                    for (const uint32_t length : {picture.height, picture.height / 3 + 1}) {
                        std::vector<uint32_t> plain(kEdgeCapacity), fast(kEdgeCapacity);
                        const uint8_t* top = State.ImageBits + size_t{x} * d.bpp / 8;
                        const uint32_t n = ColumnEdges(top, plain.data(), State.ImageStride, length, x, d.bpp,
                                                       d.zeroIsBar, d.lsbFirst);
                        ASSERT_EQ(ColumnEdgesByRowChanges(x, length, fast.data()), n) << "column " << x;
                        ASSERT_TRUE(std::equal(plain.begin(), plain.begin() + n + kEdgeTail - 4, fast.begin()))
                            << "column " << x;
                    }
                    // Stretches down and up from a row, to the image's edge or short of it,
                    // of one pixel and more.
                    for (int k = 0; k < 4; ++k) {
                        const bool up = k % 2 == 1;
                        const uint32_t y = uint32_t(k < 2 ? next(0, h) : (up ? h - 1 : 0));
                        const uint32_t room = up ? y + 1 : picture.height - y;
                        for (const uint32_t length : {room, uint32_t(next(1, int32_t(room) + 1)), 1u}) {
                            std::vector<uint32_t> plain(kEdgeCapacity), fast(kEdgeCapacity);
                            const uint8_t* start = State.ImageBits + ptrdiff_t(int64_t{y} * State.ImageStride) +
                                                   size_t{x} * d.bpp / 8;
                            const uint32_t n = ColumnEdges(start, plain.data(), up ? -State.ImageStride : State.ImageStride,
                                                           length, x, d.bpp, d.zeroIsBar, d.lsbFirst);
                            ASSERT_EQ(ColumnStretchByRowChanges(x, y, length, up, fast.data()), n)
                                << "column " << x << " from " << y << (up ? " up" : " down") << ", " << length;
                            ASSERT_TRUE(std::equal(plain.begin(), plain.begin() + n + kEdgeTail - 4, fast.begin()))
                                << "column " << x << " from " << y << (up ? " up" : " down") << ", " << length;
                        }
                    }
                }
                // A strip reaching past the image's edges, then a tilted box
                // or a flat one (painted 10 rows deep).
                MaskStrip(next(-20, w), next(-20, h), next(0, w + 20), next(0, h + 20));
                const int32_t x0 = next(0, w - 60), y0 = next(0, h - 60);
                const bool flat = paint % 2 == 1;
                State.BoxCorners[0] = {x0, y0};
                State.BoxCorners[1] = {x0 + 50, flat ? y0 : y0 + 6};
                State.BoxCorners[2] = {flat ? x0 + 50 : x0 + 44, flat ? y0 : y0 + 56};
                State.BoxCorners[3] = {flat ? x0 : x0 - 6, flat ? y0 : y0 + 50};
                MaskBox();
            }
            State.RowChanges = kRowChangesNone;
        }
    }
}

// The working copy: its bytes are the image's, and the map its copying builds
// (only for a read of every symbol that scans columns, rows in stored order)
// is the map built from the copy afterwards.
TEST(FastPaths, CopyingBuildsTheRowChangeMap) {
    struct Call {
        uint8_t operation, directions;
        bool mapRows, builds;
    };
    const Call calls[] = {
        {ZORV_OP_READ_MANY, 0x0F, true, true},
        {ZORV_OP_READ_MANY, 0x08, true, true},
        {ZORV_OP_READ_MANY, 0x03, true, false},
        {ZORV_OP_READ_MANY, 0x0F, false, false},
        {ZORV_OP_READ, 0x0F, true, false},
    };
    for (const NamedScene& s : Scenes()) {
        for (const Depth& d : kDepths) {
            Picture picture(s.scene, d);
            for (const Call& c : calls) {
                SCOPED_TRACE(::testing::Message() << s.name << ", " << d.bpp << " bpp, operation "
                                                  << int(c.operation) << ", directions " << int(c.directions)
                                                  << ", rows in order " << c.mapRows);
                picture.Install();
                State.Operation = c.operation;
                State.Directions = c.directions;
                const size_t rowBytes = (size_t{picture.width} * d.bpp + 7) / 8;
                const size_t used = size_t{picture.stride} * (picture.height - 1) + rowBytes;
                // One byte past the copy shows that nothing is written beyond it.
                std::vector<uint8_t> copy(used + 1, 0xA5);
                CopyImage(copy.data(), used, c.mapRows);
                EXPECT_EQ(State.ImageBits, copy.data());
                EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + used, picture.bits.begin()));
                EXPECT_EQ(copy[used], 0xA5);
                ASSERT_EQ(State.RowChanges, c.builds ? kRowChangesBuilt : kRowChangesNone);
                if (c.builds) {
                    const size_t words = size_t{(picture.width + kRowChangeBand - 1) / kRowChangeBand} *
                                         State.RowChangeStride;
                    const std::vector<uint32_t> built(State.RowChangeWords, State.RowChangeWords + words);
                    std::fill(State.RowChangeWords, State.RowChangeWords + words, 0xFFFFFFFFu);
                    State.RowChanges = kRowChangesAllowed;
                    ASSERT_TRUE(UseRowChanges());
                    EXPECT_TRUE(std::equal(built.begin(), built.end(), State.RowChangeWords));
                }
                State.RowChanges = kRowChangesNone;
                State.Operation = 0;
            }
        }
    }
}

// Every column of a block, found row by row, against ColumnEdges over the
// same column; a column with more transitions than the pool allows it is
// reported as such.
TEST(FastPaths, ColumnBlocksMatchColumnEdges) {
    for (const NamedScene& s : Scenes()) {
        for (const Depth& d : kDepths) {
            Picture picture(s.scene, d);
            picture.Install(d.bpp == 4 || d.zeroIsBar == 1);   // some depths bottom up
            for (const uint32_t spacing : {1u, 3u, 10u}) {
                for (const uint32_t length : {picture.height, picture.height / 2 + 7}) {
                    const uint32_t count = std::min<uint32_t>(kColumnBlock, (picture.width - 1) / spacing + 1);
                    for (const uint32_t capacity : {length, 40u}) {
                        SCOPED_TRACE(::testing::Message() << s.name << ", " << d.bpp << " bpp, lsb first "
                                                          << int(d.lsbFirst) << ", spacing " << spacing
                                                          << ", length " << length << ", capacity " << capacity);
                        std::vector<uint32_t> pool(size_t{count} * capacity), counts(count);
                        ASSERT_TRUE(GatherColumnEdges(0, spacing, count, length, pool.data(), capacity,
                                                      counts.data()));
                        for (uint32_t i = 0; i < count; ++i) {
                            const uint32_t x = i * spacing;
                            std::vector<uint32_t> plain(kEdgeCapacity), fast(kEdgeCapacity);
                            const uint8_t* top = State.ImageBits + size_t{x} * d.bpp / 8;
                            const uint32_t n = ColumnEdges(top, plain.data(), State.ImageStride, length, x, d.bpp,
                                                           d.zeroIsBar, d.lsbFirst);
                            if (n - 5 > capacity) {
                                EXPECT_EQ(counts[i], capacity + 1) << "column " << x;
                                continue;
                            }
                            ASSERT_EQ(counts[i], n - 5) << "column " << x;
                            const uint32_t m = ListFromTransitions(pool.data() + size_t{i} * capacity, counts[i],
                                                                   fast.data(), length);
                            ASSERT_EQ(m, n) << "column " << x;
                            EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + n + kEdgeTail - 4, fast.begin()))
                                << "column " << x;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace zorv
