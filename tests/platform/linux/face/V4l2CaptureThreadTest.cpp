/*
 * Runs the camera code on its own threads against a fake V4L2 device, whose nodes the test plugs,
 * unplugs and feeds with pictures, and checks the lines logged and the frames delivered. Log lines
 * and frame callbacks end up in one shared, mutex-guarded recorder, and the test thread blocks on
 * it before it takes the next step. The fake device, recorder, queue and dispatcher are declared
 * before the capture system and the camera that refer to them, so they are destroyed after both.
 * Whether every device handle was closed is asked only once the camera has been destroyed.
 */
#include <gtest/gtest.h>
#include <linux/usb/video.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/ThreadDispatch.h"
#include "face/Camera.h"
#include "platform/linux/face/FakeV4l2.h"
#include "platform/linux/face/V4l2Capture.h"
#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

// Lines and frames as they come from the camera's threads; the test waits for them, without
// sleeping.
class Observed final : public Log {
  public:
    void log(std::string_view message) override {
        std::lock_guard lock(mutex_);
        // Stored as a string of its own, because a string_view does not keep the caller's text
        // alive after the call.
        lines_.emplace_back(message);
        changed_.notify_all();
    }
    void frame() {
        std::lock_guard lock(mutex_);
        ++frames_;
        changed_.notify_all();
    }
    // Matches whole lines and counts them from the start of the test, as nothing is ever removed.
    // To wait for a repeat, pass the total: after one earlier "encendida" line, a count of 1
    // returns at once and only 2 waits for the new one.
    bool waitForLine(const std::string& line, int count = 1) {
        return wait([&] { return std::count(lines_.begin(), lines_.end(), line) >= count; });
    }
    // The comparison is strict, so callers read frames() before they ask for a picture: with 3
    // frames seen, it takes a fourth to return true.
    bool waitForFramesAbove(int frames) {
        return wait([&] { return frames_ > frames; });
    }
    int frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    // The predicate runs with mutex_ held, so it reads the fields directly; calling frames() or
    // lines() from it would lock the same mutex twice. It is checked before the first sleep, so an
    // event that came early is not missed. The result is false if it still does not hold after 20
    // seconds.
    template <class Predicate>
    bool wait(Predicate predicate) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), predicate);
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    int frames_ = 0;
};

const std::string onAndConfigured = "cámara: encendida = true, configurada = true";

TEST(V4l2CaptureThreadTest, AWebcamUnpluggedAndBackUnderAnotherNodeStreamsAgainOnItsOwn) {
#if defined(__SANITIZE_THREAD__)
    // Known fault: the fake device can be torn down while the capture thread still calls it.
    GTEST_SKIP() << "the fake device's teardown races the capture thread";
#endif
    test::TempDir dev, sys;
    FakeV4l2 io(dev.path(), sys.path());
    FakeV4l2::Node webcam;
    webcam.card = "Logitech C920";
    webcam.byId = "usb-Logitech_C920_8A3B-video-index0";
    io.plug("video0", webcam);

    Observed observed;
    RunLoopMainQueue main;
    ThreadDispatcher dispatcher(main);
    // Kept to ask the fake, at the end, how many device calls came from this thread.
    const auto here = std::this_thread::get_id();
    {
        // The inner block destroys the camera, then the capture system, before the checks on
        // closed handles below.
        V4l2CaptureSystem capture(dispatcher, observed, dev.path(), sys.path(), io);
        Camera camera(dispatcher, observed, capture);
        camera.setOnFrame([&](const Frame& frame) {
            EXPECT_EQ(frame.width, webcam.width);
            observed.frame();
        });
        camera.start();
        ASSERT_TRUE(observed.waitForLine(onAndConfigured));
        io.picture();  // the stream is on once the line is written
        ASSERT_TRUE(observed.waitForFramesAbove(0));

        // Pulled out while streaming: the stream ends, and there is nothing to pick instead.
        io.unplug("video0");
        ASSERT_TRUE(observed.waitForLine(
            "cámara: se perdió la imagen de Logitech C920: la cámara ya no está conectada"));
        ASSERT_TRUE(observed.waitForLine("cámara: encendida = false, configurada = false"));

        // Back as video2 (the old number is still held): found without a new start.
        io.plug("video2", webcam);
        // The first start already wrote this line once, so the second occurrence is what proves
        // the restart.
        ASSERT_TRUE(observed.waitForLine(onAndConfigured, 2)) << "the hot-plug watch";
        const int before = observed.frames();
        io.picture();
        ASSERT_TRUE(observed.waitForFramesAbove(before));
        // The frame alone does not tell which node it came from; an open of video2 does.
        EXPECT_GT(io.opensOf("video2"), 0);

        camera.stop();
        ASSERT_TRUE(observed.waitForLine("cámara: apagada"));
    }
    EXPECT_TRUE(io.waitAllClosed()) << "the camera's last release reached the device";
    // Checked after the block, so start, stop and both destructors are covered too.
    EXPECT_EQ(io.callsOn(here), 0) << "no device work on the thread that starts the camera";
}

// An infrared node beside the colour camera: listed with its kind, used when picked by name,
// its grey pictures turned into grey BGRA frames for the engine.
TEST(V4l2CaptureThreadTest, AnInfraredCameraPickedByNameStreamsGreyFrames) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the fake device's teardown races the capture thread";
#endif
    test::TempDir dev, sys;
    FakeV4l2 io(dev.path(), sys.path());
    FakeV4l2::Node colour;
    colour.card = "Integrated Camera";
    colour.bus = "usb-0000:00:14.0-5";
    // Copied from the colour node so that both share one bus, as two sensors of one built-in
    // camera do; only the name and the pixel format differ.
    FakeV4l2::Node infrared = colour;
    infrared.card = "Integrated IR Camera";
    infrared.formats = {V4L2_PIX_FMT_GREY};
    io.plug("video0", infrared);
    io.plug("video2", colour);

    Observed observed;
    RunLoopMainQueue main;
    ThreadDispatcher dispatcher(main);
    {
        V4l2CaptureSystem capture(dispatcher, observed, dev.path(), sys.path(), io);
        const auto devices = capture.devices();
        ASSERT_EQ(devices.size(), 2u);
        // The infrared camera has the lower node number, video0, and is still expected last, so
        // the list does not simply follow node numbers.
        EXPECT_EQ(devices.back().localizedName, "Integrated IR Camera");
        EXPECT_EQ(devices.back().type, CaptureDeviceType::infrared);

        Camera camera(dispatcher, observed, capture);
        std::mutex mutex;
        std::vector<std::uint8_t> firstPixel;
        camera.setOnFrame([&](const Frame& frame) {
            {
                std::lock_guard lock(mutex);
                // Keeps the four bytes of the top left pixel of the first frame only. They are
                // stored before observed.frame() raises the count, so once waitForFramesAbove(0)
                // returns true the vector is filled.
                if (firstPixel.empty()) firstPixel.assign(frame.row(0), frame.row(0) + 4);
            }
            observed.frame();
        });
        camera.choose("Integrated IR Camera");
        camera.start();
        ASSERT_TRUE(observed.waitForLine(onAndConfigured));
        io.picture();
        ASSERT_TRUE(observed.waitForFramesAbove(0));
        {
            std::lock_guard lock(mutex);
            // Blue, green and red carry the same value, which makes the pixel grey, and alpha is
            // fully opaque.
            EXPECT_EQ(firstPixel, (std::vector<std::uint8_t>{128, 128, 128, 255}));
        }
        EXPECT_TRUE(observed.waitForLine("cámara: usando Integrated IR Camera"));
        camera.stop();
        ASSERT_TRUE(observed.waitForLine("cámara: apagada"));
    }
    EXPECT_TRUE(io.waitAllClosed()) << "the camera's last release reached the device";
}

// The stored emitter control reaches the infrared camera's node at every start, and the
// outcome is logged; a refused control leaves the camera streaming. The colour camera gets none.
TEST(V4l2CaptureThreadTest, TheEmitterControlIsSetAtEveryStartOfItsCamera) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the fake device's teardown races the capture thread";
#endif
    struct Case {
        // What the fake answers to the control request: 0 accepts it, an errno value refuses it.
        int error;
        std::string line;
    };
    const std::string what =
        "emisor infrarrojo de Integrated IR Camera (unidad 14, selector 6, 2 bytes)";
    const Case cases[] = {
        {0, "cámara: " + what + " encendido"},
        {ENOENT, "cámara: no se pudo encender el " + what +
                     ": la cámara no tiene esa unidad o ese selector; la cámara funciona sin él"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::TempDir dev, sys;
        FakeV4l2 io(dev.path(), sys.path());
        FakeV4l2::Node colour;
        colour.card = "Integrated Camera";
        FakeV4l2::Node infrared = colour;
        infrared.card = "Integrated IR Camera";
        infrared.formats = {V4L2_PIX_FMT_GREY};
        infrared.controlError = c.error;
        io.plug("video0", colour);
        io.plug("video2", infrared);

        Observed observed;
        RunLoopMainQueue main;
        ThreadDispatcher dispatcher(main);
        // Outlives both cameras created below, so the emitter controls set once on it serve every
        // start.
        V4l2CaptureSystem capture(dispatcher, observed, dev.path(), sys.path(), io);
        int reads = 0;
        // Offers a second control, for a camera that is not plugged in, to show that entries are
        // matched by camera name.
        capture.setEmitterControls([&reads] {
            ++reads;
            return std::vector<EmitterControl>{{"Integrated IR Camera", 14, 6, {0x01, 0x03}},
                                               {"Otra", 1, 1, {0xff}}};
        });
        {
            Camera camera(dispatcher, observed, capture);
            camera.setOnFrame([&](const Frame& frame) {
                EXPECT_EQ(frame.kind, CameraKind::infrared);
                observed.frame();
            });
            camera.choose("Integrated IR Camera");
            // Lines pile up over the rounds, so round 2 waits for the second occurrence of each;
            // the fixed count of 1 would let it run ahead of the camera.
            for (int start = 1; start <= 2; ++start) {
                camera.start();
                ASSERT_TRUE(observed.waitForLine(onAndConfigured, start));
                ASSERT_TRUE(observed.waitForLine(c.line, start));
                const int before = observed.frames();
                io.picture();
                ASSERT_TRUE(observed.waitForFramesAbove(before)) << "it streams either way";
                camera.stop();
                ASSERT_TRUE(observed.waitForLine("cámara: apagada", start));
            }
        }
        const FakeV4l2::UnitControl sent{"video2", 14, 6, UVC_SET_CUR, {0x01, 0x03}};
        // The whole list is compared: one request per start, both to video2, and none from the
        // "Otra" entry.
        EXPECT_EQ(io.unitControls(), (std::vector<FakeV4l2::UnitControl>{sent, sent}));
        EXPECT_EQ(reads, 2) << "read afresh at each start";

        // The colour camera has no control of its own.
        {
            Camera camera(dispatcher, observed, capture);
            camera.start();
            ASSERT_TRUE(observed.waitForLine("cámara: usando Integrated Camera"));
            // The third occurrence, after the two infrared starts. By then a control for this
            // camera would have been sent, so the count below must still be 2.
            ASSERT_TRUE(observed.waitForLine(onAndConfigured, 3));
            EXPECT_EQ(io.unitControls().size(), 2u);
            camera.stop();
            ASSERT_TRUE(observed.waitForLine("cámara: apagada", 3));
        }
        EXPECT_TRUE(io.waitAllClosed()) << "the camera's last release reached the device";
    }
}

}  // namespace
}  // namespace ojovela::linux_platform
