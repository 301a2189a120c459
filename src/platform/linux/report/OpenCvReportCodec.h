#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "report/ReportPorts.h"

namespace ojovela::linux_platform {

// Report pictures through OpenCV, in the codecs' module that loads at the first picture: PNG
// (with its alpha), JPEG (turned upright by its orientation tag), WebP, BMP, TIFF and PNM. Only
// these: the size each claims is read from its header and checked before any decoder runs. Safe
// from any thread; an allocation that fails is an unreadable picture, never the end of the
// program.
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
    // Width and height as the header states them, for the formats above; nothing for another
    // format or a header cut short.
    static std::optional<std::pair<std::size_t, std::size_t>> claimedSize(
        const std::vector<std::uint8_t>& bytes);
};

}  // namespace ojovela::linux_platform
