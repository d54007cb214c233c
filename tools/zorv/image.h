// Raster images as the zorv tool holds them: the pixels of one picture (one
// page of a file) at the depth the file gives, with its palette and its
// resolution, laid out the way a device-independent bitmap lays out rows.
#ifndef ZORV_TOOL_IMAGE_H
#define ZORV_TOOL_IMAGE_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zorvtool {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

struct Image {
    uint32_t width = 0, height = 0;
    uint16_t bpp = 24;          // 1, 4, 8 (palette), 24 (blue, green, red), 32 (blue, green, red, 255)
    uint32_t stride = 0;        // bytes per row, a multiple of 4
    bool bottomUp = false;      // rows stored from the last picture row up (BMP files)
    std::vector<Rgb> palette;   // 2, 16 or 256 entries for 1, 4, 8 bits
    std::vector<uint8_t> pixels;
    uint32_t xDpi = 0, yDpi = 0;  // 0: the file gives no resolution
    // A BMP file's own header (12 or 40 bytes), handed to the library as it is.
    std::vector<uint8_t> dibHeader;

    // Allocates white pixels and a grey palette for the depth.
    void Allocate(uint32_t w, uint32_t h, uint16_t depth);
    uint8_t* Row(uint32_t y) { return pixels.data() + size_t(bottomUp ? height - 1 - y : y) * stride; }
    const uint8_t* Row(uint32_t y) const {
        return pixels.data() + size_t(bottomUp ? height - 1 - y : y) * stride;
    }
    Rgb Pixel(uint32_t x, uint32_t y) const;
};

constexpr uint32_t DibStride(uint32_t width, uint32_t bpp) { return (width * bpp + 31) / 32 * 4; }

// The largest picture the tool takes (width and height each, and pixels in all).
constexpr uint32_t kMaxSide = 65535;
constexpr uint64_t kMaxPixels = 150ull * 1000 * 1000;  // a 32-bit process holds a few copies

// Palette of n evenly spaced greys from black to white.
std::vector<Rgb> GreyPalette(unsigned n);

// The picture as 24 bits (a palette image expanded, 32 bits without its
// fourth byte), rows top-down.
Image ToRgb(const Image& image);
// The picture at another depth: 24 and 32 keep the colours, 8 and 4 become
// greys, 1 black and white at the middle grey.
Image ConvertDepth(const Image& image, uint16_t depth);

// Which pages of a file are read, and how document pages are rendered.
struct LoadOptions {
    std::vector<std::pair<uint32_t, uint32_t>> pages;  // ranges of page numbers from 1; empty: every page
    uint32_t dpi = 300;                                 // rendering resolution of PDF pages
    bool colour = false;                                // PDF pages in colour, else in grey
    bool antialias = false;                             // smooth edges when rendering PDF pages
    bool Wants(size_t page) const;
};
// "1-3,7,10-": page ranges.
bool ParsePageList(const std::string& text, std::vector<std::pair<uint32_t, uint32_t>>& ranges);

class PageLoader;

// The pictures of one file ("-": standard input), the selected pages one at a
// time, so that a long document never lies in memory whole.
class PictureSource {
  public:
    PictureSource();
    ~PictureSource();
    PictureSource(const PictureSource&) = delete;
    PictureSource& operator=(const PictureSource&) = delete;
    // Reads the file and tells its kind by its first bytes. On failure the
    // reason in words; `notPicture` tells a file of no kind this tool reads.
    bool Open(const std::string& path, const LoadOptions& options, std::string& reason, bool* notPicture = nullptr);
    size_t Pages() const;  // pages in the file, selected or not
    // The next selected page: false at the end. A page that cannot be
    // loaded gives true with `error` set and no picture.
    bool Next(Image& picture, size_t& page, std::string& error);

  private:
    std::unique_ptr<PageLoader> loader_;
    LoadOptions options_;
    size_t next_ = 1;
};

// The file's first picture (its first page). On failure returns false with
// a reason in words.
bool LoadFirstPicture(const std::string& path, Image& picture, std::string& reason);

// Saving by the extension (.png, .bmp, .tif/.tiff) at the image's own depth,
// with its resolution.
bool SaveImageFile(const std::string& path, const Image& image, std::string& reason);
bool HasImageExtension(const std::string& path, const char* const* exts);
std::string Lower(std::string s);

}  // namespace zorvtool

#endif
