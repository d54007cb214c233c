// Reads (Operation 0 and 2) through Zorv32 on a caller's image of 1, 4, 8
// or 24 bits per pixel. Input: ImageParams, RequestParams, PatternParams,
// then the Text bytes the request takes and the payload: the pixels
// themselves (repeated to fill the image) or run lengths of bars and spaces
// drawn across or down the image, so that symbol-like lines reach the
// decoders.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadCase input(data, size);
    Image& image = input.image();
    const ImageInfo* info = image.info();
    const BarcodeInfo* result = input.record();

    const std::vector<uint8_t> before(image.bits(), image.bits() + image.size());
    const uint16_t code = Zorv32(image.info(), input.record());
    // A read through the working copy leaves the pixels alone; a record that
    // does not describe its buffer is refused before any pixel is read.
    const bool inPlace = result->StructSize > 132 && (result->Options & ZORV_OPT_IN_PLACE);
    if (!inPlace && std::memcmp(before.data(), image.bits(), image.size()) != 0) std::abort();
    if (image.refused() && (code == ZORV_OK || code == ZORV_UNCONFIRMED || code == ZORV_NOT_FOUND)) std::abort();
    if (std::getenv("ZORV_FUZZ_VERBOSE"))
        std::fprintf(stderr, "read: %u, symbology %u, %u found, text %.64s\n", code, result->ResultSymbology,
                     result->ResultCount, result->Text);
    if (code == ZORV_OK || code == ZORV_UNCONFIRMED) {
        // A read reports a rectangle inside the image, in pixels here.
        if (result->Operation == ZORV_OP_READ && result->Units == ZORV_UNITS_PIXELS &&
            (result->ResultLeft + uint64_t{result->ResultWidth} > info->bmWidth ||
             result->ResultTop + uint64_t{result->ResultHeight} > info->Lines))
            std::abort();
        if (result->Operation == ZORV_OP_READ_MANY && result->ResultCount > result->MaxCount) std::abort();
    }
    return 0;
}
