#include "platform/linux/report/OpenCvReportCodec.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace ojovela::linux_platform {
namespace {

constexpr std::uint8_t pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool isPng(const std::vector<std::uint8_t>& data) {
    return data.size() >= 24 &&
           std::equal(std::begin(pngSignature), std::end(pngSignature), data.begin());
}

std::size_t bigEndian(const std::vector<std::uint8_t>& data, std::size_t at) {
    return std::size_t{data[at]} << 24 | std::size_t{data[at + 1]} << 16 |
           std::size_t{data[at + 2]} << 8 | std::size_t{data[at + 3]};
}

// Any depth and channel count OpenCV decodes to, as 8-bit RGBA.
std::optional<RgbaImage> toRgba(cv::Mat image) {
    if (image.empty()) return std::nullopt;
    if (image.depth() == CV_16U) {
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
    result.pixels.assign(rgba.datastart, rgba.dataend);
    return result;
}

cv::Mat viewOf(const RgbaImage& image) {
    return cv::Mat(image.height, image.width, CV_8UC4,
                   const_cast<std::uint8_t*>(image.pixels.data()));
}

bool wellFormed(const RgbaImage& image) {
    return !image.empty() &&
           image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 4;
}

}  // namespace

std::optional<RgbaImage> OpenCvReportCodec::decode(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return std::nullopt;
    if (isPng(bytes) && bigEndian(bytes, 16) * bigEndian(bytes, 20) > maxPixels)
        return std::nullopt;
    try {
        const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8UC1,
                              const_cast<std::uint8_t*>(bytes.data()));
        // Only PNG keeps its alpha; the others decode in colour so that a photo's orientation
        // tag is applied.
        const int flags = isPng(bytes) ? cv::IMREAD_UNCHANGED : cv::IMREAD_COLOR;
        return toRgba(cv::imdecode(encoded, flags));
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

std::optional<RgbaImage> OpenCvReportCodec::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const auto size = in.tellg();
    if (size <= 0 || static_cast<std::size_t>(size) > maxFileBytes) return std::nullopt;
    in.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
    return decode(bytes);
}

std::optional<std::vector<std::uint8_t>> OpenCvReportCodec::reportJPEG(const RgbaImage& image) {
    if (!wellFormed(image)) return std::nullopt;
    try {
        // Transparent parts come out white: blend over white before scaling.
        cv::Mat rgba = viewOf(image);
        cv::Mat colour(rgba.rows, rgba.cols, CV_8UC3);
        for (int y = 0; y < rgba.rows; ++y) {
            const auto* in = rgba.ptr<cv::Vec4b>(y);
            auto* out = colour.ptr<cv::Vec3b>(y);
            for (int x = 0; x < rgba.cols; ++x) {
                const int a = in[x][3];
                for (int c = 0; c < 3; ++c)  // RGB in, BGR out
                    out[x][2 - c] =
                        static_cast<std::uint8_t>((in[x][c] * a + 255 * (255 - a) + 127) / 255);
            }
        }
        const double scale =
            std::min(1.0, static_cast<double>(largestSide) / std::max(image.width, image.height));
        const int width = std::max(1, static_cast<int>(image.width * scale));
        const int height = std::max(1, static_cast<int>(image.height * scale));
        if (width != image.width || height != image.height)
            cv::resize(colour, colour, cv::Size(width, height), 0, 0, cv::INTER_AREA);
        std::vector<std::uint8_t> jpeg;
        if (!cv::imencode(".jpg", colour, jpeg, {cv::IMWRITE_JPEG_QUALITY, jpegQuality}))
            return std::nullopt;
        return jpeg;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

RgbaImage OpenCvReportCodec::thumbnail(const RgbaImage& image, int side) {
    if (!wellFormed(image) || side <= 0) return {};
    const double scale =
        std::min(1.0, static_cast<double>(side) / std::max(image.width, image.height));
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
}

}  // namespace ojovela::linux_platform
