#include "platform/linux/face/FileCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "base/ThreadDispatch.h"
#include "face/Camera.h"
#include "platform/sim/RecordingLog.h"
#include "support/TempDir.h"

// OpenCV's image codecs call into GDAL, whose internal locks ThreadSanitizer reports as a
// possible lock-order inversion; that is GDAL's own business, not this program's.
extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:libgdal.so\n";
}

namespace ojovela::linux_platform {
namespace {

// Collects what a camera delivers, on its queue, for the test thread to wait on. A frame the
// player had already handed over may still arrive after the camera is gone; the sink keeps
// the collection alive for it.
struct Received : std::enable_shared_from_this<Received> {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Frame> frames;

    FrameSink sink() {
        return [self = shared_from_this()](const Frame& frame) {
            std::lock_guard lock(self->mutex);
            self->frames.push_back(frame);
            self->changed.notify_all();
        };
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20),
                                [&] { return frames.size() >= count; });
    }
};

// The colour at the centre of a frame, as B, G, R.
cv::Vec3b centre(const Frame& frame) {
    const auto* p = frame.row(frame.height / 2) + (frame.width / 2) * 4;
    return {p[0], p[1], p[2]};
}

class FileCaptureThreadTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    RunLoopMainQueue main;
    ThreadDispatcher dispatcher{main};
    sim::RecordingLog log;
    std::shared_ptr<Received> receivedHere = std::make_shared<Received>();
    Received& received = *receivedHere;
};

TEST_F(FileCaptureThreadTest, PlaysAFolderInNameOrderLoopingAt720p) {
    std::filesystem::create_directories(dir / "demo");
    // 640 × 480 pictures are scaled to cover 1280 × 720.
    cv::imwrite((dir / "demo/b.png").string(), cv::Mat(480, 640, CV_8UC3, cv::Scalar(0, 0, 200)));
    cv::imwrite((dir / "demo/a.jpg").string(), cv::Mat(480, 640, CV_8UC3, cv::Scalar(200, 0, 0)));
    test::writeFile(dir / "demo/readme.txt", "ignored");

    FileCaptureSystem capture(dispatcher, log, dir / "demo", 60);
    {
        Camera camera(dispatcher, log, capture);
        camera.setOnFrame(received.sink());
        camera.start();
        ASSERT_TRUE(received.waitFor(3));
        camera.stop();
        camera.queue().sync([] {});  // the stop has run and logged
    }
    std::lock_guard lock(received.mutex);
    const std::vector<cv::Vec3b> expected = {{200, 0, 0}, {0, 0, 200}, {200, 0, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& frame = received.frames[i];
        ASSERT_TRUE(frame.hasImage());
        EXPECT_EQ(frame.width, 1280);
        EXPECT_EQ(frame.height, 720);
        const auto colour = centre(frame);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(colour[k], expected[i][k], 3) << "frame " << i;
        EXPECT_EQ(frame.row(0)[3], 255) << "opaque";
        if (i > 0) {
            EXPECT_GT(frame.sequence, received.frames[i - 1].sequence);
        }
    }
    EXPECT_EQ(log.lines().at(0), "cámara: usando Archivo demo");
}

TEST_F(FileCaptureThreadTest, ARestartedCameraPlaysAgainAndScalesEachPictureOnce) {
    cv::imwrite((dir / "one.png").string(), cv::Mat(480, 640, CV_8UC3, cv::Scalar(0, 90, 0)));
    FileCaptureSystem capture(dispatcher, log, dir / "one.png", 60);
    Camera camera(dispatcher, log, capture);
    camera.setOnFrame(received.sink());
    for (std::size_t scan = 1; scan <= 3; ++scan) {
        camera.start();
        ASSERT_TRUE(received.waitFor(2 * scan)) << "scan " << scan;
        camera.stop();
        camera.queue().sync([] {});
    }
    std::lock_guard lock(received.mutex);
    for (const auto& frame : received.frames) {
        EXPECT_EQ(frame.width, 1280);
        EXPECT_EQ(frame.bytes, received.frames[0].bytes) << "the same scaled copy every time";
    }
}

TEST_F(FileCaptureThreadTest, PlaysAVideoAndLoopsIt) {
    const auto video = dir / "clip.avi";
    {
        cv::VideoWriter writer(video.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                               cv::Size(1280, 720));
        ASSERT_TRUE(writer.isOpened());
        writer.write(cv::Mat(720, 1280, CV_8UC3, cv::Scalar(0, 180, 0)));
        writer.write(cv::Mat(720, 1280, CV_8UC3, cv::Scalar(180, 180, 180)));
    }
    FileCaptureSystem capture(dispatcher, log, video, 60);
    Camera camera(dispatcher, log, capture);
    camera.setOnFrame(received.sink());
    camera.start();
    ASSERT_TRUE(received.waitFor(3));
    camera.stop();
    camera.queue().sync([] {});  // the stop has run and logged

    std::lock_guard lock(received.mutex);
    EXPECT_NEAR(centre(received.frames[0])[1], 180, 6);
    EXPECT_NEAR(centre(received.frames[0])[0], 0, 6);
    EXPECT_NEAR(centre(received.frames[1])[0], 180, 6);
    EXPECT_NEAR(centre(received.frames[2])[0], 0, 6) << "back to the first picture";
}

}  // namespace
}  // namespace ojovela::linux_platform
