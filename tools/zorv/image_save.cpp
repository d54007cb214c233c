// Saving images: PNG (libpng), TIFF (libtiff) and BMP (written here), at the
// image's own depth, palette included, with the resolution recorded.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>
#include <tiffio.h>

#include "image.h"

namespace zorvtool {
namespace {

// A metre is 10000/254 inches, and adding 127, half the divisor, rounds to nearest: 300 dpi gives
// 3000127 / 254 = 11811. The product is taken in 64 bits because it would pass 32 bits above
// 429496 dpi. Zero stays zero.
uint32_t PerMetre(uint32_t dpi) { return static_cast<uint32_t>((uint64_t{dpi} * 10000 + 127) / 254); }

// Compares the palette entry by entry with GreyPalette of the same length, read backwards when
// `inverted` is set. An empty palette is no ramp. The writers use the answer to store plain grey
// samples instead of a colour table, so the match has to be exact.
bool IsGreyRamp(const std::vector<Rgb>& palette, bool inverted) {
    const std::vector<Rgb> grey = GreyPalette(static_cast<unsigned>(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i) {
        const Rgb& g = grey[inverted ? palette.size() - 1 - i : i];
        if (palette[i].r != g.r || palette[i].g != g.g || palette[i].b != g.b) return false;
    }
    return !palette.empty();
}

// ---- PNG -------------------------------------------------------------------

struct PngSink {
    // Starts out with a general text from SavePng, which stays unless libpng reports something
    // more precise.
    char message[200];
};
// libpng requires that its error callback does not return, so this one keeps the message, cut to
// fit, and jumps back to the setjmp in EncodePng.
void PngError(png_structp png, png_const_charp msg) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", msg);
    png_longjmp(png, 1);
}
// Left empty so that warnings do not reach stderr, where libpng would print them by default.
void PngWarning(png_structp, png_const_charp) {}

// An error in libpng leaves by longjmp, which must not skip destructors. The row buffer and the
// colours therefore belong to SavePng; keep objects such as vectors out of this function's own
// variables.
bool EncodePng(FILE* f, const Image& image, const png_color* colours, int count, std::vector<uint8_t>& line,
               PngSink& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Both pointers are set before setjmp and not changed after it, so they still hold their
    // values when an error jumps back here. The destroy call also copes with a null `info`.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    const bool palette = image.bpp <= 8;
    const bool grey = palette && IsGreyRamp(image.palette, false);
    const int type = grey ? PNG_COLOR_TYPE_GRAY
                     : palette ? PNG_COLOR_TYPE_PALETTE
                     : image.bpp == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    // Up to 8 bits the image's depth is the sample depth; 24 and 32 bits are three or four
    // channels of 8 bits each.
    png_set_IHDR(png, info, image.width, image.height, palette ? image.bpp : 8, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette && !grey) png_set_PLTE(png, info, colours, count);
    // Without a horizontal resolution the chunk is left out; a missing vertical one is taken to
    // equal the horizontal.
    if (image.xDpi) png_set_pHYs(png, info, PerMetre(image.xDpi), PerMetre(image.yDpi ? image.yDpi : image.xDpi),
                                 PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // Rows hold blue first while PNG wants red first. This is a transformation of the row data, so
    // it is set after png_write_info and before the first row.
    if (image.bpp >= 24) png_set_bgr(png);
    for (uint32_t y = 0; y < image.height; ++y) {
        std::memcpy(line.data(), image.Row(y), image.stride);
        png_write_row(png, line.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool SavePng(const std::string& path, const Image& image, std::string& reason) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        reason = std::strerror(errno);
        return false;
    }
    png_color colours[256];
    int count = 0;
    for (const Rgb& c : image.palette)
        if (count < 256) colours[count++] = {c.r, c.g, c.b};
    std::vector<uint8_t> line(image.stride);
    PngSink sink{"cannot write the PNG file"};
    const bool ok = EncodePng(f, image, colours, count, line, sink);
    // fclose stands first so that the file is closed even after a failed encode. Its result counts
    // too, since buffered bytes may only reach the disk here.
    if (std::fclose(f) != 0 || !ok) {
        reason = sink.message;
        return false;
    }
    return true;
}

// ---- BMP -------------------------------------------------------------------

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Collects the headers and colour table in memory, then writes the rows straight from the image.
// They go out without added padding, so the stride must already be a multiple of four, as BMP
// demands.
bool SaveBmp(const std::string& path, const Image& image, std::string& reason) {
    const uint32_t colours = image.bpp <= 8 ? 1u << image.bpp : 0;
    // File header, info header and four bytes per colour: 62 for 1 bit, 1078 for 8 bits, 54
    // without a table.
    const uint32_t offBits = 14 + 40 + 4 * colours;
    const uint64_t size = uint64_t{offBits} + uint64_t{image.stride} * image.height;
    // The sum is made in 64 bits. Passing this limit also means that stride times height, written
    // below as a 32-bit field, cannot wrap.
    if (size > 0x7FFFFFFF) {
        reason = "the picture is too large for a BMP file";
        return false;
    }
    std::vector<uint8_t> out;
    out.reserve(offBits);
    out.push_back('B');
    out.push_back('M');
    Put32(out, uint32_t(size));
    Put32(out, 0);
    Put32(out, offBits);
    Put32(out, 40);
    Put32(out, image.width);
    Put32(out, image.height);  // positive: rows bottom-up
    Put16(out, 1);
    Put16(out, image.bpp);
    Put32(out, 0);
    Put32(out, image.stride * image.height);
    Put32(out, PerMetre(image.xDpi));
    Put32(out, PerMetre(image.yDpi ? image.yDpi : image.xDpi));
    Put32(out, colours);
    Put32(out, 0);
    // The table has the full count for the depth even if the palette is shorter; the entries left
    // over are black.
    for (uint32_t i = 0; i < colours; ++i) {
        const Rgb c = i < image.palette.size() ? image.palette[i] : Rgb{};
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        reason = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Row 0 is the top of the picture, so a height of 3 writes rows 2, 1, 0. The first short write
    // ends the loop.
    for (uint32_t y = image.height; ok && y-- > 0;) ok = std::fwrite(image.Row(y), 1, image.stride, f) == image.stride;
    if (std::fclose(f) != 0 || !ok) {
        reason = "write error";
        return false;
    }
    return true;
}

// ---- TIFF ------------------------------------------------------------------

std::string* tiffReason = nullptr;
void TiffError(const char*, const char* fmt, va_list ap) {
    // Only the first message is kept, as later ones tend to follow from it. Outside a save the
    // pointer is null and messages are dropped.
    if (!tiffReason || !tiffReason->empty()) return;
    char buffer[300];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    *tiffReason = buffer;
}

bool SaveTiff(const std::string& path, const Image& image, std::string& reason) {
    TIFFSetErrorHandler(TiffError);
    // Must be empty before the open, or TiffError would take the old text for a first message.
    reason.clear();
    tiffReason = &reason;
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) {
        if (reason.empty()) reason = "cannot create the file";
        tiffReason = nullptr;
        return false;
    }
    const bool palette = image.bpp <= 8;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, palette ? image.bpp : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, palette ? 1 : image.bpp / 8);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, image.bpp == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
    std::vector<uint16_t> map;
    // A ramp in either direction needs no colour map: the photometric tag says whether index 0 is
    // black or white, and the pixel bits are stored unchanged.
    if (palette && IsGreyRamp(image.palette, false)) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    } else if (palette && IsGreyRamp(image.palette, true)) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    } else if (palette) {
        const size_t n = size_t{1} << image.bpp;
        // TIFF wants all reds, then all greens, then all blues, as 16-bit values. Multiplying by
        // 257 spreads 0..255 over the whole range: 255 becomes 65535, 128 becomes 32896.
        map.assign(3 * n, 0);
        for (size_t i = 0; i < n && i < image.palette.size(); ++i) {
            map[i] = uint16_t(image.palette[i].r * 257);
            map[n + i] = uint16_t(image.palette[i].g * 257);
            map[2 * n + i] = uint16_t(image.palette[i].b * 257);
        }
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
        if (image.bpp == 1) TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);  // G4 is for bilevel only
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        if (image.bpp == 32) {
            const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
    }
    if (image.xDpi) {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(image.xDpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(image.yDpi ? image.yDpi : image.xDpi));
    }
    // A 1-bit image goes into a single strip. The default size for the others depends on the
    // width, depth and samples, so those tags have to be set first.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, image.bpp == 1 ? image.height : TIFFDefaultStripSize(tif, 0));
    std::vector<uint8_t> line(image.stride);
    bool ok = true;
    for (uint32_t y = 0; ok && y < image.height; ++y) {
        // The image is const and the swap below works in place, hence the copy.
        std::memcpy(line.data(), image.Row(y), image.stride);
        if (image.bpp >= 24) {
            const unsigned step = image.bpp / 8;
            // Blue and red change places; at 32 bits the alpha byte at offset 3 stays where it is.
            for (uint32_t x = 0; x < image.width; ++x) std::swap(line[step * x], line[step * x + 2]);
        }
        ok = TIFFWriteScanline(tif, line.data(), y, 0) >= 0;
    }
    TIFFClose(tif);
    // The string belongs to the caller, so the global must not keep pointing at it.
    tiffReason = nullptr;
    if (!ok && reason.empty()) reason = "write error";
    return ok;
}

}  // namespace

// The extension alone picks the format. With an unknown one no file is created. The lists end in
// nullptr, which marks their end for HasImageExtension.
bool SaveImageFile(const std::string& path, const Image& image, std::string& reason) {
    static const char* const kBmp[] = {".bmp", ".dib", nullptr};
    static const char* const kTiff[] = {".tif", ".tiff", nullptr};
    static const char* const kPng[] = {".png", nullptr};
    if (HasImageExtension(path, kBmp)) return SaveBmp(path, image, reason);
    if (HasImageExtension(path, kTiff)) return SaveTiff(path, image, reason);
    if (HasImageExtension(path, kPng)) return SavePng(path, image, reason);
    reason = "the output name must end in .png, .bmp or .tif";
    return false;
}

}  // namespace zorvtool
