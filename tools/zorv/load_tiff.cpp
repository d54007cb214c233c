// TIFF files through libtiff, every page: one sample of 1, 4 or 8 bits keeps
// its depth and gets its palette from the photometric interpretation or the
// colour map; anything else goes through libtiff's RGBA conversion to 24 bits.
#include <cstdarg>
#include <cstdio>

#include <tiffio.h>

#include "loaders.h"

namespace zorvtool {
namespace {

thread_local std::string* tiffReason = nullptr;

void TiffError(const char* module, const char* fmt, va_list ap) {
    if (!tiffReason || !tiffReason->empty()) return;  // keep the first error
    char buffer[300];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    *tiffReason = buffer;
    (void)module;
}
void TiffWarning(const char*, const char*, va_list) {}

bool LoadTiffPage(TIFF* tif, Image& image, std::string& reason) {
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISWHITE;
    if (!CheckSize(w, h, reason)) return false;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression)) {
        reason = "compression " + std::to_string(compression) + " is not supported";
        return false;
    }
    float xr = 0, yr = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const bool hasX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xr) != 0;
    const bool hasY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yr) != 0;
    auto dpi = [&](float v) -> uint32_t {
        if (!(v > 0) || v > 100000) return 0;
        return static_cast<uint32_t>(unit == RESUNIT_CENTIMETER ? v * 2.54f + 0.5f : v + 0.5f);
    };
    if (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER) {
        image.xDpi = hasX ? dpi(xr) : 0;
        image.yDpi = hasY ? dpi(yr) : image.xDpi;
    }

    // One sample per pixel of 1, 4 or 8 bits is kept at its depth, its
    // palette made from the photometric interpretation or the colour map.
    const bool direct = spp == 1 && !TIFFIsTiled(tif) && planar == PLANARCONFIG_CONTIG &&
                        (bps == 1 || bps == 4 || bps == 8) &&
                        (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK ||
                         photometric == PHOTOMETRIC_PALETTE);
    if (direct) {
        image.Allocate(w, h, bps);
        const unsigned n = 1u << bps;
        if (photometric == PHOTOMETRIC_PALETTE) {
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
                reason = "a palette image without a colour map";
                return false;
            }
            for (unsigned i = 0; i < n; ++i)
                image.palette[i] = {uint8_t(r[i] >> 8), uint8_t(g[i] >> 8), uint8_t(b[i] >> 8)};
        } else if (photometric == PHOTOMETRIC_MINISWHITE) {
            const std::vector<Rgb> grey = GreyPalette(n);
            image.palette.assign(grey.rbegin(), grey.rend());
        }
        if (TIFFScanlineSize(tif) > tmsize_t(image.stride)) {
            reason = "unexpected row size";
            return false;
        }
        for (uint32_t y = 0; y < h; ++y)
            if (TIFFReadScanline(tif, image.Row(y), y, 0) < 0) {
                if (reason.empty()) reason = "cannot decode row " + std::to_string(y);
                return false;
            }
        return true;
    }
    // Anything else through libtiff's RGBA conversion, to 24 bits.
    std::vector<uint32_t> rgba(size_t{w} * h);
    if (!TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
        if (reason.empty()) reason = "cannot decode this kind of TIFF picture";
        return false;
    }
    const uint32_t xdpi = image.xDpi, ydpi = image.yDpi;
    image.Allocate(w, h, 24);
    image.xDpi = xdpi;
    image.yDpi = ydpi;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* row = image.Row(y);
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t p = rgba[size_t{y} * w + x];
            const unsigned a = TIFFGetA(p);
            // Shown on white where transparent.
            row[3 * x] = static_cast<uint8_t>((TIFFGetB(p) * a + 255 * (255 - a)) / 255);
            row[3 * x + 1] = static_cast<uint8_t>((TIFFGetG(p) * a + 255 * (255 - a)) / 255);
            row[3 * x + 2] = static_cast<uint8_t>((TIFFGetR(p) * a + 255 * (255 - a)) / 255);
        }
    }
    return true;
}

}  // namespace

bool LoadTiff(const std::string& path, std::vector<Image>& pages, std::string& reason) {
    TIFFSetErrorHandler(TiffError);
    TIFFSetWarningHandler(TiffWarning);
    tiffReason = &reason;
    reason.clear();
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        if (reason.empty()) reason = "not a valid TIFF file";
        tiffReason = nullptr;
        return false;
    }
    bool ok = true;
    int page = 0;
    do {
        ++page;
        Image image;
        std::string pageReason;
        tiffReason = &pageReason;
        if (!LoadTiffPage(tif, image, pageReason)) {
            reason = "page " + std::to_string(page) + ": " + pageReason;
            ok = false;
            break;
        }
        pages.push_back(std::move(image));
        if (page >= 10000) break;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    tiffReason = nullptr;
    return ok;
}

}  // namespace zorvtool
