// PDF files through poppler's C++ library: each page asked for is rendered
// at the requested resolution in grey or in colour, one page at a time.
// Without anti-aliasing (the default) every pixel is either inside a filled
// shape or not, so the edges of vector bars stay sharp on the pixel grid.
#include <cmath>
#include <cstring>

#include "loaders.h"

#ifdef ZORV_WITH_PDF
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#endif

namespace zorvtool {

#ifdef ZORV_WITH_PDF
namespace {

// poppler reports its errors through one function; the first message of the
// current step is kept as the reason.
std::string* pdfReason = nullptr;

void PdfError(const std::string& message, void*) {
    if (!pdfReason || !pdfReason->empty()) return;
    *pdfReason = message.rfind("error: ", 0) == 0 ? message.substr(7) : message;
    while (!pdfReason->empty() && (pdfReason->back() == '\n' || pdfReason->back() == ' ')) pdfReason->pop_back();
}

// Sets the error sink for one step, and takes it down after.
class ErrorScope {
  public:
    explicit ErrorScope(std::string& sink) {
        poppler::set_debug_error_function(PdfError, nullptr);
        sink.clear();
        pdfReason = &sink;
    }
    ~ErrorScope() { pdfReason = nullptr; }
};

// A PDF file ends with an end-of-file marker (readers allow some bytes after
// it); without one the file was cut short.
bool HasEndMarker(const std::vector<uint8_t>& data) {
    const size_t from = data.size() > 1024 ? data.size() - 1024 : 0;
    const char marker[] = "%%EOF";
    for (size_t i = data.size() >= 5 ? data.size() - 5 : 0;; --i) {
        if (std::memcmp(data.data() + i, marker, 5) == 0) return true;
        if (i == from) return false;
    }
}

class PdfPages : public PageLoader {
  public:
    PdfPages(std::vector<uint8_t> data, const LoadOptions& options) : data_(std::move(data)), options_(options) {}

    bool Open(std::string& reason) {
        if (data_.size() < 16 || !HasEndMarker(data_)) {
            reason = "the PDF file is truncated (it does not end with %%EOF)";
            return false;
        }
        std::string detail;
        {
            ErrorScope scope(detail);
            doc_.reset(poppler::document::load_from_raw_data(reinterpret_cast<const char*>(data_.data()),
                                                             int(data_.size())));
        }
        if (!doc_) {
            reason = "the PDF file is damaged" + (detail.empty() ? std::string() : " (" + detail + ")");
            return false;
        }
        if (doc_->is_locked()) {
            reason = "the PDF file is encrypted and needs a password";
            return false;
        }
        pages_ = size_t(std::max(0, doc_->pages()));
        if (pages_ == 0) {
            reason = "the PDF file has no pages" + (detail.empty() ? std::string() : " (" + detail + ")");
            return false;
        }
        return true;
    }

    size_t Pages() const override { return pages_; }

    bool Load(size_t number, Image& picture, std::string& reason) override {
        std::string detail;
        ErrorScope scope(detail);
        std::unique_ptr<poppler::page> page(doc_->create_page(int(number - 1)));
        if (!page) {
            reason = "the page cannot be read" + (detail.empty() ? std::string() : " (" + detail + ")");
            return false;
        }
        // The size the rendering will have, checked before any pixel is made.
        const poppler::rectf box = page->page_rect(poppler::crop_box);
        const double scale = options_.dpi / 72.0;
        double w = std::ceil(std::fabs(box.width()) * scale - 1e-6), h = std::ceil(std::fabs(box.height()) * scale - 1e-6);
        if (!std::isfinite(w) || !std::isfinite(h)) w = h = 1e12;
        const poppler::page::orientation_enum turn = page->orientation();
        if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(w, h);
        if (w < 1 || h < 1) {
            reason = "the page is empty";
            return false;
        }
        if (w > kMaxSide || h > kMaxSide || w * h > double(kMaxPixels)) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "at %u dpi the page would be %.0f x %.0f pixels, more than this tool takes (%u a side, "
                          "%llu million in all); give a lower --dpi",
                          unsigned(options_.dpi), w, h, unsigned(kMaxSide),
                          static_cast<unsigned long long>(kMaxPixels / 1000000));
            reason = text;
            return false;
        }
        poppler::page_renderer renderer;
        renderer.set_image_format(options_.colour ? poppler::image::format_bgr24 : poppler::image::format_gray8);
        renderer.set_render_hint(poppler::page_renderer::antialiasing, options_.antialias);
        renderer.set_render_hint(poppler::page_renderer::text_antialiasing, options_.antialias);
        poppler::image rendered = renderer.render_page(page.get(), options_.dpi, options_.dpi);
        if (!rendered.is_valid() || rendered.width() <= 0 || rendered.height() <= 0) {
            reason = "the page cannot be rendered" + (detail.empty() ? std::string() : " (" + detail + ")");
            return false;
        }
        if (!CheckSize(uint64_t(rendered.width()), uint64_t(rendered.height()), reason)) return false;
        return Copy(rendered, picture, reason);
    }

  private:
    // The rendering as a picture of the tool: grey as 8 bits, colour as 24.
    bool Copy(const poppler::image& from, Image& picture, std::string& reason) const {
        const uint32_t w = uint32_t(from.width()), h = uint32_t(from.height());
        const poppler::image::format_enum format = from.format();
        const char* base = from.const_data();
        const size_t stride = size_t(from.bytes_per_row());
        if (format == poppler::image::format_gray8) {
            picture.Allocate(w, h, 8);
            for (uint32_t y = 0; y < h; ++y) std::memcpy(picture.Row(y), base + y * stride, w);
        } else if (format == poppler::image::format_bgr24 || format == poppler::image::format_rgb24 ||
                   format == poppler::image::format_argb32) {
            picture.Allocate(w, h, 24);
            const unsigned step = format == poppler::image::format_argb32 ? 4 : 3;
            const bool swap = format == poppler::image::format_rgb24;
            for (uint32_t y = 0; y < h; ++y) {
                const uint8_t* in = reinterpret_cast<const uint8_t*>(base + y * stride);
                uint8_t* out = picture.Row(y);
                for (uint32_t x = 0; x < w; ++x, in += step, out += 3) {
                    out[0] = swap ? in[2] : in[0];
                    out[1] = in[1];
                    out[2] = swap ? in[0] : in[2];
                }
            }
        } else {
            reason = "the page was rendered in a form this tool does not take";
            return false;
        }
        picture.xDpi = picture.yDpi = options_.dpi;
        return true;
    }

    std::vector<uint8_t> data_;  // the document reads from these bytes for as long as it lives
    LoadOptions options_;
    std::unique_ptr<poppler::document> doc_;
    size_t pages_ = 0;
};

}  // namespace

std::unique_ptr<PageLoader> OpenPdf(std::vector<uint8_t> data, const LoadOptions& options, std::string& reason) {
    auto pages = std::make_unique<PdfPages>(std::move(data), options);
    if (!pages->Open(reason)) return nullptr;
    return pages;
}

#else

std::unique_ptr<PageLoader> OpenPdf(std::vector<uint8_t>, const LoadOptions&, std::string& reason) {
    reason = "this zorv was built without PDF support (ZORV_PDF=OFF)";
    return nullptr;
}

#endif

}  // namespace zorvtool
