/*
 * Passes an image to ZorvDIB32 as pixel memory plus a bitmap header, where DibHeaderOf returns the
 * header a loader kept or builds a 40-byte one, and CallLibrary puts it together with the pixels
 * and resolution.
 */
#include "library.h"

namespace zorvtool {

std::vector<uint8_t> DibHeaderOf(const Image& image) {
    if (!image.dibHeader.empty()) return image.dibHeader;
    std::vector<uint8_t> h(40, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, image.width);
    // Negative height: the first row in memory is the top of the picture.
    put32(8, image.bottomUp ? image.height : uint32_t(-int64_t(image.height)));
    h[12] = 1;
    h[14] = uint8_t(image.bpp);
    if (image.bpp <= 8) {
        // A built header carries the full table, such as 16 entries at 4 bits, with black for
        // those the palette lacks.
        const size_t n = size_t{1} << image.bpp;
        for (size_t i = 0; i < n; ++i) {
            const Rgb c = i < image.palette.size() ? image.palette[i] : Rgb{};
            h.push_back(c.b);
            h.push_back(c.g);
            h.push_back(c.r);
            h.push_back(0);
        }
    }
    return h;
}

uint16_t CallLibrary(Image& image, BarcodeInfo& info, uint32_t xDpi, uint32_t yDpi) {
    const std::vector<uint8_t> header = DibHeaderOf(image);
    ImageInfo desc{};
    desc.bmBits = image.pixels.data();
    desc.XDpi = xDpi;
    desc.YDpi = yDpi;
    desc.InfoSize = sizeof desc;
    return ZorvDIB32(&desc, &info, header.data());
}

}  // namespace zorvtool
