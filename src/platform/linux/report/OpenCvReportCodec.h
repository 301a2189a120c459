#pragma once

#include <cstddef>

#include "report/ReportPorts.h"

namespace ojovela::linux_platform {

// Report pictures through OpenCV, which the face adapters already use: PNG (with its alpha),
// JPEG (turned upright by its orientation tag), WebP, BMP, TIFF and the other formats Debian's
// OpenCV reads.
class OpenCvReportCodec final : public ReportImageCodec {
  public:
    static constexpr int largestSide = 2000;
    static constexpr int jpegQuality = 82;
    // Refused before decoding: a small file can claim a huge picture.
    static constexpr std::size_t maxPixels = 100'000'000;
    static constexpr std::size_t maxFileBytes = 200u << 20;

    std::optional<RgbaImage> load(const std::string& path) override;
    std::optional<std::vector<std::uint8_t>> reportJPEG(const RgbaImage& image) override;
    RgbaImage thumbnail(const RgbaImage& image, int side) override;

    // The same as `load`, from the file's bytes.
    static std::optional<RgbaImage> decode(const std::vector<std::uint8_t>& bytes);
};

}  // namespace ojovela::linux_platform
