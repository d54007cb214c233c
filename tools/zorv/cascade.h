// The read cascade of `zorv read`: when the plain read of a picture finds
// nothing (or, at thorough effort, always), the picture is prepared in a few
// ways one after another, each followed by a read through the library, until
// a stage gives results that pass the guard against false reads.
#ifndef ZORV_TOOL_CASCADE_H
#define ZORV_TOOL_CASCADE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image.h"
#include "output.h"

namespace zorvtool {

enum class Effort { kFast, kNormal, kThorough };
bool ParseEffort(const std::string& text, Effort& effort);

// One read of a picture through the library, in pixels: within region
// (left, top, width, height as the library takes them; none: the whole picture), with the
// given bar and space colours (0x00RRGGBB) when `colours`, and scan lines
// `scale` times as far apart as on the original picture (the picture is that
// many times as fine). Returns the library's code; `found` gets the barcodes.
using PixelRead = std::function<uint16_t(Image& picture, const uint32_t* region, uint32_t scale, bool colours,
                                         uint32_t bar, uint32_t space, std::vector<Found>& found)>;

struct CascadeRequest {
    PixelRead read;
    const uint32_t* region = nullptr;  // the caller's region in pixels, or none
    bool coloursGiven = false;         // the caller chose the colours: none are estimated
    bool first = false;                // one barcode is enough
    bool checkDigit = false;           // check characters are verified (Code 39, ITF, Codabar)
    bool keepCheck = false;            // and kept in the texts
    uint32_t max = 256;
    bool strongOnly = false;           // weak reads are not taken (the picture gave texture)
    bool thorough = false;             // every stage, not only until one gives results
    unsigned lineSpacing = 10;         // pixels between the library's scan lines
    double xUnits = 1, yUnits = 1;     // units of the printed rectangles a pixel
};

// Runs the stages on the picture and adds what passes the guard to `found`
// (the plain read's results, in the printed units), each marked with its
// stage, once for each barcode. Returns the number of reads made.
int RunCascade(const Image& picture, const CascadeRequest& request, std::vector<Found>& found);

// The plain read's weak results (kinds that come easily out of noise and
// texture) dropped where they look like texture: bars far shorter than the
// symbol is long, another read of another text overlapping them, or, for
// short symbols, bars beyond their ends or more bars than the symbol has.
// Costs no read.
void FilterPlain(const Image& picture, const CascadeRequest& request, std::vector<Found>& found);

// Bar and space colours taken from the picture: the mean colours of the two
// groups its luminance histogram splits into best. False when the picture
// has no two groups of visibly different luminance.
bool SplitColours(const Image& picture, uint32_t& bar, uint32_t& space);

}  // namespace zorvtool

#endif
