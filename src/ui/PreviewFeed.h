#pragma once

#include <QImage>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "face/CaptureSystem.h"
#include "face/Frame.h"

namespace ojovela::ui {

// A camera frame as the preview shows it: the centre square (the picture fills the circle and
// is cropped, never letter-boxed), `side` pixels across, mirrored like a mirror.
QImage previewImage(const Frame& frame, int side);
// The same picture in grey (ITU-R 601 luma), for drawing it with less colour.
QImage greyImage(const QImage& colour);

// Carries camera frames to the main thread as pictures. The camera queue only parks the newest
// frame; a converter thread of its own turns it into a picture; the main thread takes the
// newest picture. Each stage keeps one item and drops the older ones, so a slow stage lowers
// the rate instead of queueing frames up, and the camera queue never waits on the conversion.
class PreviewFeed : public std::enable_shared_from_this<PreviewFeed> {
  public:
    struct Picture {
        QImage colour;
        QImage grey;  // null unless asked for
        std::uint64_t sequence = 0;
    };

    // `pictureReady` runs on the converter thread when a picture waits and none was announced
    // since the last `take`; it must only post to the main thread.
    static std::shared_ptr<PreviewFeed> make(std::function<void()> pictureReady);
    ~PreviewFeed();
    PreviewFeed(const PreviewFeed&) = delete;
    PreviewFeed& operator=(const PreviewFeed&) = delete;

    // For the camera queue; holds the feed weakly.
    FrameSink sink();
    // Any thread. Replaces a frame not yet converted.
    void offer(const Frame& frame);
    // Main thread: the newest picture, once.
    std::optional<Picture> take();

    // Any thread: the picture's size in pixels, and whether a grey copy is wanted.
    void setSide(int side);
    void setWantsGrey(bool wanted);

    // No frame is taken and `pictureReady` is not called once this returns. Idempotent.
    void close();

    std::uint64_t converted() const;

  private:
    explicit PreviewFeed(std::function<void()> pictureReady);
    void run();

    const std::function<void()> pictureReady_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Frame> frame_;
    std::optional<Picture> picture_;
    bool announced_ = false;
    bool closed_ = false;
    int side_ = 240;
    bool wantsGrey_ = false;
    std::uint64_t converted_ = 0;
    std::thread worker_;
};

}  // namespace ojovela::ui
