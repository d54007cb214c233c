// Benchmark of the public entry points on generated images.
//
// Every image is made in memory, deterministically, with the library's own
// writer (vertical symbols are written, then their pixels turned), so no
// files are needed. Each case first checks that the call finds what it
// should; a wrong result is reported as a failure and not timed. A case is
// then run a few times to warm up and timed over repeated runs; it reports
// the median, the spread (the 10th to 90th percentile) and the ratio of the
// median to the median of a memcpy of the same image measured in the same
// run, interleaved with the calls. The copy is the floor of a read (the
// working copy alone costs one); ratios are what to compare, since the
// machines are shared and noisy.
//
// Cases: an A4 page at 300 dpi (2480 x 3508) at 1, 8 and 24 bits with one
// Code 128 symbol near the bottom (read one) and with eight symbols, one of
// each symbology, four of them turned (read several), each also read in
// place (no working copy: the cost of the search itself); a 640 x 480 label
// with one EAN-13; the write of an EAN-13 with text into the A4 page; and
// the worst cases, where nothing real is to be found: pages of noise (also
// with retries on neighbouring lines), of one-pixel stripes either way, and
// of forty symbols cut through the middle (also with retries).
//
// With --pages, also the page cases of pages.cpp, on the files that
// bench/make_pages.py wrote into DIR; with --peers only those, each timed
// side by side with ZXing-C++ and zbarimg.
//
//   zorv_bench [-n iterations] [-c case-substring] [-q] [-l] [--pages DIR] [--peers]
//     -n  timed runs per case (default 21)
//     -c  run only the cases whose name contains the string (=name: that case only)
//     -q  quick: 5 runs per case
//     -l  list the cases and exit
//     --pages DIR  the page files and their list (DIR/pages.txt)
//     --peers      the page cases only, beside ZXing-C++ and zbarimg
// Exit status 1 when a case gave a wrong result. For repeatable instruction
// counts run one case under valgrind --tool=callgrind with -n 1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "pages.h"

namespace {

using namespace bench;

// ---- Images ---------------------------------------------------------------

constexpr uint32_t kA4Width = 2480, kA4Height = 3508;

// Deterministic pseudo-random numbers (xorshift32).
struct Random {
    uint32_t s;
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

// Writes a symbol into an 8-bit grey image (black bars on white).
bool WriteSymbol(Image& grey, uint8_t symbology, const char* text, uint32_t left, uint32_t top,
                 uint32_t width, uint32_t height, uint8_t checkDigit = 0) {
    ImageInfo image = grey.Describe();
    BarcodeInfo info;
    ZorvInit32(&info, sizeof info);
    info.Operation = ZORV_OP_WRITE;
    info.Units = ZORV_UNITS_PIXELS;
    info.Symbology = symbology;
    std::strncpy(info.Text, text, 63);
    info.CheckDigit = checkDigit;
    info.Left = left;
    info.Top = top;
    info.Width = width;
    info.Height = height;
    info.ShowText = 1;
    const uint16_t code = Zorv32(&image, &info);
    if (code != 0) std::fprintf(stderr, "write of \"%s\" failed: %u\n", text, code);
    return code == 0;
}

// Writes a symbol into a scratch image and places it turned by a quarter
// (bars running horizontally) with its top left corner at (left, top).
bool WriteTurned(Image& grey, uint8_t symbology, const char* text, uint32_t left, uint32_t top,
                 uint32_t width, uint32_t height, uint8_t checkDigit = 0) {
    Image scratch(width + 40, height + 40, 8, 0xFF);
    if (!WriteSymbol(scratch, symbology, text, 20, 20, width, height, checkDigit)) return false;
    for (uint32_t y = 0; y < scratch.height; ++y)
        for (uint32_t x = 0; x < scratch.width; ++x) {
            const uint32_t px = left + (scratch.height - 1 - y), py = top + x;
            if (px < grey.width && py < grey.height) grey.Grey(px, py) = scratch.Grey(x, y);
        }
    return true;
}

// The grey master at another depth: 1 bit (value 1 = bar, bit 7 first) or
// 24 bits (grey in all three bytes).
Image Convert(Image& grey, uint16_t bpp) {
    if (bpp == 8) return grey;
    Image out(grey.width, grey.height, bpp, 0);
    for (uint32_t y = 0; y < grey.height; ++y) {
        uint8_t* row = out.pixels.data() + size_t{y} * out.stride;
        for (uint32_t x = 0; x < grey.width; ++x) {
            const uint8_t v = grey.Grey(x, y);
            if (bpp == 1) {
                if (v < 128) row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else {
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
            }
        }
    }
    return out;
}

// An A4 page with one Code 128 symbol near the bottom.
Image OneSymbolPage(std::vector<Expected>& expected) {
    Image page(kA4Width, kA4Height, 8, 0xFF);
    WriteSymbol(page, ZORV_CODE128, "ZORV-4711-0815", 700, 3050, 800, 260);
    expected = {{ZORV_CODE128, "ZORV-4711-0815"}};
    return page;
}

// An A4 page with one symbol of each symbology: four horizontal, four turned.
Image EightSymbolPage(std::vector<Expected>& expected) {
    Image page(kA4Width, kA4Height, 8, 0xFF);
    WriteSymbol(page, ZORV_EAN13, "400638133393", 200, 250, 452, 300);
    WriteSymbol(page, ZORV_CODE128, "Zorv32-bench", 1200, 500, 900, 240);
    WriteSymbol(page, ZORV_CODE39, "ZORV32", 250, 1250, 1000, 240);
    WriteSymbol(page, ZORV_CODABAR, "a123456a", 1350, 1700, 800, 240);
    WriteTurned(page, ZORV_EAN8, "9638507", 300, 2100, 340, 240);
    WriteTurned(page, ZORV_UPCA, "03600029145", 1000, 2200, 452, 300);
    WriteTurned(page, ZORV_UPCE, "04210000526", 1700, 2300, 272, 260);
    WriteTurned(page, ZORV_I2OF5, "12345678", 600, 2800, 500, 240);
    expected = {{ZORV_EAN13, "400638133393"}, {ZORV_CODE128, "Zorv32-bench"},
                {ZORV_CODE39, "ZORV32"},      {ZORV_CODABAR, "a123456a"},
                {ZORV_EAN8, "9638507"},       {ZORV_UPCA, "003600029145"},
                {ZORV_UPCE, "04210000526"},   {ZORV_I2OF5, "12345678"}};
    return page;
}

// A 640 x 480 label with one EAN-13 symbol.
Image LabelImage(std::vector<Expected>& expected) {
    Image label(640, 480, 8, 0xFF);
    WriteSymbol(label, ZORV_EAN13, "590123412345", 90, 100, 452, 280);
    expected = {{ZORV_EAN13, "590123412345"}};
    return label;
}

// Worst cases: pages on which nothing is to be found.

// Every pixel black or white at random.
Image NoisePage(uint32_t seed) {
    Image page(kA4Width, kA4Height, 8, 0xFF);
    Random r{seed};
    for (uint8_t& p : page.pixels) p = (r.Next() >> 16) & 1 ? 0x00 : 0xFF;
    return page;
}

// Bars one pixel wide with one-pixel spaces: vertical stripes (every row
// crosses 2480 changes) or, turned, horizontal stripes.
Image StripePage(bool vertical) {
    Image page(kA4Width, kA4Height, 8, 0xFF);
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            if (((vertical ? x : y) & 1) == 0) page.Grey(x, y) = 0x00;
    return page;
}

// Many symbols that start like real ones but cannot be read: Code 39 and
// EAN-13 with a white band painted through the middle of each.
Image NearSymbolPage() {
    Image page(kA4Width, kA4Height, 8, 0xFF);
    for (uint32_t row = 0; row < 10; ++row)
        for (uint32_t col = 0; col < 4; ++col) {
            const uint32_t left = 60 + col * 600, top = 60 + row * 340;
            const bool code39 = (row + col) % 2 == 0;
            if (code39) WriteSymbol(page, ZORV_CODE39, "NEAR39", left, top, 540, 200, 1);
            else WriteSymbol(page, ZORV_EAN13, "400638133393", left, top, 452, 200);
            const uint32_t cut = left + (code39 ? 270 : 230);
            for (uint32_t y = top; y < top + 300 && y < page.height; ++y)
                for (uint32_t x = cut; x < cut + 12; ++x) page.Grey(x, y) = 0xFF;
        }
    return page;
}

// ---- Calls ----------------------------------------------------------------

// A read of one symbol: the result must be `expected` (or nothing at all).
std::function<bool(std::string&)> ReadOne(Image* image, std::vector<Expected> expected, uint32_t options) {
    return [=](std::string& why) {
        ImageInfo info = image->Describe();
        BarcodeInfo read;
        ZorvInit32(&read, sizeof read);
        read.Units = ZORV_UNITS_PIXELS;
        read.Options = options;
        const uint16_t code = Zorv32(&info, &read);
        if (expected.empty()) {
            if (code == ZORV_NOT_FOUND) return true;
            why = "code " + std::to_string(code) + ", read \"" + Str(read.Text, sizeof read.Text) + "\"";
            return false;
        }
        const std::string text = Str(read.Text, sizeof read.Text);
        if (code == 0 && read.ResultSymbology == expected[0].symbology && text == expected[0].text) return true;
        why = "code " + std::to_string(code) + ", symbology " + std::to_string(read.ResultSymbology) + ", \"" +
              text + "\"";
        return false;
    };
}

// A worst case: any result will do (the call must only end in reasonable
// time); what was found is printed once.
std::function<bool(std::string&)> ReadAnything(Image* image, uint32_t options) {
    auto printed = std::make_shared<bool>(false);
    return [=](std::string&) {
        ZorvResultEntry entries[16];
        BarcodeInfo read;
        const uint16_t code = ReadEvery(*image, options, entries, 16, read);
        if (!*printed) {
            *printed = true;
            std::printf("%-28s (code %u, %u found)\n", "", code, read.ResultCount);
        }
        return true;
    };
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-n" && i + 1 < argc) options.iterations = std::max(1, std::atoi(argv[++i]));
        else if (a == "-c" && i + 1 < argc) options.only = argv[++i];
        else if (a == "-q") options.iterations = 5;
        else if (a == "-l") list = true;
        else if (a == "--pages" && i + 1 < argc) options.pages = argv[++i];
        else if (a == "--peers") options.peers = true;
        else {
            std::fprintf(stderr, "usage: %s [-n iterations] [-c case-substring] [-q] [-l] [--pages DIR] [--peers]\n",
                         argv[0]);
            return 2;
        }
    }
    std::vector<PageFile> pageFiles;
    if (!options.pages.empty() && !LoadPageList(options.pages, pageFiles)) return 2;
    if (options.peers) {
        if (pageFiles.empty()) {
            std::fprintf(stderr, "--peers needs the page files (--pages DIR; scripts/bench makes them)\n");
            return 2;
        }
        if (list) ListPageCases(pageFiles);
        else RunPagesWithPeers(pageFiles, options);
        return g_failures ? 1 : 0;
    }

    // The images, each made once. Reads with the in-place option paint the
    // caller's pixels, so those cases restore the pristine image first.
    std::vector<Expected> oneExpected, eightExpected, labelExpected;
    Image oneGrey = OneSymbolPage(oneExpected), eightGrey = EightSymbolPage(eightExpected);
    Image label = LabelImage(labelExpected);
    Image noise = NoisePage(12345), stripes = StripePage(true), turnedStripes = StripePage(false);
    Image near = NearSymbolPage();
    std::vector<Image> pages;   // one, eight per depth; work images beside them
    pages.reserve(16);
    std::vector<Case> cases;
    const auto nothing = [] {};

    for (const uint16_t bpp : {uint16_t{1}, uint16_t{8}, uint16_t{24}}) {
        const std::string d = std::to_string(bpp);
        Image& one = pages.emplace_back(Convert(oneGrey, bpp));
        Image& eight = pages.emplace_back(Convert(eightGrey, bpp));
        Image& oneWork = pages.emplace_back(one);
        Image& eightWork = pages.emplace_back(eight);
        cases.push_back({"a4-one-" + d + "bit-op0", 2.0, &one, nothing, ReadOne(&one, oneExpected, 0)});
        cases.push_back({"a4-one-" + d + "bit-op0-inplace", 0, &oneWork,
                         [&one, &oneWork] { oneWork.pixels = one.pixels; },
                         ReadOne(&oneWork, oneExpected, ZORV_OPT_IN_PLACE)});
        cases.push_back({"a4-eight-" + d + "bit-op2", bpp == 1 ? 4.0 : 3.0, &eight, nothing,
                         ReadMany(&eight, eightExpected, 0)});
        cases.push_back({"a4-eight-" + d + "bit-op2-inplace", 0, &eightWork,
                         [&eight, &eightWork] { eightWork.pixels = eight.pixels; },
                         ReadMany(&eightWork, eightExpected, ZORV_OPT_IN_PLACE)});
    }
    cases.push_back({"label-ean13-8bit-op0", 0, &label, nothing, ReadOne(&label, labelExpected, 0)});

    // The write of an EAN-13 with text into the A4 page at 8 bits.
    Image writePage(kA4Width, kA4Height, 8, 0xFF);
    cases.push_back({"a4-write-ean13-8bit", 0, &writePage, nothing, [&writePage](std::string& why) {
                         if (WriteSymbol(writePage, ZORV_EAN13, "400638133393", 1000, 1500, 452, 300)) return true;
                         why = "write failed";
                         return false;
                     }});

    // Worst cases: nothing to find, every call must end in reasonable time.
    Image& noise1 = pages.emplace_back(Convert(noise, 1));
    cases.push_back({"worst-noise-8bit-op2", 0, &noise, nothing, ReadAnything(&noise, 0), 5});
    cases.push_back({"worst-noise-1bit-op2", 0, &noise1, nothing, ReadAnything(&noise1, 0), 5});
    cases.push_back({"worst-noise-8bit-retry", 0, &noise, nothing, ReadAnything(&noise, ZORV_OPT_RETRY_LINES), 5});
    cases.push_back({"worst-stripes-8bit-op2", 0, &stripes, nothing, ReadMany(&stripes, {}, 0), 5});
    cases.push_back({"worst-hstripes-8bit-op2", 0, &turnedStripes, nothing, ReadMany(&turnedStripes, {}, 0), 5});
    cases.push_back({"worst-near-8bit-op2", 0, &near, nothing, ReadMany(&near, {}, 0), 5});
    cases.push_back({"worst-near-8bit-retry", 0, &near, nothing, ReadMany(&near, {}, ZORV_OPT_RETRY_LINES), 5});

    if (list) {
        for (const Case& c : cases) std::printf("%s\n", c.name.c_str());
        ListPageCases(pageFiles);
        return 0;
    }
    PrintHeader();
    for (const Case& c : cases)
        if (Selected(c.name, options)) RunCase(c, options);
    RunPages(pageFiles, options);
    return g_failures ? 1 : 0;
}
