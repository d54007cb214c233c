// The loaders of the image file formats, one file each, and what they share.
#ifndef ZORV_TOOL_LOADERS_H
#define ZORV_TOOL_LOADERS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image.h"

namespace zorvtool {

// The pages of an opened file, loaded on demand.
class PageLoader {
  public:
    virtual ~PageLoader() = default;
    virtual size_t Pages() const = 0;
    // Page `number` (from 1; asked for in rising order): false with the reason.
    virtual bool Load(size_t number, Image& picture, std::string& reason) = 0;
};

bool LoadPng(const std::vector<uint8_t>& data, std::vector<Image>& pages, std::string& reason);
bool LoadJpeg(const std::vector<uint8_t>& data, std::vector<Image>& pages, std::string& reason);
// TIFF and PDF keep the file's bytes and load the pages asked for.
std::unique_ptr<PageLoader> OpenTiff(std::vector<uint8_t> data, std::string& reason);
std::unique_ptr<PageLoader> OpenPdf(std::vector<uint8_t> data, const LoadOptions& options, std::string& reason);
bool LoadBmp(const std::vector<uint8_t>& data, std::vector<Image>& pages, std::string& reason);
bool LoadPnm(const std::vector<uint8_t>& data, std::vector<Image>& pages, std::string& reason);

// False, with the reason, for an empty picture or one beyond the tool's limits.
bool CheckSize(uint64_t w, uint64_t h, std::string& reason);
inline uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t DpiFromPerMetre(uint32_t perMetre) {
    return static_cast<uint32_t>((uint64_t{perMetre} * 254 + 5000) / 10000);
}

}  // namespace zorvtool

#endif
