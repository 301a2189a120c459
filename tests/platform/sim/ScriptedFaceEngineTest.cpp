#include "platform/sim/ScriptedFaceEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "face/FaceAnalyzer.h"
#include "platform/sim/HeadScript.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/VirtualDispatcher.h"

namespace ojovela::sim {
namespace {

class ScriptedFaceEngineTest : public ::testing::Test {
  protected:
    VirtualDispatcher dispatcher;
    RecordingLog log;
    ScriptedFaceEngine engine{dispatcher.clock()};
    FaceAnalyzer::Timing timing{log};
    FaceAnalyzer analyzer{engine, timing, dispatcher.clock()};

    Frame frameAt(double seconds, int width = 1280, int height = 720) {
        Frame frame;
        frame.width = width;
        frame.height = height;
        frame.stride = static_cast<std::size_t>(width) * 4;
        frame.bytes = std::make_shared<const std::vector<std::uint8_t>>(frame.stride * height);
        frame.timestamp = dispatcher.now() + seconds;
        return frame;
    }
};

TEST_F(ScriptedFaceEngineTest, TheAnalyzerReadsBackTheScriptedPose) {
    struct Case {
        double turn, tilt, openness;
        Rect box;
        int width, height;
    };
    const std::vector<Case> cases = {
        {0, FacePose::restingTilt, FacePose::openEyes, {0.3, 0.25, 0.4, 0.5}, 1280, 720},
        {0.25, 0.45, 0.12, {0.3, 0.25, 0.4, 0.5}, 1280, 720},
        {-0.3, 0.9, 0.05, {0.1, 0.5, 0.1, 0.2}, 640, 480},
        {0.1, 0.3, 0, {0.45, 0.3, 0.2, 0.3}, 1920, 1080},
    };
    for (const auto& c : cases) {
        FacePose pose;
        pose.turn = c.turn;
        pose.tilt = c.tilt;
        pose.eyeOpenness = c.openness;
        pose.box = c.box;
        pose.yaw = 0.2;
        pose.print = FacePrint{1, 2, 3};
        engine.show(pose);
        const auto sample = analyzer.analyze(frameAt(0, c.width, c.height), true);
        ASSERT_TRUE(sample);
        EXPECT_NEAR(sample->turn, c.turn, 1e-9);
        EXPECT_NEAR(sample->tilt, c.tilt, 1e-9);
        EXPECT_NEAR(sample->eyeOpenness, c.openness, 1e-9);
        EXPECT_EQ(sample->box, c.box);
        EXPECT_DOUBLE_EQ(sample->yaw, 0.2);
        EXPECT_EQ(sample->print, (FacePrint{1, 2, 3}));
    }
}

TEST_F(ScriptedFaceEngineTest, ScenesWithSeveralFacesNoFaceOrFailures) {
    FacePose near, far;
    far.box = {0.05, 0.4, 0.15, 0.2};
    far.turn = 0.4;
    near.turn = -0.1;
    engine.show(Scene{{far, near}});
    auto sample = analyzer.analyze(frameAt(0), false);
    ASSERT_TRUE(sample);
    EXPECT_NEAR(sample->turn, -0.1, 1e-9) << "the wider face is analysed";

    engine.showNobody();
    EXPECT_FALSE(analyzer.analyze(frameAt(0), false));

    near.noseFound = false;
    engine.show(near);
    EXPECT_FALSE(analyzer.analyze(frameAt(0), false));

    Scene failing{{FacePose{}}};
    failing.detailFails = true;
    engine.show(failing);
    EXPECT_FALSE(analyzer.analyze(frameAt(0), false));
}

TEST_F(ScriptedFaceEngineTest, WithoutThePrintModelThePrintIsAbsentAndTheRestStands) {
    FacePose pose;
    pose.print = FacePrint{1, 0};
    pose.turn = 0.2;
    engine.show(pose);
    engine.setPrintModelAvailable(false);
    const auto sample = analyzer.analyze(frameAt(0), true);
    ASSERT_TRUE(sample);
    EXPECT_FALSE(sample->print);
    EXPECT_NEAR(sample->turn, 0.2, 1e-9);
    EXPECT_EQ(engine.stats().printRequests, 1);
}

TEST_F(ScriptedFaceEngineTest, AScriptPlaysAgainstTheFrameTimes) {
    engine.play(HeadScript()
                    .print(FacePrint{1, 0})
                    .still(1)
                    .look(90, 0.3, 1)
                    .away(1)
                    .circle(4, 0, 360, 0.3)
                    .failing(1)
                    .look(180, 0.3, 0));
    auto sampleAt = [&](double t) { return analyzer.analyze(frameAt(t), true); };

    auto sample = sampleAt(0.5);
    ASSERT_TRUE(sample);
    EXPECT_NEAR(sample->turn, 0, 1e-9);
    EXPECT_NEAR(sample->tilt, FacePose::restingTilt, 1e-9);

    sample = sampleAt(1.5);  // looking at 90 degrees: the nose moves left in the picture
    ASSERT_TRUE(sample);
    EXPECT_NEAR(sample->turn, -0.3, 1e-9);
    EXPECT_NEAR(sample->tilt, FacePose::restingTilt, 1e-9);

    EXPECT_FALSE(sampleAt(2.5));

    sample = sampleAt(3.0);  // the circle starts straight up: nose higher, tilt smaller
    ASSERT_TRUE(sample);
    EXPECT_NEAR(sample->turn, 0, 1e-9);
    EXPECT_NEAR(sample->tilt, FacePose::restingTilt - 0.3 / 2.2, 1e-9);
    sample = sampleAt(5.0);  // half way round: looking down
    ASSERT_TRUE(sample);
    EXPECT_NEAR(sample->tilt, FacePose::restingTilt + 0.3 / 2.2, 1e-9);

    EXPECT_FALSE(sampleAt(7.5));
    sample = sampleAt(100);  // the last pose holds
    ASSERT_TRUE(sample);
    EXPECT_NEAR(sample->tilt, FacePose::restingTilt + 0.3 / 2.2, 1e-9);
}

}  // namespace
}  // namespace ojovela::sim
