#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/ReportTypes.h"

namespace ojovela::linux_platform {

// A report's pictures through the codecs' module, in plain bytes: the program that uses them
// maps no OpenCV until the first picture. None of these throws; a picture that cannot be
// decoded or made, or an allocation that fails, is an absent result.
class MediaPictures {
  public:
    virtual ~MediaPictures() = default;
    // Any depth and channel count OpenCV decodes to, as 8-bit RGBA. With `keepAlpha` the
    // picture keeps its alpha; otherwise it is decoded in colour, a photo's orientation tag
    // applied. The caller has checked the size the header claims.
    virtual std::optional<RgbaImage> decode(const std::vector<std::uint8_t>& bytes,
                                            bool keepAlpha) = 0;
    // The picture on white, shrunk to at most `largestSide` pixels, as a JPEG of `quality`.
    virtual std::optional<std::vector<std::uint8_t>> jpegOnWhite(const RgbaImage& image,
                                                                 int largestSide, int quality) = 0;
    // The picture shrunk to at most `side` pixels, never enlarged; empty on failure.
    virtual RgbaImage thumbnail(const RgbaImage& image, int side) = 0;
};

// The module's pictures, loaded once by whichever thread asks first; null when the module
// cannot be loaded, with the reason in `error`.
MediaPictures* mediaPictures(std::string* error = nullptr);

}  // namespace ojovela::linux_platform
