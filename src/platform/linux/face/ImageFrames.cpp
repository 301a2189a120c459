/*
 * Turns encoded images into packed BGRA frames and moves pictures between frames and OpenCV
 * matrices. A file is read whole into memory and decoded from there: JPEG first through its own
 * fast path, then anything left through the general codecs, with the pixel limit checked along the
 * way. Scaling borrows a frame as a matrix, resizes and crops it, and copies the result into a new
 * frame.
 */
#include "platform/linux/face/ImageFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include <turbojpeg.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/linux/face/OpenCvFrames.h"
#include "platform/linux/face/PixelFormats.h"
#include "platform/linux/media/MediaCodecs.h"

namespace ojovela::linux_platform {

// Expects four 8-bit channels. Rows are copied one by one because a matrix may have gaps between
// them, as the crop from coverFrame does, while the frame is packed.
Frame frameFromBgra(const cv::Mat& bgra) {
    Frame frame;
    frame.width = bgra.cols;
    frame.height = bgra.rows;
    frame.stride = static_cast<std::size_t>(bgra.cols) * Frame::bytesPerPixel;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(frame.stride * frame.height);
    for (int y = 0; y < bgra.rows; ++y)
        std::memcpy(bytes->data() + frame.stride * y, bgra.ptr(y), frame.stride);
    frame.bytes = std::move(bytes);
    return frame;
}

// Shares the frame's bytes without copying: the frame must have an image and outlive the view, and
// callers must only read through it.
cv::Mat viewOf(const Frame& frame) {
    return cv::Mat(frame.height, frame.width, CV_8UC4,
                   const_cast<std::uint8_t*>(frame.bytes->data()), frame.stride);
}

namespace {

// JPEG goes straight to libjpeg-turbo, several times faster than OpenCV's reader here.
// The size a JPEG's header claims; nullopt when the header cannot be read.
std::optional<std::pair<int, int>> jpegSize(const std::vector<std::uint8_t>& data) {
    tjhandle handle = tjInitDecompress();
    if (!handle) return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const bool ok =
        tjDecompressHeader3(handle, data.data(), static_cast<unsigned long>(data.size()), &width,
                            &height, &subsampling, &colorspace) == 0;
    // Freed before the result is looked at, so that no return path leaks the handle.
    tjDestroy(handle);
    if (!ok || width <= 0 || height <= 0) return std::nullopt;
    return std::pair{width, height};
}

bool tooManyPixels(std::size_t width, std::size_t height) {
    // Two 32-bit PNG sizes multiplied still fit in a 64-bit size_t, so a huge claim cannot wrap
    // round to a small one.
    return width * height > maxImagePixels;
}

// The JPEG decoded at the size its header claimed, which the caller has checked.
std::optional<Frame> readJpeg(const std::vector<std::uint8_t>& data, int width, int height) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.stride = static_cast<std::size_t>(width) * Frame::bytesPerPixel;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(frame.stride * height);
    JpegDecoder decoder;
    std::string ignored;
    // The decoder's message is dropped because a failure here sends the caller on to the general
    // decoder.
    if (!decoder.decode(data.data(), data.size(), width, height, bytes->data(), frame.stride,
                        ignored))
        return std::nullopt;
    frame.bytes = std::move(bytes);
    return frame;
}

// What a PNG header claims, checked before OpenCV allocates it (OpenCV's own limit is a
// gigapixel). Other formats keep OpenCV's limit.
bool pngClaimsTooMuch(const std::vector<std::uint8_t>& data) {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Width and height sit at bytes 16 and 20, after the 8-byte signature and the first chunk's
    // length and type, so 24 bytes are needed. Shorter data is left for the decoder to judge.
    if (data.size() < 24 || !std::equal(std::begin(signature), std::end(signature), data.begin()))
        return false;
    const auto bigEndian = [&](std::size_t at) {
        // Bytes 00 00 05 00 give 5 × 256 = 1280. Widening first keeps the top byte from shifting
        // into an int's sign bit.
        return std::size_t{data[at]} << 24 | std::size_t{data[at + 1]} << 16 |
               std::size_t{data[at + 2]} << 8 | std::size_t{data[at + 3]};
    };
    return tooManyPixels(bigEndian(16), bigEndian(20));
}

}  // namespace

std::optional<Frame> readImageFrame(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "no se pudo leer la imagen " + file.string();
        return std::nullopt;
    }
    const std::vector<std::uint8_t> data(std::istreambuf_iterator<char>(in), {});
    auto frame = decodeImageFrame(data, error);
    // Reasons from the decoder begin with ": ", so they follow the file name directly; a refusal
    // for size adds none.
    if (!frame) error = "no se pudo leer la imagen " + file.string() + error;
    return frame;
}

std::optional<Frame> decodeImageFrame(const std::vector<std::uint8_t>& data, std::string& error) {
    // JPEG data starts with FF D8 FF. If its header cannot be read or the fast decoder fails, the
    // general decoder below still gets a try.
    if (data.size() > 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        // Over the limit it is refused here: the general decoder below would decode it anyway.
        if (const auto size = jpegSize(data)) {
            const auto [width, height] = *size;
            if (tooManyPixels(static_cast<std::size_t>(width), static_cast<std::size_t>(height)))
                return std::nullopt;
            if (auto frame = readJpeg(data, width, height)) return frame;
        }
    }
    if (data.empty() || pngClaimsTooMuch(data)) return std::nullopt;
    try {
        // A one-row matrix over the encoded bytes, the form OpenCV decodes from; nothing is
        // copied.
        const cv::Mat header(1, static_cast<int>(data.size()), CV_8UC1,
                             const_cast<std::uint8_t*>(data.data()));
        auto* codecs = mediaCodecs(&error);
        if (!codecs) {
            error = ": " + error;
            return std::nullopt;
        }
        // IMREAD_COLOR gives three BGR channels even for grey or transparent images, as the
        // conversion below needs.
        const cv::Mat image = codecs->decode(header, cv::IMREAD_COLOR);
        // A header this file does not check may have claimed more than the limit.
        if (image.empty() || tooManyPixels(static_cast<std::size_t>(image.cols),
                                           static_cast<std::size_t>(image.rows)))
            return std::nullopt;
        cv::Mat bgra;
        cv::cvtColor(image, bgra, cv::COLOR_BGR2BGRA);
        return frameFromBgra(bgra);
    } catch (const cv::Exception& e) {
        error = std::string(": ") + e.what();
        return std::nullopt;
    }
}

Frame coverFrame(const Frame& frame, int width, int height) {
    if (!frame.hasImage() || width <= 0 || height <= 0) return {};
    // The larger ratio makes both sides reach the target: 640 × 480 to 1280 × 720 has ratios 2 and
    // 1.5, so it grows to 1280 × 960 and loses 120 rows at the top and at the bottom.
    const double scale = std::max(static_cast<double>(width) / frame.width,
                                  static_cast<double>(height) / frame.height);
    cv::Mat scaled;
    // Rounding could leave a side one pixel short and put the crop outside the picture, hence the
    // maximum with the target size.
    cv::resize(viewOf(frame), scaled,
               cv::Size(std::max(width, static_cast<int>(std::lround(frame.width * scale))),
                        std::max(height, static_cast<int>(std::lround(frame.height * scale)))),
               0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    const cv::Rect crop((scaled.cols - width) / 2, (scaled.rows - height) / 2, width, height);
    Frame result = frameFromBgra(scaled(crop));
    // The new frame starts without the source's number and time, so they are carried over.
    result.sequence = frame.sequence;
    result.timestamp = frame.timestamp;
    return result;
}

}  // namespace ojovela::linux_platform
