/*
 * Turns a folder of images, a single image or a video into a camera stream. Opening a device reads
 * its pictures into an Input and wraps that in a Session with a FrameOutput; nothing plays until
 * the session starts. A loop on a capture thread then wakes at a fixed rate, takes the next
 * picture when the output is free, stamps it and offers it. The loop shares only the stop flag
 * with the controlling thread, under a mutex, and stopping waits for the loop to end.
 */
#include "platform/linux/face/FileCapture.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <opencv2/imgproc.hpp>

#include "platform/linux/face/FrameOutput.h"
#include "platform/linux/face/ImageFrames.h"
#include "platform/linux/face/OpenCvFrames.h"
#include "platform/linux/media/MediaCodecs.h"

namespace ojovela::linux_platform {

namespace {

bool isImageFile(const std::filesystem::path& path) {
    auto ext = path.extension().string();
    // The parameter is unsigned char because tolower is undefined for negative values, which plain
    // char gives for non-ASCII bytes. "A.JPG" counts as an image too.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".bmp" || ext == ".ppm" ||
           ext == ".pgm" || ext == ".webp" || ext == ".tif" || ext == ".tiff";
}

Frame frameFromBgr(const cv::Mat& bgr) {
    cv::Mat bgra;
    // The conversion sets alpha to 255, the opaque pixels that FrameImage counts on.
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    return frameFromBgra(bgra);
}

}  // namespace

// The pictures of one source: decoded images, or an open video.
class FileCaptureSystem::Input final {
  public:
    Input(CaptureDevice device, std::vector<Frame> images)
        : device_(std::move(device)), images_(std::move(images)) {}
    Input(CaptureDevice device, std::unique_ptr<VideoReader> video)
        : device_(std::move(device)), video_(std::move(video)) {}
    const CaptureDevice& device() const { return device_; }

    // The next picture, looping at the end, scaled to cover `width` × `height` when those are
    // set; absent when the video cannot be read any more. Called from one playback thread at
    // a time.
    std::optional<Frame> next(int width, int height) {
        // An Input holds either images or a video, depending on its constructor; without a video
        // the images are played.
        if (!video_) {
            if (images_.empty()) return std::nullopt;
            // The position only grows and the remainder wraps it: three images give 0, 1, 2, 0. A
            // width of 0 asks for the picture's own size.
            const auto index = position_++ % images_.size();
            if (width <= 0 || fits(images_[index], width, height)) return images_[index];
            // Scaled once per picture: a new 1280 × 720 copy for every frame costs time and
            // memory for the same pixels.
            if (scaled_.size() != images_.size()) scaled_.assign(images_.size(), {});
            // A blank entry does not fit, so each picture is scaled the first time it comes round,
            // and again if the size asked for changes.
            if (!fits(scaled_[index], width, height))
                scaled_[index] = coverFrame(images_[index], width, height);
            return scaled_[index];
        }
        cv::Mat picture;
        // A failed read is taken as the end of the video: rewind and try once more. A second
        // failure means that not even the first picture can be read, and ends playback.
        if (!video_->read(picture)) {
            video_->rewind();
            if (!video_->read(picture)) return std::nullopt;
        }
        auto frame = frameFromBgr(picture);
        if (width > 0 && !fits(frame, width, height)) frame = coverFrame(frame, width, height);
        return frame;
    }

  private:
    CaptureDevice device_;
    std::vector<Frame> images_;
    std::vector<Frame> scaled_;  // images_ scaled for the last size asked
    std::unique_ptr<VideoReader> video_;
    std::size_t position_ = 0;

    static bool fits(const Frame& frame, int width, int height) {
        return frame.hasImage() && frame.width == width && frame.height == height;
    }
};

// Plays the pictures at the set rate; never mirrored.
class FileCaptureSystem::Session final : public CameraStream {
  public:
    // The rate has a floor of 0.1 pictures a second, so zero or a negative rate gives a 10 s
    // interval instead of a division by zero. At 15 the interval is about 67 ms.
    Session(Dispatcher& dispatcher, Log& log, double framesPerSecond,
            std::shared_ptr<CaptureThreads> threads, std::unique_ptr<Input> input,
            SessionPreset preset, std::shared_ptr<FrameOutput> output)
        : dispatcher_(dispatcher),
          log_(log),
          interval_(1.0 / std::max(0.1, framesPerSecond)),
          preset_(preset),
          input_(std::move(input)),
          output_(std::move(output)),
          threads_(std::move(threads)) {}
    // The loop uses this object's members, so it must have ended before they are destroyed.
    ~Session() override { stop(); }

    bool isRunning() const override { return lease_ != nullptr; }

    // A second start while running does nothing. The mutex covers only stopping_, not lease_, so
    // start and stop must not overlap.
    void start() override {
        if (lease_) return;
        {
            std::lock_guard lock(mutex_);
            // Cleared before the loop runs; left true by an earlier stop, it would end the new
            // loop at its first wait.
            stopping_ = false;
        }
        lease_ = threads_->run([this] { play(); });
    }

    void stop() override {
        if (!lease_) return;
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex so that the loop cannot check the flag, miss the notification
            // and sleep on until its next due time.
            stopping_ = true;
        }
        wake_.notify_all();
        lease_.reset();  // returns once the loop has
    }

  private:
    void play() {
        using clock = std::chrono::steady_clock;
        // Due times are absolute and move on by one interval, so the time spent on a picture does
        // not add up as drift. After a slow picture the waits return at once until the schedule
        // has caught up.
        auto due = clock::now();
        std::uint64_t sequence = 0;
        bool failed = false;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                // True only when stopping; a timeout gives false and means that the next picture
                // is due.
                if (wake_.wait_until(lock, due, [this] { return stopping_; })) return;
            }
            due += std::chrono::duration_cast<clock::duration>(
                std::chrono::duration<double>(interval_));
            // While the sink is busy the number advances but the input does not: the consumer sees
            // a gap in the sequence, yet no picture of the source is skipped. After a failure the
            // loop idles here until stop, so the error is logged once.
            if (failed || !output_ || !output_->ready()) {
                ++sequence;
                continue;
            }
            const bool hd = preset_ == SessionPreset::hd1280x720;
            // 0 × 0 leaves the pictures at their own size.
            auto frame = input_->next(hd ? 1280 : 0, hd ? 720 : 0);
            if (!frame) {
                log_.log("cámara: no se pudo leer " + input_->device().localizedName);
                failed = true;
                continue;
            }
            frame->sequence = sequence++;
            frame->timestamp = dispatcher_.now();
            output_->offer(std::move(*frame));
        }
    }

    Dispatcher& dispatcher_;
    Log& log_;
    const double interval_;
    const SessionPreset preset_;
    const std::unique_ptr<Input> input_;
    const std::shared_ptr<FrameOutput> output_;
    std::mutex mutex_;  // guards stopping_
    std::condition_variable wake_;
    bool stopping_ = false;
    const std::shared_ptr<CaptureThreads> threads_;
    std::unique_ptr<CaptureThreads::Lease> lease_;
};

FileCaptureSystem::FileCaptureSystem(Dispatcher& dispatcher, Log& log, std::filesystem::path source,
                                     double framesPerSecond)
    : dispatcher_(dispatcher),
      log_(log),
      source_(std::move(source)),
      framesPerSecond_(framesPerSecond),
      threads_(CaptureThreads::make()) {}

FileCaptureSystem::~FileCaptureSystem() = default;

CameraAuthorization FileCaptureSystem::authorizationStatus() const noexcept {
    return CameraAuthorization::authorized;
}

void FileCaptureSystem::requestAccess(std::function<void(bool)> completion) {
    // Answers before returning, on the caller's thread.
    completion(true);
}

std::vector<CaptureDevice> FileCaptureSystem::devices() const {
    std::error_code ec;
    if (!std::filesystem::exists(source_, ec)) return {};
    // The path travels as the device's unique ID, and openSource turns it back into a path.
    return {{source_.string(), CaptureDeviceType::builtInWideAngle,
             "Archivo " + source_.filename().string()}};
}

FileCaptureSystem::Opened FileCaptureSystem::openSource(const CaptureDevice& device) {
    const std::filesystem::path path = device.uniqueID;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::vector<std::filesystem::path> files;
        // With the error code, a folder that cannot be opened gives an empty loop and so ends in
        // the "no legible images" error below.
        for (const auto& entry : std::filesystem::directory_iterator(path, ec))
            if (entry.is_regular_file() && isImageFile(entry.path())) files.push_back(entry.path());
        // Directory order is unspecified. Paths compare as text, so "10.png" plays before "2.png".
        std::sort(files.begin(), files.end());
        std::vector<Frame> images;
        for (const auto& file : files) {
            std::string error;
            // Unreadable files are skipped; the folder fails only when none is left. The decoded
            // pictures all stay in memory while the Input lives.
            if (auto frame = readImageFrame(file, error)) images.push_back(std::move(*frame));
        }
        if (images.empty()) return {nullptr, "no hay imágenes legibles en " + path.string()};
        return {std::make_unique<Input>(device, std::move(images)), {}};
    }
    if (std::filesystem::is_regular_file(path, ec)) {
        if (isImageFile(path)) {
            std::string error;
            auto frame = readImageFrame(path, error);
            if (!frame) return {nullptr, error};
            return {std::make_unique<Input>(device, std::vector<Frame>{std::move(*frame)}), {}};
        }
        auto* codecs = mediaCodecs();
        // Missing codecs and an unreadable video give the same message.
        auto video = codecs ? codecs->openVideo(path.string()) : nullptr;
        if (!video) return {nullptr, "no se pudo abrir el vídeo " + path.string()};
        return {std::make_unique<Input>(device, std::move(video)), {}};
    }
    return {nullptr, "no existe " + path.string()};
}

CameraOpening FileCaptureSystem::open(const CaptureDevice& device, StreamSettings settings) {
    // Every opening reads the source anew and starts from its first picture; only the capture
    // threads are shared between sessions.
    auto opened = openSource(device);
    if (!opened.input) return {nullptr, std::move(opened.error)};
    auto output =
        std::make_shared<FrameOutput>(std::move(settings.queue), std::move(settings.sink));
    return {std::make_unique<Session>(dispatcher_, log_, framesPerSecond_, threads_,
                                      std::move(opened.input), settings.preset, std::move(output)),
            {}};
}

}  // namespace ojovela::linux_platform
