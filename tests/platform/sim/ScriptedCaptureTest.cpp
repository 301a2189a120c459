#include "platform/sim/ScriptedCapture.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sim/VirtualDispatcher.h"

namespace ojovela::sim {
namespace {

class ScriptedCaptureTest : public ::testing::Test {
  protected:
    VirtualDispatcher dispatcher;
    ScriptedCaptureSystem capture{dispatcher};
    std::shared_ptr<Queue> queue =
        dispatcher.serialQueue("brasquel.ojovela.camera", QoS::userInteractive);
    std::vector<Frame> frames;
    std::unique_ptr<CameraStream> stream;

    void open() {
        stream = capture
                     .open(capture.devices().front(),
                           {.queue = queue,
                            .sink = [this](const Frame& frame) { frames.push_back(frame); }})
                     .stream;
        ASSERT_TRUE(stream);
    }
};

TEST_F(ScriptedCaptureTest, ALateFrameIsDroppedNotQueued) {
    capture.frameRate(0);
    open();
    stream->start();
    capture.pushFrame();
    capture.pushFrame();  // the first is still waiting for the queue
    dispatcher.runUntilIdle();
    capture.pushFrame();
    dispatcher.runUntilIdle();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].sequence, 0u);
    EXPECT_EQ(frames[1].sequence, 2u);
    EXPECT_EQ(capture.stats().framesDropped, 1);
    EXPECT_EQ(capture.stats().framesDelivered, 2);
}

TEST_F(ScriptedCaptureTest, FramesFollowTheClockOnlyWhileRunning) {
    open();
    dispatcher.advance(1);
    EXPECT_TRUE(frames.empty()) << "opened, not started: no pictures";

    stream->start();
    dispatcher.advance(0.5);
    ASSERT_EQ(frames.size(), 15u);
    EXPECT_NEAR(frames.back().timestamp - frames.front().timestamp, 14.0 / 30, 1e-6);
    EXPECT_TRUE(frames.back().hasImage());
    stream->stop();
    dispatcher.advance(0.5);
    EXPECT_EQ(frames.size(), 15u);
}

}  // namespace
}  // namespace ojovela::sim
