// BMP files, parsed here. Uncompressed 1, 4, 8 and 24 bits keep the file's
// own header and colour table, handed to the library as they are; run-length
// rows are expanded, and 16 and 32 bits become 24.
#include <algorithm>
#include <cstring>

#include "loaders.h"

namespace zorvtool {
namespace {

// Decodes run-length encoded 8- or 4-bit rows into the image (bottom-up).
bool DecodeRle(const uint8_t* p, size_t n, Image& image, bool four) {
    uint32_t x = 0, y = 0;  // y counts stored rows, from the bottom
    // Pixels outside the picture are dropped, yet x still advances, so an overlong run does not
    // spill into the next row. At 4 bits an even x fills the high half of the byte and an odd x
    // the low half: 0xA then 5 gives 0xA5.
    auto put = [&](uint8_t v) {
        if (x < image.width && y < image.height) {
            uint8_t* row = image.pixels.data() + size_t{y} * image.stride;
            if (four) row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ((x & 1) ? 0xF0 : 0x0F)) | ((x & 1) ? v : v << 4));
            else row[x] = v;
        }
        ++x;
    };
    size_t i = 0;
    while (i + 1 < n) {
        const uint8_t count = p[i], value = p[i + 1];
        i += 2;
        if (count > 0) {
            // A 4-bit run alternates between the two halves of its value: count 5 with 0x12 gives
            // 1, 2, 1, 2, 1.
            for (unsigned k = 0; k < count; ++k) put(four ? ((k & 1) ? value & 0xF : value >> 4) : value);
        } else if (value == 0) {
            // After a zero count the second byte is a command: 0 ends the row, 1 ends the picture,
            // 2 moves right and up by the next two bytes, and 3 or more announces that many
            // literal pixels.
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (i + 1 >= n) return false;
            x += p[i];
            y += p[i + 1];
            i += 2;
        } else {
            const size_t bytes = four ? (value + 1u) / 2 : value;
            if (i + bytes > n) return false;
            for (unsigned k = 0; k < value; ++k) put(four ? ((k & 1) ? p[i + k / 2] & 0xF : p[i + k / 2] >> 4) : p[i + k]);
            // Literal data is padded to an even length: five 4-bit pixels take 3 bytes, and i
            // moves on by 4.
            i += (bytes + 1) & ~size_t{1};
        }
        if (y >= image.height) return true;
    }
    return true;
}

}  // namespace

bool LoadBmp(const std::vector<uint8_t>& d, std::vector<Image>& pages, std::string& reason) {
    // 26 bytes are the 14-byte file header plus the smallest info header of 12, which covers the
    // two reads that follow.
    if (d.size() < 26) {
        reason = "the file ends early";
        return false;
    }
    const uint32_t offBits = Le32(&d[10]);
    const uint32_t headerSize = Le32(&d[14]);
    // The 12-byte form has 16-bit sizes, three-byte colours, and no compression, resolution or
    // colour count.
    const bool core = headerSize == 12;
    if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124) {
        reason = "unsupported BMP header of " + std::to_string(headerSize) + " bytes";
        return false;
    }
    // From here the fixed offsets into `h` lie within the data; the furthest read ends at byte 36
    // of a 40-byte header.
    if (d.size() < 14 + size_t{headerSize}) {
        reason = "the file ends early";
        return false;
    }
    const uint8_t* h = &d[14];
    // Held in 64 bits so that negating the lowest 32-bit height does not overflow.
    const int64_t width = core ? Le16(h + 4) : int32_t(Le32(h + 4));
    const int64_t height = core ? Le16(h + 6) : int32_t(Le32(h + 8));
    const uint16_t bpp = core ? Le16(h + 10) : Le16(h + 14);
    const uint32_t compression = core ? 0 : Le32(h + 16);
    const uint32_t colours = core ? 0 : Le32(h + 32);
    const uint64_t absHeight = height < 0 ? uint64_t(-height) : uint64_t(height);
    if (width <= 0 || !CheckSize(uint64_t(width), absHeight, reason)) {
        // CheckSize gives its own reason; this text serves a width of zero or less, for which it
        // is not called.
        if (reason.empty()) reason = "bad picture width";
        return false;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        reason = "unsupported depth of " + std::to_string(bpp) + " bits";
        return false;
    }
    const bool rle = (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4);
    if (compression != 0 && !rle && !(compression == 3 && (bpp == 16 || bpp == 32))) {
        reason = "unsupported BMP compression " + std::to_string(compression);
        return false;
    }
    Image image;
    image.width = uint32_t(width);
    image.height = uint32_t(absHeight);
    image.bpp = bpp;
    image.stride = DibStride(image.width, bpp);
    // A negative height marks a file whose rows start at the top.
    image.bottomUp = height > 0;
    if (!core) {
        image.xDpi = DpiFromPerMetre(Le32(h + 24));
        image.yDpi = DpiFromPerMetre(Le32(h + 28));
    }
    // The colour table: as many entries as the file holds (up to the depth's
    // full count), the rest black.
    const size_t tableStart = 14 + size_t{headerSize} + (compression == 3 && headerSize == 40 ? 12 : 0);
    const size_t entrySize = core ? 3 : 4;
    if (bpp <= 8) {
        const size_t full = size_t{1} << bpp;
        size_t count = colours && colours < full ? colours : full;
        // The table ends where the pixels begin or the file stops, whichever comes first. With
        // pixels at 62, the table at 54 and four-byte entries, (62 - 54) / 4 = 2 colours are read.
        const size_t end = offBits > tableStart ? std::min<size_t>(offBits, d.size()) : tableStart;
        count = std::min(count, (end - tableStart) / entrySize);
        image.palette.assign(full, Rgb{});
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* e = &d[tableStart + i * entrySize];
            image.palette[i] = {e[2], e[1], e[0]};
        }
    }
    if (offBits >= d.size()) {
        reason = "the file holds no pixels";
        return false;
    }
    const size_t size = size_t{image.stride} * image.height;
    if (rle) {
        // Zeroed first because the decoder leaves pixels alone that a move or an early row end
        // skips; they keep index 0.
        image.pixels.assign(size, 0);
        // Run-length rows are stored from the bottom, whatever the sign of the height.
        image.bottomUp = true;
        DecodeRle(&d[offBits], d.size() - offBits, image, bpp == 4);
    } else {
        // The check above ensures offBits is below the file size, so the subtraction cannot wrap.
        if (d.size() - offBits < size) {
            reason = "the file ends early (" + std::to_string(d.size() - offBits) + " of " + std::to_string(size) +
                     " pixel bytes)";
            return false;
        }
        image.pixels.assign(d.begin() + offBits, d.begin() + offBits + size);
    }
    if (bpp == 16 || bpp == 32) {
        // The library reads 1, 4, 8 and 24 bits: these become 24 bits.
        uint32_t masks[3] = {bpp == 16 ? 0x7C00u : 0xFF0000u, bpp == 16 ? 0x03E0u : 0xFF00u, bpp == 16 ? 0x1Fu : 0xFFu};
        if (compression == 3) {
            // Byte 54 in either case: the masks follow a 40-byte header directly, and larger
            // headers hold them as fields at the same place.
            const size_t at = headerSize == 40 ? 14 + 40 : 14 + 40;
            if (d.size() < at + 12) {
                reason = "the file ends early";
                return false;
            }
            for (int i = 0; i < 3; ++i) masks[i] = Le32(&d[at + 4 * i]);
        }
        Image rgb;
        rgb.Allocate(image.width, image.height, 24);
        rgb.xDpi = image.xDpi;
        rgb.yDpi = image.yDpi;
        for (uint32_t y = 0; y < image.height; ++y) {
            // Both images are addressed through Row, so their memory order may differ without
            // turning the picture over.
            const uint8_t* src = image.Row(y);
            uint8_t* dst = rgb.Row(y);
            for (uint32_t x = 0; x < image.width; ++x) {
                const uint32_t v = bpp == 16 ? Le16(src + 2 * x) : Le32(src + 4 * x);
                for (int c = 0; c < 3; ++c) {
                    const uint32_t m = masks[c];
                    uint8_t out = 0;
                    // An empty mask gives 0; without this test the search for its lowest bit would
                    // not end.
                    if (m) {
                        int shift = 0;
                        while (!((m >> shift) & 1)) ++shift;
                        const uint32_t max = m >> shift;
                        // Stretches the channel to 0..255. With mask 0x7C00 the shift is 10 and
                        // the maximum 31, so 31 becomes 255 and 16 becomes 131.
                        out = static_cast<uint8_t>(((v & m) >> shift) * 255 / max);
                    }
                    dst[2 - c] = out;  // masks are red, green, blue; pixels blue, green, red
                }
                dst += 3;
            }
        }
        pages.push_back(std::move(rgb));
        return true;
    }
    // A run-length file's header describes packed data, which no longer fits the expanded pixels.
    // Those images keep dibHeader empty, and DibHeaderOf builds one.
    if (!rle) {
        // The file's own header with a full colour table, as the library takes it.
        const size_t keep = core ? 12 : 40;
        image.dibHeader.assign(d.begin() + 14, d.begin() + 14 + keep);
        if (!core) {
            image.dibHeader[0] = 40;  // larger headers begin with the same 40 bytes
            image.dibHeader[1] = image.dibHeader[2] = image.dibHeader[3] = 0;
        }
        // Written from the filled-up palette, so that the table has its full count even where the
        // file's own was short.
        for (const Rgb& c : image.palette) {
            image.dibHeader.push_back(c.b);
            image.dibHeader.push_back(c.g);
            image.dibHeader.push_back(c.r);
            if (!core) image.dibHeader.push_back(0);
        }
    }
    pages.push_back(std::move(image));
    return true;
}

}  // namespace zorvtool
