// The module behind MediaCodecs: OpenCV's image and video codecs, loaded at first use.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "platform/linux/media/MediaCodecs.h"

namespace ojovela::linux_platform {
namespace {

class OpenCvVideo final : public VideoReader {
  public:
    explicit OpenCvVideo(const std::string& path) : video_(path) {}
    bool isOpened() const { return video_.isOpened(); }
    // An empty picture counts as the end, even if the capture reports success.
    bool read(cv::Mat& picture) override { return video_.read(picture) && !picture.empty(); }
    void rewind() override { video_.set(cv::CAP_PROP_POS_FRAMES, 0); }

  private:
    cv::VideoCapture video_;
};

class OpenCvCodecs final : public MediaCodecs {
  public:
    cv::Mat decode(const cv::Mat& encoded, int flags) override {
        return cv::imdecode(encoded, flags);
    }
    bool encode(const std::string& extension, const cv::Mat& image, std::vector<std::uint8_t>& out,
                const std::vector<int>& parameters) override {
        return cv::imencode(extension, image, out, parameters);
    }
    std::unique_ptr<VideoReader> openVideo(const std::string& path) override {
        // VideoCapture can report a bad file by its state or by an exception; both become null, as
        // the interface promises.
        try {
            auto video = std::make_unique<OpenCvVideo>(path);
            if (!video->isOpened()) return nullptr;
            return video;
        } catch (const cv::Exception&) {
            return nullptr;
        }
    }
};

}  // namespace
}  // namespace ojovela::linux_platform

// C linkage keeps the name unmangled and default visibility exports it, so dlsym finds it by the
// string in MediaCodecs.cpp. Nothing checks the signature there: a change here must be made to the
// Entry cast too. The static object belongs to the module and is handed out without ownership.
extern "C" __attribute__((visibility("default"))) ojovela::linux_platform::MediaCodecs*
ojovela_media_codecs() {
    static ojovela::linux_platform::OpenCvCodecs codecs;
    return &codecs;
}
