/*
 * Turns frames offered by one thread into square pictures on a second thread, for a third to take.
 * The slots, flags and settings are guarded by one mutex, which the converter releases while it
 * works on the pixels. Closing sets a flag, wakes the converter and joins it; the destructor does
 * the same.
 */
#include "ui/PreviewFeed.h"

#include <QtEndian>
#include <algorithm>
#include <utility>

namespace ojovela::ui {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "BGRA bytes read as QImage::Format_RGB32 only on little-endian machines");

QImage previewImage(const Frame& frame, int side) {
    if (!frame.hasImage() || side <= 0) return {};
    // Bytes B, G, R, A are Format_RGB32 on little-endian; the wrapper copies nothing.
    const QImage wrapped(frame.bytes->data(), frame.width, frame.height,
                         static_cast<qsizetype>(frame.stride), QImage::Format_RGB32);
    const int square = std::min(frame.width, frame.height);
    // A 640 x 480 frame gives a 480 square starting at x = 80, y = 0.
    const QRect centre((frame.width - square) / 2, (frame.height - square) / 2, square, square);
    // The copy owns its pixels, so the picture does not depend on the frame's buffer.
    QImage cropped = wrapped.copy(centre);
    if (square != side) {
        cropped = cropped.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return cropped.mirrored(true, false);
}

QImage greyImage(const QImage& colour) {
    return colour.convertToFormat(QImage::Format_Grayscale8);
}

std::shared_ptr<PreviewFeed> PreviewFeed::make(std::function<void()> pictureReady) {
    std::shared_ptr<PreviewFeed> feed(new PreviewFeed(std::move(pictureReady)));
    // The thread gets a raw pointer, because a shared one would keep the feed alive and its
    // destructor from running. The pointer stays valid as the destructor joins the thread before
    // the members go.
    feed->worker_ = std::thread([raw = feed.get()] { raw->run(); });
    return feed;
}

PreviewFeed::PreviewFeed(std::function<void()> pictureReady)
    : pictureReady_(std::move(pictureReady)) {}

PreviewFeed::~PreviewFeed() {
    close();
}

FrameSink PreviewFeed::sink() {
    // A sink that outlives the feed does nothing.
    return [weak = weak_from_this()](const Frame& frame) {
        if (auto feed = weak.lock()) feed->offer(frame);
    };
}

void PreviewFeed::offer(const Frame& frame) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        frame_ = frame;
    }
    wake_.notify_one();
}

std::optional<PreviewFeed::Picture> PreviewFeed::take() {
    std::lock_guard lock(mutex_);
    // Cleared even when no picture waits, so the next one is announced again.
    announced_ = false;
    return std::exchange(picture_, std::nullopt);
}

void PreviewFeed::setSide(int side) {
    std::lock_guard lock(mutex_);
    // previewImage returns a null image for a side of 0 or less.
    side_ = std::max(1, side);
}

void PreviewFeed::setWantsGrey(bool wanted) {
    std::lock_guard lock(mutex_);
    wantsGrey_ = wanted;
}

std::uint64_t PreviewFeed::converted() const {
    std::lock_guard lock(mutex_);
    return converted_;
}

void PreviewFeed::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
        frame_.reset();
    }
    wake_.notify_one();
    // The converter holds no reference to the feed, so it is never the one releasing it.
    if (worker_.joinable()) worker_.join();
}

void PreviewFeed::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The condition also covers spurious wake-ups and a frame that was offered before the wait
        // began.
        wake_.wait(lock, [this] { return closed_ || frame_; });
        if (closed_) return;
        const Frame frame = *std::exchange(frame_, std::nullopt);
        // Settings are copied under the lock, so a change made during a conversion applies from
        // the next frame.
        const int side = side_;
        const bool grey = wantsGrey_;
        lock.unlock();
        Picture picture{previewImage(frame, side), {}, frame.sequence};
        if (grey) picture.grey = greyImage(picture.colour);
        lock.lock();
        // The feed may have closed while the lock was released; the finished picture is then
        // dropped.
        if (closed_) return;
        picture_ = std::move(picture);
        ++converted_;
        // Announced under the lock, so that `close` returning means no announcement follows.
        if (!std::exchange(announced_, true)) pictureReady_();
    }
}

}  // namespace ojovela::ui
