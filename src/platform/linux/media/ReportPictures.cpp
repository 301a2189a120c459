// The module's side of MediaPictures: OpenCV's conversions and scaling for a report's pictures.
#include <algorithm>
#include <new>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/linux/media/MediaPictures.h"

namespace ojovela::linux_platform {
namespace {

// Brings what imdecode returns to 8-bit RGBA. An empty picture, a depth other than 8 or 16
// unsigned bits, or a channel count other than 1, 3 or 4 gives no result.
std::optional<RgbaImage> toRgba(cv::Mat image) {
    if (image.empty()) return std::nullopt;
    if (image.depth() == CV_16U) {
        // 257 maps the full range exactly: 65535 / 257 = 255.
        image.convertTo(image, CV_8U, 1.0 / 257);
    } else if (image.depth() != CV_8U) {
        return std::nullopt;
    }
    cv::Mat rgba;
    switch (image.channels()) {
        case 1:
            cv::cvtColor(image, rgba, cv::COLOR_GRAY2RGBA);
            break;
        case 3:
            cv::cvtColor(image, rgba, cv::COLOR_BGR2RGBA);
            break;
        case 4:
            cv::cvtColor(image, rgba, cv::COLOR_BGRA2RGBA);
            break;
        default:
            return std::nullopt;
    }
    RgbaImage result;
    result.width = rgba.cols;
    result.height = rgba.rows;
    // cvtColor has just allocated `rgba`, so its rows lie together without padding and the range
    // is exactly width × height × 4 bytes.
    result.pixels.assign(rgba.datastart, rgba.dataend);
    return result;
}

// A view, not a copy: `image` must outlive it, and the const_cast holds only as long as nobody
// writes through the result.
cv::Mat viewOf(const RgbaImage& image) {
    return cv::Mat(image.height, image.width, CV_8UC4,
                   const_cast<std::uint8_t*>(image.pixels.data()));
}

// Must hold before viewOf(), which trusts the stated size: a 2 × 3 picture needs 24 bytes, and
// with fewer OpenCV would read past the end.
bool wellFormed(const RgbaImage& image) {
    return !image.empty() &&
           image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 4;
}

// Transparent parts come out white.
cv::Mat onWhite(const RgbaImage& image) {
    cv::Mat rgba = viewOf(image);
    cv::Mat colour(rgba.rows, rgba.cols, CV_8UC3);
    for (int y = 0; y < rgba.rows; ++y) {
        const auto* in = rgba.ptr<cv::Vec4b>(y);
        auto* out = colour.ptr<cv::Vec3b>(y);
        for (int x = 0; x < rgba.cols; ++x) {
            const int a = in[x][3];
            // Adding 127 rounds the division to the nearest value. Black at alpha 128 gives (0 +
            // 255 × 127 + 127) / 255 = 127; alpha 0 gives 255 whatever the hidden colour.
            for (int c = 0; c < 3; ++c)  // RGB in, BGR out
                out[x][2 - c] =
                    static_cast<std::uint8_t>((in[x][c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return colour;
}

class OpenCvPictures final : public MediaPictures {
  public:
    std::optional<RgbaImage> decode(const std::vector<std::uint8_t>& bytes,
                                    bool keepAlpha) override {
        try {
            const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8UC1,
                                  const_cast<std::uint8_t*>(bytes.data()));
            // IMREAD_UNCHANGED can return 16-bit, grey or four-channel pictures, which is why
            // toRgba() handles them; IMREAD_COLOR gives 8-bit BGR.
            return toRgba(
                cv::imdecode(encoded, keepAlpha ? cv::IMREAD_UNCHANGED : cv::IMREAD_COLOR));
        } catch (const cv::Exception&) {
            return std::nullopt;
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
    }

    std::optional<std::vector<std::uint8_t>> jpegOnWhite(const RgbaImage& image, int largestSide,
                                                         int quality) override {
        if (!wellFormed(image)) return std::nullopt;
        try {
            // Blended over white before scaling.
            cv::Mat colour = onWhite(image);
            // The cap of 1 prevents enlarging. 4000 × 3000 with a largest side of 1000 gives 0.25
            // and so 1000 × 750. A very thin picture would round down to zero on its short side,
            // hence the minimum of one pixel below.
            const double scale = std::min(
                1.0, static_cast<double>(largestSide) / std::max(image.width, image.height));
            const int width = std::max(1, static_cast<int>(image.width * scale));
            const int height = std::max(1, static_cast<int>(image.height * scale));
            if (width != image.width || height != image.height)
                cv::resize(colour, colour, cv::Size(width, height), 0, 0, cv::INTER_AREA);
            std::vector<std::uint8_t> jpeg;
            if (!cv::imencode(".jpg", colour, jpeg, {cv::IMWRITE_JPEG_QUALITY, quality}))
                return std::nullopt;
            return jpeg;
        } catch (const cv::Exception&) {
            return std::nullopt;
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
    }

    // The try covers the whole body, so a failed allocation while copying the picture on the early
    // return also ends as an empty result.
    RgbaImage thumbnail(const RgbaImage& image, int side) override try {
        if (!wellFormed(image) || side <= 0) return {};
        const double scale =
            std::min(1.0, static_cast<double>(side) / std::max(image.width, image.height));
        // Already small enough: 64 × 48 for a side of 128 comes back as an unscaled copy.
        if (scale >= 1) return image;
        cv::Mat small;
        cv::resize(viewOf(image), small,
                   cv::Size(std::max(1, static_cast<int>(image.width * scale)),
                            std::max(1, static_cast<int>(image.height * scale))),
                   0, 0, cv::INTER_AREA);
        RgbaImage result;
        result.width = small.cols;
        result.height = small.rows;
        result.pixels.assign(small.datastart, small.dataend);
        return result;
    } catch (const cv::Exception&) {
        return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
};

}  // namespace
}  // namespace ojovela::linux_platform

// MediaPictures.cpp looks this up by its unmangled name and casts it unchecked, so name and
// signature must change in both places together.
extern "C" __attribute__((visibility("default"))) ojovela::linux_platform::MediaPictures*
ojovela_media_pictures() {
    static ojovela::linux_platform::OpenCvPictures pictures;
    return &pictures;
}
