/*
 * Turns the results of reads into text: a line for each barcode, or a JSON object for each
 * picture. The functions build and return strings and write nothing themselves, so the caller can
 * gather them with its messages. A PageResult must have its file set before it comes here. A
 * picture without barcodes gives an empty string as text but still an object in JSON; a file or
 * page that could not be read gets an object with a null result and the error.
 */
#include "output.h"

#include <cstring>

#include "common.h"
#include "zorv32.h"

namespace zorvtool {
namespace {

std::string Rect(const Found& f, const char* open, const char* close) {
    return open + std::to_string(f.rect[0]) + "," + std::to_string(f.rect[1]) + "," + std::to_string(f.rect[2]) +
           "," + std::to_string(f.rect[3]) + close;
}

}  // namespace

std::string TextLines(const PageResult& r) {
    std::string out;
    for (const Found& f : r.found) {
        out += *r.file + "\t" + std::to_string(r.page) + "\t" + SymbologyName(f.symbology) + "\t" +
               EscapeText(f.text) + "\t" + Rect(f, "", "");
        if (f.code == ZORV_UNCONFIRMED) out += "\tunconfirmed";
        if (f.group) out += "\tgroup=" + std::to_string(f.group);
        // attempt is a C string, so it is compared by content; the plain read adds no column.
        if (std::strcmp(f.attempt, "default") != 0) out += std::string("\t") + f.attempt;
        out += "\n";
    }
    return out;
}

std::string JsonLine(const PageResult& r) {
    // The name goes between the quotes as it is, so it must need no escaping.
    const std::string attempt = r.found.empty() ? "null" : std::string("\"") + r.found[0].attempt + "\"";
    std::string out = "{\"file\":" + JsonString(*r.file, false) + ",\"page\":" + std::to_string(r.page) +
                      ",\"pages\":" + std::to_string(r.pages) + ",\"result\":" + std::to_string(r.code) +
                      ",\"attempt\":" + attempt + ",\"attempts\":" + std::to_string(r.attempts) + ",\"units\":\"" +
                      r.units + "\",\"barcodes\":[";
    for (size_t i = 0; i < r.found.size(); ++i) {
        const Found& f = r.found[i];
        out += std::string(i ? "," : "") + "{\"symbology\":\"" + SymbologyName(f.symbology) +
               "\",\"text\":" + JsonString(f.text, true) + ",\"rect\":" + Rect(f, "[", "]") +
               ",\"code\":" + std::to_string(f.code) + ",\"group\":" + std::to_string(f.group) +
               ",\"attempt\":\"" + f.attempt + "\"}";
    }
    return out + "]}\n";
}

std::string JsonFailure(const std::string& file, const std::string& reason, size_t page) {
    return "{\"file\":" + JsonString(file, false) + ",\"page\":" + (page ? std::to_string(page) : "null") + ",\"result\":null,\"error\":" +
           JsonString(reason, false) + ",\"barcodes\":[]}\n";
}

}  // namespace zorvtool
