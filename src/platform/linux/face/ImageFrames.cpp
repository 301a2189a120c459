#include "platform/linux/face/ImageFrames.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <turbojpeg.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/linux/face/PixelFormats.h"

namespace ojovela::linux_platform {

namespace {

Frame frameFromBgra(const cv::Mat& bgra) {
    Frame frame;
    frame.width = bgra.cols;
    frame.height = bgra.rows;
    frame.stride = static_cast<std::size_t>(bgra.cols) * 4;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(frame.stride * frame.height);
    for (int y = 0; y < bgra.rows; ++y)
        std::memcpy(bytes->data() + frame.stride * y, bgra.ptr(y), frame.stride);
    frame.bytes = std::move(bytes);
    return frame;
}

cv::Mat viewOf(const Frame& frame) {
    return cv::Mat(frame.height, frame.width, CV_8UC4,
                   const_cast<std::uint8_t*>(frame.bytes->data()), frame.stride);
}

// JPEG goes straight to libjpeg-turbo, several times faster than OpenCV's reader here.
std::optional<Frame> readJpeg(const std::vector<std::uint8_t>& data) {
    tjhandle handle = tjInitDecompress();
    if (!handle) return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const bool ok =
        tjDecompressHeader3(handle, data.data(), static_cast<unsigned long>(data.size()), &width,
                            &height, &subsampling, &colorspace) == 0;
    tjDestroy(handle);
    if (!ok || width <= 0 || height <= 0) return std::nullopt;
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.stride = static_cast<std::size_t>(width) * Frame::bytesPerPixel;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(frame.stride * height);
    JpegDecoder decoder;
    std::string ignored;
    if (!decoder.decode(data.data(), data.size(), width, height, bytes->data(), frame.stride,
                        ignored))
        return std::nullopt;
    frame.bytes = std::move(bytes);
    return frame;
}

}  // namespace

std::optional<Frame> readImageFrame(const std::filesystem::path& file, std::string& error) {
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> data(std::istreambuf_iterator<char>(in), {});
        if (data.size() > 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
            if (auto frame = readJpeg(data)) return frame;
        }
    }
    try {
        const cv::Mat image = cv::imread(file.string(), cv::IMREAD_COLOR);
        if (image.empty()) {
            error = "no se pudo leer la imagen " + file.string();
            return std::nullopt;
        }
        cv::Mat bgra;
        cv::cvtColor(image, bgra, cv::COLOR_BGR2BGRA);
        return frameFromBgra(bgra);
    } catch (const cv::Exception& e) {
        error = "no se pudo leer la imagen " + file.string() + ": " + e.what();
        return std::nullopt;
    }
}

Frame coverFrame(const Frame& frame, int width, int height) {
    if (!frame.hasImage() || width <= 0 || height <= 0) return {};
    const double scale = std::max(static_cast<double>(width) / frame.width,
                                  static_cast<double>(height) / frame.height);
    cv::Mat scaled;
    cv::resize(viewOf(frame), scaled,
               cv::Size(std::max(width, static_cast<int>(std::lround(frame.width * scale))),
                        std::max(height, static_cast<int>(std::lround(frame.height * scale)))),
               0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    const cv::Rect crop((scaled.cols - width) / 2, (scaled.rows - height) / 2, width, height);
    Frame result = frameFromBgra(scaled(crop));
    result.sequence = frame.sequence;
    result.timestamp = frame.timestamp;
    return result;
}

}  // namespace ojovela::linux_platform
