#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/ThreadDispatch.h"
#include "ui/CameraPreview.h"
#include "ui/PreviewFeed.h"
#include "ui/PreviewFrames.h"
#include "ui/ViewWorld.h"

namespace ojovela {
namespace {

// Counts the feed's announcements and lets the test wait for the next one.
struct Announcements {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    void announce() {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
    }
    void waitBeyond(int seen) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return count > seen; });
    }
    int now() {
        std::lock_guard lock(mutex);
        return count;
    }
};

TEST(CameraPreviewThreadTest, ABurstOfFramesEndsOnTheNewestWithoutABacklog) {
    Announcements announcements;
    auto feed = ui::PreviewFeed::make([&] { announcements.announce(); });
    feed->setSide(32);
    const std::uint64_t last = 200;
    std::thread camera([sink = feed->sink(), last] {
        for (std::uint64_t i = 1; i <= last; ++i) sink(test::halvesFrame(64, 36, i));
    });

    std::vector<std::uint64_t> shown;
    int seen = 0;
    while (shown.empty() || shown.back() != last) {
        announcements.waitBeyond(seen);
        seen = announcements.now();
        if (auto picture = feed->take()) shown.push_back(picture->sequence);
    }
    camera.join();

    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end()) << "none twice";
    EXPECT_LE(feed->converted(), last);
    EXPECT_EQ(static_cast<std::size_t>(announcements.now()), shown.size())
        << "one announcement per picture taken, never a queue of them";
    feed->close();
}

TEST(CameraPreviewThreadTest, FramesAfterTheWindowClosedAreDropped) {
    test::application();
    RunLoopMainQueue main;
    auto preview = std::make_unique<ui::CameraPreview>(main);
    preview->resize(120, 120);
    const FrameSink sink = preview->sink();

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> sent{0};
    std::thread camera([&] {
        for (std::uint64_t i = 1; !stop; ++i) {
            sink(test::halvesFrame(64, 36, i));
            sent = i;
        }
    });

    // The first picture reaches the window on the main queue.
    QObject::connect(preview.get(), &ui::CameraPreview::pictureShown, [&] { main.quit(); });
    main.run();
    EXPECT_EQ(preview->state(), ui::CameraPreview::State::live);
    EXPECT_FALSE(preview->picture().isNull());

    // The window closes while the camera still delivers; hand-overs already posted run after.
    const std::uint64_t atClose = sent;
    preview.reset();
    while (sent < atClose + 20) std::this_thread::yield();
    stop = true;
    camera.join();
    main.async([&] { main.quit(); });
    main.run();
    sink(test::halvesFrame(64, 36, 1));
}

}  // namespace
}  // namespace ojovela
