/*
 * Times a library call against a memcpy of the same image, so that a result reads as a multiple of
 * a plain copy. TimeCase runs a case once to check its result; only a right one is timed,
 * summarised and, through RunCase, printed. ReadMany builds such checks from ReadEvery, which
 * makes the call, and MatchExpected, which ticks off the results. A wrong case adds to g_failures,
 * which the page cases add to as well.
 */
#include "bench.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace bench {

int g_failures = 0;

Figures Summarise(std::vector<double> t) {
    // The figures are picked by index, so t must hold at least one value. With 21 values they are
    // t[10], t[2] and t[18]; an even count takes the upper of the two middle values as the median.
    std::sort(t.begin(), t.end());
    const size_t n = t.size();
    return {t[n / 2], t[(n - 1) / 10], t[n - 1 - (n - 1) / 10]};
}

bool Selected(const std::string& name, const Options& options) {
    if (options.only.empty()) return true;
    // A leading '=' asks for the whole name: "=a4-op2" picks that case alone, "a4-op2" also
    // "big-a4-op2".
    if (options.only[0] == '=') return name == options.only.substr(1);
    return name.find(options.only) != std::string::npos;
}

bool TimeCase(const Case& c, const Options& options, Timing& timing, const std::function<void(int)>& alongside) {
    std::vector<uint8_t> copy(c.image->pixels.size());
    std::string why;
    c.prepare();
    if (!c.run(why)) {
        std::printf("%-28s FAILED: %s\n", c.name.c_str(), why.c_str());
        std::fflush(stdout);
        ++g_failures;
        return false;
    }
    // With maxRuns 5 and 21 iterations a case gets 1 warm-up and 5 timed runs; without a cap, 2
    // and 21.
    const int runs = c.maxRuns > 0 ? std::min(c.maxRuns, options.iterations) : options.iterations;
    const int warmUp = c.maxRuns > 0 ? 1 : 2;
    std::vector<double> calls, copies;
    for (int i = 0; i < warmUp + runs; ++i) {
        // The copy first, then the call, so that both meet the same caches.
        auto start = Clock::now();
        std::memcpy(copy.data(), c.image->pixels.data(), copy.size());
        auto end = Clock::now();
        if (i >= warmUp) copies.push_back(Milliseconds(start, end));
        c.prepare();
        start = Clock::now();
        // The result is ignored here: the run before the loop has already decided whether the case
        // is right.
        c.run(why);
        end = Clock::now();
        if (i >= warmUp) calls.push_back(Milliseconds(start, end));
        if (i >= warmUp && alongside) alongside(i - warmUp);
    }
    timing = {Summarise(calls), Summarise(copies)};
    return true;
}

void PrintHeader() {
    std::printf("%-28s %10s %10s %10s %9s %9s  %s\n", "case", "median ms", "p10 ms", "p90 ms", "copy ms",
                "ratio", "target");
}

void RunCase(const Case& c, const Options& options, const std::string& note) {
    Timing t;
    if (!TimeCase(c, options, t)) return;
    const double ratio = t.call.median / t.copy.median;
    char target[32] = "";
    if (c.target > 0) std::snprintf(target, sizeof target, "<= %.0fx %s", c.target, ratio <= c.target ? "met" : "MISSED");
    std::printf("%-28s %10.3f %10.3f %10.3f %9.3f %8.2fx  %s%s\n", c.name.c_str(), t.call.median, t.call.low,
                t.call.high, t.copy.median, ratio, target, note.c_str());
    std::fflush(stdout);
}

// Without a terminating zero the text ends at max, so a completely filled field is not read past
// its end.
std::string Str(const char* text, size_t max) { return std::string(text, strnlen(text, max)); }

bool MatchExpected(const ZorvResultEntry& entry, const std::vector<Expected>& expected, std::vector<bool>& seen) {
    const std::string text = Str(entry.Text, sizeof entry.Text);
    for (size_t k = 0; k < expected.size(); ++k)
        if (!seen[k] && entry.Code == 0 && entry.Symbology == expected[k].symbology && text == expected[k].text) {
            seen[k] = true;
            return true;
        }
    return false;
}

uint16_t ReadEvery(Image& image, uint32_t options, ZorvResultEntry* entries, uint32_t most, BarcodeInfo& read) {
    ZorvInit32(&read, sizeof read);
    read.Units = ZORV_UNITS_PIXELS;
    read.Operation = ZORV_OP_READ_MANY;
    read.ResultArray = entries;
    read.MaxCount = most;
    read.Options = options;
    if (image.dibHeader.empty()) {
        ImageInfo info = image.Describe();
        return Zorv32(&info, &read);
    }
    // As a host hands over a file it has loaded: geometry and colours from
    // the header, only the pixels' address and the resolution in ImageInfo.
    ImageInfo info{};
    info.bmBits = image.pixels.data();
    info.XDpi = info.YDpi = image.dpi;
    info.InfoSize = sizeof info;
    return ZorvDIB32(&info, &read, image.dibHeader.data());
}

std::function<bool(std::string&)> ReadMany(Image* image, std::vector<Expected> expected, uint32_t options,
                                           uint32_t most, uint32_t* found) {
    // The closure copies its arguments, but image and found are pointers: what they point to must
    // outlive it.
    return [=](std::string& why) {
        ZorvResultEntry entries[64];
        BarcodeInfo read;
        const uint16_t code = ReadEvery(*image, options, entries, std::min<uint32_t>(most, 64), read);
        if (found) *found = read.ResultCount;
        std::vector<bool> seen(expected.size());
        // Equal counts and a separate match for each result make both lists agree one to one. With
        // A and B expected, A read twice passes the count, but the second A finds no unseen entry
        // and fails.
        bool right = (code == 0 || (expected.empty() && code == ZORV_NOT_FOUND)) &&
                     read.ResultCount == expected.size();
        for (uint32_t i = 0; i < read.ResultCount && i < most; ++i)
            if (!MatchExpected(entries[i], expected, seen)) {
                right = false;
                why += "unexpected " + std::to_string(entries[i].Symbology) + " \"" +
                       Str(entries[i].Text, sizeof entries[i].Text) + "\"; ";
            }
        if (!right) why += "code " + std::to_string(code) + ", " + std::to_string(read.ResultCount) + " found";
        return right;
    };
}

}  // namespace bench
