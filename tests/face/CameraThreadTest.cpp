/*
 * Runs a Camera on real threads, with starts, stops, frames, permission answers and device changes
 * arriving at once. The order of events differs from run to run, so the tests check the state
 * after the last wish, not the exact sequence. To reach a settled point they either run an empty
 * block through the camera queue with sync(), which returns after the work queued before it, or
 * wait for a log line.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/ThreadDispatch.h"
#include "face/Camera.h"
#include "platform/sim/ScriptedCapture.h"

namespace ojovela {
namespace {

// Keeps the lines and lets a test wait for one, without sleeping.
class WaitableLog final : public Log {
  public:
    void log(std::string_view message) override {
        // Lines arrive from the camera's threads while the test reads them, so each access to the
        // list takes the mutex.
        std::lock_guard lock(mutex_);
        lines_.emplace_back(message);
        changed_.notify_all();
    }
    // Counts occurrences since the log was created, as lines are never removed. A line logged
    // before the call therefore counts, and waiting for a repeated event needs a rising count.
    // Gives false after 20 seconds.
    bool waitFor(const std::string& line, int count = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::count(lines_.begin(), lines_.end(), line) >= count;
        });
    }
    // Returns a copy, so the caller can go through it while other threads keep logging.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

class CameraThreadTest : public ::testing::Test {
  protected:
    RunLoopMainQueue main;
    ThreadDispatcher dispatcher{main};
    WaitableLog log;
    sim::ScriptedCaptureSystem capture{dispatcher};

    // Turns off the timed frames, leaving pushFrame() as the source the tests control.
    void SetUp() override { capture.frameRate(0); }
};

TEST_F(CameraThreadTest, TheSessionFollowsTheLastWishOfManyThreads) {
    Camera camera(dispatcher, log, capture);
    std::atomic<int> frames{0};
    camera.setOnFrame([&](const Frame&) { frames.fetch_add(1); });

    std::atomic<bool> churning{true};
    std::thread producer([&] {
        while (churning) {
            capture.pushFrame();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> wishers;
    for (int t = 0; t < 4; ++t) {
        wishers.emplace_back([&, t] {
            // Seeded by thread number, so each thread's series of wishes repeats between runs
            // although their interleaving does not.
            std::mt19937 random(t);
            for (int i = 0; i < 300; ++i) {
                if (random() % 2) {
                    camera.start();
                } else {
                    camera.stop();
                }
            }
        });
    }
    // All wishers must finish before the final start, or one of their stops could come after it.
    for (auto& w : wishers) w.join();

    camera.start();
    camera.queue().sync([] {});
    EXPECT_TRUE(capture.running());

    camera.stop();
    camera.queue().sync([] {});
    EXPECT_FALSE(capture.running());
    churning = false;
    producer.join();

    // No frame reaches the callback once the stop has been processed.
    camera.queue().sync([] {});
    const int before = frames.load();
    capture.pushFrame();
    camera.queue().sync([] {});
    EXPECT_EQ(frames.load(), before);
    EXPECT_EQ(capture.stats().inputsOpened, 1) << "configured once";
    // Which lines appear, and how often, depends on the interleaving, so only their kinds are
    // checked. A failed configuration would show up here as an unexpected line.
    for (const auto& line : log.lines()) {
        EXPECT_TRUE(line == "cámara: usando Cámara integrada" || line == "cámara: apagada" ||
                    line == "cámara: encendida = true, configurada = true")
            << line;
    }
}

TEST_F(CameraThreadTest, PermissionGrantedOnAnotherThreadStartsTheCamera) {
    capture.authorization(CameraAuthorization::notDetermined).answerAccessWith(true);
    Camera camera(dispatcher, log, capture);
    camera.start();
    // Waits for the log because the permission answer comes from another thread: an empty block on
    // the camera queue could run before that answer and prove nothing.
    ASSERT_TRUE(log.waitFor("cámara: encendida = true, configurada = true"));
    EXPECT_TRUE(capture.running());

    camera.stop();
    ASSERT_TRUE(log.waitFor("cámara: apagada"));
}

TEST_F(CameraThreadTest, DestroyingACameraWhileFramesArriveIsSafe) {
    std::atomic<bool> producing{true};
    std::thread producer([&] {
        while (producing) {
            capture.pushFrame();
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 20; ++i) {
        // Declared outside the camera's block because the callback refers to it. It lives until
        // the stop has been logged below.
        std::atomic<int> frames{0};
        {
            Camera camera(dispatcher, log, capture);
            camera.setOnFrame([&](const Frame&) { frames.fetch_add(1); });
            camera.start();
            // Makes sure the start was processed. If the destruction overtook it, the session
            // would never run, no "apagada" would be logged and the wait below would time out.
            camera.queue().sync([] {});
        }
        // The log is shared by all passes, so pass i needs i + 1 occurrences: the third camera
        // waits for the third line.
        ASSERT_TRUE(log.waitFor("cámara: apagada", i + 1));
    }
    producing = false;
    producer.join();
    EXPECT_FALSE(capture.running());
}

TEST_F(CameraThreadTest, CamerasComingAndGoingOnOtherThreadsLeaveTheLastWishServed) {
    const auto usb = sim::ScriptedCaptureSystem::external("Logitech C920");
    capture.devices({usb});
    auto camera = std::make_unique<Camera>(dispatcher, log, capture);
    camera->setOnFrame([](const Frame&) {});
    std::thread plugger([&] {
        for (int i = 0; i < 200; ++i) {
            // Each pass ends with the device plugged in, so once this thread is joined the final
            // start has a camera to use.
            capture.unplug(usb.uniqueID);
            capture.plug(usb);
            capture.breakStreams();
            capture.pushFrame();
        }
    });
    std::thread wisher([&] {
        std::mt19937 random(7);
        for (int i = 0; i < 400; ++i) {
            if (random() % 2) {
                camera->start();
            } else {
                camera->stop();
            }
        }
    });
    wisher.join();
    plugger.join();

    // The camera is there again; the owner's last wish decides.
    camera->start();
    camera->queue().sync([] {});
    EXPECT_TRUE(capture.running());
    camera->stop();
    camera->queue().sync([] {});
    EXPECT_FALSE(capture.running());

    // Notices after the camera is gone reach nothing.
    camera.reset();
    capture.unplug(usb.uniqueID);
    capture.plug(usb);
    EXPECT_FALSE(capture.running());
}

}  // namespace
}  // namespace ojovela
