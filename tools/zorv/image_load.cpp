// Loading image files: the kind of file is told by its first bytes, not by
// its name, and handed to the loader of that format.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common.h"
#include "image.h"
#include "loaders.h"

namespace zorvtool {
namespace {

// PictureSource::Open compares the reason with this text to recognise a folder, so ReadWholeFile
// has to pass it on without a prefix.
const char kFolder[] = "a folder, not a file";

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& reason) {
    const bool standardInput = path == "-";
    FILE* f = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) {
        reason = std::strerror(errno);
        return false;
    }
    data.clear();
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        // Tested before the bytes are added, so `data` does not grow past the limit, even when
        // standard input has no known size.
        if (data.size() + n > (size_t{1} << 30)) {
            if (!standardInput) std::fclose(f);
            reason = "file larger than 1 GiB";
            return false;
        }
        data.insert(data.end(), buffer, buffer + n);
    }
    // errno is saved here because fclose may change it.
    const int error = std::ferror(f) ? errno : 0;
    if (!standardInput) std::fclose(f);
    // On Linux a folder can be opened for reading and fails only at the first read, with EISDIR,
    // so it is recognised here and not at fopen.
    if (error) reason = error == EISDIR ? kFolder : std::string("read error: ") + std::strerror(error);
    return !error;
}

// The pictures of a single-picture format, decoded when the file is opened.
class DecodedPages : public PageLoader {
  public:
    std::vector<Image> pages;
    size_t Pages() const override { return pages.size(); }
    bool Load(size_t number, Image& picture, std::string&) override {
        // Page numbers start at 1. The picture is moved out, so a page can be loaded once only;
        // PictureSource::Next keeps to this by going forward through the numbers.
        picture = std::move(pages[number - 1]);
        return true;
    }
};

}  // namespace

bool CheckSize(uint64_t w, uint64_t h, std::string& reason) {
    if (w == 0 || h == 0) {
        reason = "the picture is empty";
        return false;
    }
    // The sides are tested before the product, so w * h cannot overflow 64 bits. Both limits
    // matter: 65535 x 65535 passes the first but has far more than 150 million pixels.
    if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
        reason = "the picture is too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)";
        return false;
    }
    return true;
}

bool LoadOptions::Wants(size_t page) const {
    if (pages.empty()) return true;
    for (const auto& [first, last] : pages)
        if (page >= first && page <= last) return true;
    return false;
}

bool ParsePageList(const std::string& text, std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
    ranges.clear();
    size_t start = 0;
    // With `<=` the empty item after a trailing comma is still looked at, so "1," is refused, as
    // is an empty text. After the last item `start` is size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        const size_t dash = item.find('-');
        uint32_t first = 0, last = 0;
        // A number without a dash is a range of its own, so "7" gives (7, 7), and "1-3,10-" gives
        // (1, 3) and (10, UINT32_MAX). "-3" fails because its first part is empty, and "5-2"
        // because it runs backwards.
        const std::string a = item.substr(0, dash), b = dash == std::string::npos ? a : item.substr(dash + 1);
        if (!ParseNumber(a.c_str(), 1000000, first) || first == 0) return false;
        if (b.empty() && dash != std::string::npos) last = UINT32_MAX;  // "10-": to the end
        else if (!ParseNumber(b.c_str(), 1000000, last) || last < first) return false;
        ranges.emplace_back(first, last);
        start = comma + 1;
    }
    return !ranges.empty();
}

PictureSource::PictureSource() = default;
PictureSource::~PictureSource() = default;

bool PictureSource::Open(const std::string& path, const LoadOptions& options, std::string& reason, bool* notPicture) {
    options_ = options;
    next_ = 1;
    // Drops the file opened before. If this call fails, no loader is left, so Pages() is 0 and
    // Next reports the end at once.
    loader_.reset();
    if (notPicture) *notPicture = false;
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, data, reason)) {
        if (notPicture) *notPicture = reason == kFolder;
        return false;
    }
    const uint8_t* m = data.data();
    const size_t n = data.size();
    auto is = [&](const char* magic, size_t size) { return n >= size && std::memcmp(m, magic, size) == 0; };
    // For formats decoded right away. The loader is installed only after the decoding succeeds, so
    // a failure leaves loader_ empty.
    auto decoded = [&](bool (*load)(const std::vector<uint8_t>&, std::vector<Image>&, std::string&)) {
        auto pages = std::make_unique<DecodedPages>();
        if (!load(data, pages->pages, reason)) return false;
        loader_ = std::move(pages);
        return true;
    };
    // The kinds are tried in turn. The length test also covers the PNM case, which reads m[0] and
    // m[1] directly.
    if (n >= 8 && is("\x89PNG", 4)) return decoded(LoadPng);
    if (n >= 8 && is("\xFF\xD8", 2)) return decoded(LoadJpeg);
    // The bytes move into the loader, as they do for PDF, so neither `data` nor `m` may be used
    // after this.
    if (n >= 8 && (is("II*\0", 4) || is("MM\0*", 4))) loader_ = OpenTiff(std::move(data), reason);
    else if (n >= 8 && is("BM", 2)) return decoded(LoadBmp);
    else if (n >= 8 && m[0] == 'P' && m[1] >= '1' && m[1] <= '6') return decoded(LoadPnm);
    else if (is("%PDF-", 5)) loader_ = OpenPdf(std::move(data), options, reason);
    else {
        if (notPicture) *notPicture = true;
        reason = n == 0 ? "the file is empty" : "not an image file this tool knows (PNG, TIFF, JPEG, BMP, PNM, PDF)";
        return false;
    }
    return loader_ != nullptr;
}

size_t PictureSource::Pages() const { return loader_ ? loader_->Pages() : 0; }

bool PictureSource::Next(Image& picture, size_t& page, std::string& error) {
    error.clear();
    const size_t count = Pages();
    while (next_ <= count && !options_.Wants(next_)) ++next_;
    if (next_ > count) return false;
    // next_ moves on before the load, so a page that fails is not tried again and the following
    // call continues with the one after it.
    page = next_++;
    // A fresh Image keeps the palette, header or resolution of the previous page from showing up
    // in this one.
    picture = Image();
    if (!loader_->Load(page, picture, error) && error.empty()) error = "cannot load this page";
    return true;
}

bool LoadFirstPicture(const std::string& path, Image& picture, std::string& reason) {
    PictureSource source;
    if (!source.Open(path, LoadOptions(), reason)) return false;
    size_t page = 0;
    // Next also returns true for a page that failed to load, so success is judged by `reason`,
    // which Next clears before it starts.
    if (!source.Next(picture, page, reason)) reason = "the file holds no picture";
    if (!reason.empty() && source.Pages() > 1) reason = "page 1: " + reason;
    return reason.empty();
}

}  // namespace zorvtool
