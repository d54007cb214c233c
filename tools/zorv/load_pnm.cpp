// PNM files: bitmaps (P1, P4) parsed here and kept at one bit, greymaps and
// pixmaps (P5, P6) through stb_image.
#include <algorithm>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include "stb_image.h"

#include "loaders.h"

namespace zorvtool {
namespace {

// Header numbers of a PNM file, skipping blanks and comments.
bool PnmNumber(const std::vector<uint8_t>& d, size_t& pos, uint32_t& out) {
    // Blanks and # comments may alternate before the digits. A comment runs to its newline; one
    // that is never ended uses up the data, so the number is missing and the result is false.
    while (pos < d.size()) {
        if (d[pos] == '#') {
            while (pos < d.size() && d[pos] != '\n') ++pos;
        } else if (d[pos] == ' ' || d[pos] == '\t' || d[pos] == '\r' || d[pos] == '\n') {
            ++pos;
        } else {
            break;
        }
    }
    if (pos >= d.size() || d[pos] < '0' || d[pos] > '9') return false;
    uint64_t v = 0;
    while (pos < d.size() && d[pos] >= '0' && d[pos] <= '9') {
        v = v * 10 + (d[pos++] - '0');
        // Checked after each digit, so v cannot overflow its 64 bits however many digits follow:
        // 4294967295 passes, 4294967296 fails. On success pos is left on the first byte after the
        // number.
        if (v > 0xFFFFFFFFu) return false;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

// Bitmaps (P1 and P4) stay one bit a pixel, 1 meaning black.
bool LoadPbm(const std::vector<uint8_t>& d, std::vector<Image>& pages, std::string& reason) {
    size_t pos = 2;
    uint32_t w = 0, h = 0;
    if (!PnmNumber(d, pos, w) || !PnmNumber(d, pos, h)) {
        reason = "bad PBM header";
        return false;
    }
    if (!CheckSize(w, h, reason)) return false;
    Image image;
    image.Allocate(w, h, 1);
    image.palette = {Rgb{255, 255, 255}, Rgb{0, 0, 0}};
    std::fill(image.pixels.begin(), image.pixels.end(), 0);
    const bool raw = d[1] == '4';
    if (raw) {
        ++pos;  // the single blank after the height
        const size_t rowBytes = (size_t{w} + 7) / 8;
        // pos is tested first because the step over the blank can take it one past the end, where
        // d.size() - pos would wrap. A row is padded to whole bytes: 10 pixels take 2.
        if (pos > d.size() || d.size() - pos < rowBytes * h) {
            reason = "the file ends early";
            return false;
        }
        for (uint32_t y = 0; y < h; ++y) std::memcpy(image.Row(y), d.data() + pos + y * rowBytes, rowBytes);
    } else {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // Blanks between the digits are optional, so "1 0 1" and "101" give the same three
                // pixels.
                while (pos < d.size() && (d[pos] == ' ' || d[pos] == '\n' || d[pos] == '\r' || d[pos] == '\t'))
                    ++pos;
                if (pos >= d.size() || (d[pos] != '0' && d[pos] != '1')) {
                    reason = "the file ends early";
                    return false;
                }
                // The leftmost pixel is the top bit of its byte: x = 10 sets 0x20 in byte 1.
                if (d[pos++] == '1') image.Row(y)[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            }
    }
    pages.push_back(std::move(image));
    return true;
}

}  // namespace

// d must hold at least two bytes; the second one names the kind and picks the path, LoadPbm for 1
// and 4, stb_image for 5 and 6.
bool LoadPnm(const std::vector<uint8_t>& d, std::vector<Image>& pages, std::string& reason) {
    if (d[1] == '1' || d[1] == '4') return LoadPbm(d, pages, reason);
    if (d[1] != '5' && d[1] != '6') {
        reason = "plain-text greymaps and pixmaps (P2, P3) are not supported";
        return false;
    }
    int w = 0, h = 0, comps = 0;
    if (d.size() > 0x7FFFFFFF) {
        reason = "file too large";
        return false;
    }
    // The header is read on its own first, so that a picture beyond the limits is refused before
    // its pixels are decoded. CheckSize fills reason itself; if it is still empty, stb_image
    // refused the header.
    if (!stbi_info_from_memory(d.data(), int(d.size()), &w, &h, &comps) || !CheckSize(w, h, reason)) {
        if (reason.empty()) reason = stbi_failure_reason();
        return false;
    }
    const bool grey = d[1] == '5';
    stbi_uc* px = stbi_load_from_memory(d.data(), int(d.size()), &w, &h, &comps, grey ? 1 : 3);
    if (!px) {
        reason = stbi_failure_reason();
        return false;
    }
    Image image;
    image.Allocate(w, h, grey ? 8 : 24);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image.Row(y);
        const stbi_uc* src = px + size_t(y) * w * (grey ? 1 : 3);
        for (int x = 0; x < w; ++x) {
            if (grey) {
                row[x] = src[x];
            } else {
                // stb_image gives red first, the image holds blue first.
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
        }
    }
    stbi_image_free(px);
    pages.push_back(std::move(image));
    return true;
}

}  // namespace zorvtool
