// PNG files through libpng: palette images at 1, 2 (as 8), 4 and 8 bits keep
// their palette, grey images become 1 or 8 bits, colour 24 bits; transparency
// is shown on white; the pHYs chunk gives the resolution.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "loaders.h"

namespace zorvtool {
namespace {

// Serves PngRead as libpng's I/O pointer and PngError as its error pointer. The bytes stay the
// caller's, pos never passes data->size(), and message outlives the longjmp because LoadPng owns
// the struct.
struct PngSource {
    const std::vector<uint8_t>* data;
    size_t pos;
    char message[200];
};

void PngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // pos is at most the size, so the subtraction cannot wrap, whereas pos + n could on a huge n.
    // png_error does not return, so the copy runs only when n bytes are left.
    if (n > src->data->size() - src->pos) png_error(png, "the file ends early");
    std::memcpy(out, src->data->data() + src->pos, n);
    src->pos += n;
}
void PngError(png_structp png, png_const_charp msg) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(src->message, sizeof src->message, "%s", msg);
    // libpng must not get control back from an error function: the jump lands at the setjmp in
    // DecodePng, which frees both structs and returns false.
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// The part of the PNG decoding that runs under setjmp: no C++ object is
// created between setjmp and the end.
bool DecodePng(PngSource& src, Image& image, std::vector<png_bytep>& rows, std::string& reason) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, PngRead);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    // Each side is already within kMaxSide, but the product has a limit of its own; it is taken in
    // 64 bits, as 65536 * 65536 would be 0 in 32.
    if (uint64_t{w} * h > kMaxPixels) png_error(png, "the picture is too large");
    uint16_t depth = 24;
    image.palette.clear();
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        if (bitDepth == 2) png_set_packing(png);
        depth = bitDepth == 2 ? 8 : static_cast<uint16_t>(bitDepth);
        // A table of full size for the depth, whatever count the file gives: a 2-bit image
        // unpacked to bytes gets 256 entries, and a pixel index past the file's last colour still
        // has an entry.
        image.palette.assign(size_t{1} << depth, Rgb{});
        for (int i = 0; i < count && i < int(image.palette.size()); ++i)
            image.palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
    } else if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth == 1) {
        depth = 1;
        image.palette = GreyPalette(2);
    } else if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
        if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
        depth = 8;
        image.palette = GreyPalette(256);
    }
    if (bitDepth == 16) png_set_strip_16(png);
    if (colourType & PNG_COLOR_MASK_ALPHA) {
        // Transparent parts are shown on white, as a viewer shows them.
        png_color_16 white{};
        white.red = white.green = white.blue = white.gray = 255;
        png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
    // Colour rows are stored blue first. Palette images have the colour bit too, but libpng swaps
    // only RGB rows, so their indices stay as they are.
    if (colourType & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
    png_set_interlace_handling(png);
    // Must follow the transformations set above: it makes png_get_rowbytes report the size of the
    // converted rows, which the check against the stride relies on.
    png_read_update_info(png, info);
    image.width = w;
    image.height = h;
    image.bpp = depth;
    image.stride = DibStride(w, depth);
    if (png_get_rowbytes(png, info) > image.stride) png_error(png, "unexpected row size");
    image.pixels.assign(size_t{image.stride} * h, 0);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = image.pixels.data() + size_t{y} * image.stride;
    png_read_image(png, rows.data());
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) {
        // 11811 pixels a metre give (11811 * 254 + 5000) / 10000 = 300 dpi.
        image.xDpi = DpiFromPerMetre(rx);
        image.yDpi = DpiFromPerMetre(ry);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    reason.clear();
    return true;
}

}  // namespace

bool LoadPng(const std::vector<uint8_t>& data, std::vector<Image>& pages, std::string& reason) {
    // The preset text becomes the reason when libpng fails without calling PngError.
    PngSource src{&data, 0, "not a valid PNG file"};
    Image image;
    std::vector<png_bytep> rows;
    if (!DecodePng(src, image, rows, reason)) {
        reason = src.message;
        return false;
    }
    if (!CheckSize(image.width, image.height, reason)) return false;
    pages.push_back(std::move(image));
    return true;
}

}  // namespace zorvtool
