// How `zorv read` reports: one tab-separated line a barcode, or one JSON
// object a line for each picture.
#ifndef ZORV_TOOL_OUTPUT_H
#define ZORV_TOOL_OUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace zorvtool {

struct Found {
    uint32_t code = 0, symbology = 0, group = 0;
    uint32_t rect[4] = {0, 0, 0, 0};  // left, top, width, height in the units of the read
    std::string text;                 // the bytes read
    const char* attempt = "default";  // the read that found it: the plain one, or a stage of the cascade
};

// What one picture (a file, or a page of one) gave.
struct PageResult {
    const std::string* file = nullptr;
    size_t page = 1, pages = 1;
    uint16_t code = 0;        // the library's result code of the plain read, or the first barcode's
    int attempts = 1;         // reads made: 1, and those of the cascade
    const char* units = "px";
    std::vector<Found> found;
};

// FILE, PAGE, SYMBOLOGY, TEXT (escaped), L,T,W,H and any of the flags
// unconfirmed, group=N and the cascade stage that found it; one line a barcode.
std::string TextLines(const PageResult& r);

// {"file", "page", "pages", "result", "attempt" (the first barcode's, or null
//  when nothing was found), "attempts", "units",
//  "barcodes": [{"symbology", "text", "rect", "code", "group", "attempt"}]};
// an attempt is "default" (the plain read) or the name of a cascade stage.
std::string JsonLine(const PageResult& r);
// The object for a file, or a page of one (from 1; 0: the whole file), that
// could not be read.
std::string JsonFailure(const std::string& file, const std::string& reason, size_t page = 0);

}  // namespace zorvtool

#endif
