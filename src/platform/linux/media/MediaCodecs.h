#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace ojovela::linux_platform {

// OpenCV's image and video codecs bring about 250 shared libraries (and some 50 MB resident)
// that the tray program needs only for a report's pictures or a file camera. They live in a
// module loaded at first use.

// A video file, read frame by frame. One thread at a time.
class VideoReader {
  public:
    virtual ~VideoReader() = default;
    // The next picture in BGR; false at the end or when the file cannot be read further.
    virtual bool read(cv::Mat& picture) = 0;
    virtual void rewind() = 0;
};

class MediaCodecs {
  public:
    virtual ~MediaCodecs() = default;
    // As cv::imdecode and cv::imencode; both may throw cv::Exception and std::bad_alloc.
    virtual cv::Mat decode(const cv::Mat& encoded, int flags) = 0;
    virtual bool encode(const std::string& extension, const cv::Mat& image,
                        std::vector<std::uint8_t>& out, const std::vector<int>& parameters) = 0;
    // Null when the file cannot be opened as a video.
    virtual std::unique_ptr<VideoReader> openVideo(const std::string& path) = 0;
};

// The module's codecs, loaded once by whichever thread asks first; null when the module cannot
// be loaded, with the reason in `error`.
MediaCodecs* mediaCodecs(std::string* error = nullptr);

// Where the module is: beside the build tree's programs for a program run from `buildDir`,
// otherwise in lib/ojovela/modules under the program's installation prefix. Nothing outside the
// program's own location steers the path.
std::filesystem::path mediaModulePath(const std::filesystem::path& executable,
                                      const std::filesystem::path& buildDir);

}  // namespace ojovela::linux_platform
