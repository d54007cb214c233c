/*
 * Turns the page list into benchmark cases and runs them, alone or beside two other barcode
 * readers. LoadPageList parses the list; CasesOf then derives the cases of a page, and listing,
 * selecting and running all go through it, so they agree on names. Both run functions load a page
 * once, build each selected case with MakeCase and pass it to TimeCase, which fills the local
 * count of symbols found as it runs. The run with peers adds a callback that times the other
 * readers between our own timed runs. A page that fails to load is counted in g_failures and
 * skipped.
 */
#include "pages.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "peers.h"
#include "pnm.h"

namespace bench {
namespace {

// Room for every false read a hostile page can give with retries.
constexpr uint32_t kMostResults = 64;

// zbarimg is a whole process per read; a few runs give its median.
constexpr int kZbarRuns = 3;

// Names match exactly, in lower case. An unknown name leaves id unset, so the caller must test the
// result before using it.
bool SymbologyId(const std::string& name, uint8_t& id) {
    static const struct {
        const char* name;
        uint8_t id;
    } kNames[] = {{"ean13", ZORV_EAN13},     {"ean8", ZORV_EAN8},       {"upca", ZORV_UPCA},
                  {"upce", ZORV_UPCE},       {"code39", ZORV_CODE39},   {"code128", ZORV_CODE128},
                  {"itf", ZORV_I2OF5},       {"codabar", ZORV_CODABAR}};
    for (const auto& n : kNames)
        if (name == n.name) {
            id = n.id;
            return true;
        }
    return false;
}

// The cases of one page: a read of many with the defaults and, on a hostile
// page, with retries on neighbouring lines too.
struct PageCase {
    std::string name;
    uint32_t options;
    int maxRuns;
};

std::vector<PageCase> CasesOf(const PageFile& page) {
    // An ordinary page gives one case without a cap on its runs. A hostile page gives two, capped
    // at 5 and 3 timed runs, the second with the retry option.
    if (!page.hostile) return {{page.name + "-op2", 0, 0}};
    return {{page.name + "-op2", 0, 5}, {page.name + "-retry", ZORV_OPT_RETRY_LINES, 3}};
}

bool AnySelected(const PageFile& page, const Options& options) {
    // Asked before the page is loaded, so that a filter matching none of its cases costs no file
    // read.
    for (const PageCase& pc : CasesOf(page))
        if (Selected(pc.name, options)) return true;
    return false;
}

// The case's call: on a page, exactly the expected symbols; on a hostile
// page, anything (the number found is what counts).
Case MakeCase(const PageFile& page, const PageCase& pc, Image& image, uint32_t* found) {
    // The case holds the image by reference and found as a pointer, so both must outlive it. Each
    // run overwrites *found, which therefore ends up with the count of the last run, not a sum.
    std::function<bool(std::string&)> run;
    if (page.hostile)
        run = [&image, pc, found](std::string&) {
            ZorvResultEntry entries[kMostResults];
            BarcodeInfo read;
            ReadEvery(image, pc.options, entries, kMostResults, read);
            *found = read.ResultCount;
            // Whatever was read, the case counts as right; otherwise TimeCase would report a
            // failure and give no times.
            return true;
        };
    else
        run = ReadMany(&image, page.expected, pc.options, kMostResults, found);
    return {pc.name, 0, &image, [] {}, run, pc.maxRuns};
}

bool Load(const PageFile& page, Image& image) {
    std::string why;
    if (LoadPnm(page.path, page.dpi, image, why)) return true;
    std::printf("%-28s FAILED: %s\n", page.name.c_str(), why.c_str());
    ++g_failures;
    return false;
}

}  // namespace

// A line holds tab-separated fields: name, "page" or "hostile", file relative to dir, dpi, then
// any number of symbology:text fields. Reading stops at the first bad line with false, and the
// pages before it stay in out.
bool LoadPageList(const std::string& dir, std::vector<PageFile>& out) {
    const std::string listPath = dir + "/pages.txt";
    std::ifstream list(listPath);
    if (!list) {
        std::fprintf(stderr, "no page list %s (scripts/bench makes it)\n", listPath.c_str());
        return false;
    }
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream in(line);
        for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
        if (fields.size() < 4 || (fields[1] != "page" && fields[1] != "hostile")) {
            std::fprintf(stderr, "%s: bad line: %s\n", listPath.c_str(), line.c_str());
            return false;
        }
        PageFile page;
        page.name = fields[0];
        page.hostile = fields[1] == "hostile";
        page.path = dir + "/" + fields[2];
        page.dpi = uint32_t(std::atoi(fields[3].c_str()));
        for (size_t i = 4; i < fields.size(); ++i) {
            // Split at the first colon only, so the text may contain more: "code39:A:1" expects
            // the text "A:1".
            const size_t colon = fields[i].find(':');
            Expected e;
            if (colon == std::string::npos || !SymbologyId(fields[i].substr(0, colon), e.symbology)) {
                std::fprintf(stderr, "%s: bad symbol %s\n", listPath.c_str(), fields[i].c_str());
                return false;
            }
            e.text = fields[i].substr(colon + 1);
            page.expected.push_back(e);
        }
        out.push_back(page);
    }
    return true;
}

void ListPageCases(const std::vector<PageFile>& pages) {
    for (const PageFile& page : pages)
        for (const PageCase& pc : CasesOf(page)) std::printf("%s\n", pc.name.c_str());
}

void RunPages(const std::vector<PageFile>& pages, const Options& options) {
    for (const PageFile& page : pages) {
        if (!AnySelected(page, options)) continue;
        Image image;   // one page in memory at a time
        if (!Load(page, image)) continue;
        for (const PageCase& pc : CasesOf(page)) {
            if (!Selected(pc.name, options)) continue;
            // Declared before the case, which keeps its address, and set afresh for each case so
            // that no count carries over from the one before.
            uint32_t found = 0;
            const Case c = MakeCase(page, pc, image, &found);
            // The note is made after the run, when found is known.
            Timing t;
            if (!TimeCase(c, options, t)) continue;
            std::printf("%-28s %10.3f %10.3f %10.3f %9.3f %8.2fx  found %u%s\n", c.name.c_str(), t.call.median,
                        t.call.low, t.call.high, t.copy.median, t.call.median / t.copy.median, found,
                        page.hostile ? (found ? " (false reads)" : " (nothing to find)") : "");
            std::fflush(stdout);
        }
    }
}

void RunPagesWithPeers(const std::vector<PageFile>& pages, const Options& options) {
    ZxingWorker zxing;
    std::string why;
    if (!zxing.Start(why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        ++g_failures;
        return;
    }
    std::printf("Operation 2, default options (-retry: with retries on neighbouring lines), the call alone;\n"
                "ZXing-C++: read_barcodes, the eight linear formats, no downscaling, the call alone;\n"
                "zbarimg: the whole process (%d runs). Medians. On hostile-* pages every result found is a\n"
                "false read: reported, not failed.\n\n",
                kZbarRuns);
    std::printf("%-28s %9s %9s %10s %8s %8s %7s  %s\n", "case", "ours ms", "ZXing ms", "zbarimg ms", "/ZXing",
                "copy ms", "copies", "found: ours ZXing zbarimg");
    for (const PageFile& page : pages) {
        if (!AnySelected(page, options)) continue;
        Image image;
        if (!Load(page, image)) continue;
        // The worker keeps the page it has loaded, so one load per page serves the warm-up and all
        // timed reads below.
        if (!zxing.Load(page.path, why)) {
            std::printf("%-28s FAILED: %s\n", page.name.c_str(), why.c_str());
            ++g_failures;
            continue;
        }
        for (const PageCase& pc : CasesOf(page)) {
            if (!Selected(pc.name, options)) continue;
            uint32_t found = 0, zxFound = 0, zbFound = 0;
            const bool beside = pc.options == 0;   // the peers have no retry option to match
            double ms;
            // A warm-up, and what it finds. ZXing-C++ may end on an assertion
            // of its own on some images: the case then goes on without it,
            // and a new worker serves the next page.
            bool zxOk = beside && zxing.Read(ms, zxFound);
            std::vector<double> zx, zb;
            bool zbarOk = true;
            // Called after each timed run of ours, so the readers take turns and a slow spell of
            // the machine does not fall on one alone. Its captures are references: ms is only
            // scratch, while zx and zb collect the times.
            const auto alongside = [&](int run) {
                if (!beside) return;
                uint32_t n;
                // The first failure sticks: zxOk stays false and a worker that has ended is not
                // asked again. The count in n is dropped, as the warm-up has already given the one
                // to print.
                zxOk = zxOk && zxing.Read(ms, n);
                if (zxOk) zx.push_back(ms);
                if (run < kZbarRuns && zbarOk) {
                    zbarOk = RunZbarimg(page.path, ms, zbFound);
                    if (zbarOk) zb.push_back(ms);
                }
            };
            const Case c = MakeCase(page, pc, image, &found);
            Timing t;
            const bool right = TimeCase(c, options, t, alongside);
            // Handled before a wrong read of ours skips the case, so that the worker is replaced
            // either way. The times so far are dropped and the columns show "-". The new worker
            // has no page loaded, which is enough: a page has just one case with peers, and the
            // next page loads its own.
            if (beside && !zxOk) {
                std::printf("%-28s (ZXing-C++ ended without an answer on this page)\n", "");
                zx.clear();
                if (!zxing.Restart(why)) return;
            }
            if (!right) continue;
            char zxMs[16] = "-", zbMs[16] = "-", ratio[16] = "-", zxN[8] = "-", zbN[8] = "-";
            if (!zx.empty()) {
                const double m = Summarise(zx).median;
                std::snprintf(zxMs, sizeof zxMs, "%.2f", m);
                // Our median over theirs: 12 ms against 24 ms prints 0.50, so below 1 we are the
                // faster.
                std::snprintf(ratio, sizeof ratio, "%.2f", t.call.median / m);
                std::snprintf(zxN, sizeof zxN, "%u", zxFound);
            }
            if (!zb.empty()) {
                std::snprintf(zbMs, sizeof zbMs, "%.1f", Summarise(zb).median);
                std::snprintf(zbN, sizeof zbN, "%u", zbFound);
            }
            std::printf("%-28s %9.2f %9s %10s %8s %8.3f %6.1fx  %4u %5s %7s%s\n", c.name.c_str(), t.call.median,
                        zxMs, zbMs, ratio, t.copy.median, t.call.median / t.copy.median, found, zxN, zbN,
                        page.hostile && found ? "  false reads" : "");
            std::fflush(stdout);
        }
    }
}

}  // namespace bench
