// The page cases: A4 pages as scanned, photographed or hostile, read from
// the files bench/make_pages.py writes, with or without the peers beside.
#pragma once

#include <string>
#include <vector>

#include "bench.h"

namespace bench {

// One line of pages.txt: a page file and what a read must find on it. A
// hostile page has nothing to find; what is found there is reported (every
// result a false read), not counted as a failure.
struct PageFile {
    std::string name, path;
    uint32_t dpi = 300;
    bool hostile = false;
    std::vector<Expected> expected;
};

bool LoadPageList(const std::string& dir, std::vector<PageFile>& out);
void ListPageCases(const std::vector<PageFile>& pages);

// Runs the selected page cases as the other cases run, with the number found.
void RunPages(const std::vector<PageFile>& pages, const Options& options);

// Runs the selected page cases, each timed side by side with ZXing-C++ and
// zbarimg on the same file, and prints our time, theirs, the ratios and the
// number each found.
void RunPagesWithPeers(const std::vector<PageFile>& pages, const Options& options);

}  // namespace bench
