// JPEG files through libjpeg: grey as 8 bits, colour (and inverted CMYK) as
// 24 bits; the JFIF density gives the resolution.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "loaders.h"

namespace zorvtool {
namespace {

// `mgr` has to stay the first member: libjpeg only knows a pointer to it, and JpegExit casts that
// pointer back to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect error_exit to return, so the text is saved and control jumps to the
// setjmp in DecodeJpeg.
void JpegExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    longjmp(err->jump, 1);
}
void JpegMessage(j_common_ptr) {}

// The image and row buffer belong to LoadJpeg, because longjmp must not skip the destructors of
// objects made here.
bool DecodeJpeg(const std::vector<uint8_t>& data, jpeg_decompress_struct& cinfo, JpegError& err, Image& image,
                std::vector<uint8_t>& line) {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    err.mgr.output_message = JpegMessage;
    // Set before the decompressor is created, as creation itself can fail. LoadJpeg zeroes cinfo,
    // so destroying it is valid even then.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const bool grey = cinfo.num_components == 1;
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const uint64_t w = cinfo.output_width, h = cinfo.output_height;
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
        std::snprintf(err.message, sizeof err.message, "the picture is too large or empty");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    image.width = static_cast<uint32_t>(w);
    image.height = static_cast<uint32_t>(h);
    image.bpp = grey ? 8 : 24;
    image.stride = DibStride(image.width, image.bpp);
    image.palette = grey ? GreyPalette(256) : std::vector<Rgb>{};
    image.pixels.assign(size_t{image.stride} * image.height, 0);
    line.resize(size_t{image.width} * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        uint8_t* row = image.pixels.data() + size_t{cinfo.output_scanline} * image.stride;
        // CMYK needs four bytes a pixel where the row has three, so it is decoded into `line`
        // first; other formats go directly into the image.
        JSAMPROW target = cmyk ? line.data() : row;
        jpeg_read_scanlines(&cinfo, &target, 1);
        if (cmyk) {
            // Stored inverted, as the files that carry CMYK usually are.
            for (uint32_t x = 0; x < image.width; ++x) {
                const unsigned c = line[4 * x], m = line[4 * x + 1], yv = line[4 * x + 2], k = line[4 * x + 3];
                // Inverted values mean 255 is no ink, so each colour is simply scaled by black:
                // yellow 200 with black 128 gives 200 * 128 / 255 = 100 for blue.
                row[3 * x] = static_cast<uint8_t>(yv * k / 255);
                row[3 * x + 1] = static_cast<uint8_t>(m * k / 255);
                row[3 * x + 2] = static_cast<uint8_t>(c * k / 255);
            }
        }
    }
    if (cinfo.density_unit == 1) {
        image.xDpi = cinfo.X_density;
        image.yDpi = cinfo.Y_density;
    } else if (cinfo.density_unit == 2) {
        // Dots per centimetre times 2.54, rounded: 118 gives 30022 / 100 = 300. Any other unit
        // leaves the resolution unset.
        image.xDpi = (cinfo.X_density * 254u + 50) / 100;
        image.yDpi = (cinfo.Y_density * 254u + 50) / 100;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

bool LoadJpeg(const std::vector<uint8_t>& data, std::vector<Image>& pages, std::string& reason) {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    Image image;
    std::vector<uint8_t> line;
    if (!DecodeJpeg(data, cinfo, err, image, line)) {
        // `err` starts zeroed, so an empty message means that libjpeg gave no text.
        reason = err.message[0] ? err.message : "not a valid JPEG file";
        return false;
    }
    pages.push_back(std::move(image));
    return true;
}

}  // namespace zorvtool
