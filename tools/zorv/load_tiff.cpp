// TIFF files through libtiff, every page: one sample of 1, 4 or 8 bits keeps
// its depth and gets its palette from the photometric interpretation or the
// colour map; anything else goes through libtiff's RGBA conversion to 24 bits.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <tiffio.h>

#include "loaders.h"

namespace zorvtool {
namespace {

// libtiff's handlers get no context of ours, so Open and Load point this at their caller's reason
// while they call libtiff and reset it to null afterwards; a message that comes outside them is
// dropped.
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
        // Written as !(v > 0) so that NaN gives 0 too, like zero, negative and huge values; the
        // range also keeps the cast below defined. 118.11 a centimetre gives 299.99 + 0.5, cut to
        // 300.
        if (!(v > 0) || v > 100000) return 0;
        return static_cast<uint32_t>(unit == RESUNIT_CENTIMETER ? v * 2.54f + 0.5f : v + 0.5f);
    };
    // A missing vertical resolution takes the horizontal one; with no absolute unit both fields
    // are left alone.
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
            // The map holds 16-bit values, one array a colour with 1 << bps entries each; the high
            // byte is kept, so 0xFFFF becomes 255.
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
                reason = "a palette image without a colour map";
                return false;
            }
            for (unsigned i = 0; i < n; ++i)
                image.palette[i] = {uint8_t(r[i] >> 8), uint8_t(g[i] >> 8), uint8_t(b[i] >> 8)};
        } else if (photometric == PHOTOMETRIC_MINISWHITE) {
            // Min-is-white counts from white down, so the grey ramp is reversed: index 0 is white,
            // n - 1 black. Min-is-black sets nothing here and uses the palette Allocate leaves.
            const std::vector<Rgb> grey = GreyPalette(n);
            image.palette.assign(grey.rbegin(), grey.rend());
        }
        // TIFFReadScanline writes this many bytes into each row, so a longer line would run past
        // the row's end.
        if (TIFFScanlineSize(tif) > tmsize_t(image.stride)) {
            reason = "unexpected row size";
            return false;
        }
        for (uint32_t y = 0; y < h; ++y)
            if (TIFFReadScanline(tif, image.Row(y), y, 0) < 0) {
                // reason is the string TiffError writes to, so an empty one means libtiff gave no
                // message of its own.
                if (reason.empty()) reason = "cannot decode row " + std::to_string(y);
                return false;
            }
        return true;
    }
    // Anything else through libtiff's RGBA conversion, to 24 bits.
    std::vector<uint32_t> rgba(size_t{w} * h);
    // TOPLEFT makes row 0 the top one; libtiff's plain RGBA call would put the origin at the
    // bottom left.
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

// The file's bytes as libtiff reads them.
struct MemoryFile {
    std::vector<uint8_t> data;
    uint64_t pos = 0;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t size) {
    MemoryFile& f = *static_cast<MemoryFile*>(h);
    // A seek may leave pos beyond the end, hence the test before the subtraction. A read across
    // the end is cut short: 10 bytes asked for at 995 of 1000 give 5.
    if (size <= 0 || f.pos >= f.data.size()) return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(size), f.data.size() - f.pos);
    std::memcpy(buf, f.data.data() + f.pos, size_t(n));
    f.pos += n;
    return tmsize_t(n);
}
tmsize_t MemWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
    MemoryFile& f = *static_cast<MemoryFile*>(h);
    // off is unsigned, so a step back arrives as a wrapped value and is cast to signed again: -8
    // from the end of 1000 bytes gives 992. A target before the start fails and leaves pos as it
    // was.
    const int64_t base = whence == SEEK_CUR ? int64_t(f.pos) : whence == SEEK_END ? int64_t(f.data.size()) : 0;
    const int64_t to = base + int64_t(off);
    if (to < 0) return toff_t(-1);
    f.pos = uint64_t(to);
    return toff_t(f.pos);
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return toff_t(static_cast<MemoryFile*>(h)->data.size()); }
// Refuses a mapping, as the m in the mode given to TIFFClientOpen does too, so the data is reached
// through MemRead.
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}

// Owns the bytes and the TIFF handle over them. libtiff holds the address of file_, so the object
// must stay where it is once opened, and the destructor closes the handle while file_ still
// exists.
class TiffPages : public PageLoader {
  public:
    explicit TiffPages(std::vector<uint8_t> data) { file_.data = std::move(data); }
    ~TiffPages() override {
        if (tif_) TIFFClose(tif_);
    }
    bool Open(std::string& reason) {
        tiffReason = &reason;
        tif_ = TIFFClientOpen("tiff", "rm", &file_, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
        if (tif_) pages_ = std::min<size_t>(TIFFNumberOfDirectories(tif_), 10000);
        tiffReason = nullptr;
        if (!tif_ && reason.empty()) reason = "not a valid TIFF file";
        return tif_ != nullptr;
    }
    size_t Pages() const override { return pages_; }
    bool Load(size_t number, Image& picture, std::string& reason) override {
        tiffReason = &reason;
        // TiffError keeps only the first message, so text left from an earlier page would block
        // this page's.
        reason.clear();
        // Pages in turn follow the chain of directories; a skip seeks.
        const size_t current = size_t(TIFFCurrentDirectory(tif_)) + 1;
        // libtiff counts directories from 0, pages count from 1. With page 1 current, asking for 1
        // reads no directory, 2 reads the next one, and 5 after that sets directory 4.
        const bool there = number == current || (number == current + 1 ? TIFFReadDirectory(tif_) != 0
                                                                         : TIFFSetDirectory(tif_, tdir_t(number - 1)) != 0);
        const bool ok = there && LoadTiffPage(tif_, picture, reason);
        if (!ok && reason.empty()) reason = "cannot read this page's directory";
        tiffReason = nullptr;
        return ok;
    }

  private:
    MemoryFile file_;
    TIFF* tif_ = nullptr;
    size_t pages_ = 0;
};

}  // namespace

std::unique_ptr<PageLoader> OpenTiff(std::vector<uint8_t> data, std::string& reason) {
    // The handlers are global to the process and must be in place before Open, whose failure text
    // comes through TiffError.
    TIFFSetErrorHandler(TiffError);
    TIFFSetWarningHandler(TiffWarning);
    reason.clear();
    auto pages = std::make_unique<TiffPages>(std::move(data));
    if (!pages->Open(reason)) return nullptr;
    return pages;
}

}  // namespace zorvtool
