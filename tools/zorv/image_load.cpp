// Loading image files: the kind of file is told by its first bytes, not by
// its name, and handed to the loader of that format.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image.h"
#include "loaders.h"

namespace zorvtool {
namespace {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, std::string& reason) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        reason = std::strerror(errno);
        return false;
    }
    data.clear();
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (data.size() + n > (size_t{1} << 30)) {
            std::fclose(f);
            reason = "file larger than 1 GiB";
            return false;
        }
        data.insert(data.end(), buffer, buffer + n);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) reason = "read error";
    return !failed;
}

}  // namespace

bool CheckSize(uint64_t w, uint64_t h, std::string& reason) {
    if (w == 0 || h == 0) {
        reason = "the picture is empty";
        return false;
    }
    if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
        reason = "the picture is too large (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)";
        return false;
    }
    return true;
}

bool LoadImageFile(const std::string& path, std::vector<Image>& pages, std::string& reason) {
    pages.clear();
    std::vector<uint8_t> data;
    if (!ReadWholeFile(path, data, reason)) return false;
    if (data.size() < 8) {
        reason = data.empty() ? "the file is empty" : "not an image file";
        return false;
    }
    const uint8_t* m = data.data();
    if (m[0] == 0x89 && m[1] == 'P' && m[2] == 'N' && m[3] == 'G') return LoadPng(data, pages, reason);
    if (m[0] == 0xFF && m[1] == 0xD8) return LoadJpeg(data, pages, reason);
    if ((m[0] == 'I' && m[1] == 'I' && m[2] == 42 && m[3] == 0) || (m[0] == 'M' && m[1] == 'M' && m[2] == 0 && m[3] == 42)) {
        data.clear();
        return LoadTiff(path, pages, reason);
    }
    if (m[0] == 'B' && m[1] == 'M') return LoadBmp(data, pages, reason);
    if (m[0] == 'P' && m[1] >= '1' && m[1] <= '6') return LoadPnm(data, pages, reason);
    reason = "not an image file this tool knows (PNG, TIFF, JPEG, BMP, PNM)";
    return false;
}

}  // namespace zorvtool
